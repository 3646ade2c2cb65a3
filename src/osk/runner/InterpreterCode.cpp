// The interpreter's codes: how each kind of operand is run (see Code).
#include <memory>

#include "osk/ErrorClass.h"
#include "osk/context/Context.h"
#include "osk/Exception.h"
#include "osk/ValueError.h"
#include "osk/program/Expression.h"
#include "osk/program/Names.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/program/Walk.h"
#include "osk/runner/Code.h"
#include "osk/runner/Interpreter.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "osk/value/ValueRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"

namespace osk::runner {

using program::Operator;

namespace {

const program::Expression* AsExpression(const program::Operand* operand) {
	return operand && operand->operand_type == program::Operand::OPERAND_EXPRESSION
		? static_cast<const program::Expression*>(operand)
		: nullptr;
}

const program::Variable* AsVariable(const program::Operand* operand) {
	return operand && operand->operand_type == program::Operand::OPERAND_VARIABLE
		? static_cast<const program::Variable*>(operand)
		: nullptr;
}

bool IsContextName(const std::string& name) {
	return name == "this" || name == "parent";
}

const Interpreter::Code* CodeOf(const program::Operand* operand) {
	return operand ? static_cast<const Interpreter::Code*>(operand->compiled.get()) : nullptr;
}

bool IsComparison(int32_t op) {
	switch (op) {
		case Operator::OT_EQ:
		case Operator::OT_NE:
		case Operator::OT_LT:
		case Operator::OT_LTE:
		case Operator::OT_GT:
		case Operator::OT_GTE:
			return true;
		default:
			return false;
	}
}

bool IsArithmetic(int32_t op) {
	switch (op) {
		case Operator::OT_ADD:
		case Operator::OT_SUB:
		case Operator::OT_MULT:
		case Operator::OT_DIV:
		case Operator::OT_MOD:
			return true;
		default:
			return false;
	}
}

}  // namespace

bool Interpreter::QuickArithmetic(int32_t op, const Val& a, const Val& b, Val& result) {
	const auto type = a.Type();
	if (type != b.Type()) {
		return false;
	}
	if (type == Value::T_INT) {
		const auto x = static_cast<uint64_t>(a.AsInt());
		const auto y = static_cast<uint64_t>(b.AsInt());
		switch (op) {
			case Operator::OT_ADD:
				result = Val::Int(Wrap(x + y));
				return true;
			case Operator::OT_SUB:
				result = Val::Int(Wrap(x - y));
				return true;
			case Operator::OT_MULT:
				result = Val::Int(Wrap(x * y));
				return true;
			case Operator::OT_DIV:
				if (y == 0 || b.AsInt() == -1) {
					return false;
				}
				result = Val::Int(a.AsInt() / b.AsInt());
				return true;
			case Operator::OT_MOD:
				if (y == 0 || b.AsInt() == -1) {
					return false;
				}
				result = Val::Int(a.AsInt() % b.AsInt());
				return true;
			default:
				return false;
		}
	}
	if (type == Value::T_FLOAT) {
		const float x = a.AsFloat();
		const float y = b.AsFloat();
		switch (op) {
			case Operator::OT_ADD:
				result = Val::Float(x + y);
				return true;
			case Operator::OT_SUB:
				result = Val::Float(x - y);
				return true;
			case Operator::OT_MULT:
				result = Val::Float(x * y);
				return true;
			case Operator::OT_DIV:
				if (y == 0.0f) {
					return false;
				}
				result = Val::Float(x / y);
				return true;
			default:
				return false;
		}
	}
	return false;
}

// Children first, so a code finds its operands' codes.
class Interpreter::Compiler {
public:
	void Control(const program::Control* control) {
		if (control) {
			program::EachChild(control, *this);
		}
	}
	void Operand(const program::Operand* operand) {
		if (!operand || operand->compiled) {
			return;
		}
		program::EachChild(operand, *this);
		auto code = std::make_unique<Code>();
		Make(operand, *code);
		operand->compiled = std::move(code);
	}
	void Block(const program::Scope* scope) {
		for (const auto* control : scope->body) {
			Control(control);
		}
	}
	void ForInOf(const program::ForConditionInOf* header, const program::Scope* body) {
		Operand(header->expression);
		Block(body);
	}
	void Try(const program::Try* node) {
		Block(node->body);
		for (const auto& handler : node->catch_clause->handlers->ordered_properties) {
			Operand(handler.second);
		}
	}
	void ObjectLiteral(const program::Object* object) {
		for (const auto& property : object->ordered_properties) {
			Operand(property.second);
		}
	}
	void FunctionLiteral(const program::Function* function) { Block(function->body); }
	void Name(const program::Variable*) {}

private:
	static void Make(const program::Operand* operand, Code& code) {
		code.node = operand;
		code.value = ValueOfGeneric;
		code.test = TestValue;
		code.run = RunGeneric;
		switch (operand->operand_type) {
			case program::Operand::OPERAND_VALUE: {
				auto* value = const_cast<osk::Value*>(static_cast<const program::Value*>(operand)->value);
				// Numbers and booleans held in place, as every result of
				// arithmetic is.
				switch (value ? value->type : 0) {
					case osk::Value::T_INT:
						code.literal = Val::Int(static_cast<const value::Int*>(value)->value);
						break;
					case osk::Value::T_FLOAT:
						code.literal = Val::Float(static_cast<const value::Float*>(value)->value);
						break;
					case osk::Value::T_BOOL:
						code.literal = Val::Bool(static_cast<const value::Bool*>(value)->value);
						break;
					default:
						code.literal = value;
						break;
				}
				code.value = ValueOfLiteral;
				code.leaf = Code::L_LITERAL;
				return;
			}
			case program::Operand::OPERAND_VARIABLE: {
				const auto* variable = static_cast<const program::Variable*>(operand);
				if (!variable->scope) {
					return;
				}
				if (variable->scope->in_frame) {
					if (variable->outer.empty()) {
						code.index = variable->scope->frame_base + variable->slot;
						code.value = ValueOfFrameVariable;
						code.leaf = Code::L_FRAME;
					}
					return;
				}
				code.names = variable->scope;
				code.index = variable->slot;
				code.value = ValueOfSlotVariable;
				code.leaf = Code::L_SLOT;
				return;
			}
			case program::Operand::OPERAND_EXPRESSION: {
				const auto* expression = static_cast<const program::Expression*>(operand);
				if (!expression->op) {
					// A bare operand: its truth is its inner comparison's, when it is one.
					const program::Expression* inner = AsExpression(expression->a);
					while (inner && !inner->op) {
						inner = AsExpression(inner->a);
					}
					if (inner && (IsComparison(inner->op->op) || inner->op->op == Operator::OT_NOT ||
									 inner->op->op == Operator::OT_AND || inner->op->op == Operator::OT_OR)) {
						code.a = CodeOf(inner);
						code.test = TestInner;
					}
					return;
				}
				const int32_t op = expression->op->op;
				code.op = op;
				code.a = CodeOf(expression->a);
				code.b = CodeOf(expression->b);
				// What an assignment, a step or a compound assignment writes: a
				// variable of a scope the resolver found.
				const program::Operand* target = op == Operator::OT_INC || op == Operator::OT_DEC
					? (expression->a ? expression->a : expression->b)
					: expression->a;
				if (target && target->operand_type == program::Operand::OPERAND_VARIABLE) {
					const auto* variable = static_cast<const program::Variable*>(target);
					if (!variable->name.empty() && variable->name[0] != '#') {
						code.variable = variable;
						if (variable->scope && variable->scope->in_frame && variable->outer.empty()) {
							code.index = variable->scope->frame_base + variable->slot;
						}
						else if (variable->scope && !variable->scope->in_frame) {
							code.names = variable->scope;
							code.index = variable->slot;
						}
					}
				}
				const auto* member = AsVariable(expression->b);
				const auto* container = AsVariable(expression->a);
				if (op == Operator::OT_CHILD && container && member && !IsContextName(member->name)) {
					code.key = &member->name;
					code.value = ValueOfChild;
					return;
				}
				if (op == Operator::OT_AT && container && expression->b) {
					code.value = ValueOfAt;
					return;
				}
				const auto* place = AsExpression(expression->a);
				if (op == Operator::OT_ASSIGN && place && place->op && AsVariable(place->a)) {
					code.place_a = CodeOf(place->a);
					code.place_b = CodeOf(place->b);
					const auto* place_member = AsVariable(place->b);
					if (place->op->op == Operator::OT_CHILD && place_member && !IsContextName(place_member->name)) {
						code.key = &place_member->name;
						code.run = RunAssignChild;
						return;
					}
					if (place->op->op == Operator::OT_AT && place->b) {
						code.run = RunAssignAt;
						return;
					}
				}
				if (IsArithmetic(op)) {
					switch (op) {
						case Operator::OT_ADD:
							code.value = ValueOfArithmeticBy<Operator::OT_ADD>;
							break;
						case Operator::OT_SUB:
							code.value = ValueOfArithmeticBy<Operator::OT_SUB>;
							break;
						case Operator::OT_MULT:
							code.value = ValueOfArithmeticBy<Operator::OT_MULT>;
							break;
						default:
							code.value = ValueOfArithmetic;
							break;
					}
					code.run = RunValue;
				}
				else if (op == Operator::OT_ASSIGN && code.variable) {
					code.run = RunAssign;
				}
				else if ((op == Operator::OT_INC || op == Operator::OT_DEC) && code.variable) {
					code.run = RunStep;
				}
				else if ((op == Operator::OT_INC_BY || op == Operator::OT_DEC_BY || op == Operator::OT_MULT_BY ||
							 op == Operator::OT_DIV_BY || op == Operator::OT_MOD_BY) &&
					code.variable && expression->a == code.variable) {
					code.run = RunCompound;
				}
				else if (IsComparison(op)) {
					code.value = ValueOfTest;
					switch (op) {
						case Operator::OT_EQ:
							code.test = TestComparisonBy<Operator::OT_EQ>;
							break;
						case Operator::OT_NE:
							code.test = TestComparisonBy<Operator::OT_NE>;
							break;
						case Operator::OT_LT:
							code.test = TestComparisonBy<Operator::OT_LT>;
							break;
						case Operator::OT_LTE:
							code.test = TestComparisonBy<Operator::OT_LTE>;
							break;
						case Operator::OT_GT:
							code.test = TestComparisonBy<Operator::OT_GT>;
							break;
						default:
							code.test = TestComparisonBy<Operator::OT_GTE>;
							break;
					}
					code.run = RunValue;
				}
				else if (op == Operator::OT_NOT && code.b) {
					code.value = ValueOfTest;
					code.test = TestNot;
					code.run = RunValue;
				}
				else if ((op == Operator::OT_AND || op == Operator::OT_OR) && code.a && code.b) {
					code.value = ValueOfTest;
					code.test = op == Operator::OT_AND ? TestAnd : TestOr;
					code.run = RunValue;
				}
				return;
			}
			default:
				return;
		}
	}
};

void Interpreter::Compile(const program::Program* program) {
	Compiler compiler;
	compiler.Block(program->body);
	program->compiled.store(true, std::memory_order_release);
}

Val Interpreter::OperandValue(const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if (!code) {
		return Val::Undefined();
	}
	switch (code->leaf) {
		case Code::L_LITERAL:
			return code->literal;
		case Code::L_FRAME: {
			const Val& value = in.m_frame->vars[code->index].value;
			if (!value.IsNothing() && IsPlain(value)) {
				return value;
			}
			break;
		}
		case Code::L_SLOT:
			if (const auto* var = ctx->FindSlot(code->names, code->index)) {
				if (IsPlain(var->value)) {
					return var->value;
				}
			}
			break;
		default:
			break;
	}
	const Val value = code->value(*code, in, ctx, ep);
	return value.IsNothing() ? Val::Undefined() : value;
}

Val Interpreter::ValueOfLiteral(const Code& code, Interpreter&, context::Context*, ExecutionPointer&) {
	return code.literal;
}

Val Interpreter::ValueOfFrameVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val& value = in.m_frame->vars[code.index].value;
	if (!value.IsNothing() && IsPlain(value)) {
		return value;
	}
	return in.GenericValue(ctx, ep, code.node);
}

