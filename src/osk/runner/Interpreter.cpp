#include "osk/runner/Interpreter.h"

#include <cstring>
#include <deque>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

#include "gc/Reachable.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/NameHash.h"
#include "osk/Types.h"
#include "osk/ValueError.h"
#include "osk/callable/Native.h"
#include "osk/context/ChildContext.h"
#include "osk/program/Array.h"
#include "osk/program/Call.h"
#include "osk/program/Case.h"
#include "osk/program/Conditional.h"
#include "osk/program/Else.h"
#include "osk/program/Expression.h"
#include "osk/program/For.h"
#include "osk/program/ForConditionExpressions.h"
#include "osk/program/ForConditionInOf.h"
#include "osk/program/Function.h"
#include "osk/program/If.h"
#include "osk/program/SimpleCondition.h"
#include "osk/program/Switch.h"
#include "osk/program/While.h"
#include "osk/program/LoopControl.h"
#include "osk/program/Object.h"
#include "osk/program/Operator.h"
#include "osk/program/Program.h"
#include "osk/program/Resolver.h"
#include "osk/program/Scope.h"
#include "osk/program/Statement.h"
#include "osk/program/Value.h"
#include "osk/program/Variable.h"
#include "osk/runner/Function.h"
#include "osk/runner/ArgumentList.h"
#include "osk/runner/Code.h"
#include "osk/runner/InterpreterParts.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Callable.h"
#include "osk/value/Int.h"
#include "osk/value/LoopControl.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"

namespace osk::runner {

namespace {

// References that lead back to themselves would be followed forever.
constexpr size_t MAX_DEREF_STEPS = 1024;

}  // namespace

Interpreter::Interpreter(gc::Space* space)
	: Runner(space), m_shared_ints(static_cast<size_t>(SHARED_INT_MAX - SHARED_INT_MIN + 1), nullptr) {}

Value* Interpreter::BoxPlain(const Val& value) {
	switch (value.GetTag()) {
		case Value::T_INT: {
			const int64_t integer = value.GetPlainInt();
			if (integer < SHARED_INT_MIN || integer > SHARED_INT_MAX) {
				return new value::Int(space, integer);
			}
			Value*& shared = m_shared_ints[static_cast<size_t>(integer - SHARED_INT_MIN)];
			if (!shared) {
				shared = new value::Int(space, integer);
				shared->is_interned = true;
			}
			return shared;
		}
		case Value::T_BOOL: {
			Value*& shared = m_shared_bools[value.AsBool() ? 1 : 0];
			if (!shared) {
				shared = new value::Bool(space, value.AsBool());
				shared->is_interned = true;
			}
			return shared;
		}
		default:
			return value.Box(space);
	}
}

// A block that declares nothing and makes nothing that keeps its scope can
// run in the enclosing one: an empty scope in between changes no lookup, as
// nothing declares into the enclosing scope while the block runs. Errors name
// the scope's file, so the block must be in the same one.
//
// A call's body that declares nothing can run in the call's own context even
// when it makes what keeps its scope: nothing but the parameters, declared
// before it runs, is ever declared there.
bool Interpreter::NeedsOwnContext(const context::Context* ctx, const program::Scope* scope, bool call_body) {
	if (call_body) {
		if (scope->names && !scope->names->names.empty()) {
			return true;
		}
	}
	else {
		int8_t needs = scope->needs_context.load(std::memory_order_relaxed);
		if (needs < 0) {
			needs = program::Resolver::DeclaresOrCaptures(scope) ? 1 : 0;
			scope->needs_context.store(needs, std::memory_order_relaxed);
		}
		if (needs) {
			return true;
		}
	}
	return !InFileOf(ctx, scope->si);
}

bool Interpreter::InFileOf(const context::Context* ctx, const si_t& si) {
	// Mostly the same short name: words compared in a plain loop cost less
	// than a library call.
	const std::string& a = ctx->GetSI().file;
	const std::string& b = si.file;
	const size_t size = a.size();
	if (size != b.size()) {
		return false;
	}
	const char* x = a.data();
	const char* y = b.data();
	size_t i = 0;
	for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
		uint64_t u;
		uint64_t v;
		std::memcpy(&u, x + i, sizeof(u));
		std::memcpy(&v, y + i, sizeof(v));
		if (u != v) {
			return false;
		}
	}
	for (; i < size; i++) {
		if (x[i] != y[i]) {
			return false;
		}
	}
	return true;
}

void Interpreter::GetReachableObjects(gc::Reachable& reachable) {
	Runner::GetReachableObjects(reachable);
	for (const Frame* frame = m_frames; frame; frame = frame->outer) {
		for (uint32_t i = 0; i < frame->size; i++) {
			frame->vars[i].value.Visit(reachable);
		}
	}
	for (auto* value : m_shared_ints) {
		reachable.Visit(value);
	}
	reachable.Visit(m_shared_bools[0]);
	reachable.Visit(m_shared_bools[1]);
}

Value* Interpreter::Execute(context::Context* ctx, ExecutionPointer& ep, const program::Program* program) {
	std::lock_guard<std::recursive_mutex> lock(execution_lock);
	if (!program->compiled.load(std::memory_order_acquire)) {
		Compile(program);
	}
	// A program runs in the context it is given (an include from a call that
	// runs in a frame included), and its errors are thrown.
	FrameLeft left(*this);
	const Signalling signalling(m_signal, false);
	return Box(ExecuteHeld(ctx, ep, program->body));
}

void Interpreter::BindingWithoutSlot(
	context::Context* ctx, const program::Variable* variable, const si_t& si, ExecutionPointer& ep) {
	ctx->CheckReserved(variable->name, si, ep);
	throw std::runtime_error("no slot for the binding of " + variable->name);
}

void Interpreter::TooDeep(context::Context* ctx, const si_t& si, ExecutionPointer& ep, size_t calls) {
	throw Exception(
		EC_OPERATION_FAILED,
		"Call stack is too deep (more than " + std::to_string(std::min(calls, MAX_CALL_DEPTH)) + " calls)", ctx, si,
		ep);
}

