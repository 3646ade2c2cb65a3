/*
 * Runs the operator nodes of a script's expression tree, from arithmetic, comparison and
 * assignment to member access, subscripts, array operations, throw and the ternary.
 * EvaluateOperator picks the handler by operator code; the handlers evaluate their operands
 * through the interpreter and work on the resulting Vals. Member and subscript access can answer
 * in three ways: with the value itself, with a finished write, or with a reference that a later
 * step reads or writes through. Errors meant for the script are thrown as Exception with a source
 * position. Compare and the property setters may raise a ValueError, which has no position, and
 * callers that know the place turn it into an Exception.
 */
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
#include "osk/value/Properties.h"
#include "osk/value/Range.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk::runner {

using program::Operand;
using program::Operator;

// The node must have an operator, since it is read without a check. The returned flag may be null;
// it is set only by return, break and continue, and tells the enclosing block that its run was
// interrupted rather than finished.
Val Interpreter::EvaluateOperator(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned) {
	const auto op = expression->op->op;
	switch (op) {
		case Operator::OT_RETURN: {
			// A bare return gives Nothing, not Undefined. The flag is set after the operand has
			// run, so an operand that throws a C++ exception leaves it untouched.
			const Val value = expression->b ? EvaluateValue(ctx, ep, expression->b) : Val();
			// Nested in another expression there is no flag: the operand's value
			// is all it gives.
			if (returned) {
				*returned = true;
			}
			return value;
		}
		case Operator::OT_BREAK:
		case Operator::OT_CONTINUE: {
			// The flag alone doesn't tell break or continue from return. The loop and switch code
			// looks at the value with CheckLoopControl to find out which it was, so the operand's
			// value has to be passed on as it is.
			const Val value = expression->b ? EvaluateOperand(ctx, ep, expression->b) : Val();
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
			return Val::Bool(!EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_EQ:
		case Operator::OT_NE:
		case Operator::OT_LT:
		case Operator::OT_LTE:
		case Operator::OT_GT:
		case Operator::OT_GTE:
			return Val::Bool(Comparison(ctx, ep, expression, op));
		case Operator::OT_AND:
			// The C++ operators keep the short circuit: with a false left side the right side is
			// never evaluated, so its side effects don't happen. The result is a Bool, not one of
			// the operands.
			return Val::Bool(EvaluateBool(ctx, ep, expression->a) && EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_OR:
			return Val::Bool(EvaluateBool(ctx, ep, expression->a) || EvaluateBool(ctx, ep, expression->b));
		case Operator::OT_ADD:
		case Operator::OT_SUB:
		case Operator::OT_MULT:
		case Operator::OT_DIV:
		case Operator::OT_MOD: {
			// Two separate statements fix the order, left before right. Written as arguments of
			// the call, C++ would leave the order open and side effects in the operands could
			// swap.
			const Val a = ValueOf(ctx, ep, expression->a);
			const Val b = ValueOf(ctx, ep, expression->b);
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
			// Ternary takes the ":" node apart itself and never evaluates it as an operator, so
			// one that arrives here stands without its "?".
			throw Exception(
				EC_INVALID_CALL, "Unexpected :", ctx, expression->a ? expression->a->si : expression->op->si, ep);
		default:
			// Not an osk::Exception, so EvaluateTry doesn't catch it and a script can't handle it.
			throw std::runtime_error("operator " + expression->op->Dump(0) + " not implemented");
	}
}

// Gives operators a value they can take the type of: a missing operand and one that yields Nothing
// both become Undefined.
Val Interpreter::ValueOf(context::Context* ctx, ExecutionPointer& ep, const Operand* operand) {
	if (!operand) {
		return Val::Undefined();
	}
	const Val value = EvaluateValue(ctx, ep, operand);
	return value.IsNothing() ? Val::Undefined() : value;
}

// Lets a ValueError from Compare pass through without adding a position.
bool Interpreter::Comparison(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op) {
	const Val a = ValueOf(ctx, ep, expression->a);
	const Val b = ValueOf(ctx, ep, expression->b);
	return Compare(a, b, op);
}

namespace {

// Takes only the six comparison operators, as anything unlisted is treated as ">=". With floats, a
// NaN on either side makes each of them false except "!=", which is true.
template <typename T>
bool Ordered(const T& x, const T& y, int32_t op) {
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

// Only the four ordering operators may come here: Compare answers "==" and "!=" between different
// types before it needs the text.
const char* OrderText(int32_t op) {
	switch (op) {
		case Operator::OT_LT:
			return "<";
		case Operator::OT_LTE:
			return "<=";
		case Operator::OT_GT:
			return ">";
		default:
			return ">=";
	}
}

}  // namespace

// Compares without converting between types. It has no context or position to report, so it throws
// ValueError, and a caller such as EvaluateSwitch rethrows that as an Exception with the position
// of the case.
bool Interpreter::Compare(const Val& a, const Val& b, int32_t op) {
	const auto type = a.Type();
	if (type == Value::T_INT && b.Type() == Value::T_INT) {
		// The commonest case, as the value classes compare them.
		return Ordered(a.AsInt(), b.AsInt(), op);
	}
	// Values of different types are simply unequal, while ordering them is an error. The Int 1 and
	// the Float 1.0 give false for "==", true for "!=", and throw for "<".
	if (type != b.Type()) {
		if (op == Operator::OT_EQ || op == Operator::OT_NE) {
			return op == Operator::OT_NE;
		}
		throw ValueError(
			EC_TYPE, "can't compare type " + Value::GetTypeStringStatic(type) + " to type " +
						 Value::GetTypeStringStatic(b.Type()) + " using operator " + OrderText(op));
	}
	switch (type) {
		case Value::T_FLOAT:
			return Ordered(a.AsFloat(), b.AsFloat(), op);
		case Value::T_BOOL:
			// Compared as numbers, so false (0) sorts before true (1).
			return Ordered<uint8_t>(a.AsBool(), b.AsBool(), op);
		case Value::T_UNDEFINED:
		case Value::T_NULL:
			// Two values of such a type have nothing to tell them apart, so "==" is true and the
			// other operators, the orderings included, give false.
			return op == Operator::OT_EQ;
		case Value::T_STRING:
			if (op == Operator::OT_EQ || op == Operator::OT_NE) {
				const bool equal = static_cast<const value::String*>(a.GetObject())->View() ==
					static_cast<const value::String*>(b.GetObject())->View();
				// Turns the equality into the answer for either operator: for "a" != "a", equal is
				// true and the test for OT_EQ is false, so the result is false. Orderings of texts
				// leave the switch and are done by the value classes.
				return equal == (op == Operator::OT_EQ);
			}
			break;
		default:
			break;
	}
	// Texts, containers and the rest, as the value classes do it.
	Value* x = Box(a);
	Value* y = Box(b);
	switch (op) {
		case Operator::OT_EQ:
			return *x == *y;
		case Operator::OT_NE:
			return *x != *y;
		case Operator::OT_LT:
			return *x < *y;
		case Operator::OT_LTE:
			return *x <= *y;
		case Operator::OT_GT:
			return *x > *y;
		default:
			return *x >= *y;
	}
}

// Expects a plain operator, with compound forms already mapped by PlainOperator; the messages take
// the operator from the expression and so show what the script wrote. Both sides must have the
// same type, so 1 + 1.0 throws instead of converting. The compound flag changes only the wording
// of the duplicate key error.
Val Interpreter::Arithmetic(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op, const Val& a,
	const Val& b, bool compound) {
	// A lambda so that the texts of both operands are built only when the operation really fails.
	const auto unsupported = [&]() {
		return Exception(
			EC_OPERATION_NOT_SUPPORTED,
			"Operation " + expression->op->ToString() + " is not supported between " + Text(a) + " and " + Text(b), ctx,
			expression->op->si, ep);
	};
	const auto division_by_zero = [&]() {
		return Exception(EC_MATH, "Division by zero", ctx, expression->op->si, ep);
	};
	const auto type = a.Type();
	if (type != b.Type()) {
		throw unsupported();
	}
	switch (type) {
		case Value::T_INT: {
			const int64_t x = a.AsInt();
			const int64_t y = b.AsInt();
			// Sums, differences and products are computed unsigned because signed overflow is
			// undefined in C++. Through Wrap, the largest Int plus 1 becomes the smallest Int.
			const auto ux = static_cast<uint64_t>(x);
			const auto uy = static_cast<uint64_t>(y);
			switch (op) {
				case Operator::OT_ADD:
					return Val::Int(Wrap(ux + uy));
				case Operator::OT_SUB:
					return Val::Int(Wrap(ux - uy));
				case Operator::OT_MULT:
					return Val::Int(Wrap(ux * uy));
				case Operator::OT_DIV:
					if (y == 0) {
						throw division_by_zero();
					}
					// The one quotient that overflows wraps like the others.
					return Val::Int(y == -1 ? Wrap(0 - ux) : x / y);
				// What is left for Ints is the remainder, which takes the sign of the left side:
				// -7 % 3 is -1.
				default:
					if (y == 0) {
						throw division_by_zero();
					}
					// Any number leaves 0 when divided by -1. Answering that directly avoids the
					// smallest Int % -1, which is undefined in C++ and can trap on common
					// processors.
					return Val::Int(y == -1 ? 0 : x % y);
			}
		}
		case Value::T_FLOAT: {
			const float x = a.AsFloat();
			const float y = b.AsFloat();
			switch (op) {
				case Operator::OT_ADD:
					return Val::Float(x + y);
				case Operator::OT_SUB:
					return Val::Float(x - y);
				case Operator::OT_MULT:
					return Val::Float(x * y);
				case Operator::OT_DIV:
					// Stops the division before it could give an infinity or NaN. Negative zero
					// compares equal to 0.0f and is refused too.
					if (y == 0.0f) {
						throw division_by_zero();
					}
					return Val::Float(x / y);
				// The remainder is defined here for Ints only.
				default:
					throw unsupported();
			}
		}
		case Value::T_STRING:
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			return value::String::Join(
				space, *static_cast<value::String*>(a.GetObject()), *static_cast<value::String*>(b.GetObject()));
		case Value::T_ARRAY: {
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			return static_cast<value::Array*>(a.GetObject())->Join(*static_cast<value::Array*>(b.GetObject()));
		}
		case Value::T_OBJECT: {
			if (op != Operator::OT_ADD) {
				throw unsupported();
			}
			// Works on a copy, so both operands stay as they were even when a duplicate key stops
			// the merge halfway.
			value::Object::properties_t merged = static_cast<value::Object*>(a.GetObject())->GetProperties();
			for (const auto& it : static_cast<value::Object*>(b.GetObject())->GetProperties()) {
				// emplace doesn't overwrite: its second result is false when the key is already
				// there. Adding {x: 1} and {x: 2} therefore throws and names x, whatever the two
				// values are.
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

// The right side is evaluated before the target is touched, so in a[i()] = v() the call to v runs
// first. A missing or empty right side assigns Undefined.
Val Interpreter::Assign(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	Val value;
	if (expression->b) {
		value = EvaluateValue(ctx, ep, expression->b);
	}
	if (value.IsNothing()) {
		value = Val::Undefined();
	}
	return AssignValue(ctx, ep, expression, value);
}

// Stores an already evaluated value in a variable, a property, an element, or whatever another
// expression refers to. It returns the value, not the target, which is what lets a = b = 3 pass 3
// on to a.
Val Interpreter::AssignValue(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const Val& value) {
	const Operand* target = expression->a;
	const si_t& si = target ? target->si : expression->op->si;
	if (target && target->operand_type == Operand::OPERAND_VARIABLE) {
		const auto* variable = static_cast<const program::Variable*>(target);
		// Builtins are recognised by the leading "#" alone, before the hints are looked at, so
		// they can be neither declared nor overwritten.
		if (!variable->name.empty() && variable->name[0] == '#') {
			throw Exception(EC_INVALID_ASSIGNMENT, "Can't assign to builtin: " + variable->name, ctx, si, ep);
		}
		if (variable->hints & program::Variable::VH_CREATE_VAR) {
			DeclareVariable(ctx, ep, variable, si, value, false);
		} else if (variable->hints & program::Variable::VH_CREATE_CONST) {
			DeclareVariable(ctx, ep, variable, si, value, true);
		} else {
			// Without a declaration hint, the assignment is a write to a name rather than the
			// making of one.
			WriteVariable(ctx, ep, variable, si, value);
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
			// The direct Set below is only for a container reached through a variable or
			// expression and a key that isn't a context key. Other cases go through WriteByRef,
			// with a reference where one can be made and with the property's value otherwise.
			if (!as_ref || IsContextKey(key)) {
				WriteByRef(ctx, si, ep, as_ref ? Val(object->GetRef(key)) : PropertyOf(object, key), value);
				return value;
			}
			try {
				// Set may refuse with a ValueError that knows the class and reason but not the
				// place, so the target's position is added on the way out.
				object->Set(key, value, space, ctx, si, ep);
			} catch (const ValueError& e) {
				throw Exception(e.error_class, e.reason, ctx, si, ep);
			}
			return value;
		}
		if (place->op && place->op->op == Operator::OT_AT) {
			// An element or property written at once, as through the
			// reference the subscript gives; what has no place of its own
			// comes back as that reference.
			Val ref;
			try {
				ref = At(ctx, ep, place, nullptr, &value, &si);
			} catch (const ValueError& e) {
				throw Exception(e.error_class, e.reason, ctx, place->op->si, ep);
			}
			// Nothing is how IndexWrite says the value has been stored. Writing again here without
			// this test would hand WriteByRef no place to write to.
			if (!ref.IsNothing()) {
				WriteByRef(ctx, si, ep, ref, value);
			}
			return value;
		}
		// Other expressions have no shortcut: they are evaluated first, and the write goes through
		// what they give.
		const Val ref = EvaluateExpression(ctx, ep, place, nullptr);
		WriteByRef(ctx, si, ep, ref, value);
		return value;
	}
	throw Exception(
		EC_INVALID_ASSIGNMENT,
		"Can't assign " + Text(value) + " to " + (target ? target->ToString() : std::string("Nothing")), ctx, si,
		ep);
}

// Only a variable can be the target. Its old value is read before the right side runs, so with x
// at 1, x += f() adds to 1 even if f changes x, and the result then replaces what f wrote.
Val Interpreter::CompoundAssign(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto* variable = ExpectVariable(ctx, expression->op->si, ep, expression->a);
	Val current = ReadVariable(ctx, ep, variable);
	if (!IsPlain(current)) {
		current = Deref(ctx, variable->si, ep, current);
	}
	const Val right = ValueOf(ctx, ep, expression->b);
	if (current.IsNothing()) {
		current = Val::Undefined();
	}
	const Val result = Arithmetic(ctx, ep, expression, PlainOperator(expression->op->op), current, right, true);
	// Looked up again: the right side may have declared or removed names.
	WriteVariable(ctx, ep, variable, variable->si, result);
	return result;
}

Val Interpreter::IncDec(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	// The parser's tree tells the two forms apart: an operand on the left means x++, one on the
	// right means ++x.
	const Operand* operand = expression->a ? expression->a : expression->b;
	if (!operand) {
		throw std::runtime_error("operands not found");
	}
	const auto* variable = ExpectVariable(ctx, expression->op->si, ep, operand);
	context::Context::var_t* var = FindVariable(ctx, variable);
	const Val current = var ? var->value : ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
	if (current.Type() != Value::T_INT) {
		throw Exception(EC_TYPE, "Expected int, found: " + operand->ToString(), ctx, operand->si, ep);
	}
	// Steps in unsigned arithmetic so that the ends wrap: the largest Int plus 1 becomes the
	// smallest Int.
	const auto old = static_cast<uint64_t>(current.AsInt());
	const Val result = Val::Int(Wrap(expression->op->op == Operator::OT_INC ? old + 1 : old - 1));
	// The pointer from the lookup may be used only for a variable that isn't const; a const, or a
	// name FindVariable didn't find, is left to WriteVariable.
	if (var && !var->is_const) {
		// Nothing ran since the lookup.
		var->value = result;
	} else {
		WriteVariable(ctx, ep, variable, variable->si, result);
	}
	// With x at 5, x++ gives 5 and ++x gives 6, and x holds 6 after both.
	return expression->a ? current : result;
}

// Reads a property so that an absent one comes back as Undefined instead of Nothing.
Val Interpreter::PropertyOf(const value::Object* object, const std::string& key) {
	const Val value = object->Property(key);
	return value.IsNothing() ? Val::Undefined() : value;
}

Val Interpreter::PropertyOf(const value::Object* object, const std::string& key, const value::KeySite& site) {
	const Val value = object->Property(key, site);
	return value.IsNothing() ? Val::Undefined() : value;
}

// Finds the object left of the dot, or throws when there is none, so callers needn't check for
// null. It also reports in as_ref whether the property may be handed out as a reference. Callers
// read the member from expression->b with a bare cast, which holds because ExpectVariable is
// applied to it here first.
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
	Val container;
	*as_ref = true;
	switch (a->operand_type) {
		case Operand::OPERAND_VARIABLE: {
			container = ReadVariable(ctx, ep, static_cast<const program::Variable*>(a));
			// Steps past a single reference, so that what it points at is checked for being an
			// object.
			if (container.Type() == Value::T_VALUEREF) {
				container = static_cast<value::ValueRef*>(container.GetObject())->target;
			}
			break;
		}
		case Operand::OPERAND_EXPRESSION:
			container = Deref(
				ctx, a->si, ep, EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr));
			break;
		case Operand::OPERAND_OBJECT:
		case Operand::OPERAND_CALL:
			// A literal or a call's result isn't a place the script named, so its property is
			// given as a value and not as a reference.
			container = EvaluateOperand(ctx, ep, a);
			*as_ref = false;
			break;
		default:
			throw non_object(a->ToString());
	}
	if (container.Type() != Value::T_OBJECT) {
		throw non_object(Text(container));
	}
	return static_cast<value::Object*>(container.GetObject());
}

// A caller that passes read_steps wants the value itself. It is set to 1 only when a reference was
// really skipped and is otherwise left alone, so the caller must give it a starting value.
Val Interpreter::Child(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, size_t* read_steps) {
	bool as_ref = true;
	auto* object = ChildObject(ctx, ep, expression, &as_ref);
	const std::string& key = static_cast<const program::Variable*>(expression->b)->name;
	if (as_ref && read_steps && !IsContextKey(key)) {
		// Past the reference a read would have followed.
		*read_steps = 1;
		return PropertyOf(object, key);
	}
	return as_ref ? Val(object->GetRef(key)) : PropertyOf(object, key);
}

// Sorts a subscript into index, key or range. It must be an Int, a String or a Range: whatever
// isn't one of the first two is cast to Range without a check.
Interpreter::index_t Interpreter::IndexOf(const Val& subscript) {
	index_t index;
	switch (subscript.Type()) {
		case Value::T_INT:
			index.kind = index_t::IK_INDEX;
			// A negative index turns into a huge one, -1 into 18446744073709551615. The single
			// comparison with the array's size then catches both ends: reads give Undefined and
			// writes are refused.
			index.index = static_cast<uint64_t>(subscript.AsInt());
			break;
		case Value::T_STRING:
			index.kind = index_t::IK_KEY;
			index.key = static_cast<value::String*>(subscript.GetObject())->View();
			break;
		default: {
			const auto* range = static_cast<value::Range*>(subscript.GetObject());
			index.kind = index_t::IK_RANGE;
			index.from = range->from;
			index.to = range->to;
			break;
		}
	}
	return index;
}

// Chooses between reading, writing and referring. A read wins if both are asked for, and a write
// needs write_si as well, since it is dereferenced without a check.
Val Interpreter::AtPlace(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const index_t& index,
	const Val& container, size_t* read_steps, const Val* write, const si_t* write_si) {
	// The element or property itself where the caller reads or writes it
	// at once, else a reference to it.
	const Operand* a = expression->a;
	const Operand* b = expression->b;
	if (read_steps) {
		return IndexValue(ctx, ep, container, a->si, b->si, index, read_steps);
	}
	if (write) {
		return IndexWrite(ctx, ep, container, a->si, b->si, index, *write, *write_si);
	}
	return GetIndexRef(ctx, ep, container, a->si, b->si, index);
}

// Evaluates a subscript expression for reading, writing or as a reference, depending on which of
// the optional pointers are given.
Val Interpreter::At(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, size_t* read_steps,
	const Val* write, const si_t* write_si) {
	const Operand* a = expression->a;
	const Operand* b = expression->b;
	if (!a || !b) {
		throw Exception(
			EC_INVALID_DEREFERENCE, "unsupported indexable type", ctx, expression->op->si, ep);
	}
	// The subscript runs before the container: in f()[g()], g is called first.
	const index_t index = IndexOf(EvaluateIndex(ctx, ep, b));
	const auto place = [&](const Val& container) -> Val {
		return AtPlace(ctx, ep, expression, index, container, read_steps, write, write_si);
	};
	Val container;
	switch (a->operand_type) {
		case Operand::OPERAND_VALUE:
			// The cast is needed because a Val holds a pointer to a non-const value, while the
			// program tree gives a const one.
			container = const_cast<Value*>(static_cast<const program::Value*>(a)->value);
			return place(container);
		case Operand::OPERAND_VARIABLE:
			container = ReadVariable(ctx, ep, static_cast<const program::Variable*>(a));
			return place(container);
		case Operand::OPERAND_ARRAY:
		case Operand::OPERAND_OBJECT:
			container = EvaluateOperand(ctx, ep, a);
			return place(container);
		case Operand::OPERAND_EXPRESSION:
			break;
		default:
			throw Exception(EC_INVALID_DEREFERENCE, "unsupported indexable type", ctx, a->si, ep);
	}
	// Unlike the other operands, an expression may yield a reference, so its result is taken raw
	// and AtRaw decides how to follow it.
	return AtRaw(
		ctx, ep, expression, index, EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr),
		read_steps, write, write_si);
}

// Applies the subscript to a result whose references haven't been followed. This is the path of
// chained access: in a[0][1], the inner part arrives as a reference to a[0] and the 1 is applied
// to the element behind it.
Val Interpreter::AtRaw(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const index_t& index,
	const Val& raw, size_t* read_steps, const Val* write, const si_t* write_si) {
	const Operand* a = expression->a;
	const Operand* b = expression->b;
	const auto place = [&](const Val& container) -> Val {
		return AtPlace(ctx, ep, expression, index, container, read_steps, write, write_si);
	};
	switch (raw.IsNothing() ? Value::T_UNDEFINED : raw.Type()) {
		case Value::T_STRING: {
			const std::string_view text = static_cast<value::String*>(raw.GetObject())->View();
			// An open start counts as 0. A start equal to the length is still allowed and gives an
			// empty text; only one beyond it is an error, which also keeps substr from throwing.
			const uint64_t start = index.kind == index_t::IK_RANGE ? index.from.value_or(0) : 0;
			if (start > text.size()) {
				throw Exception(
					EC_INVALID_DEREFERENCE,
					"Invalid range - opening index is behind last character ( " + std::to_string(start) + " > " +
						std::to_string(text.size()) + " )",
					ctx, b->si, ep);
			}
			if (index.kind == index_t::IK_RANGE && index.to && *index.to >= start) {
				// The end is exclusive, and substr wants a length: from 1 to 3 in "abcdef" takes 3
				// - 1 = 2 characters, "bc". An end beyond the text is cut off by substr.
				return new value::String(space, text.substr(start, *index.to - start));
			}
			return new value::String(space, text.substr(start));
		}
		case Value::T_ARRAY:
		case Value::T_OBJECT:
			return place(raw);
		case Value::T_ARRAYREF: {
			const auto* ref = static_cast<value::ArrayRef*>(raw.GetObject());
			// Reads what the array holds at that place now. A reference may name an index the
			// array doesn't have, and such a place counts as Undefined.
			const Val element = ref->index < ref->array->Size() ? ref->array->At(ref->index) : Val::Undefined();
			return place(element);
		}
		case Value::T_OBJECTREF:
			return place(Deref(ctx, a->si, ep, raw));
		case Value::T_ARRAYRANGEREF:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_ARRAYRANGEREF", ctx, a->si, ep);
		case Value::T_VALUEREF:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_VALUEREF", ctx, a->si, ep);
		case Value::T_LOOPCONTROL:
		case Value::T_PTR:
			throw Exception(EC_INVALID_DEREFERENCE, "TODO: VT_LOOPCONTROL", ctx, a->si, ep);
		default:
			CheckIndexable(ctx, ep, raw, a->si, Value::T_ARRAY, index);
			return Val();
	}
}

// Gives the element or property itself and sets read_steps to 1. For context keys and ranges it
// gives what GetIndexRef returns and leaves read_steps alone, so the caller can tell the two
// apart.
Val Interpreter::IndexValue(
	context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si, const si_t& index_si,
	const index_t& index, size_t* read_steps) {
	switch (index.kind) {
		case index_t::IK_INDEX: {
			// Has to come before the cast, which trusts that the container is an array.
			CheckIndexable(ctx, ep, container, container_si, Value::T_ARRAY, index);
			const auto* array = static_cast<const value::Array*>(container.GetObject());
			// Past the reference a read would have followed.
			*read_steps = 1;
			return index.index < array->Size() ? array->At(index.index) : Val::Undefined();
		}
		case index_t::IK_KEY:
			if (!IsContextKey(index.key)) {
				CheckIndexable(ctx, ep, container, container_si, Value::T_OBJECT, index);
				*read_steps = 1;
				return PropertyOf(static_cast<const value::Object*>(container.GetObject()), index.key);
			}
			[[fallthrough]];
		default:
			return GetIndexRef(ctx, ep, container, container_si, index_si, index);
	}
}

// Returns Nothing once the value is stored. For context keys and ranges nothing is stored yet: the
// reference comes back and AssignValue writes through it.
Val Interpreter::IndexWrite(
	context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si, const si_t& index_si,
	const index_t& index, const Val& value, const si_t& si) {
	switch (index.kind) {
		case index_t::IK_INDEX: {
			CheckIndexable(ctx, ep, container, container_si, Value::T_ARRAY, index);
			auto* array = static_cast<value::Array*>(container.GetObject());
			const size_t size = array->Size();
			// Writing by index never makes an array longer: with 3 elements, index 2 is the last
			// one accepted and 3 is refused. The append operator is the way to grow it.
			if (index.index >= size) {
				// As a write through the reference would be refused.
				throw Exception(EC_INVALID_DEREFERENCE, value::Array::IndexOutside(index.index, size), ctx, si, ep);
			}
			// The array decides whether it can hold the Val as it is; if not, the value is boxed
			// first.
			array->Put(index.index, array->KeepsInPlace(value) ? value : Val(Box(value)));
			return Val();
		}
		case index_t::IK_KEY:
			if (!IsContextKey(index.key)) {
				CheckIndexable(ctx, ep, container, container_si, Value::T_OBJECT, index);
				try {
					static_cast<value::Object*>(container.GetObject())->Set(index.key, value, space, ctx, si, ep);
				} catch (const ValueError& e) {
					throw Exception(e.error_class, e.reason, ctx, si, ep);
				}
				return Val();
			}
			[[fallthrough]];
		default:
			return GetIndexRef(ctx, ep, container, container_si, index_si, index);
	}
}

// An open side stays an empty optional rather than 0, so the code that uses the range can tell "no
// end" from an end at 0. The start is evaluated before the end.
Val Interpreter::RangeOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto bound = [&](const Operand* operand) -> std::optional<uint64_t> {
		if (!operand) {
			return std::nullopt;
		}
		const Val value = EvaluateIndex(ctx, ep, operand);
		if (value.Type() != Value::T_INT) {
			throw Exception(EC_INVALID_DEREFERENCE, "Expected int, got: " + Text(value), ctx, operand->si, ep);
		}
		return static_cast<uint64_t>(value.AsInt());
	};
	const auto from = bound(expression->a);
	const auto to = bound(expression->b);
	return new value::Range(space, from, to);
}

Val Interpreter::ArrayOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const auto op = expression->op->op;
	const Operand* a = expression->a;
	const auto not_array = [&]() {
		return Exception(
			EC_OPERATION_NOT_SUPPORTED,
			"Operation " + expression->op->ToString() + " is not supported: " +
				(a ? a->ToString() : std::string("Nothing")) + " is not array",
			ctx, expression->op->si, ep);
	};
	Val container;
	// Append and pop also accept an expression that leads to an array, while erase works only on a
	// variable.
	if (a && a->operand_type == Operand::OPERAND_VARIABLE) {
		container = ReadVariable(ctx, ep, static_cast<const program::Variable*>(a));
	} else if (a && a->operand_type == Operand::OPERAND_EXPRESSION && op != Operator::OT_ERASE) {
		container = Deref(
			ctx, a->si, ep, EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(a), nullptr));
	} else {
		throw not_array();
	}
	if (container.Type() != Value::T_ARRAY) {
		throw not_array();
	}
	// The array is fixed before the right side runs. If that side assigns another array to the
	// variable, the operation still changes the one found here.
	auto* array = static_cast<value::Array*>(container.GetObject());
	switch (op) {
		case Operator::OT_APPEND: {
			Val value = expression->b ? EvaluateOperand(ctx, ep, expression->b) : Val();
			if (value.IsNothing()) {
				value = Val::Undefined();
			}
			array->Push(array->KeepsInPlace(value) ? value : Val(Box(value)));
			// The result is the value appended, not the array.
			return value;
		}
		case Operator::OT_POP: {
			// Popping an empty array is no error and gives Undefined.
			if (array->Size() == 0) {
				return Val::Undefined();
			}
			const Val last = array->PopBack();
			return last.IsNothing() ? Val::Undefined() : last;
		}
		default: {
			const Val index = expression->b ? EvaluateOperand(ctx, ep, expression->b) : Val();
			// A negative index is an error, but one past the end is not: with 3 elements, erasing
			// at -1 throws, while erasing at 3 gives Undefined and changes nothing.
			if (index.Type() != Value::T_INT || index.AsInt() < 0) {
				throw Exception(
					EC_OPERATION_NOT_SUPPORTED,
					"Operation " + expression->op->ToString() + " is not supported between " + a->ToString() +
						" and " + Text(index),
					ctx, expression->op->si, ep);
			}
			const auto i = static_cast<uint64_t>(index.AsInt());
			if (i >= array->Size()) {
				return Val::Undefined();
			}
			const Val removed = array->EraseAt(i);
			return removed.IsNothing() ? Val::Undefined() : removed;
		}
	}
}

// Never returns normally; the return type only lets EvaluateOperator use it like the other
// handlers.
Val Interpreter::Throw(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const std::string* error_class = nullptr;
	const std::string* reason = nullptr;
	ThrownBy(ctx, ep, expression, error_class, reason);
	throw Exception(*error_class, *reason, ctx, expression->op->si, ep);
}

// Reads the class and reason of an error from the operand of a throw. Both results are pointers to
// existing strings, one in the program tree and one in the evaluated text, so the caller owns
// neither and should use them at once, as Throw does.
void Interpreter::ThrownBy(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const std::string*& error_class,
	const std::string*& reason) {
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
	// The operand has the form of a call but is never called: its callee must be a bare name with
	// exactly one argument. For MyError("x") the name itself, "MyError", becomes the error class,
	// which Catch later looks up among the handlers.
	if (!callee || !callee->a || callee->op || callee->b ||
		callee->a->operand_type != Operand::OPERAND_VARIABLE || call->arguments.size() != 1) {
		throw invalid();
	}
	const Val text = EvaluateExpression(ctx, ep, call->arguments[0], nullptr);
	// The reason must already be a text; other types aren't converted.
	if (text.Type() != Value::T_STRING) {
		throw invalid();
	}
	error_class = &static_cast<const program::Variable*>(callee->a)->name;
	reason = &static_cast<value::String*>(text.GetObject())->Text();
}

// For c ? x : y the tree is a "?" node with c on the left and a ":" node on the right, which holds
// x and y. Only the chosen side is evaluated.
Val Interpreter::Ternary(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression) {
	const si_t& si = expression->a ? expression->a->si : expression->op->si;
	Val condition = expression->a ? EvaluateOperand(ctx, ep, expression->a) : Val();
	if (condition.IsObject()) {
		// One level as it stands: a bound native variable is no Bool.
		condition = condition.GetObject()->Follow();
	}
	const Operand* b = expression->b;
	if (!b || b->operand_type != Operand::OPERAND_EXPRESSION || !static_cast<const program::Expression*>(b)->op ||
		static_cast<const program::Expression*>(b)->op->op != Operator::OT_TERNARY_ELSE) {
		throw Exception(
			EC_INVALID_CALL, "Invalid ternary syntax (expected: <condition> ? <if_true> : <if_false>", ctx, si, ep);
	}
	// There is no notion of truthy values: 1 ? x : y throws, as does a missing condition.
	if (condition.Type() != Value::T_BOOL) {
		throw Exception(EC_INVALID_CALL, "Expected bool, found: " + Text(condition), ctx, si, ep);
	}
	const auto* alternatives = static_cast<const program::Expression*>(b);
	const Operand* chosen = condition.AsBool() ? alternatives->a : alternatives->b;
	// A side left out gives Nothing.
	return chosen ? EvaluateOperand(ctx, ep, chosen) : Val();
}

}  // namespace osk::runner
