#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gc/Reachable.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/Val.h"
#include "osk/context/Context.h"
#include "osk/program/Names.h"
#include "osk/runner/Runner.h"
#include "platform/Stack.h"

namespace osk {
struct si_t;
namespace value {
class Array;
class Callable;
class KeySite;
class Object;
}  // namespace value
namespace callable {
class Native;
}  // namespace callable
namespace program {
class Array;
class Object;
class Try;
class Operand;
class Expression;
class Scope;
class Statement;
class Conditional;
class Variable;
class Call;
}  // namespace program
}  // namespace osk

namespace osk::runner {

// Runs a program by walking its tree. A "return", "break" or "continue"
// travels up through `returned`: the operator sets it, each block stops at
// it, and loops, switches, calls and whole runs consume it.
class Interpreter : public Runner {
	TORVIN_CLASS(Runner, "Interpreter")

public:
	class Function;
	struct Code;
	struct Block;
	// What an operand is when its value is at hand without a call (see Code).
	enum leaf_t : uint8_t { L_NONE, L_LITERAL, L_FRAME, L_SLOT };

	// Script calls nest this deep at most; deeper is a script error, so a
	// runaway recursion never exhausts the native stack. The threads that
	// run scripts have room for this many calls of a small function (see
	// common::Thread::STACK_SIZE).
	static constexpr size_t MAX_CALL_DEPTH = 4096;
	// No run or call starts, nor native function is called, where the
	// native stack has less than this left: what runs before the next such
	// start needs it (an expression as high as the parser allows; natives
	// that recurse through values check the stack themselves). A call that
	// would begin there fails as one past MAX_CALL_DEPTH does, so a script
	// with large frames, or run on a thread with a small stack, stops with
	// a script error before the stack runs out.
	static constexpr size_t STACK_RESERVE = (size_t(256) << 10) * platform::STACK_SCALE;

	// The subscript of one index operation.
	struct index_t {
		enum kind_t : uint8_t { IK_INDEX, IK_KEY, IK_RANGE };
		kind_t kind = IK_INDEX;
		uint64_t index = 0;
		std::string key;
		std::optional<uint64_t> from;
		std::optional<uint64_t> to;
	};

	explicit Interpreter(gc::Space* space);

	Value* Execute(context::Context* ctx, ExecutionPointer& ep, const program::Program* program) override;

