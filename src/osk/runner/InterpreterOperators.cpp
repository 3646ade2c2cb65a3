#include <cstdint>
#include <limits>
#include <stdexcept>

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/context/ChildContext.h"
#include "osk/program/Call.h"
#include "osk/program/Expression.h"
#include "osk/program/Operator.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/runner/Interpreter.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/Range.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk::runner {

using program::Operand;
using program::Operator;

namespace {

// Keys whose reference an object may give from its context instead.
bool IsContextKey(const std::string& key) {
	return key == "this" || key == "parent";
}

// Signed wrap-around without undefined behaviour.
int64_t Wrap(uint64_t value) {
	return static_cast<int64_t>(value);
}

}  // namespace

Value* Interpreter::EvaluateOperator(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned) {
	const auto op = expression->op->op;
	const auto value_of = [&](const Operand* operand) -> Value* {
		if (!operand) {
			return new value::Undefined(space);
		}
		Value* value = EvaluateValue(ctx, ep, operand);
		return value ? value : new value::Undefined(space);
	};
	switch (op) {
		case Operator::OT_RETURN: {
			Value* value = expression->b ? EvaluateValue(ctx, ep, expression->b) : nullptr;
			// Nested in another expression there is no flag: the operand's value
			// is all it gives.
			if (returned) {
				*returned = true;
			}
			return value;
		}
		case Operator::OT_BREAK:
		case Operator::OT_CONTINUE: {
			Value* value = expression->b ? EvaluateOperand(ctx, ep, expression->b) : nullptr;
			if (returned) {
				*returned = true;
			}
			return value;
		}
		case Operator::OT_THROW:
			return Throw(ctx, ep, expression);
		case Operator::OT_ASSIGN:
			return Assign(ctx, ep, expression);
		case Operator::OT_NOT:
			return MakeBool(!EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_EQ:
		case Operator::OT_NE:
		case Operator::OT_LT:
		case Operator::OT_LTE:
		case Operator::OT_GT:
		case Operator::OT_GTE:
			return MakeBool(Comparison(ctx, ep, expression, op));
		case Operator::OT_AND:
			return MakeBool(EvaluateBool(ctx, ep, expression->a) && EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_OR:
			return MakeBool(EvaluateBool(ctx, ep, expression->a) || EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_ADD:
		case Operator::OT_SUB:
		case Operator::OT_MULT:
		case Operator::OT_DIV:
		case Operator::OT_MOD: {
			Value* a = value_of(expression->a);
			Value* b = value_of(expression->b);
			return Arithmetic(ctx, ep, expression, op, a, b, false);
		}
		case Operator::OT_INC:
		case Operator::OT_DEC:
			return IncDec(ctx, ep, expression);
		case Operator::OT_INC_BY:
		case Operator::OT_DEC_BY:
		case Operator::OT_MULT_BY:
		case Operator::OT_DIV_BY:
		case Operator::OT_MOD_BY:
			return CompoundAssign(ctx, ep, expression);
		case Operator::OT_CHILD:
			return Child(ctx, ep, expression);
		case Operator::OT_AT:
			return At(ctx, ep, expression);
		case Operator::OT_APPEND:
		case Operator::OT_POP:
		case Operator::OT_ERASE:
			return ArrayOp(ctx, ep, expression);
		case Operator::OT_RANGE:
			return RangeOp(ctx, ep, expression);
		case Operator::OT_TERNARY:
			return Ternary(ctx, ep, expression);
		case Operator::OT_TERNARY_ELSE:
			throw Exception(
				EC_INVALID_CALL, "Unexpected :", ctx, expression->a ? expression->a->si : expression->op->si, ep);
		default:
			throw std::runtime_error("operator " + expression->op->Dump(0) + " not implemented");
	}
}

bool Interpreter::Comparison(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op) {
	const auto value_of = [&](const Operand* operand) -> Value* {
		if (!operand) {
			return new value::Undefined(space);
		}
		Value* value = EvaluateValue(ctx, ep, operand);
		return value ? value : new value::Undefined(space);
	};
	Value* a = value_of(expression->a);
	Value* b = value_of(expression->b);
	if (a->type == Value::T_INT && b->type == Value::T_INT) {
		// The commonest case, as the value classes compare them.
		const int64_t x = static_cast<value::Int*>(a)->value;
		const int64_t y = static_cast<value::Int*>(b)->value;
		switch (op) {
			case Operator::OT_EQ:
				return x == y;
			case Operator::OT_NE:
				return x != y;
			case Operator::OT_LT:
				return x < y;
			case Operator::OT_LTE:
				return x <= y;
			case Operator::OT_GT:
				return x > y;
			default:
				return x >= y;
		}
	}
	switch (op) {
		case Operator::OT_EQ:
			return *a == *b;
		case Operator::OT_NE:
			return *a != *b;
		case Operator::OT_LT:
			return *a < *b;
		case Operator::OT_LTE:
			return *a <= *b;
		case Operator::OT_GT:
			return *a > *b;
		default:
			return *a >= *b;
	}
}

Value* Interpreter::Arithmetic(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op, Value* a,
	Value* b, bool compound) {
	const auto unsupported = [&]() {
		return Exception(
			EC_OPERATION_NOT_SUPPORTED,
			"Operation " + expression->op->ToString() + " is not supported between " + Text(a) + " and " + Text(b), ctx,
			expression->op->si, ep);
	};
	const auto division_by_zero = [&]() {
		return Exception(EC_MATH, "Division by zero", ctx, expression->op->si, ep);
	};
	if (a->type != b->type) {
		throw unsupported();
	}
	switch (a->type) {
		case Value::T_INT: {
			const int64_t x = static_cast<value::Int*>(a)->value;
			const int64_t y = static_cast<value::Int*>(b)->value;
			const auto ux = static_cast<uint64_t>(x);
			const auto uy = static_cast<uint64_t>(y);
			int64_t result = 0;
			switch (op) {
				case Operator::OT_ADD:
					result = Wrap(ux + uy);
					break;
				case Operator::OT_SUB:
					result = Wrap(ux - uy);
					break;
				case Operator::OT_MULT:
					result = Wrap(ux * uy);
					break;
				case Operator::OT_DIV:
					if (y == 0) {
						throw division_by_zero();
					}
					// The one quotient that overflows wraps like the others.
					result = y == -1 ? Wrap(0 - ux) : x / y;
					break;
				default:
					if (y == 0) {
						throw division_by_zero();
					}
					result = y == -1 ? 0 : x % y;
					break;
			}
			return MakeInt(result);
		}
		case Value::T_FLOAT: {
			const float x = static_cast<value::Float*>(a)->value;
			const float y = static_cast<value::Float*>(b)->value;
			switch (op) {
				case Operator::OT_ADD:
					return new value::Float(space, x + y);
				case Operator::OT_SUB:
					return new value::Float(space, x - y);
				case Operator::OT_MULT:
					return new value::Float(space, x * y);
				case Operator::OT_DIV:
					if (y == 0.0f) {
						throw division_by_zero();
					}
					return new value::Float(space, x / y);
				default:
					throw unsupported();
			}
		}
		case Value::T_STRING:
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			{
				const auto& x = static_cast<value::String*>(a)->value;
				const auto& y = static_cast<value::String*>(b)->value;
				std::string joined;
				joined.reserve(x.size() + y.size());
				joined.append(x).append(y);
				return new value::String(space, std::move(joined));
			}
		case Value::T_ARRAY: {
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			const auto& x = static_cast<value::Array*>(a)->elements;
			const auto& y = static_cast<value::Array*>(b)->elements;
			std::vector<Value*> joined;
			joined.reserve(x.size() + y.size());
			joined.insert(joined.end(), x.begin(), x.end());
			joined.insert(joined.end(), y.begin(), y.end());
			return new value::Array(space, std::move(joined));
		}
		case Value::T_OBJECT: {
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			value::Object::properties_t merged = *static_cast<value::Object*>(a)->value;
			for (const auto& it : *static_cast<value::Object*>(b)->value) {
				if (!merged.emplace(it.first, it.second).second) {
					throw Exception(
						EC_OPERATION_FAILED,
						(compound ? "Can't append object - duplicate key found: "
								  : "Can't concatenate objects - duplicate key found: ") +
							it.first,
						ctx, expression->op->si, ep);
				}
			}
			return new value::Object(space, ctx, expression->si, ep, std::move(merged), "");
		}
		default:
			throw unsupported();
	}
}

Value* Interpreter::Assign(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	Value* value = nullptr;
	if (expression->b) {
		value = EvaluateValue(ctx, ep, expression->b);
	}
	if (!value) {
		value = new value::Undefined(space);
	}
	const Operand* target = expression->a;
	const si_t& si = target ? target->si : expression->op->si;
	if (target && target->operand_type == Operand::OPERAND_VARIABLE) {
		const auto* variable = static_cast<const program::Variable*>(target);
		if (!variable->name.empty() && variable->name[0] == '#') {
			throw Exception(EC_INVALID_ASSIGNMENT, "Can't assign to builtin: " + variable->name, ctx, si, ep);
		}
		if (variable->hints & program::Variable::VH_CREATE_VAR) {
			ctx->CreateVariable(variable->name, variable->hash, value, si, ep);
		} else if (variable->hints & program::Variable::VH_CREATE_CONST) {
			ctx->CreateConst(variable->name, variable->hash, value, si, ep);
		} else {
			ctx->UpdateVariable(variable->name, variable->hash, value, si, ep);
		}
		return value;
	}
	if (target && target->operand_type == Operand::OPERAND_EXPRESSION) {
		const auto* place = static_cast<const program::Expression*>(target);
		if (place->op && place->op->op == Operator::OT_CHILD) {
			// A property written at once, as through the reference a member
			// expression gives.
			bool as_ref = true;
			auto* object = ChildObject(ctx, ep, place, &as_ref);
			const std::string& key = static_cast<const program::Variable*>(place->b)->name;
			if (!as_ref || IsContextKey(key)) {
				WriteByRef(ctx, si, ep, as_ref ? object->GetRef(key) : object->Get(key), value);
				return value;
			}
			try {
				object->Set(key, value, space, ctx, si, ep);
			} catch (const ValueError& e) {
				throw Exception(e.error_class, e.reason, ctx, si, ep);
			}
			return value;
		}
		Value* ref = EvaluateExpression(ctx, ep, place, nullptr);
		WriteByRef(ctx, si, ep, ref, value);
		return value;
	}
	throw Exception(
		EC_INVALID_ASSIGNMENT,
		"Can't assign " + value->ToString() + " to " + (target ? target->ToString() : std::string("Nothing")), ctx, si,
		ep);
}

Value* Interpreter::CompoundAssign(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto* variable = ExpectVariable(ctx, expression->op->si, ep, expression->a);
	// One lookup serves the read and the write, unless the right side
	// declared or removed a name where it matters.
	context::Context* holder = nullptr;
	context::Context::var_t* var = ctx->FindVariable(variable->name, variable->hash, holder);
	const uint32_t own_layout = ctx->GetLayout();
	const uint32_t holder_layout = holder ? holder->GetLayout() : 0;
	Value* current = var ? var->value : ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
	if (current && current->type > Value::T_CALLABLE) {
		current = Deref(ctx, variable->si, ep, current);
	}
	Value* right = expression->b ? EvaluateValue(ctx, ep, expression->b) : nullptr;
	if (!current) {
		current = new value::Undefined(space);
	}
	if (!right) {
		right = new value::Undefined(space);
	}
	int32_t op = Operator::OT_ADD;
	switch (expression->op->op) {
		case Operator::OT_DEC_BY:
			op = Operator::OT_SUB;
			break;
		case Operator::OT_MULT_BY:
			op = Operator::OT_MULT;
			break;
		case Operator::OT_DIV_BY:
			op = Operator::OT_DIV;
			break;
		case Operator::OT_MOD_BY:
			op = Operator::OT_MOD;
			break;
		default:
			break;
	}
	Value* result = Arithmetic(ctx, ep, expression, op, current, right, true);
	if (var && !var->is_const && ctx->GetLayout() == own_layout && holder->GetLayout() == holder_layout) {
		var->value = result;
	} else {
		ctx->UpdateVariable(variable->name, variable->hash, result, variable->si, ep);
	}
	return result;
}

Value* Interpreter::IncDec(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const Operand* operand = expression->a ? expression->a : expression->b;
	if (!operand) {
		throw std::runtime_error("operands not found");
	}
	const auto* variable = ExpectVariable(ctx, expression->op->si, ep, operand);
	context::Context* holder = nullptr;
	context::Context::var_t* var = ctx->FindVariable(variable->name, variable->hash, holder);
	Value* current = var ? var->value : ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
	if (!current || current->type != Value::T_INT) {
		throw Exception(EC_TYPE, "Expected int, found: " + operand->ToString(), ctx, operand->si, ep);
	}
	const auto old = static_cast<uint64_t>(static_cast<value::Int*>(current)->value);
	Value* result = MakeInt(Wrap(expression->op->op == Operator::OT_INC ? old + 1 : old - 1));
	if (var && !var->is_const) {
		// Nothing ran since the lookup.
		var->value = result;
	} else {
		ctx->UpdateVariable(variable->name, variable->hash, result, variable->si, ep);
	}
	return expression->a ? current : result;
}

value::Object* Interpreter::ChildObject(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* as_ref) {
	const auto* member = ExpectVariable(ctx, expression->op->si, ep, expression->b);
	const std::string& key = member->name;
	const Operand* a = expression->a;
	const auto non_object = [&](const std::string& text) {
		return Exception(
			EC_INVALID_DEREFERENCE, "Could not get ." + key + " of non-object: " + text, ctx, expression->op->si, ep);
	};
	if (!a) {
		throw non_object("Nothing");
	}
	Value* container = nullptr;
	*as_ref = true;
	switch (a->operand_type) {
		case Operand::OPERAND_VARIABLE:
			container = ctx->GetVariable(
				static_cast<const program::Variable*>(a)->name, static_cast<const program::Variable*>(a)->hash, a->si,
				ep);
			if (container && container->type == Value::T_VALUEREF) {
				container = static_cast<value::ValueRef*>(container)->target;
			}
			break;
		case Operand::OPERAND_EXPRESSION:
			container = Deref(
				ctx, a->si, ep, EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr));
			break;
		case Operand::OPERAND_OBJECT:
		case Operand::OPERAND_CALL:
			container = EvaluateOperand(ctx, ep, a);
			*as_ref = false;
			break;
		default:
			throw non_object(a->ToString());
	}
	if (!container || container->type != Value::T_OBJECT) {
		throw non_object(Text(container));
	}
	return static_cast<value::Object*>(container);
}

Value* Interpreter::Child(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, size_t* read_steps) {
	bool as_ref = true;
	auto* object = ChildObject(ctx, ep, expression, &as_ref);
	const std::string& key = static_cast<const program::Variable*>(expression->b)->name;
	if (as_ref && read_steps && !IsContextKey(key)) {
		// Past the reference a read would have followed.
		*read_steps = 1;
		return object->Get(key);
	}
	return as_ref ? object->GetRef(key) : object->Get(key);
}

Value* Interpreter::At(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const Operand* a = expression->a;
	const Operand* b = expression->b;
	if (!a || !b) {
		throw Exception(
			EC_INVALID_DEREFERENCE, "unsupported indexable type", ctx, expression->op->si, ep);
	}
	Value* subscript = EvaluateIndex(ctx, ep, b);
	index_t index;
	switch (subscript->type) {
		case Value::T_INT:
			index.kind = index_t::IK_INDEX;
			index.index = static_cast<uint64_t>(static_cast<value::Int*>(subscript)->value);
			break;
		case Value::T_STRING:
			index.kind = index_t::IK_KEY;
			index.key = static_cast<value::String*>(subscript)->value;
			break;
		default: {
			const auto* range = static_cast<value::Range*>(subscript);
			index.kind = index_t::IK_RANGE;
			index.from = range->from;
			index.to = range->to;
			break;
		}
	}
	Value* container = nullptr;
	switch (a->operand_type) {
		case Operand::OPERAND_VALUE:
			container = const_cast<Value*>(static_cast<const program::Value*>(a)->value);
			return GetIndexRef(ctx, ep, container, a->si, b->si, index);
		case Operand::OPERAND_VARIABLE:
			container = ctx->GetVariable(static_cast<const program::Variable*>(a)->name, static_cast<const program::Variable*>(a)->hash, a->si, ep);
			return GetIndexRef(ctx, ep, container, a->si, b->si, index);
		case Operand::OPERAND_ARRAY:
		case Operand::OPERAND_OBJECT:
			container = EvaluateOperand(ctx, ep, a);
			return GetIndexRef(ctx, ep, container, a->si, b->si, index);
		case Operand::OPERAND_EXPRESSION:
			break;
		default:
			throw Exception(EC_INVALID_DEREFERENCE, "unsupported indexable type", ctx, a->si, ep);
	}
	Value* raw = EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr);
	switch (raw ? raw->type : Value::T_UNDEFINED) {
		case Value::T_STRING: {
			const auto& text = static_cast<value::String*>(raw)->value;
			const uint64_t start = index.kind == index_t::IK_RANGE ? index.from.value_or(0) : 0;
			if (start > text.size()) {
				throw Exception(
					EC_INVALID_DEREFERENCE,
					"Invalid range - opening index is behind last character ( " + std::to_string(start) + " > " +
						std::to_string(text.size()) + " )",
					ctx, b->si, ep);
			}
			if (index.kind == index_t::IK_RANGE && index.to && *index.to >= start) {
				return new value::String(space, text.substr(start, *index.to - start));
			}
			return new value::String(space, text.substr(start));
		}
		case Value::T_ARRAY:
		case Value::T_OBJECT:
			return GetIndexRef(ctx, ep, raw, a->si, b->si, index);
		case Value::T_ARRAYREF: {
			const auto* ref = static_cast<value::ArrayRef*>(raw);
			return GetIndexRef(ctx, ep, ref->array->GetSubValue(ref->index), a->si, b->si, index);
		}
		case Value::T_OBJECTREF:
			return GetIndexRef(ctx, ep, Deref(ctx, a->si, ep, raw), a->si, b->si, index);
		case Value::T_ARRAYRANGEREF:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_ARRAYRANGEREF", ctx, a->si, ep);
		case Value::T_VALUEREF:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_VALUEREF", ctx, a->si, ep);
		case Value::T_LOOPCONTROL:
		case Value::T_PTR:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_LOOPCONTROL", ctx, a->si, ep);
		default:
			CheckIndexable(ctx, ep, raw, a->si, Value::T_ARRAY, index);
			return nullptr;
	}
}

Value* Interpreter::RangeOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto bound = [&](const Operand* operand) -> std::optional<uint64_t> {
		if (!operand) {
			return std::nullopt;
		}
		Value* value = EvaluateIndex(ctx, ep, operand);
		if (value->type != Value::T_INT) {
			throw Exception(EC_INVALID_DEREFERENCE, "Expected int, got: " + value->ToString(), ctx, operand->si, ep);
		}
		return static_cast<uint64_t>(static_cast<value::Int*>(value)->value);
	};
	const auto from = bound(expression->a);
	const auto to = bound(expression->b);
	return new value::Range(space, from, to);
}