Val Interpreter::ExecuteHeld(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, bool collect, bool call_body) {
	const Nested nested(*this, ctx, body->si, ep, call_body);
	if (call_body) {
		return EvaluateBlock(ctx, ep, body, NeedsOwnContext(ctx, body, true), nullptr, collect);
	}
	return EvaluateScope(ctx, ep, body, nullptr, collect);
}

Interpreter::OwnFrame::OwnFrame(Interpreter& interpreter, uint32_t size)
	: m_interpreter(interpreter)
	, m_frame{ nullptr, interpreter.m_frames, size }
	, m_running(interpreter.m_frame)
	, m_chunk(interpreter.VarChunkInUse())
	, m_top(interpreter.m_var_top)
	, m_end(interpreter.m_var_end) {
	if (static_cast<size_t>(interpreter.m_var_end - interpreter.m_var_top) < size) {
		interpreter.NextVarChunk(size);
	}
	m_frame.vars = interpreter.m_var_top;
	interpreter.m_var_top += size;
	for (uint32_t i = 0; i < size; i++) {
		m_frame.vars[i] = context::Context::var_t{ Val(), false, 0 };
	}
	interpreter.m_frames = &m_frame;
	interpreter.m_frame = &m_frame;
}

Interpreter::OwnFrame::~OwnFrame() {
	m_interpreter.m_frames = m_frame.outer;
	m_interpreter.m_frame = m_running;
	m_interpreter.m_var_chunk = m_chunk;
	m_interpreter.m_var_top = m_top;
	m_interpreter.m_var_end = m_end;
}

void Interpreter::NextVarChunk(uint32_t size) {
	// The first chunk, or the one after the one in use; a chunk too small
	// for the frame is made anew.
	constexpr size_t CHUNK_VARS = 4096;
	const size_t next = m_var_top ? m_var_chunk + 1 : 0;
	if (next < m_var_chunks.size() && m_var_chunk_sizes[next] < size) {
		m_var_chunks.erase(m_var_chunks.begin() + static_cast<ptrdiff_t>(next), m_var_chunks.end());
		m_var_chunk_sizes.resize(next);
	}
	if (next == m_var_chunks.size()) {
		const size_t vars = std::max<size_t>(CHUNK_VARS, size);
		m_var_chunks.push_back(std::make_unique<context::Context::var_t[]>(vars));
		m_var_chunk_sizes.push_back(vars);
	}
	m_var_chunk = next;
	m_var_top = m_var_chunks[next].get();
	m_var_end = m_var_top + m_var_chunk_sizes[next];
}

Val Interpreter::CallInFrame(
	Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count, bool signal) {
	const auto* literal = function->literal;
	const OwnFrame frame(*this, literal->frame_size);
	const size_t parameters = literal->parameters.size();
	for (size_t i = 0; i < parameters; i++) {
		const auto* parameter = literal->parameters[i];
		if (!parameter->scope) {
			// A reserved word gets no slot.
			BindingWithoutSlot(function->context, parameter, si, ep);
		}
		auto& var = FrameVar(parameter->scope, parameter->slot);
		if (!var.value.IsNothing()) {
			throw Exception(
				EC_INVALID_ASSIGNMENT, "Variable '" + parameter->name + "' already exists", function->context, si, ep);
		}
		var = context::Context::var_t{ i < count ? arguments[i] : Val::Undefined(), false, 0 };
	}
	Val result;
	const Signalling signalling(m_signal, signal);
	ep.WithSI(si, [&]() {
		const Nested nested(*this, function->context, literal->body->si, ep, true);
		// The frame is new: the body's variables hold nothing yet, and
		// nothing is freed before the call's end.
		result = literal->body->compiled_body ? RunElements(function->context, ep, literal->body, nullptr)
											  : EvaluateScope(function->context, ep, literal->body, nullptr, false);
	});
	return result.IsNothing() ? Val::Undefined() : result;
}

Val Interpreter::CallFunction(
	Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count,
	bool si_outlives_call, bool signal) {
	if (function->literal->in_frame) {
		return CallInFrame(function, si, ep, arguments, count, signal);
	}
	return CallInContext(function, si, ep, arguments, count, si_outlives_call, signal);
}

Val Interpreter::CallInContext(
	Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count,
	bool si_outlives_call, bool signal) {
	const auto* literal = function->literal;
	// The call's own context: no frame runs meanwhile.
	FrameLeft left(*this);
	const auto* names = literal->parameter_names.get();
	context::ChildContext* call_context = nullptr;
	if (si_outlives_call) {
		call_context = function->context->Fork(si, true, names);
	}
	else {
		call_context = function->context->ForkContext(space, function->context, si, ep, true, NO_CALLBACK);
		call_context->SetNames(names);
	}
	const size_t parameters = literal->parameters.size();
	for (size_t i = 0; i < parameters; i++) {
		const auto* parameter = literal->parameters[i];
		const Val argument = i < count ? arguments[i] : Val::Undefined();
		if (!call_context->DeclareSlot(parameter->scope, parameter->slot, argument, false)) {
			call_context->CreateVariable(parameter->name, parameter->hash, argument, si, ep);
		}
	}
	Val result;
	const Signalling signalling(m_signal, signal);
	ep.WithSI(si, [&]() { result = ExecuteHeld(call_context, ep, literal->body, false, true); });
	return result.IsNothing() ? Val::Undefined() : result;
}

namespace {

// One element of a made-ready block as EvaluateBlock runs it: what the block
// keeps of it; local as for EvaluateStatement.
[[gnu::always_inline]] inline Val RunBlockElement(Interpreter& in, context::Context* ctx, ExecutionPointer& ep,
	const Interpreter::Block::element_t& element, bool* local) {
	using Block = Interpreter::Block;
	switch (element.kind) {
		case Block::K_PLAIN:
			element.code->run(*element.code, in, ctx, ep, nullptr);
			return Val();
		case Block::K_STATEMENT: {
			// As EvaluateStatement gives it.
			const Val result = element.code->run(*element.code, in, ctx, ep, local);
			return *local ? result : Val();
		}
		case Block::K_CONDITIONAL: {
			const auto* conditional = static_cast<const program::Conditional*>(element.control);
			return conditional->conditional_type == program::Conditional::CT_IF
				? in.RunConditional(ctx, ep, conditional, local)
				: in.EvaluateConditional(ctx, ep, conditional, false, local);
		}
		default:
			return in.EvaluateStatement(ctx, ep, static_cast<const program::Statement*>(element.control), local);
	}
}

}  // namespace