Val Interpreter::ValueOfSlotVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	if (const auto* var = ctx->FindSlot(code.names, code.index)) {
		if (IsPlain(var->value)) {
			return var->value;
		}
	}
	return in.GenericValue(ctx, ep, code.node);
}

Val Interpreter::ValueOfArithmetic(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val a = OperandValue(code.a, in, ctx, ep);
	const Val b = OperandValue(code.b, in, ctx, ep);
	return ArithmeticOf(code, in, ctx, ep, a, b);
}

Val Interpreter::ArithmeticOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& a, const Val& b) {
	Val result;
	if (QuickArithmetic(code.op, a, b, result)) {
		return result;
	}
	const auto* expression = static_cast<const program::Expression*>(code.node);
	try {
		return in.Arithmetic(ctx, ep, expression, code.op, a, b, false);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
}

template <int32_t OP>
Val Interpreter::ValueOfArithmeticBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val a = OperandValue(code.a, in, ctx, ep);
	const Val b = OperandValue(code.b, in, ctx, ep);
	// Two numbers held in place of one type: the commonest case, done here.
	if (a.GetTag() == b.GetTag()) {
		if (a.GetTag() == osk::Value::T_INT) {
			const auto x = static_cast<uint64_t>(a.GetPlainInt());
			const auto y = static_cast<uint64_t>(b.GetPlainInt());
			if constexpr (OP == Operator::OT_ADD) {
				return Val::Int(Wrap(x + y));
			}
			else if constexpr (OP == Operator::OT_SUB) {
				return Val::Int(Wrap(x - y));
			}
			else if constexpr (OP == Operator::OT_MULT) {
				return Val::Int(Wrap(x * y));
			}
		}
		else if (a.GetTag() == osk::Value::T_FLOAT) {
			const float x = a.AsFloat();
			const float y = b.AsFloat();
			if constexpr (OP == Operator::OT_ADD) {
				return Val::Float(x + y);
			}
			else if constexpr (OP == Operator::OT_SUB) {
				return Val::Float(x - y);
			}
			else if constexpr (OP == Operator::OT_MULT) {
				return Val::Float(x * y);
			}
		}
	}
	return ArithmeticOf(code, in, ctx, ep, a, b);
}