Value* Interpreter::ArrayOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto op = expression->op->op;
	const Operand* a = expression->a;
	const auto not_array = [&]() {
		return Exception(
			EC_OPERATION_NOT_SUPPORTED,
			"Operation " + expression->op->ToString() + " is not supported: " +
				(a ? a->ToString() : std::string("Nothing")) + " is not array",
			ctx, expression->op->si, ep);
	};
	Value* container = nullptr;
	if (a && a->operand_type == Operand::OPERAND_VARIABLE) {
		container = ctx->GetVariable(static_cast<const program::Variable*>(a)->name, static_cast<const program::Variable*>(a)->hash, a->si, ep);
	} else if (a && a->operand_type == Operand::OPERAND_EXPRESSION && op != Operator::OT_ERASE) {
		container = Deref(
			ctx, a->si, ep, EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr));
	} else {
		throw not_array();
	}
	if (!container || container->type != Value::T_ARRAY) {
		throw not_array();
	}
	auto& elements = static_cast<value::Array*>(container)->elements;
	switch (op) {
		case Operator::OT_APPEND: {
			Value* value = expression->b ? EvaluateOperand(ctx, ep, expression->b) : nullptr;
			if (!value) {
				value = new value::Undefined(space);
			}
			static_cast<value::Array*>(container)->Append(value);
			return value;
		}
		case Operator::OT_POP: {
			if (elements.empty()) {
				return new value::Undefined(space);
			}
			Value* last = elements.back();
			elements.pop_back();
			return last ? last : new value::Undefined(space);
		}
		default: {
			Value* index = expression->b ? EvaluateOperand(ctx, ep, expression->b) : nullptr;
			if (!index || index->type != Value::T_INT || static_cast<value::Int*>(index)->value < 0) {
				throw Exception(
					EC_OPERATION_NOT_SUPPORTED,
					"Operation " + expression->op->ToString() + " is not supported between " + a->ToString() +
						" and " + Text(index),
					ctx, expression->op->si, ep);
			}
			const auto i = static_cast<uint64_t>(static_cast<value::Int*>(index)->value);
			if (i >= elements.size()) {
				return new value::Undefined(space);
			}
			Value* removed = elements[i];
			elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
			return removed ? removed : new value::Undefined(space);
		}
	}
}