Val Interpreter::EvaluateScope(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned, bool collect) {
	// In a frame no block has a context of its own.
	return EvaluateBlock(ctx, ep, scope, !m_frame && NeedsOwnContext(ctx, scope), returned, collect);
}

Val Interpreter::EvaluateBlock(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool own_context, bool* returned,
	bool collect) {
	if (!m_frame && scope->names && scope->names->frame_root) {
		return EvaluateRootBlock(ctx, ep, scope, returned, collect);
	}
	context::Context* child = ctx;
	if (m_frame) {
		// The frame holds the block's variables.
		if (scope->names) {
			OpenFrameScope(scope->names.get());
		}
	}
	else if (own_context) {
		child = ctx->Fork(scope->si, false, scope->names.get());
	}
	// A block of one element is freed after by what runs it.
	collect = collect && scope->body.size() > 1;
	const auto* block = static_cast<const Block*>(scope->compiled_body.get());
	if (block && !collect) {
		return RunElements(child, ep, scope, returned);
	}
	Val result;
	for (size_t i = 0; i < scope->body.size(); i++) {
		const program::Control* element = scope->body[i];
		gc::Space::watermark_t watermark{};
		if (collect) {
			watermark = space->GetWatermark();
		}
		bool local = false;
		if (block) {
			result = RunBlockElement(*this, child, ep, block->elements[i], &local);
		}
		else {
			switch (element->control_type) {
				case program::Control::CT_STATEMENT:
					result = EvaluateStatement(child, ep, static_cast<const program::Statement*>(element), &local);
					break;
				case program::Control::CT_CONDITIONAL:
					result = EvaluateConditional(
						child, ep, static_cast<const program::Conditional*>(element), false, &local);
					break;
				default:
					throw std::runtime_error("unexpected control type: " + element->Dump(0));
			}
		}
		if (collect) {
			CollectSince(watermark, [child, &result](gc::Reachable& reachable) {
				reachable.Visit(child);
				result.Visit(reachable);
			});
		}
		if (local) {
			if (returned) {
				*returned = true;
			}
			break;
		}
	}
	return result;
}

Val Interpreter::EvaluateRootBlock(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned, bool collect) {
	// Its variables and its scopes' in a frame of its own; a block of
	// another file still runs in a scope of its own there.
	const OwnFrame frame(*this, scope->names->frame_size);
	context::Context* within = InFileOf(ctx, scope->si) ? ctx : ctx->Fork(scope->si, false, nullptr);
	return EvaluateBlock(within, ep, scope, false, returned, collect);
}

bool Interpreter::IsDirect(const program::Scope* scope, bool own_context) const {
	return scope->compiled_body && (m_frame ? !scope->names : !own_context);
}

const Interpreter::Code* Interpreter::CodeOf(const program::Operand* operand) {
	return operand ? static_cast<const Code*>(operand->compiled.get()) : nullptr;
}

Val Interpreter::RunElements(
	context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned) {
	Val result;
	const auto* block = static_cast<const Block*>(scope->compiled_body.get());
	for (const auto& element : block->elements) {
		bool local = false;
		result = RunBlockElement(*this, ctx, ep, element, &local);
		if (local) {
			if (returned) {
				*returned = true;
			}
			break;
		}
	}
	return result;
}

void Interpreter::RunPlain(context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope) {
	for (const auto& element : static_cast<const Block*>(scope->compiled_body.get())->elements) {
		element.code->run(*element.code, *this, ctx, ep, nullptr);
	}
}

bool Interpreter::IsPlainBlock(const program::Scope* scope) {
	const auto* block = static_cast<const Block*>(scope->compiled_body.get());
	return block && block->plain;
}

Val Interpreter::EvaluateStatement(
	context::Context* ctx, ExecutionPointer& ep, const program::Statement* statement, bool* returned) {
	Val result = EvaluateExpression(ctx, ep, statement->body, returned);
	return returned && *returned ? result : Val();
}

Val Interpreter::EvaluateExpression(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned) {
	if (!expression) {
		return Val();
	}
	if (const auto* code = static_cast<const Code*>(expression->compiled.get())) {
		return code->run(*code, *this, ctx, ep, returned);
	}
	return GenericExpression(ctx, ep, expression, returned);
}

Val Interpreter::GenericExpression(
	context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned) {
	try {
		if (!expression->op) {
			return expression->a ? EvaluateOperand(ctx, ep, expression->a) : Val();
		}
		return EvaluateOperator(ctx, ep, expression, returned);
	} catch (const ValueError& e) {
		// Value operations know no position; the innermost expression gives it.
		throw Exception(e.error_class, e.reason, ctx, expression->op ? expression->op->si : expression->si, ep);
	}
}

Val Interpreter::EvaluateOperand(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	try {
		switch (operand->operand_type) {
			case program::Operand::OPERAND_VALUE:
				return const_cast<Value*>(static_cast<const program::Value*>(operand)->value);
			case program::Operand::OPERAND_VARIABLE:
				return ReadVariable(ctx, ep, static_cast<const program::Variable*>(operand));
			case program::Operand::OPERAND_ARRAY:
				return MakeArray(ctx, ep, static_cast<const program::Array*>(operand));
			case program::Operand::OPERAND_OBJECT:
				return MakeObject(ctx, ep, static_cast<const program::Object*>(operand), nullptr);
			case program::Operand::OPERAND_SCOPE:
				return EvaluateScope(ctx, ep, static_cast<const program::Scope*>(operand), nullptr);
			case program::Operand::OPERAND_EXPRESSION:
				return EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(operand), nullptr);
			case program::Operand::OPERAND_FUNCTION:
				return new Function(space, this, ctx, static_cast<const program::Function*>(operand));
			case program::Operand::OPERAND_CALL:
				return EvaluateCall(ctx, ep, static_cast<const program::Call*>(operand));
			case program::Operand::OPERAND_LOOP_CONTROL:
				return Val::LoopControl(static_cast<const program::LoopControl*>(operand)->loop_control_type);
			default:
				throw std::runtime_error("operand " + operand->ToString() + " not implemented");
		}
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, operand->si, ep);
	}
}

