#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "gc/Reachable.h"

#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/SameBytes.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/ValueError.h"
#include "osk/context/ChildContext.h"
#include "osk/program/Case.h"
#include "osk/program/Catch.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/If.h"
#include "osk/program/Object.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Switch.h"
#include "osk/program/Try.h"
#include "osk/program/Variable.h"
#include "osk/program/While.h"
#include "osk/runner/Interpreter.h"
#include "osk/runner/Function.h"
#include "osk/runner/Code.h"
#include "osk/program/Operator.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Array.h"
#include "osk/value/Callable.h"
#include "osk/value/Exception.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"

namespace osk::runner {

using program::Conditional;

namespace {

// One pass of a loop body. Only a "return", "break" or "continue" that
// interrupted the body ends the loop or is consumed by it: a body that ran to
// its end may still have a value (a catch handler's result, when its last
// element is a try that caught an error), and the loop goes on after it.
// A direct body's elements run as they are (see Interpreter::IsDirect).
[[gnu::always_inline]] inline Val RunBody(
	Interpreter& interpreter, context::Context* ctx, ExecutionPointer& ep, const program::Scope* body,
	bool own_context, bool direct, bool* stop, bool* is_loop_control, bool* returned) {
	bool interrupted = false;
	// The loop frees what each pass made at the pass's end.
	const Val value = direct ? interpreter.RunElements(ctx, ep, body, &interrupted)
							 : interpreter.EvaluateBlock(ctx, ep, body, own_context, &interrupted, false);
	*stop = false;
	*is_loop_control = false;
	if (interrupted) {
		interpreter.CheckLoopControl(value, stop, is_loop_control, nullptr);
		if (!*is_loop_control) {
			// A "return", with or without a value, ends the enclosing block too.
			*stop = true;
			if (returned) {
				*returned = true;
			}
		}
	}
	return value;
}

}  // namespace

Val Interpreter::EvaluateConditional(
	context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool is_else_allowed,
	bool* returned) {
	switch (conditional->conditional_type) {
		case Conditional::CT_IF: {
			const auto* node = static_cast<const program::If*>(conditional);
			if (EvaluateBool(ctx, ep, node->condition->expression)) {
				return EvaluateScope(ctx, ep, node->body, returned);
			}
			return node->els ? EvaluateConditional(ctx, ep, node->els, true, returned) : Val();
		}
		case Conditional::CT_ELSE:
			if (!is_else_allowed) {
				throw Exception(EC_PARSE, "Unexpected else without if", ctx, conditional->si, ep);
			}
			return EvaluateScope(ctx, ep, static_cast<const program::Else*>(conditional)->body, returned);
		case Conditional::CT_WHILE: {
			const auto* node = static_cast<const program::While*>(conditional);
			Val result;
			const auto watermark = space->GetWatermark();
			const bool own_context = NeedsOwnContext(ctx, node->body);
			const auto* condition = node->condition->expression;
			const Code* test = CodeOf(condition);
			const bool direct = IsDirect(node->body, own_context);
			if (direct && test && IsPlainBlock(node->body)) {
				// No pass ends the loop early nor gives it a value.
				while (test->test(*test, *this, ctx, ep)) {
					RunPlain(ctx, ep, node->body);
					CollectSince(watermark, [](gc::Reachable&) {});
				}
				return result;
			}
			while (test ? test->test(*test, *this, ctx, ep) : EvaluateBool(ctx, ep, condition)) {
				bool stop = false;
				bool is_loop_control = false;
				const Val value =
					RunBody(*this, ctx, ep, node->body, own_context, direct, &stop, &is_loop_control, returned);
				result = is_loop_control ? Val() : value;
				if (stop) {
					break;
				}
				CollectSince(watermark, [&result](gc::Reachable& reachable) { result.Visit(reachable); });
			}
			return result;
		}
		case Conditional::CT_FOR:
			return EvaluateFor(ctx, ep, conditional, returned);
		case Conditional::CT_TRY:
			return EvaluateTry(ctx, ep, conditional, returned);
		case Conditional::CT_SWITCH:
			return EvaluateSwitch(ctx, ep, conditional, returned);
		default:
			throw std::runtime_error("unexpected conditional type: " + conditional->Dump(0));
	}
}

Val Interpreter::RunConditional(
	context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned) {
	// An if and the ifs of its else-if chain, one after the other.
	bool else_allowed = false;
	while (conditional->conditional_type == Conditional::CT_IF) {
		const auto* node = static_cast<const program::If*>(conditional);
		if (EvaluateBool(ctx, ep, node->condition->expression)) {
			return EvaluateScope(ctx, ep, node->body, returned);
		}
		if (!node->els) {
			return Val();
		}
		conditional = node->els;
		else_allowed = true;
		if (conditional->conditional_type == Conditional::CT_ELSE) {
			return EvaluateScope(ctx, ep, static_cast<const program::Else*>(conditional)->body, returned);
		}
	}
	return EvaluateConditional(ctx, ep, conditional, else_allowed, returned);
}

Val Interpreter::EvaluateFor(
	context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned) {
	const auto* node = static_cast<const program::For*>(conditional);
	Val last;
	bool stop = false;
	bool is_loop_control = false;
	const auto watermark = space->GetWatermark();
	// One body pass; true when the loop ends.
	const auto pass = [&](context::Context* loop_ctx, bool own_context) {
		last = RunBody(
			*this, loop_ctx, ep, node->body, own_context, IsDirect(node->body, own_context), &stop, &is_loop_control,
			returned);
		return stop;
	};
	switch (node->condition->for_condition_type) {
		case program::ForCondition::FCT_IN_OF: {
			const auto* header = static_cast<const program::ForConditionInOf*>(node->condition);
			const si_t& si = header->si;
			const Val iterated = Deref(ctx, si, ep, EvaluateExpression(ctx, ep, header->expression, nullptr));
			const auto type = iterated.IsNothing() ? Value::T_UNDEFINED : iterated.Type();
			const bool is_in = header->for_inof_condition_type == program::ForConditionInOf::FIC_IN;
			if ((type == Value::T_ARRAY || type == Value::T_OBJECT) && !is_in &&
				header->for_inof_condition_type != program::ForConditionInOf::FIC_OF) {
				throw std::runtime_error(
					"unexpected for in_of condition type: " + std::to_string(header->for_inof_condition_type));
			}
			// In a frame, the loop's variable is the frame's; a loop that
			// nothing in it captures has a frame of its own for it.
			const auto* names = header->names.get();
			std::optional<OwnFrame> root;
			if (!m_frame && names && names->frame_root) {
				root.emplace(*this, names->frame_size);
			}
			const bool in_frame = m_frame && names && names->in_frame;
			context::Context* loop_ctx = in_frame && (!root || InFileOf(ctx, node->body->si)) ? ctx
				: in_frame ? ctx->Fork(si, false, nullptr)
						   : ctx->Fork(si, false, names);
			if (in_frame) {
				OpenFrameScope(names);
			}
			const bool own_context = NeedsOwnContext(loop_ctx, node->body);
			const std::string& name = header->variable->name;
			const size_t hash = header->variable->hash;
			// Taken once the items are known, so the passes never free them nor
			// walk them again: they stay with what the watermark leaves alone.
			auto passes = watermark;
			const auto run = [&](const Val& item) {
				if (in_frame) {
					if (!header->variable->scope) {
						BindingWithoutSlot(loop_ctx, header->variable, si, ep);
					}
					auto& var = FrameVar(names, header->variable->slot);
					var = context::Context::var_t{ item, true, 0 };
					pass(loop_ctx, own_context);
					FrameVar(names, header->variable->slot) = context::Context::var_t{ Val(), false, 0 };
				}
				else {
					loop_ctx->CreateConst(name, hash, item, si, ep);
					pass(loop_ctx, own_context);
					if (last.IsThrown()) {
						// As the error leaves the loop on the native stack.
						return true;
					}
					loop_ctx->DestroyVariable(name, hash, si, ep);
				}
				if (stop) {
					return true;
				}
				CollectSince(passes, [&](gc::Reachable& reachable) { last.Visit(reachable); });
				return false;
			};
			if (type == Value::T_ARRAY) {
				auto* array = static_cast<value::Array*>(iterated.GetObject());
				if (is_in) {
					passes = space->GetWatermark();
					for (size_t i = 0; i < array->Size(); i++) {
						if (run(Val::Int(static_cast<int64_t>(i)))) {
							break;
						}
					}
				} else {
					// One pass per element the array held when the loop began,
					// each with what the array holds at the pass's index when
					// the pass begins (what the body put there included; as an
					// index reads, Undefined where the array no longer reaches).
					// The array is older than the passes' watermark and keeps
					// what it holds (what a pass stores into it too, even once
					// the script dropped it: see gc::Object::Stored), so no
					// pass frees it.
					const size_t count = array->Size();
					passes = space->GetWatermark();
					for (size_t i = 0; i < count; i++) {
						if (run(i < array->Size() ? array->At(i) : Val::Undefined())) {
							break;
						}
					}
				}
			} else if (type == Value::T_OBJECT) {
				// The keys it held when the loop began; as with an array, each
				// value is the one under the key when its pass begins, and
				// Undefined for a property removed since: a removed entry is
				// never read.
				const auto* object = static_cast<value::Object*>(iterated.GetObject());
				std::vector<std::string> keys;
				keys.reserve(object->Size());
				object->ForEach([&keys](const std::string& key, const Val&) { keys.push_back(key); });
				passes = space->GetWatermark();
				for (const auto& key : keys) {
					Val item;
					if (is_in) {
						item = new value::String(space, key);
					}
					else {
						item = object->Property(key);
						if (item.IsNothing()) {
							item = Val::Undefined();
						}
					}
					if (run(item)) {
						break;
					}
				}
			} else {
				const std::string type_name = iterated.IsNothing() ? std::string("Undefined") : Value::GetTypeStringStatic(type);
				throw Exception(
					EC_TYPE, "unexpected type for iteration (" + type_name + "): " + Text(iterated), ctx, si, ep);
			}
			break;
		}
		case program::ForCondition::FCT_EXPRESSIONS: {
			const auto* header = static_cast<const program::ForConditionExpressions*>(node->condition);
			EvaluateExpression(ctx, ep, header->init, nullptr);
			const bool own_context = NeedsOwnContext(ctx, node->body);
			const Code* test = CodeOf(header->check);
			const Code* iterate = CodeOf(header->iterate);
			const bool direct = IsDirect(node->body, own_context);
			if (direct && test && iterate && IsPlainBlock(node->body)) {
				// No pass ends the loop early nor gives it a value.
				if (RunCountingLoop(ctx, ep, node->body, *test, *iterate, watermark)) {
					break;
				}
				while (test->test(*test, *this, ctx, ep)) {
					RunPlain(ctx, ep, node->body);
					iterate->run(*iterate, *this, ctx, ep, nullptr);
					CollectSince(watermark, [](gc::Reachable&) {});
				}
				break;
			}
			while (!header->check || (test ? test->test(*test, *this, ctx, ep) : EvaluateBool(ctx, ep, header->check))) {
				last = RunBody(*this, ctx, ep, node->body, own_context, direct, &stop, &is_loop_control, returned);
				if (stop) {
					break;
				}
				if (iterate) {
					iterate->run(*iterate, *this, ctx, ep, nullptr);
				}
				else {
					EvaluateExpression(ctx, ep, header->iterate, nullptr);
				}
				CollectSince(watermark, [&last](gc::Reachable& reachable) { last.Visit(reachable); });
			}
			break;
		}
		default:
			throw std::runtime_error(
				"unexpected for condition type: " + std::to_string(node->condition->for_condition_type));
	}
	return last.Type() == Value::T_LOOPCONTROL ? Val() : last;
}

Val Interpreter::EvaluateSwitch(
	context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned) {
	const auto* node = static_cast<const program::Switch*>(conditional);
	Val subject = EvaluateExpression(ctx, ep, node->condition->expression, nullptr);
	if (subject.IsObject()) {
		// One level as it stands: a bound native variable stays the binding,
		// which only a case of a binding matches.
		subject = subject.GetObject()->Follow();
	}
	bool matched = false;
	Val result;
	for (const auto* branch : node->cases) {
		if (branch->condition) {
			// A literal case is its literal: nothing to run for it.
			const auto* expression = branch->condition->expression;
			const Code* code = CodeOf(expression);
			const Val value = code && code->value == ValueOfBare && code->a->leaf == Code::L_LITERAL
				? code->a->literal
				: EvaluateExpression(ctx, ep, expression, nullptr);
			const auto subject_type = subject.IsNothing() ? Value::T_UNDEFINED : subject.Type();
			const auto value_type = value.IsNothing() ? Value::T_UNDEFINED : value.Type();
			if (subject_type != value_type) {
				throw Exception(
					EC_TYPE,
					"Switch case type mismatch - expected " + Value::GetTypeStringStatic(subject_type) + ", got " +
						Value::GetTypeStringStatic(value_type) + ": " + Text(value),
					ctx, branch->si, ep);
			}
			if (!matched && subject.IsPlainInt() && value.IsPlainInt()) {
				matched = subject.GetPlainInt() == value.GetPlainInt();
			}
			else if (!matched && subject_type == Value::T_STRING) {
				// Texts are equal byte for byte.
				const auto a = static_cast<const value::String*>(subject.GetObject())->View();
				const auto b = static_cast<const value::String*>(value.GetObject())->View();
				matched = a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
			}
			else if (!matched && !subject.IsNothing() && !value.IsNothing()) {
				try {
					matched = Compare(subject, value, program::Operator::OT_EQ);
				} catch (const ValueError& e) {
					throw Exception(e.error_class, e.reason, ctx, branch->si, ep);
				}
			}
			if (!matched) {
				continue;
			}
		}
		bool own = false;
		result = EvaluateScope(ctx, ep, branch->body, &own);
		if (!own) {
			matched = true;
			continue;
		}
		bool stop = false;
		bool is_loop_control = false;
		CheckLoopControl(result, &stop, &is_loop_control, nullptr);
		if (!is_loop_control) {
			if (returned) {
				*returned = true;
			}
			return result;
		}
		result = Val();
		if (stop) {
			return Val();
		}
		matched = true;
	}
	return result;
}

Val Interpreter::EvaluateTry(
	context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned) {
	const auto* node = static_cast<const program::Try*>(conditional);
	bool body_returned = false;
	Val result;
	try {
		result = EvaluateScope(ctx, ep, node->body, &body_returned);
	} catch (osk::Exception& e) {
		if (!Catch(ctx, ep, node, e, result)) {
			throw;
		}
		return result;
	}
	if (result.IsThrown()) {
		// An error of a throw in the body, carried here as a value.
		const std::unique_ptr<osk::Exception> e = std::move(m_thrown);
		if (!Catch(ctx, ep, node, *e, result)) {
			throw osk::Exception(*e);
		}
		return result;
	}
	if (body_returned && returned) {
		*returned = true;
	}
	return result;
}

bool Interpreter::Catch(
	context::Context* ctx, ExecutionPointer& ep, const program::Try* node, osk::Exception& e, Val& result) {
	const auto& handlers = node->catch_clause->handlers->properties;
	auto it = handlers.find(e.error_class);
	if (it == handlers.end()) {
		it = handlers.find("");
	}
	if (it == handlers.end()) {
		return false;
	}
	const auto* handler_node = it->second;
	const Val handler = EvaluateExpression(ctx, ep, handler_node, nullptr);
	if (handler.Type() != Value::T_CALLABLE) {
		throw Exception(EC_PARSE, "Expected catch block, found: " + Text(handler), ctx, handler_node->si, ep);
	}
	// The error is handled here and dropped after.
	auto* error = new value::Exception(space, ctx, e.si, ep, e, e.TakeBacktrace());
	auto* callable = static_cast<value::Callable*>(handler.GetObject());
	if (callable->Kind() == value::Callable::CK_FUNCTION) {
		// As Run calls it, without the list of arguments native callers give.
		const Val argument(error);
		result = CallFunction(static_cast<Function*>(callable), handler_node->si, ep, &argument, 1, true);
		return true;
	}
	result = callable->Run(space, ctx, handler_node->si, ep, { error });
	return true;
}

}  // namespace osk::runner