Value* Interpreter::Throw(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const Operand* b = expression->b;
	const auto invalid = [&]() {
		return Exception(
			EC_INVALID_CALL,
			"Invalid error definition. Expected: ErrorType(reason), found: " +
				(b ? b->ToString() : std::string("Nothing")),
			ctx, expression->op->si, ep);
	};
	if (!b || b->operand_type != Operand::OPERAND_CALL) {
		throw invalid();
	}
	const auto* call = static_cast<const program::Call*>(b);
	const auto* callee = call->callable;
	if (!callee || !callee->a || callee->op || callee->b ||
		callee->a->operand_type != Operand::OPERAND_VARIABLE || call->arguments.size() != 1) {
		throw invalid();
	}
	Value* reason = EvaluateExpression(ctx, ep, call->arguments[0], nullptr);
	if (!reason || reason->type != Value::T_STRING) {
		throw invalid();
	}
	throw Exception(
		static_cast<const program::Variable*>(callee->a)->name, static_cast<value::String*>(reason)->value, ctx,
		expression->op->si, ep);
}

Value* Interpreter::Ternary(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const si_t& si = expression->a ? expression->a->si : expression->op->si;
	Value* condition = expression->a ? EvaluateOperand(ctx, ep, expression->a) : nullptr;
	if (condition) {
		condition = condition->Deref();
	}
	const Operand* b = expression->b;
	if (!b || b->operand_type != Operand::OPERAND_EXPRESSION || !static_cast<const program::Expression*>(b)->op ||
		static_cast<const program::Expression*>(b)->op->op != Operator::OT_TERNARY_ELSE) {
		throw Exception(
			EC_INVALID_CALL, "Invalid ternary syntax (expected: <condition> ? <if_true> : <if_false>", ctx, si, ep);
	}
	if (!condition || condition->type != Value::T_BOOL) {
		throw Exception(EC_INVALID_CALL, "Expected bool, found: " + Text(condition), ctx, si, ep);
	}
	const auto* alternatives = static_cast<const program::Expression*>(b);
	const Operand* chosen = static_cast<value::Bool*>(condition)->value ? alternatives->a : alternatives->b;
	return chosen ? EvaluateOperand(ctx, ep, chosen) : nullptr;
}

}  // namespace osk::runner