value::Array* Interpreter::MakeArray(context::Context* ctx, ExecutionPointer& ep, const program::Array* array) {
	// A few elements sit on the native stack, more in the list of this
	// depth; what a later element runs frees none of the older.
	const size_t count = array->elements.size();
	ValueRoom<8> room(count);
	Val* elements = room.Values();
	bool integers = true;
	bool floats = true;
	for (size_t i = 0; i < count; i++) {
		Val value = EvaluateExpression(ctx, ep, array->elements[i], nullptr);
		if (value.IsNothing()) {
			value = Val::Undefined();
		}
		integers = integers && value.IsInt();
		floats = floats && value.Type() == Value::T_FLOAT;
		elements[i] = value;
	}
	if (integers) {
		return value::Array::OfIntegers(space, elements, count);
	}
	if (floats) {
		return value::Array::OfFloats(space, elements, count);
	}
	std::vector<Value*> items(count);
	for (size_t i = 0; i < count; i++) {
		items[i] = Box(elements[i]);
	}
	return new value::Array(space, std::move(items));
}

bool Interpreter::IsAlone(const program::Expression* expression, const Val& value) const {
	if (value.Type() != Value::T_OBJECT) {
		return false;
	}
	const program::Operand* operand = expression;
	while (operand && operand->operand_type == program::Operand::OPERAND_EXPRESSION &&
		!static_cast<const program::Expression*>(operand)->op) {
		operand = static_cast<const program::Expression*>(operand)->a;
	}
	if (!operand) {
		return false;
	}
	// The call gave it last: no other call's value, nor one kept since.
	return operand && operand->operand_type == program::Operand::OPERAND_CALL && m_made_call == operand &&
		m_made == value.GetObject();
}

// A literal's object gets a context of its own only where its properties
// need one (see program::Object::scope_use), and keeps it only where they may
// keep it: the others answer "this" and "parent" by forking one when asked.
// Errors name the scope's file (see NeedsOwnContext), so properties are
// evaluated in the enclosing scope only where that is in the literal's file.
// home: the object whose property the literal is written as; it is made in
// that object's context.
value::Object* Interpreter::MakeObject(
	context::Context* ctx, ExecutionPointer& ep, const program::Object* object, value::Object* home) {
	for (const auto& property : object->ordered_properties) {
		if (property.first == "this" || property.first == "parent") {
			throw Exception(
				EC_INVALID_ASSIGNMENT, "'" + property.first + "' can't be overwritten", ctx, property.second->si, ep);
		}
	}
	auto use = object->scope_use == program::Object::SU_UNKNOWN ? program::Object::SU_KEPT : object->scope_use;
	if (use == program::Object::SU_NONE && !InFileOf(ctx, object->si)) {
		use = program::Object::SU_WHILE_MADE;
	}
	auto* result = new value::Object(space, ctx, object->si, object->keys);
	if (home) {
		result->SetHome(home);
	}
	context::ChildContext* own = nullptr;
	if (use != program::Object::SU_NONE) {
		// A home has one by now, and ctx is it.
		own = ctx->Fork(object->si, false, object->names.get());
		result->SetContext(own);
	}
	context::Context* const in = own ? own : ctx;
	// Whether nothing but the object reaches it and its values: then a
	// literal it is written in may take it as it is, as a copy would give
	// nothing that a script can tell from it.
	bool alone = object->made_alone;
	for (size_t i = 0; i < object->ordered_properties.size(); i++) {
		const auto& property = object->ordered_properties[i];
		const auto* literal = program::Object::DirectLiteral(property.second);
		Val value;
		// An array or object that nothing else reaches is the copy itself.
		bool taken = false;
		if (literal) {
			try {
				value = MakeObject(in, ep, literal, result);
			} catch (const ValueError& e) {
				throw Exception(e.error_class, e.reason, in, literal->si, ep);
			}
			alone = alone && value.GetObject()->is_alone;
		}
		else {
			value = EvaluateExpression(in, ep, property.second, nullptr);
			taken = IsAlone(property.second, value);
		}
		if (value.IsNothing()) {
			continue;
		}
		if (value.Type() == Value::T_LOOPCONTROL) {
			// Stored as a copy, which a loop control refuses.
			value = Box(value);
		}
		if (value.IsObject()) {
			// A value held in place is a copy of its own, and so is the
			// number or truth a scalar's object holds; strings never change,
			// so the object shares them.
			Value* held = value.GetObject();
			switch (held->type) {
				case Value::T_INT:
					value = Val::Int(value.AsInt());
					break;
				case Value::T_FLOAT:
					value = Val::Float(value.AsFloat());
					break;
				case Value::T_BOOL:
					value = Val::Bool(value.AsBool());
					break;
				case Value::T_NULL:
					value = Val::Null();
					break;
				case Value::T_UNDEFINED:
					value = Val::Undefined();
					break;
				case Value::T_CALLABLE:
				case Value::T_STRING:
					break;
				case Value::T_OBJECT:
					if (taken && static_cast<value::Object*>(held)->TakeInto(result)) {
						break;
					}
					if (!static_cast<value::Object*>(held)->IsMadeIn(result, own)) {
						value = held->Clone();
						alone = false;
					}
					else if (!literal) {
						// Made in its scope by native code, which may keep it.
						alone = false;
					}
					break;
				default:
					value = held->Clone();
					alone = false;
			}
		}
		result->PutLiteral(object->keys, object->key_index[i], property.first, value);
	}
	// Native code run in its scope may keep what reaches the object.
	result->is_alone = alone && !(own && own->Handed());
	if (use == program::Object::SU_WHILE_MADE) {
		result->DropContext();
	}
	if (home && result->is_alone) {
		// Stored in its home as it is: copies of the home copy it too.
		result->OweCopies();
	}
	return result;
}