	// Values travel as Val (see osk/Val.h): integers, floats and booleans
	// made while a script runs need no object.
	// collect: whether what each element made is freed at its end (see
	// CollectSince); a call and a loop pass free what theirs made at their
	// end instead.
	Val EvaluateScope(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned, bool collect = true);
	// The same with the caller's answer of NeedsOwnContext: a loop asks once
	// for all its passes, which run in one context.
	Val EvaluateBlock(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool own_context, bool* returned,
		bool collect = true);
	// EvaluateBlock's elements in the context they run in, nothing freed
	// between them.
	Val RunElements(context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned);
	// RunElements for a block whose elements are all plain statements (see
	// Block), which gives nothing.
	void RunPlain(context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope);
	static bool IsPlainBlock(const program::Scope* scope);
	// Whether EvaluateBlock would only run the block's elements in ctx: no
	// scope of its own, no frame scope to open.
	bool IsDirect(const program::Scope* scope, bool own_context) const;
	// The code of an operand, null for none or one not made ready.
	static const Code* CodeOf(const program::Operand* operand);
	// Whether the block must run in a scope of its own below ctx.
	// call_body: for a call's body in the call's own new context.
	static bool NeedsOwnContext(const context::Context* ctx, const program::Scope* scope, bool call_body = false);
	// Whether errors raised in ctx name the file of that position.
	static bool InFileOf(const context::Context* ctx, const si_t& si);
	Val EvaluateStatement(
		context::Context* ctx, ExecutionPointer& ep, const program::Statement* statement, bool* returned);
	Val EvaluateConditional(
		context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool is_else_allowed,
		bool* returned);
	// EvaluateConditional of a block's element (no else allowed), an if
	// without the steps of the other kinds.
	Val RunConditional(
		context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned);
	Val EvaluateExpression(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned);
	Val EvaluateOperand(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	// An array literal's array.
	value::Array* MakeArray(context::Context* ctx, ExecutionPointer& ep, const program::Array* array);
	// Whether value, which expression (a literal's property) gave, is an
	// object that nothing else reaches, as the call the expression is made
	// it (see Value::is_alone).
	bool IsAlone(const program::Expression* expression, const Val& value) const;
	// An object literal's object; home: see Interpreter.cpp.
	value::Object* MakeObject(
		context::Context* ctx, ExecutionPointer& ep, const program::Object* object, value::Object* home);
	bool EvaluateBool(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	const program::Variable* ExpectVariable(
		context::Context* ctx, const si_t& si, ExecutionPointer& ep, const program::Operand* operand);

	// Follows references (and bound native variables) to a plain value.
	// first_step counts references already followed on the way to value.
	Val Deref(context::Context* ctx, const si_t& si, ExecutionPointer& ep, Val value, size_t first_step = 0);
	// Deref(EvaluateOperand(operand)) with the operand's position; a property
	// read makes no reference to follow.
	Val EvaluateValue(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	void WriteByRef(context::Context* ctx, const si_t& si, ExecutionPointer& ep, const Val& ref, const Val& value);

	Val EvaluateIndex(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	// The subscript EvaluateIndex gives for the operand, from its value.
	Val CheckIndex(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand, Val value);
	void CheckIndexable(
		context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& si, uint8_t expected_type,
		const index_t& index);
	void ValidateRange(
		context::Context* ctx, const si_t& si, ExecutionPointer& ep, const value::Array* array,
		const std::optional<uint64_t>& from, const std::optional<uint64_t>& to);
	Val GetIndexRef(
		context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si,
		const si_t& index_si, const index_t& index);

	// What a body pass did: a value that is no loop control stops the loop
	// (a "return"); a loop control is consumed here.
	void CheckLoopControl(const Val& result, bool* stop, bool* is_loop_control, bool* returned);

	// Held for a whole run; calls re-enter it on the same thread.
	std::recursive_mutex execution_lock;

	// The value as an object for native code and the value classes: small
	// integers and booleans are made once per interpreter and shared, as
	// neither ever changes.
	Value* Box(const Val& value) {
		if (value.IsObject() || value.IsNothing()) {
			return value.GetObject();
		}
		return BoxPlain(value);
	}

	void GetReachableObjects(gc::Reachable& reachable) override;

private:
	// signal: the caller takes a script error of the called function as
	// Val::Thrown (see RunThrow).
	Val EvaluateCall(context::Context* ctx, ExecutionPointer& ep, const program::Call* call, bool signal = false);
	// The callable of a call, as EvaluateCall takes it.
	Val CalleeValue(context::Context* ctx, ExecutionPointer& ep, const program::Call* call);
	// EvaluateCall once the callee was read.
	Val CallCallee(
		context::Context* ctx, ExecutionPointer& ep, const program::Call* call, const Val& callee, bool signal);
	// A variable as a lookup from ctx finds it: by the slot the resolver
	// found where it can, else by name, with the same answers and errors.
	Val ReadVariable(context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable);
	// The variable a lookup finds, or null where a lookup by name must decide.
	context::Context::var_t* FindVariable(context::Context* ctx, const program::Variable* variable);
	// The same for a write through the result, of which the scope that holds
	// it is told (see gc::Object::Stored).
	context::Context::var_t* FindVariableToWrite(context::Context* ctx, const program::Variable* variable);
	template <bool WRITE>
	context::Context::var_t* VariableFor(context::Context* ctx, const program::Variable* variable);
	// An assignment without declaration, and a declaration.
	void WriteVariable(
		context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable, const si_t& si, Val value);
	void DeclareVariable(
		context::Context* ctx, ExecutionPointer& ep, const program::Variable* variable, const si_t& si,
		const Val& value, bool is_const);
	// The value of an operand of an operator; Undefined for none.
	Val ValueOf(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	// The property's value, or Undefined; site: the key's, where it is a
	// member's name in the program.
	static Val PropertyOf(const value::Object* object, const std::string& key);
	static Val PropertyOf(const value::Object* object, const std::string& key, const value::KeySite& site);
	Val EvaluateOperator(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned);
	// One of the six comparisons; the operands are evaluated as for any operator.
	bool Comparison(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op);
	// The comparison of two values as the value classes compare them.
	bool Compare(const Val& a, const Val& b, int32_t op);
	Val Arithmetic(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, int32_t op, const Val& a,
		const Val& b, bool compound);
	// Arithmetic of two integers or two floats that cannot fail: true with
	// the result, false for Arithmetic to do (and refuse) it.
	static bool QuickArithmetic(int32_t op, const Val& a, const Val& b, Val& result);
	Val Assign(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	// The assignment's write of the value it took.
	Val AssignValue(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const Val& value);
	Val CompoundAssign(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	Val IncDec(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	// With read_steps, a property is given as its value, not a reference, and
	// read_steps tells how many references that skipped.
	Val Child(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression,
		size_t* read_steps = nullptr);
	// The object a member expression names, checked; as_ref tells whether its
	// property is given by reference (a place) or as a value.
	value::Object* ChildObject(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* as_ref);
	// With read_steps, the element or property is given as its value, not a
	// reference, as with Child; with write, the value is written there and
	// nothing given, unless the place is one only a reference reaches.
	Val At(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression,
		size_t* read_steps = nullptr, const Val* write = nullptr, const si_t* write_si = nullptr);
	static index_t IndexOf(const Val& subscript);
	// At, from where the subscript and the container are known.
	Val AtPlace(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const index_t& index,
		const Val& container, size_t* read_steps, const Val* write, const si_t* write_si);
	// At's steps for a container that is an expression, given what the
	// expression yields as it stands (raw).
	Val AtRaw(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, const index_t& index,
		const Val& raw, size_t* read_steps, const Val* write, const si_t* write_si);
	Val IndexValue(
		context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si,
		const si_t& index_si, const index_t& index, size_t* read_steps);
	Val IndexWrite(
		context::Context* ctx, ExecutionPointer& ep, const Val& container, const si_t& container_si,
		const si_t& index_si, const index_t& index, const Val& value, const si_t& si);
	Val RangeOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	Val ArrayOp(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	Val Throw(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);
	// The class and reason of the error a throw raises (its own refusals are
	// raised at once): the reason is a text value's, which nothing frees
	// before the error is made.
	void ThrownBy(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression,
		const std::string*& error_class, const std::string*& reason);
	// Runs the handler of the try for the error into result; false where the
	// try has none for it.
	bool Catch(context::Context* ctx, ExecutionPointer& ep, const program::Try* node, Exception& e, Val& result);
	Val Ternary(context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression);

	Val EvaluateFor(context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned);
	Val EvaluateSwitch(
		context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned);
	Val EvaluateTry(context::Context* ctx, ExecutionPointer& ep, const program::Conditional* conditional, bool* returned);

	// What a block element or a loop pass made and no longer reaches is freed
	// at its end, once enough was made, so a long run needs memory for what
	// it keeps, not for all it did. Only the frames since the watermark can
	// hold what was made since: the caller names the objects they hold. Not
	// while a native function called from a script runs: native code may hold
	// what scripts make for it in places the collector does not see.
	template <typename F>
	void CollectSince(const gc::Space::watermark_t& watermark, F&& roots) {
		if (m_native_calls == 0 && space->IsWorthCollecting(watermark)) {
			// The shared values may be newer than the watermark.
			space->CollectSince(watermark, [this, &roots](gc::Reachable& reachable) {
				roots(reachable);
				reachable.Visit(this);
			});
		}
	}

	// Box's object for a value held in place.
	Value* BoxPlain(const Val& value);

	// Makes the operands of a program's tree ready to run (see Code), once,
	// before it first runs.
	void Compile(const program::Program* program);
	// What EvaluateValue and EvaluateBool do with an operand that has no
	// code of a kind of its own, and with whatever a code does not do.
	Val GenericValue(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);
	bool GenericBool(context::Context* ctx, ExecutionPointer& ep, const program::Operand* operand);

	class Compiler;
	// The kinds of code (InterpreterCode.cpp).
	static Val ValueOfLiteral(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val ValueOfFrameVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val ValueOfSlotVariable(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// An operand with nothing but a leaf in it (code.a is the leaf's code).
	static Val ValueOfBare(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	template <int32_t OP, leaf_t KA, leaf_t KB>
	static Val ValueOfArithmeticBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	[[gnu::noinline]] static Val ArithmeticOf(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val a, Val b);
	// A chain of additions with a text literal among its operands (a + b + c
	// ...): the texts it joins one after the other are made as one text at
	// the end, with no text for each step between; any other operand, and
	// every refusal, as each addition gives it.
	static Val ValueOfJoins(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// The value of a leaf when it needs no dereferencing; false where the
	// general steps must read it.
	template <leaf_t KIND>
	static bool QuickLeaf(const Code* code, Interpreter& in, context::Context* ctx, Val& value);
	// A leaf's value as it is held, nothing where it is not declared: what
	// is no number held in place fails the quick arithmetic and comparisons.
	template <leaf_t KIND>
	static Val HeldLeaf(const Code* code, Interpreter& in, context::Context* ctx);
	// Arithmetic and comparisons of two numbers of one type that cannot fail.
	template <int32_t OP>
	static bool QuickNumbers(const Val& a, const Val& b, Val& result);
	template <int32_t OP>
	static bool QuickComparison(const Val& a, const Val& b, bool& result);
	template <int32_t OP, leaf_t KA, leaf_t KB>
	static bool TestComparisonBy(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	template <int32_t OP, typename T>
	static bool Compared(T x, T y);
	[[gnu::noinline]] static bool ComparisonOf(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val a, Val b);
	static Val ValueOfTest(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val ValueOfGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A choice (c ? x : y): code.a is the condition's code, place_a and
	// place_b the alternatives'.
	static Val ValueOfTernary(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestComparison(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestNot(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestAnd(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestOr(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestInner(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestValue(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static bool TestGeneric(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val ValueOfChild(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A member of what an expression gives (code.a is its code), and the
	// object it must be.
	static Val ValueOfMember(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val MemberOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val RunAssignMember(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// What EvaluateCall calls when the callable is a member (code is its
	// ValueOfChild code), as Deref of the member's reference at si gives it.
	static Val CalleeOf(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const si_t& si);
	// The same for a subscript whose container a variable holds (code is its
	// code, is_element).
	static Val CalleeAt(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const si_t& si);
	static Val ValueOfCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// What a call's code gives before it is dereferenced; SIGNAL as for
	// EvaluateCall. A call of a name that no scope of the program declares
	// (code.variable: a builtin, a global) takes a native's quick way at once.
	template <bool SIGNAL>
	static Val RawCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// An expression that is only a call (code.a is the call's code).
	static Val ValueOfBareCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A call in the arithmetic that a statement assigns, declares, adds or
	// returns (see Compiler::NestedThrowSite): a script error in it comes
	// back as Val::Thrown through the arithmetic to the statement, which
	// gives it back as RunCall does, or throws it where it cannot.
	static Val ValueOfNestedCall(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	[[gnu::noinline]] static Val NestedThrown(const Code& code, Interpreter& in, bool* returned);
	template <leaf_t KC, leaf_t KS>
	static Val ValueOfAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// What an element or property of a container a variable holds (a[i],
	// o[k]) yields as it stands.
	static Val RunElement(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// An element of an element of an array a variable holds (g[y][x]):
	// code.a is the inner element's code; the row is read without the
	// reference the general steps make for it.
	static Val ValueOfAtOfAt(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	static Val RunAssignAtOfAt(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// The row of such a read or write: the inner element (as AtRaw takes it)
	// where it is not one at hand, else the element itself.
	static Val RowOf(const Code& inner, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool& raw);
	// An element read or written once the subscript and container are
	// known: in place where the array holds it so, else by ElementOf and
	// AssignElement.
	static Val TakeElement(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& subscript,
		const Val& container);
	static Val PutElement(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, const Val& value,
		const Val& subscript, const Val& container);
	// The rest of an element read, once the subscript and container are known.
	[[gnu::noinline]] static Val ElementOf(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val subscript, Val container);
	static Val RunAssignChild(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	template <leaf_t KC, leaf_t KS>
	static Val RunAssignAt(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	[[gnu::noinline]] static Val AssignElement(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val value, Val subscript,
		Val container);
	// EvaluateIndex of the operand with this code.
	static Val SubscriptOf(const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// The same for a container or subscript whose kind of leaf is known.
	template <leaf_t KIND>
	static Val ContainerIn(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	template <leaf_t KIND>
	static Val SubscriptIn(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A container of a member a variable holds, as ChildObject reads it: a
	// reference to an object followed.
	static Val ObjectOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A container a variable holds, as ChildObject and At read it.
	static Val ContainerOf(const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A throw in a try's body in the same function, or in a call whose
	// caller takes its errors so (m_signal): its error is kept in m_thrown
	// and the blocks give Val::Thrown back up to the try or the call's end,
	// as they give a "return" back; otherwise it is thrown.
	static Val RunThrow(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// Statements whose call may give Val::Thrown: they give it back at once
	// (see Compiler::ThrowSite).
	static Val SiteCall(
		const Code& call, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool signal, bool deref);
	static Val RunCall(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunReturn(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunReturnCall(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunAssignCall(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunDeclareCall(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunCompoundCall(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunGeneric(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// An expression of a name in a frame or a scope's slot alone (code.a is
	// the name's code), as it stands.
	static Val RunBareVariable(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// A "break" or "continue" (code.literal is its loop control).
	static Val RunLoopControl(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	static Val RunValue(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// Where the variable a code writes is: as FindVariable finds it, or
	// known to be in the frame or in a scope's slot.
	enum place_t { P_ANY, P_FRAME, P_SLOT };
	static Val RunDeclare(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	template <place_t PLACE, leaf_t KB>
	static Val RunAssign(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	template <place_t PLACE>
	static Val RunStep(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// A loop over a plain block (see RunPlain) whose test compares a
	// variable with a leaf (i < n) and whose step moves that variable by one
	// (i++): its test and step run in place, each by its code where a value
	// is no plain integer. False, running nothing, for any other test or step.
	bool RunCountingLoop(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, const Code& test, const Code& step,
		const gc::Space::watermark_t& watermark);
	template <leaf_t KA, leaf_t KB>
	static bool IsComparisonBy(const Code& test);
	template <leaf_t KA, leaf_t KB, place_t PS>
	void CountingLoop(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, const Code& test, const Code& step,
		const gc::Space::watermark_t& watermark);
	// An assignment of arithmetic (code.b, whose code it does not call).
	template <place_t PLACE, int32_t OP, leaf_t KA, leaf_t KB>
	static Val RunAssignArithmetic(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	template <place_t PLACE, int32_t OP, leaf_t KB>
	static Val RunCompound(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, bool* returned);
	// A compound assignment's operation where it is not one of two numbers.
	[[gnu::noinline]] static Val CompoundOf(
		const Code& code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep, Val current, Val right);
	// The variable a code's target names, as FindVariable finds it.
	template <place_t PLACE>
	static context::Context::var_t* TargetOf(const Code& code, Interpreter& in, context::Context* ctx);
	// EvaluateExpression's own steps.
	Val GenericExpression(
		context::Context* ctx, ExecutionPointer& ep, const program::Expression* expression, bool* returned);
	// An operand's value through its code, Undefined for none.
	static Val OperandValue(const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// The same for an operand whose kind of leaf (or none) is known: a
	// leaf's value is read in place, anything else through its code.
	template <leaf_t KIND>
	static Val OperandOf(const Code* code, Interpreter& in, context::Context* ctx, ExecutionPointer& ep);
	// A run of a program or a call's body while it lives: calls nest at most
	// MAX_CALL_DEPTH deep, and nothing starts with less than STACK_RESERVE
	// of native stack left.
	struct Nested {
		size_t& depth;
		const bool call;
		// si: where the run's body begins.
		Nested(Interpreter& in, context::Context* ctx, const si_t& si, ExecutionPointer& ep, bool call)
			: depth(in.m_depth), call(call) {
			if ((call && depth >= MAX_CALL_DEPTH) || platform::StackLeft() < STACK_RESERVE) {
				TooDeep(ctx, si, ep, depth);
			}
			depth += call;
		}
		~Nested() { depth -= call; }
		Nested(const Nested&) = delete;
		Nested& operator=(const Nested&) = delete;
	};
	// A name bound in a frame that the resolver gave no slot: a reserved
	// word, refused as declaring it in ctx would.
	[[noreturn, gnu::noinline]] static void BindingWithoutSlot(
		context::Context* ctx, const program::Variable* variable, const si_t& si, ExecutionPointer& ep);
	// calls: those running now.
	[[noreturn, gnu::noinline]] static void TooDeep(
		context::Context* ctx, const si_t& si, ExecutionPointer& ep, size_t calls);
	// Execute for a caller that holds the execution lock.
	Val ExecuteHeld(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* body, bool collect = true,
		bool call_body = false);
	// A call of a script function, under the lock; si_outlives_call when the
	// position is the program tree's, which its context may keep.
	Val CallFunction(
		Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count,
		bool si_outlives_call, bool signal = false);

	static constexpr int64_t SHARED_INT_MIN = -128;
	static constexpr int64_t SHARED_INT_MAX = 1023;

	// The variables of a running call of a function that nothing captures,
	// which runs in its defining context, without one of its own (see
	// program::Resolver): nothing can keep them past the call, nor declare
	// in the defining context meanwhile, so the call sees what a context of
	// its own would have shown. Errors and native functions get the
	// defining context, which is of the same script.
	struct Frame {
		context::Context::var_t* vars;
		// The frame of the call that runs further out (not only of a caller
		// without a context), so the collector sees them all.
		Frame* outer;
		uint32_t size;
	};
	// The frame's variable for that slot of a scope laid out in it.
	context::Context::var_t& FrameVar(const program::Names* names, uint32_t slot) {
		return m_frame->vars[names->frame_base + slot];
	}
	// A frame scope opens: its variables hold nothing again.
	void OpenFrameScope(const program::Names* names) {
		for (size_t i = 0; i < names->names.size(); i++) {
			m_frame->vars[names->frame_base + i] = context::Context::var_t{ Val(), false, 0 };
		}
	}
	// A frame of its own for what runs while it lives: the frame of a call,
	// or of a block outside every frame whose variables nothing keeps (see
	// program::Names::frame_root). Its variables come from the interpreter's
	// stack of them, so a deep recursion takes little of the native stack.
	class OwnFrame {
	public:
		OwnFrame(Interpreter& interpreter, uint32_t size);
		~OwnFrame();
		OwnFrame(const OwnFrame&) = delete;
		OwnFrame& operator=(const OwnFrame&) = delete;

	private:
		Interpreter& m_interpreter;
		Frame m_frame;
		Frame* const m_running;
		// Where the stack of variables stood before.
		const size_t m_chunk;
		context::Context::var_t* const m_top;
		context::Context::var_t* const m_end;
	};
	// Frames take their variables in order and give them back in reverse:
	// chunks that never move, the one in use up to m_var_top.
	std::vector<std::unique_ptr<context::Context::var_t[]>> m_var_chunks;
	std::vector<size_t> m_var_chunk_sizes;
	size_t m_var_chunk = 0;
	context::Context::var_t* m_var_top = nullptr;
	context::Context::var_t* m_var_end = nullptr;
	// Moves the stack to a chunk with room for size variables.
	[[gnu::noinline]] void NextVarChunk(uint32_t size);
	// The chunk in use, the first one made when there is none yet: the
	// stack then stays in it between calls, which need no move to start.
	size_t VarChunkInUse() {
		if (!m_var_top) {
			NextVarChunk(0);
		}
		return m_var_chunk;
	}
	Val CallInFrame(
		Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count, bool signal);
	// CallFunction for a function with a context of its own for each call.
	[[gnu::noinline]] Val CallInContext(
		Function* function, const si_t& si, ExecutionPointer& ep, const Val* arguments, size_t count,
		bool si_outlives_call, bool signal);
	// EvaluateBlock of a block with a frame of its own (see OwnFrame).
	[[gnu::noinline]] Val EvaluateRootBlock(
		context::Context* ctx, ExecutionPointer& ep, const program::Scope* scope, bool* returned, bool collect);
	// EvaluateCall of a native function.
	[[gnu::noinline]] Val CallNative(
		context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable);
	// CallNative for a native with a quick way and few enough arguments.
	Val CallQuick(context::Context* ctx, ExecutionPointer& ep, const program::Call* call, callable::Native* native);
	// CallNative's run of the callable with these arguments; RunBoxed with
	// the values a builtin's quick way left to it.
	[[gnu::noinline]] Val RunBoxed(
		context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable,
		const Val* values, size_t count);
	Val RunNative(
		context::Context* ctx, ExecutionPointer& ep, const program::Call* call, value::Callable* callable,
		const std::vector<Value*>& arguments);
	// Whether the caller of the running call takes its script errors as
	// Val::Thrown; while one lives, what runs has that answer.
	bool m_signal = false;
	struct Signalling {
		bool& signal;
		const bool running;
		Signalling(bool& signal, bool now)
			: signal(signal), running(signal) {
			signal = now;
		}
		~Signalling() { signal = running; }
		Signalling(const Signalling&) = delete;
		Signalling& operator=(const Signalling&) = delete;
	};
	// While it lives, what runs has a context of its own.
	struct FrameLeft {
		Interpreter& interpreter;
		Frame* running;
		explicit FrameLeft(Interpreter& interpreter)
			: interpreter(interpreter), running(interpreter.m_frame) {
			interpreter.m_frame = nullptr;
		}
		~FrameLeft() { interpreter.m_frame = running; }
		FrameLeft(const FrameLeft&) = delete;
		FrameLeft& operator=(const FrameLeft&) = delete;
	};

	// The error a Val::Thrown stands for while it travels (see RunThrow).
	std::unique_ptr<Exception> m_thrown;
	// The frame of the running call, null when it has a context of its own.
	Frame* m_frame = nullptr;
	// The innermost of all frames.
	Frame* m_frames = nullptr;

	// Script calls running under the lock.
	size_t m_depth = 0;
	// Native functions called from scripts that are still running.
	size_t m_native_calls = 0;
	// What the call that ended last gave when its function gives only what
	// its returns make (see program::Function::gives_made) and that reaches
	// nothing else, with that call; else null.
	const Value* m_made = nullptr;
	const program::Call* m_made_call = nullptr;
	// Made on first use.
	std::vector<Value*> m_shared_ints;
	Value* m_shared_bools[2] = { nullptr, nullptr };
};

}  // namespace osk::runner