Val Interpreter::ValueOfTest(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return Val::Bool(code.test(code, in, ctx, ep));
}

Val Interpreter::ValueOfGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return in.GenericValue(ctx, ep, code.node);
}

template <int32_t OP>
bool Interpreter::TestComparisonBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val a = OperandValue(code.a, in, ctx, ep);
	const Val b = OperandValue(code.b, in, ctx, ep);
	if (a.GetTag() == osk::Value::T_INT && b.GetTag() == osk::Value::T_INT) {
		const int64_t x = a.GetPlainInt();
		const int64_t y = b.GetPlainInt();
		if constexpr (OP == Operator::OT_EQ) {
			return x == y;
		}
		else if constexpr (OP == Operator::OT_NE) {
			return x != y;
		}
		else if constexpr (OP == Operator::OT_LT) {
			return x < y;
		}
		else if constexpr (OP == Operator::OT_LTE) {
			return x <= y;
		}
		else if constexpr (OP == Operator::OT_GT) {
			return x > y;
		}
		else {
			return x >= y;
		}
	}
	return ComparisonOf(code, in, ctx, ep, a, b);
}

bool Interpreter::TestComparison(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val a = OperandValue(code.a, in, ctx, ep);
	const Val b = OperandValue(code.b, in, ctx, ep);
	return ComparisonOf(code, in, ctx, ep, a, b);
}