Val Interpreter::CalleeValue(context::Context* ctx, ExecutionPointer& ep, const program::Call* call) {
	const Code* code = CodeOf(call->callable);
	if (code && code->value == ValueOfChild) {
		// A method: its property read at once, without a reference to it.
		return CalleeOf(*code, *this, ctx, ep, call->si);
	}
	if (code && code->is_element) {
		// An element or a property by its key (handlers[name]): read at once.
		return CalleeAt(*code, *this, ctx, ep, call->si);
	}
	if (code && code->value == ValueOfMember) {
		// A method of what an expression gives (units[i].move): read from
		// that value, as CalleeOf reads one from a variable's.
		const Val container = MemberOf(*code, *this, ctx, ep);
		const Val property =
			PropertyOf(static_cast<const value::Object*>(container.GetObject()), *code->key, code->key_site);
		return IsPlain(property) ? property : Deref(ctx, call->si, ep, property, 1);
	}
	if (code && !call->callable->op && call->callable->a) {
		// A function a variable holds, read in place.
		const Code* variable = CodeOf(call->callable->a);
		Val value;
		if (variable && variable->leaf == Code::L_FRAME) {
			value = m_frame->vars[variable->index].value;
		}
		else if (variable && variable->leaf == Code::L_SLOT) {
			if (const auto* var = ctx->FindSlot(variable->names, variable->index)) {
				value = var->value;
			}
		}
		else if (variable && call->callable->a->operand_type == program::Operand::OPERAND_VARIABLE) {
			// A builtin or a global: as the general steps read it.
			value = ReadVariable(ctx, ep, static_cast<const program::Variable*>(call->callable->a));
		}
		if (value.Type() == Value::T_CALLABLE) {
			return value;
		}
	}
	return Deref(ctx, call->si, ep, EvaluateExpression(ctx, ep, call->callable, nullptr));
}

Val Interpreter::EvaluateCall(context::Context* ctx, ExecutionPointer& ep, const program::Call* call, bool signal) {
	return CallCallee(ctx, ep, call, CalleeValue(ctx, ep, call), signal);
}

Val Interpreter::CallCallee(
	context::Context* ctx, ExecutionPointer& ep, const program::Call* call, const Val& callee, bool signal) {
	if (callee.Type() != Value::T_CALLABLE) {
		throw Exception(EC_INVALID_CALL, "Callable expected, found: " + Text(callee), ctx, call->si, ep);
	}
	auto* callable = static_cast<value::Callable*>(callee.GetObject());
	if (callable->Kind() == value::Callable::CK_FUNCTION) {
		// Few arguments sit on the native stack, more in the list of this
		// call's depth; what a later one runs frees none of the older.
		const size_t count = call->arguments.size();
		ValueRoom<6> room(count);
		Val* arguments = room.Values();
		for (size_t i = 0; i < count; i++) {
			const Val value = EvaluateValue(ctx, ep, call->arguments[i]);
			arguments[i] = value.IsNothing() ? Val::Undefined() : value;
		}
		// What the call made and its result does not reach is garbage once it
		// returns: the caller holds nothing newer. Freeing it here, not only at
		// the caller's element end, keeps a deep recursion from holding the
		// leftovers of every level.
		const auto watermark = space->GetWatermark();
		auto* function = static_cast<Function*>(callable);
		const Val result = CallFunction(function, call->si, ep, arguments, count, true, signal);
		CollectSince(watermark, [&result](gc::Reachable& reachable) { result.Visit(reachable); });
		// Such a function's array or object is what its return made then.
		m_made = function->literal->gives_made && result.IsObject() && result.GetObject()->is_alone
			? result.GetObject()
			: nullptr;
		m_made_call = call;
		return result;
	}
	return CallNative(ctx, ep, call, callable);
}

Val Interpreter::CallNative(
	context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable) {
	auto* native = callable->Kind() == value::Callable::CK_NATIVE ? static_cast<callable::Native*>(callable)
																	: nullptr;
	if (native && native->quick && call->arguments.size() <= callable::Native::QUICK_ARGUMENTS) {
		return CallQuick(ctx, ep, call, native);
	}
	ArgumentList list;
	std::vector<Value*>& arguments = list.values;
	for (const auto* argument : call->arguments) {
		const Val value = EvaluateValue(ctx, ep, argument);
		arguments.push_back(value.IsNothing() ? new value::Undefined(space) : Box(value));
	}
	return RunNative(ctx, ep, call, callable, arguments);
}

Val Interpreter::CallQuick(
	context::Context* ctx, ExecutionPointer& ep, const program::Call* call, callable::Native* native) {
	// The values stay held in place unless the builtin's executor must run
	// after all; what a later argument runs frees none of the older.
	Val values[callable::Native::QUICK_ARGUMENTS];
	size_t count = 0;
	for (const auto* argument : call->arguments) {
		const Val value = EvaluateValue(ctx, ep, argument);
		values[count++] = value.IsNothing() ? Val::Undefined() : value;
	}
	Val result;
	if (native->quick(space, values, count, result)) {
		// Its value is its own, not a call's before.
		m_made = nullptr;
		return result;
	}
	return RunBoxed(ctx, ep, call, native, values, count);
}

Val Interpreter::RunBoxed(
	context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable,
	const Val* values, size_t count) {
	ArgumentList list;
	std::vector<Value*>& arguments = list.values;
	for (size_t i = 0; i < count; i++) {
		arguments.push_back(Box(values[i]));
	}
	return RunNative(ctx, ep, call, callable, arguments);
}

Val Interpreter::RunNative(
	context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable,
	const std::vector<Value*>& arguments) {
	if (platform::StackLeft() < STACK_RESERVE) {
		// Natives may call back into scripts or nest (one as the argument of
		// another): each such call leaves the reserve to what follows it.
		TooDeep(ctx, call->si, ep, m_depth);
	}
	struct NativeCall {
		size_t& calls;
		explicit NativeCall(size_t& calls)
			: calls(calls) {
			calls++;
		}
		~NativeCall() { calls--; }
	} native_call(m_native_calls);
	if (ctx) {
		ctx->SetHanded();
	}
	Value* result = callable->Run(space, ctx, call->si, ep, arguments);
	// Whatever scripts it ran gave, its value may be kept elsewhere.
	m_made = nullptr;
	return result;
}