bool Interpreter::ComparisonOf(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& a, const Val& b) {
	if (a.IsInt() && b.IsInt()) {
		const int64_t x = a.AsInt();
		const int64_t y = b.AsInt();
		switch (code.op) {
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
	try {
		return in.Compare(a, b, code.op);
	} catch (const ValueError& e) {
		throw Exception(
			e.error_class, e.reason, ctx, static_cast<const program::Expression*>(code.node)->op->si, ep);
	}
}

bool Interpreter::TestNot(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return !code.b->test(*code.b, in, ctx, ep);
}

bool Interpreter::TestAnd(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep) && code.b->test(*code.b, in, ctx, ep);
}

bool Interpreter::TestOr(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep) || code.b->test(*code.b, in, ctx, ep);
}

bool Interpreter::TestInner(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return code.a->test(*code.a, in, ctx, ep);
}

bool Interpreter::TestValue(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const Val value = code.value(code, in, ctx, ep);
	if (value.Type() != Value::T_BOOL) {
		throw Exception(EC_TYPE, "Expected bool, found: " + code.node->ToString(), ctx, code.node->si, ep);
	}
	return value.AsBool();
}

bool Interpreter::TestGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	return in.GenericBool(ctx, ep, code.node);
}

Val Interpreter::ContainerOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	switch (code.leaf) {
		case Code::L_FRAME: {
			const Val& value = in.m_frame->vars[code.index].value;
			if (!value.IsNothing()) {
				return value;
			}
			break;
		}
		case Code::L_SLOT:
			if (const auto* var = ctx->FindSlot(code.names, code.index)) {
				return var->value;
			}
			break;
		default:
			break;
	}
	return in.ReadVariable(ctx, ep, static_cast<const program::Variable*>(code.node));
}

Val Interpreter::ValueOfChild(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	Val container = ContainerOf(*code.a, in, ctx, ep);
	if (container.Type() == Value::T_VALUEREF) {
		container = static_cast<value::ValueRef*>(container.GetObject())->target;
	}
	if (container.Type() != Value::T_OBJECT) {
		// Reading the variable again changes nothing; the general steps
		// refuse it as they would.
		return in.GenericValue(ctx, ep, code.node);
	}
	const Val property = PropertyOf(static_cast<const value::Object*>(container.GetObject()), *code.key);
	return IsPlain(property) ? property : in.Deref(ctx, code.node->si, ep, property, 1);
}

Val Interpreter::ValueOfAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const Val subscript = in.EvaluateIndex(ctx, ep, expression->b);
	const Val container = ContainerOf(*code.a, in, ctx, ep);
	if (subscript.IsInt() && container.Type() == Value::T_ARRAY) {
		const auto* array = static_cast<const value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.AsInt());
		const Val element = index < array->Size() ? array->At(index) : Val::Undefined();
		return IsPlain(element) ? element : in.Deref(ctx, code.node->si, ep, element, 1);
	}
	size_t steps = 0;
	Val element;
	try {
		element = in.AtPlace(ctx, ep, expression, IndexOf(subscript), container, &steps, nullptr, nullptr);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
	}
	return in.Deref(ctx, code.node->si, ep, element, steps);
}

Val Interpreter::RunAssignChild(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const Val value = OperandValue(code.b, in, ctx, ep);
	Val container = ContainerOf(*code.place_a, in, ctx, ep);
	if (container.Type() == Value::T_VALUEREF) {
		container = static_cast<value::ValueRef*>(container.GetObject())->target;
	}
	if (container.Type() != Value::T_OBJECT) {
		// The general steps from the value on, which refuse it.
		return in.AssignValue(ctx, ep, expression, value);
	}
	const si_t& si = expression->a->si;
	try {
		static_cast<value::Object*>(container.GetObject())->Set(*code.key, in.Box(value), in.space, ctx, si, ep);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, si, ep);
	}
	return value;
}