bool Interpreter::EvaluateBool(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	if (const auto* code = static_cast<const Code*>(operand->compiled.get())) {
		return code->test(*code, *this, ctx, ep);
	}
	return GenericBool(ctx, ep, operand);
}

bool Interpreter::GenericBool(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	// Comparisons and logic give a bool whatever their operands: the answer
	// needs no value made for it.
	const program::Operand* inner = operand;
	while (inner && inner->operand_type == program::Operand::OPERAND_EXPRESSION) {
		const auto* expression = static_cast<const program::Expression*>(inner);
		if (!expression->op) {
			inner = expression->a;
			continue;
		}
		const auto op = expression->op->op;
		switch (op) {
			case program::Operator::OT_EQ:
			case program::Operator::OT_NE:
			case program::Operator::OT_LT:
			case program::Operator::OT_LTE:
			case program::Operator::OT_GT:
			case program::Operator::OT_GTE:
				try {
					return Comparison(ctx, ep, expression, op);
				} catch (const ValueError& e) {
					throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
				}
			case program::Operator::OT_NOT:
				return !EvaluateBool(ctx, ep, expression->b);
			case program::Operator::OT_AND:
				return EvaluateBool(ctx, ep, expression->a) && EvaluateBool(ctx, ep, expression->b);
			case program::Operator::OT_OR:
				return EvaluateBool(ctx, ep, expression->a) || EvaluateBool(ctx, ep, expression->b);
			default:
				break;
		}
		break;
	}
	const Val value = EvaluateValue(ctx, ep, operand);
	if (value.Type() != Value::T_BOOL) {
		throw Exception(EC_TYPE, "Expected bool, found: " + operand->ToString(), ctx, operand->si, ep);
	}
	return value.AsBool();
}

const program::Variable* Interpreter::ExpectVariable(
	context::Context* ctx, const si_t& si, ExecutionPointer& ep, const program::Operand* operand) {
	if (!operand || operand->operand_type != program::Operand::OPERAND_VARIABLE) {
		throw Exception(
			EC_REFERENCE, "Expected variable, found: " + (operand ? operand->ToString() : std::string("Nothing")), ctx,
			operand ? operand->si : si, ep);
	}
	return static_cast<const program::Variable*>(operand);
}

namespace {

const size_t THIS_HASH = NameHash("this");
const size_t PARENT_HASH = NameHash("parent");

}  // namespace

context::Context::var_t* Interpreter::FindVariable(context::Context* ctx, const program::Variable* variable) {
	return VariableFor<false>(ctx, variable);
}

context::Context::var_t* Interpreter::FindVariableToWrite(context::Context* ctx, const program::Variable* variable) {
	return VariableFor<true>(ctx, variable);
}

template <bool WRITE>
context::Context::var_t* Interpreter::VariableFor(context::Context* ctx, const program::Variable* variable) {
	if (variable->scope) {
		if (variable->scope->in_frame) {
			// The nearest scope that declared the name by now; none of them
			// holds it yet when the name is one from further out.
			auto& var = FrameVar(variable->scope, variable->slot);
			if (!var.value.IsNothing()) {
				return &var;
			}
			for (const auto& [names, slot] : variable->outer) {
				auto& outer = FrameVar(names, slot);
				if (!outer.value.IsNothing()) {
					return &outer;
				}
			}
			return nullptr;
		}
		return WRITE ? ctx->FindSlotToWrite(variable->scope, variable->slot) : ctx->FindSlot(variable->scope, variable->slot);
	}
	const void* found_in = variable->found_in.load(std::memory_order_relaxed);
	uint32_t found_at = variable->found_at.load(std::memory_order_relaxed);
	const void* was_in = found_in;
	const uint32_t was_at = found_at;
	auto* var = ctx->FindUndeclared(variable->name, variable->hash, found_in, found_at);
	if (found_in != was_in || found_at != was_at) {
		variable->found_in.store(found_in, std::memory_order_relaxed);
		variable->found_at.store(found_at, std::memory_order_relaxed);
	}
	if (WRITE && var) {
		static_cast<context::Context*>(const_cast<void*>(found_in))->Stored();
	}
	return var;
}

Val Interpreter::ReadVariable(context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable) {
	if (!variable->scope) {
		// The two names a scope answers itself.
		if (variable->hash == THIS_HASH && ctx->GetThis() && variable->name == "this") {
			return ctx->GetThis();
		}
		if (variable->hash == PARENT_HASH && ctx->GetParent() && variable->name == "parent") {
			return ctx->GetParent();
		}
	}
	if (const auto* var = FindVariable(ctx, variable)) {
		return var->value;
	}
	return ctx->GetVariable(variable->name, variable->hash, variable->si, ep);
}

void Interpreter::WriteVariable(
	context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable, const si_t& si, Val value) {
	auto* var = FindVariableToWrite(ctx, variable);
	if (var && !var->is_const) {
		var->value = value;
		return;
	}
	if (var && variable->scope && variable->scope->in_frame) {
		// Where a context of its own would have refused it.
		throw Exception(EC_INVALID_ASSIGNMENT, "Can't change value of const '" + variable->name + "'", ctx, si, ep);
	}
	ctx->UpdateVariable(variable->name, variable->hash, value, si, ep);
}

void Interpreter::DeclareVariable(
	context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable, const si_t& si,
	const Val& value, bool is_const) {
	if (variable->scope && variable->scope->in_frame) {
		auto& var = FrameVar(variable->scope, variable->slot);
		if (!var.value.IsNothing()) {
			throw Exception(EC_INVALID_ASSIGNMENT, "Variable '" + variable->name + "' already exists", ctx, si, ep);
		}
		var = context::Context::var_t{ value, is_const, 0 };
		return;
	}
	if (variable->scope && ctx->DeclareSlot(variable->scope, variable->slot, value, is_const)) {
		return;
	}
	if (is_const) {
		ctx->CreateConst(variable->name, variable->hash, value, si, ep);
	}
	else {
		ctx->CreateVariable(variable->name, variable->hash, value, si, ep);
	}
}

Val Interpreter::EvaluateValue(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	if (const auto* code = static_cast<const Code*>(operand->compiled.get())) {
		return code->value(*code, *this, ctx, ep);
	}
	return GenericValue(ctx, ep, operand);
}

Val Interpreter::GenericValue(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	Val value;
	switch (operand->operand_type) {
		case program::Operand::OPERAND_VARIABLE:
			// The commonest operand: a plain value needs no dereferencing.
			value = ReadVariable(ctx, ep, static_cast<const program::Variable*>(operand));
			break;
		case program::Operand::OPERAND_VALUE:
			return const_cast<Value*>(static_cast<const program::Value*>(operand)->value);
		case program::Operand::OPERAND_EXPRESSION: {
			const auto* expression = static_cast<const program::Expression*>(operand);
			if (!expression->op) {
				value = EvaluateExpression(ctx, ep, expression, nullptr);
				break;
			}
			const auto op = expression->op->op;
			switch (op) {
				case program::Operator::OT_CHILD: {
					size_t steps = 0;
					const Val property = Child(ctx, ep, expression, &steps);
					return Deref(ctx, operand->si, ep, property, steps);
				}
				case program::Operator::OT_AT: {
					size_t steps = 0;
					Val element;
					try {
						element = At(ctx, ep, expression, &steps);
					} catch (const ValueError& e) {
						throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
					}
					return Deref(ctx, operand->si, ep, element, steps);
				}
				case program::Operator::OT_ADD:
				case program::Operator::OT_SUB:
				case program::Operator::OT_MULT:
				case program::Operator::OT_DIV:
				case program::Operator::OT_MOD: {
					// As EvaluateExpression would, without its steps: the
					// operands first, then the operation.
					const Val a = ValueOf(ctx, ep, expression->a);
					const Val b = ValueOf(ctx, ep, expression->b);
					Val result;
					if (QuickArithmetic(op, a, b, result)) {
						return result;
					}
					try {
						return Arithmetic(ctx, ep, expression, op, a, b, false);
					} catch (const ValueError& e) {
						throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
					}
				}
				case program::Operator::OT_EQ:
				case program::Operator::OT_NE:
				case program::Operator::OT_LT:
				case program::Operator::OT_LTE:
				case program::Operator::OT_GT:
				case program::Operator::OT_GTE:
					try {
						return Val::Bool(Comparison(ctx, ep, expression, op));
					} catch (const ValueError& e) {
						throw Exception(e.error_class, e.reason, ctx, expression->op->si, ep);
					}
				default:
					// An expression gives its own errors their position.
					value = EvaluateExpression(ctx, ep, expression, nullptr);
					break;
			}
			break;
		}
		default:
			value = EvaluateOperand(ctx, ep, operand);
			break;
	}
	if (IsPlain(value)) {
		return value;
	}
	return Deref(ctx, operand->si, ep, value);
}

Val Interpreter::Deref(context::Context* ctx, const si_t& si, ExecutionPointer& ep, Val value, size_t first_step) {
	try {
		for (size_t steps = first_step; value.IsObject(); steps++) {
			if (steps == MAX_DEREF_STEPS) {
				throw Exception(EC_INVALID_DEREFERENCE, "Reference leads back to itself", ctx, si, ep);
			}
			Value* held = value.GetObject();
			switch (held->type) {
				case Value::T_ARRAYREF: {
					const auto* ref = static_cast<value::ArrayRef*>(held);
					value = ref->index < ref->array->Size() ? ref->array->At(ref->index) : Val::Undefined();
					break;
				}
				case Value::T_ARRAYRANGEREF: {
					const auto* ref = static_cast<value::ArrayRangeRef*>(held);
					ValidateRange(ctx, si, ep, ref->array, ref->from, ref->to);
					return ref->array->GetSubArray(ref->from, ref->to);
				}
				case Value::T_OBJECTREF: {
					const auto* ref = static_cast<value::ObjectRef*>(held);
					const Val property = ref->object->Property(ref->key);
					value = property.IsNothing() ? Val::Undefined() : property;
					break;
				}
				case Value::T_VALUEREF:
					value = static_cast<value::ValueRef*>(held)->target;
					break;
				case Value::T_PTR:
					value = held->Clone();
					break;
				default:
					return value;
			}
		}
		return value;
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, si, ep);
	}
}

void Interpreter::WriteByRef(
	context::Context* ctx, const si_t& si, ExecutionPointer& ep, const Val& ref, const Val& value) {
	try {
		switch (ref.IsObject() ? ref.GetObject()->type : Value::T_UNDEFINED) {
			case Value::T_ARRAYREF: {
				auto* array_ref = static_cast<value::ArrayRef*>(ref.GetObject());
				const size_t size = array_ref->array->Size();
				if (array_ref->index >= size) {
					// Element references are made without a bounds check; a write
					// past the end must not grow or overrun the array.
					throw Exception(
						EC_INVALID_DEREFERENCE, value::Array::IndexOutside(array_ref->index, size), ctx, si, ep);
				}
				auto* array = array_ref->array;
				array->Put(array_ref->index, array->KeepsInPlace(value) ? value : Val(Box(value)));
				return;
			}
			case Value::T_ARRAYRANGEREF: {
				auto* range_ref = static_cast<value::ArrayRangeRef*>(ref.GetObject());
				ValidateRange(ctx, si, ep, range_ref->array, range_ref->from, range_ref->to);
				if (value.Type() != Value::T_ARRAY) {
					throw Exception(EC_TYPE, "Expected array, found: " + Text(value), ctx, si, ep);
				}
				const auto* source = static_cast<value::Array*>(value.GetObject());
				const size_t from = range_ref->from.value_or(0);
				const size_t size = range_ref->array->Size();
				if (source->Size() > size - std::min(from, size)) {
					throw Exception(
						EC_INVALID_DEREFERENCE,
						"Invalid range - source does not fit ( " + std::to_string(source->Size()) + " > " +
							std::to_string(size - std::min(from, size)) + " )",
						ctx, si, ep);
				}
				range_ref->array->SetSubArray(range_ref->from, range_ref->to, source);
				return;
			}
			case Value::T_OBJECTREF: {
				auto* object_ref = static_cast<value::ObjectRef*>(ref.GetObject());
				object_ref->object->Set(object_ref->key, value, space, ctx, si, ep);
				return;
			}
			case Value::T_VALUEREF:
				throw Exception(EC_INVALID_ASSIGNMENT, "This value is read-only", ctx, si, ep);
			default:
				throw Exception(EC_INVALID_ASSIGNMENT, "reference expected, found " + Text(ref), ctx, si, ep);
		}
	} catch (const ValueError& e) {
		throw Exception(e.error_class, e.reason, ctx, si, ep);
	}
}