Val Interpreter::RunAssignAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const auto* place = static_cast<const program::Expression*>(expression->a);
	const Val value = OperandValue(code.b, in, ctx, ep);
	const Val subscript = in.EvaluateIndex(ctx, ep, place->b);
	const Val container = ContainerOf(*code.place_a, in, ctx, ep);
	const si_t& si = place->si;
	if (subscript.IsInt() && container.Type() == Value::T_ARRAY) {
		auto* array = static_cast<value::Array*>(container.GetObject());
		const auto index = static_cast<uint64_t>(subscript.AsInt());
		if (index < array->Size()) {
			array->Put(index, array->HoldsIntegers() && value.IsInt() ? value : Val(in.Box(value)));
			return value;
		}
	}
	Val ref;
	try {
		ref = in.AtPlace(ctx, ep, place, IndexOf(subscript), container, nullptr, &value, &si);
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, place->op->si, ep);
	}
	if (!ref.IsNothing()) {
		in.WriteByRef(ctx, si, ep, ref, value);
	}
	return value;
}

Val Interpreter::RunGeneric(
	const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned) {
	return in.GenericExpression(ctx, ep, static_cast<const program::Expression*>(code.node), returned);
}

Val Interpreter::RunValue(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	return code.value(code, in, ctx, ep);
}

context::Context::var_t* Interpreter::TargetOf(const Code& code, Interpreter& in, context::Context* ctx) {
	if (code.names) {
		return ctx->FindSlot(code.names, code.index);
	}
	const auto* scope = code.variable->scope;
	if (scope && scope->in_frame && code.variable->outer.empty()) {
		auto& var = in.m_frame->vars[code.index];
		return var.value.IsNothing() ? nullptr : &var;
	}
	return in.FindVariable(ctx, code.variable);
}

Val Interpreter::RunAssign(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	Val value = OperandValue(code.b, in, ctx, ep);
	const auto* variable = code.variable;
	if (variable->hints & program::Variable::VH_CREATE_VAR) {
		in.DeclareVariable(ctx, ep, variable, variable->si, value, false);
	}
	else if (variable->hints & program::Variable::VH_CREATE_CONST) {
		in.DeclareVariable(ctx, ep, variable, variable->si, value, true);
	}
	else if (auto* var = TargetOf(code, in, ctx); var && !var->is_const) {
		var->value = value;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, value);
	}
	return value;
}

Val Interpreter::RunStep(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* variable = code.variable;
	auto* var = TargetOf(code, in, ctx);
	const Val current = var ? var->value : ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
	if (current.Type() != Value::T_INT) {
		throw Exception(EC_TYPE, "Expected int, found: " + variable->ToString(), ctx, variable->si, ep);
	}
	const auto old = static_cast<uint64_t>(current.AsInt());
	const Val result = Val::Int(Wrap(code.op == Operator::OT_INC ? old + 1 : old - 1));
	if (var && !var->is_const) {
		var->value = result;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, result);
	}
	return static_cast<const program::Expression*>(code.node)->a ? current : result;
}

Val Interpreter::RunCompound(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool*) {
	const auto* expression = static_cast<const program::Expression*>(code.node);
	const auto* variable = code.variable;
	const auto* held = TargetOf(code, in, ctx);
	Val current = held ? held->value : in.ReadVariable(ctx, ep, variable);
	if (!IsPlain(current)) {
		current = in.Deref(ctx, variable->si, ep, current);
	}
	const Val right = OperandValue(code.b, in, ctx, ep);
	if (current.IsNothing()) {
		current = Val::Undefined();
	}
	const int32_t op = PlainOperator(code.op);
	Val result;
	if (!QuickArithmetic(op, current, right, result)) {
		try {
			result = in.Arithmetic(ctx, ep, expression, op, current, right, true);
		} catch (const ValueError& e) {
			throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
		}
	}
	// Found again: the right side may have declared or removed names.
	if (auto* var = TargetOf(code, in, ctx); var && !var->is_const) {
		var->value = result;
	}
	else {
		in.WriteVariable(ctx, ep, variable, variable->si, result);
	}
	return result;
}

}  // namespace osk::runner