Val Interpreter::EvaluateIndex(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand) {
	Val value;
	switch (operand->operand_type) {
		case program::Operand::OPERAND_VARIABLE:
			value = ReadVariable(ctx, ep, static_cast<const program::Variable*>(operand));
			break;
		case program::Operand::OPERAND_EXPRESSION:
			value = Deref(
				ctx, operand->si, ep,
				EvaluateExpression(ctx, ep, static_cast<const program::Expression*>(operand), nullptr));
			break;
		case program::Operand::OPERAND_VALUE:
			value = const_cast<Value*>(static_cast<const program::Value*>(operand)->value);
			break;
		case program::Operand::OPERAND_CALL:
			// obj[#to_string(x)]: the call's result is the subscript.
			value = EvaluateCall(ctx, ep, static_cast<const program::Call*>(operand));
			break;
		default:
			throw Exception(
				EC_INVALID_DEREFERENCE, "unexpected index type: " + operand->ToString(), ctx, operand->si, ep);
	}
	return CheckIndex(ctx, ep, operand, value);
}

Val Interpreter::CheckIndex(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand, Val value) {
	value = Deref(ctx, operand->si, ep, value);
	const auto type = value.Type();
	if (type == Value::T_INT || type == Value::T_STRING || type == Value::T_RANGE) {
		// A range never changes, so the subscript can share it.
		return value;
	}
	throw Exception(
		EC_INVALID_DEREFERENCE, "Invalid index - expected int or string, got: " + Text(value), ctx, operand->si, ep);
}

void Interpreter::CheckIndexable(
	context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& si, uint8_t expected_type,
	const index_t& index) {
	if (container.Type() == expected_type) {
		return;
	}
	std::string subscript;
	switch (index.kind) {
		case index_t::IK_INDEX:
			subscript = "index " + std::to_string(index.index);
			break;
		case index_t::IK_KEY:
			subscript = "index " + index.key;
			break;
		case index_t::IK_RANGE:
			subscript = "range [ " + (index.from ? std::to_string(*index.from) : std::string()) + " : " +
				(index.to ? std::to_string(*index.to) : std::string());
			break;
	}
	throw Exception(
		EC_INVALID_DEREFERENCE, "Could not get " + subscript + " of non-indexable: " + Text(container), ctx, si, ep);
}

void Interpreter::ValidateRange(
	context::Context* ctx, const si_t& si, ExecutionPointer& ep, const value::Array* array,
	const std::optional<uint64_t>& from, const std::optional<uint64_t>& to) {
	if (!from && !to) {
		return;
	}
	if (array->Size() == 0) {
		// An empty array has no last element for a bound to be checked against.
		throw Exception(EC_INVALID_DEREFERENCE, "Invalid range - array is empty", ctx, si, ep);
	}
	const uint64_t last = array->Size() - 1;
	if (from && *from > last) {
		throw Exception(
			EC_INVALID_DEREFERENCE,
			"Invalid range - opening index is behind last element ( " + std::to_string(*from) + " > " +
				std::to_string(last) + " )",
			ctx, si, ep);
	}
	if (to && *to > last) {
		throw Exception(
			EC_INVALID_DEREFERENCE,
			"Invalid range - closing index is behind last element ( " + std::to_string(*to) + " > " +
				std::to_string(last) + " )",
			ctx, si, ep);
	}
	if (from && to && *to < *from) {
		throw Exception(
			EC_INVALID_DEREFERENCE,
			"Invalid range - opening index is behind closing index ( " + std::to_string(*from) + " > " +
				std::to_string(*to) + " )",
			ctx, si, ep);
	}
}

Val Interpreter::GetIndexRef(
	context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si,
	const si_t& index_si, const index_t& index) {
	switch (index.kind) {
		case index_t::IK_INDEX:
			CheckIndexable(ctx, ep, container, container_si, Value::T_ARRAY, index);
			return static_cast<value::Array*>(container.GetObject())->GetRef(index.index);
		case index_t::IK_KEY:
			CheckIndexable(ctx, ep, container, container_si, Value::T_OBJECT, index);
			return static_cast<value::Object*>(container.GetObject())->GetRef(index.key);
		case index_t::IK_RANGE:
		default: {
			CheckIndexable(ctx, ep, container, container_si, Value::T_ARRAY, index);
			auto* array = static_cast<value::Array*>(container.GetObject());
			ValidateRange(ctx, index_si, ep, array, index.from, index.to);
			return array->GetRangeRef(index.from, index.to);
		}
	}
}

void Interpreter::CheckLoopControl(const Val& result, bool* stop, bool* is_loop_control, bool* returned) {
	if (result.IsNothing()) {
		*stop = false;
		*is_loop_control = false;
		return;
	}
	if (result.Type() != Value::T_LOOPCONTROL) {
		*stop = true;
		*is_loop_control = false;
		return;
	}
	*is_loop_control = true;
	if (returned) {
		*returned = false;
	}
	const auto kind = result.AsLoopControl();
	switch (kind) {
		case value::LoopControl::LCT_BREAK:
			*stop = true;
			break;
		case value::LoopControl::LCT_CONTINUE:
			*stop = false;
			break;
		default:
			throw std::runtime_error("unexpected loop control type: " + std::to_string(kind));
	}
}

}  // namespace osk::runner
