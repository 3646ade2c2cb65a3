/*
 * Tests the script interpreter from source text to result: a script is parsed, executed in a
 * global context, and its value or script error is compared with what is expected. Runner carries
 * this path; it owns the parsed programs and a test::ScriptWorld whose space holds the
 * interpreter, contexts and values. The ProgramCase tables go through Runner::Run with a new
 * Runner per row, while the separate tests add native variables and functions, force collections,
 * or run on other threads, some with small stacks. A value that has to outlive a collection must
 * be given to Keep before CollectAll.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Module.h"
#include "common/Thread.h"
#include "gc/Space.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/builtins/Builtins.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Function.h"
#include "osk/runner/Interpreter.h"
#include "osk/Wrappable.h"
#include "osk/value/Array.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/Ptr.h"
#include "osk/value/Undefined.h"
#include "platform/Stack.h"
#include "platform/Thread.h"
#include "support/ScriptWorld.h"

namespace {

using osk::runner::Interpreter;

// What a run gave: the text of its value ("null" for none), or the error.
struct Outcome {
	// A missing result and a script null both read "null" here, so the text alone does not tell
	// them apart. It stays empty when the run failed.
	std::string value;
	// Empty means that no osk::Exception was caught, so a test that expects a value checks for
	// that as well.
	std::string error_class;
	std::string reason;
};

// Parses and runs scripts with one interpreter. The parsers sit outside every
// space, so their literal values outlive the world's collections.
class Runner {
public:
	// The interpreter belongs to the world's space: it is created inside Run and handed to Keep,
	// and there is no delete for it here. Without Keep a collection could free it while
	// m_interpreter still points at it.
	Runner() {
		m_world.Run([&]() {
			m_interpreter = new Interpreter(m_world.GetSpace());
			m_world.Keep(m_interpreter);
		});
	}

	// Parses in the world's space, as the engine does: literal values belong
	// to the space and the kept parser keeps them alive.
	const osk::program::Program* Parse(const std::string& source) {
		// Declared outside the lambda so that the program outlives the world's Run. If Parse
		// throws, it is still empty and nothing is added to m_programs.
		std::unique_ptr<osk::program::Program> program;
		m_world.Run([&]() {
			auto* parser = new osk::parser::JS(m_world.GetSpace(), "t.js", source, 1);
			m_world.Keep(parser);
			program.reset(parser->Parse());
		});
		// The programs are held by pointer, so the address returned here stays valid when the
		// vector grows; it is good until the Runner is destroyed. That lets a test parse once and
		// run the same program many times.
		m_programs.push_back(std::move(program));
		return m_programs.back().get();
	}

	// Catches nothing: an osk::Exception from parsing or running reaches the caller with its
	// position and backtrace, which Outcome would drop. The result is nullptr when the script
	// returns no value. It is not kept here, so a caller that collects and still needs it has to
	// Keep it first.
	osk::Value* Execute(const std::string& source, osk::context::GlobalContext** global = nullptr) {
		const auto* program = Parse(source);
		osk::Value* result = nullptr;
		m_world.Run([&]() {
			// Each run gets its own global context. A second Execute of a script that starts with
			// "let a" would otherwise fail because 'a' already exists, and variables of one script
			// would leak into the next.
			auto* context = new osk::context::GlobalContext(m_world.GetOSK(), "t.js", source);
			m_world.Keep(context);
			// Handed out before the run starts, so the caller has the context even when the script
			// throws.
			if (global) {
				*global = context;
			}
			osk::ExecutionPointer ep;
			result = m_interpreter->Execute(context, ep, program);
			// The run must leave the execution pointer as empty as it found it. An exception skips
			// this check; RunIn makes it for failing scripts as well.
			EXPECT_TRUE(ep.IsEmpty());
		});
		return result;
	}

	// Parsing lies inside the try too, by way of Execute, so an osk::Exception from the parser
	// also ends up in the outcome. With RunIn the caller parses beforehand, and such an error goes
	// straight to the test.
	Outcome Run(const std::string& source) {
		Outcome outcome;
		try {
			auto* value = Execute(source);
			outcome.value = value ? value->ToString() : "null";
		} catch (const osk::Exception& e) {
			outcome.error_class = e.error_class;
			outcome.reason = e.reason;
		}
		return outcome;
	}

	// A run of a parsed program in a new global context that prepare fills
	// first.
	Outcome RunIn(
		const osk::program::Program* program, const std::string& source,
		const std::function<void(osk::context::GlobalContext*, osk::ExecutionPointer&)>& prepare) {
		Outcome outcome;
		m_world.Run([&]() {
			auto* global = new osk::context::GlobalContext(m_world.GetOSK(), "t.js", source);
			m_world.Keep(global);
			osk::ExecutionPointer ep;
			// Runs before the try, so an error thrown by prepare leaves RunIn instead of being
			// taken for the script's own. It shares the execution pointer with the run and must
			// leave it empty for the check at the end.
			prepare(global, ep);
			// Caught inside the lambda, where ep lives, so that the check below also covers a
			// script that failed halfway through nested calls.
			try {
				auto* value = m_interpreter->Execute(global, ep, program);
				// Turned into text while the world's Run is still open; the outcome then holds
				// plain strings and depends on nothing in the space, so it may be read after a
				// collection or on another thread.
				outcome.value = value ? value->ToString() : "null";
			} catch (const osk::Exception& e) {
				outcome.error_class = e.error_class;
				outcome.reason = e.reason;
			}
			EXPECT_TRUE(ep.IsEmpty()) << source;
		});
		return outcome;
	}

	test::ScriptWorld& World() { return m_world; }
	Interpreter* GetInterpreter() const { return m_interpreter; }

private:
	// Declared before m_world because members are destroyed in reverse order: the world and what
	// it keeps go first, and the program trees they may refer to are still there meanwhile.
	std::vector<std::unique_ptr<osk::program::Program>> m_programs;
	test::ScriptWorld m_world;
	Interpreter* m_interpreter = nullptr;
};

// A row of the tables below. In the row While, for example, i runs from 1 to 5 and the pass with i
// == 2 continues before the addition, so s is 1 + 3 + 4 + 5 = 13. In IntWraps, doubling 1 63 times
// passes the largest 64-bit integer and wraps to -9223372036854775808; one less wraps back to
// 9223372036854775807.
struct ProgramCase {
	// Becomes part of the test's name through CaseName, so it must be unique within its table and
	// consist of letters, digits or underscores only; googletest refuses other names.
	const char* name;
	// The order of statements often is the point of a row. In SelfReferenceEnds, "a :+ a[0]"
	// appends a live reference to element 0, not its value; "a :- 0" then removes the first
	// element, the reference moves to index 0 and now names itself, which reading has to report
	// instead of looping.
	const char* source;
	// Compared with ToString's exact text: arrays read "[ 1, a ]", an empty one has two spaces
	// between its brackets, and strings stand without quotes, so the number 5 and the string '5'
	// look alike. A row that must tell types apart needs a comparison in the script itself.
	const char* value;  // the text of the result, or the error class
	const char* reason = nullptr;  // set for errors
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ProgramCase. Without it a failure would print the struct as raw bytes, which are mostly
// pointers.
void PrintTo(const ProgramCase& c, std::ostream* os) {
	*os << c.name;
}

// Shared by all the tables; each instantiation runs the one test body over its own rows. The
// ReadModifyWrite rows pin down an order that is easy to lose: with s at 1, "s += (s = 10)" gives
// 11, since the old value is read before the right side runs. In "s += (let s = 5)" the 1 also
// comes from the outer s, but the sum 6 goes to the new inner one.
class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, RunAsExpected) {
	// Created for every row, so no row sees variables, shared values or collected state from
	// another, and rows can be run alone or in any order.
	Runner runner;
	const auto& c = GetParam();
	const Outcome outcome = runner.Run(c.source);
	// A set reason marks an error row, and then value holds the error class. If the reason is left
	// out, the class name is compared with the script's result and the row fails in the other
	// branch.
	if (c.reason) {
		EXPECT_EQ(outcome.error_class, c.value) << c.source << " gave " << outcome.value;
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
	} else {
		// Checked before the value because a failed run leaves value empty; the message then shows
		// the script error rather than just a missing result.
		EXPECT_EQ(outcome.error_class, "") << c.source << ": " << outcome.reason;
		EXPECT_EQ(outcome.value, c.value) << c.source;
	}
}

// Gives the tests readable names that can be filtered for; by default googletest would number the
// rows, and inserting one would rename all that follow it.
std::string CaseName(const ::testing::TestParamInfo<ProgramCase>& info) {
	return info.param.name;
}

// Blocks, declarations, function values and calls.
INSTANTIATE_TEST_SUITE_P(Frame, Programs, ::testing::Values(
	ProgramCase{ "EmptyProgram", "", "null" },
	ProgramCase{ "LastStatementYieldsNothing", "let a = 1;", "null" },
	ProgramCase{ "TopLevelReturnEndsScript", "return 5; return 6;", "5" },
	ProgramCase{ "ReturnWithoutValue", "return;", "null" },
	ProgramCase{ "Literals", "return [1, 'a', true, null, undefined];", "[ 1, a, true, null, undefined ]" },
	ProgramCase{ "VariableRead", "let a = 2; const b = a; return b;", "2" },
	ProgramCase{ "BlockScopeEnds", "let a = 1; { let a = 2; } return a;", "1" },
	ProgramCase{ "InnerBlockSeesOuter", "let a = 1; { a = 3; } return a;", "3" },
	ProgramCase{ "BlockVariableGone", "{ let x = 1; } return x;", "OSKReferenceError", "Variable 'x' is not defined" },
	ProgramCase{ "DeclaredTwice", "let a = 1; let a = 2;", "OSKInvalidAssignment", "Variable 'a' already exists" },
	ProgramCase{ "ConstIsConst", "const a = 1; a = 2;", "OSKInvalidAssignment", "Can't change value of const 'a'" },
	ProgramCase{ "UndeclaredAssign", "x = 1;", "OSKReferenceError", "Variable 'x' is not defined" },
	ProgramCase{ "BuiltinAssign", "let #print = 1;", "OSKInvalidAssignment", "Can't assign to builtin: #print" },
	ProgramCase{ "LiteralAssign", "5 = 6;", "OSKInvalidAssignment", "Can't assign 6 to 5" },
	ProgramCase{ "CallReturnsValue", "let f = (a, b) => { return a + b; }; return f(2, 3);", "5" },
	ProgramCase{ "MissingArgumentsAreUndefined", "let f = (a, b) => { return [a, b]; }; return f(1);",
		"[ 1, undefined ]" },
	ProgramCase{ "ExtraArgumentsDropped", "let f = (a) => { return a; }; return f(1, 2, 3);", "1" },
	ProgramCase{ "NoReturnIsUndefined", "let f = () => { let x = 1; }; return f();", "undefined" },
	ProgramCase{ "EmptyReturnIsUndefined", "let f = () => { return; }; return f();", "undefined" },
	ProgramCase{ "DuplicateParameterFailsAtCall", "let f = (a, a) => { return a; }; return 1 + f(1, 2);",
		"OSKInvalidAssignment", "Variable 'a' already exists" },
	ProgramCase{ "BodyMayRedeclareParameter", "let f = (a) => { let a = 2; return a; }; return f(1);", "2" },
	ProgramCase{ "ClosureSeesLaterValue", "let a = 1; let f = () => { return a; }; a = 7; return f();", "7" },
	ProgramCase{ "ClosureUsesDefiningContext",
		"let a = 'outer'; let f = () => { return a; }; let g = () => { let a = 'inner'; return f(); }; return g();",
		"outer" },
	ProgramCase{ "Counter",
		"let make = () => { let n = 0; return () => { n += 1; return n; }; };"
		"let c = make(); let d = make(); c(); c(); d(); return [c(), d()];",
		"[ 3, 2 ]" },
	ProgramCase{ "Recursion", "let fib = (n) => { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }; return fib(15);",
		"610" },
	ProgramCase{ "BreakOutsideLoopEndsFunction", "let f = () => { break; return 1; }; let r = f(); return 2;", "2" },
	ProgramCase{ "CallNonCallable", "let x = 5; return x(y);", "OSKInvalidCall", "Callable expected, found: 5" },
	ProgramCase{ "BlockOperandStopsReturn", "let a = 1; { return 9; } a = 2; return a;", "2" },
	ProgramCase{ "ObjectMethodSeesThis", "let o = { v: 4, get: () => { return this.v; } }; return o.get();", "4" },
	ProgramCase{ "ObjectLiteralThisKey", "let o = { this: 1 };", "OSKInvalidAssignment", "'this' can't be overwritten" },
	ProgramCase{ "ObjectDropsUndefined", "let o = { a: undefined, b: 1 }; return o;", "{ b: 1 }" },
	ProgramCase{ "ObjectCopiesPlainValues",
		"let a = [1]; let o = { a: a }; a :+ 2; return [o.a, a];", "[ [ 1 ], [ 1, 2 ] ]" },
	ProgramCase{ "ArrayLiteralHoldsValues", "let a = 1; let arr = [a]; a = 2; return arr;", "[ 1 ]" },
	ProgramCase{ "ArrayLiteralLiveReference", "let o = { x: 1 }; let arr = [o.x]; o.x = 5; return arr;", "[ 5 ]" },
	ProgramCase{ "RecursionErrorIsCatchable",
		"let f = (n) => { return f(n + 1); }; try { f(0); } catch { OSKOperationFailed: (e) => { return e.type; } }",
		"OSKOperationFailed" }
), CaseName);

// Operators across types, with their exact errors.
INSTANTIATE_TEST_SUITE_P(Operators, Programs, ::testing::Values(
	ProgramCase{ "IntArithmetic", "let m7 = 0 - 7; let m2 = 0 - 2; return [1 + 2, 7 - 9, 6 * 7, 7 / 2, m7 / 2, m7 % 2, 7 % m2];",
		"[ 3, -2, 42, 3, -3, -1, 1 ]" },
	ProgramCase{ "IntWraps", "let m = 1; for (let i = 0; i < 63; i++) { m *= 2; } return [m, m - 1 + 1, m - 1];",
		"[ -9223372036854775808, -9223372036854775808, 9223372036854775807 ]" },
	ProgramCase{ "SmallestDividedByMinusOne", "let m = 1; for (let i = 0; i < 63; i++) { m *= 2; } let n = 0 - 1; return [m / n, m % n];",
		"[ -9223372036854775808, 0 ]" },
	ProgramCase{ "FloatArithmetic", "return 1.5 + 2.0;", "3.5" },
	ProgramCase{ "IntPlusFloat", "return 1 + 1.5;", "OSKOperationNotSupported",
		"Operation + is not supported between 1 and 1.5" },
	ProgramCase{ "StringPlusInt", "return 'a' + 1;", "OSKOperationNotSupported",
		"Operation + is not supported between a and 1" },
	ProgramCase{ "BoolPlusBool", "return true + false;", "OSKOperationNotSupported",
		"Operation + is not supported between true and false" },
	ProgramCase{ "FloatRemainder", "return 1.5 % 1.0;", "OSKOperationNotSupported",
		"Operation % is not supported between 1.5 and 1.0" },
	ProgramCase{ "IntDivByZero", "return 1 / 0;", "OSKMathError", "Division by zero" },
	ProgramCase{ "IntModByZero", "return 1 % 0;", "OSKMathError", "Division by zero" },
	ProgramCase{ "FloatDivByZero", "return 1.0 / 0.0;", "OSKMathError", "Division by zero" },
	ProgramCase{ "StringJoin", "let a = 'ab'; return a + 'cd';", "abcd" },
	ProgramCase{ "ArrayJoin", "let a = [1]; let b = [2, 3]; let c = a + b; return [c, a, b];",
		"[ [ 1, 2, 3 ], [ 1 ], [ 2, 3 ] ]" },
	ProgramCase{ "ObjectMerge", "return { a: 1 } + { b: 2 };", "{ a: 1, b: 2 }" },
	ProgramCase{ "ObjectMergeDuplicate", "return { a: 1 } + { a: 2 };", "OSKOperationFailed",
		"Can't concatenate objects - duplicate key found: a" },
	ProgramCase{ "Equality", "return [1 == 1, 1 == 1.0, null == null, undefined == null, 'a' != 'b', [1] == [1]];",
		"[ true, false, true, false, true, true ]" },
	ProgramCase{ "Ordering", "return [1 < 2, 2 <= 2, 'b' > 'a', 1.0 >= 2.0];", "[ true, true, true, false ]" },
	ProgramCase{ "OrderingMixedTypesIsScriptError",
		"try { return 1 < 1.5; } catch { : (e) => { return 'caught'; } }", "caught" },
	ProgramCase{ "Logic", "return [!true, true && false, false || true];", "[ false, false, true ]" },
	ProgramCase{ "AndShortCircuits", "let n = 0; let f = () => { n += 1; return true; }; let r = false && f(); return n;",
		"0" },
	ProgramCase{ "OrShortCircuits", "let n = 0; let f = () => { n += 1; return true; }; let r = true || f(); return n;",
		"0" },
	ProgramCase{ "AndNeedsBool", "return 1 && true;", "OSKTypeError", "Expected bool, found: 1" },
	ProgramCase{ "NotNeedsBool", "let x = null; return !x;", "OSKTypeError", "Expected bool, found: x" },
	ProgramCase{ "Ternary", "let x = 3; return x > 2 ? 'big' : 'small';", "big" },
	ProgramCase{ "TernaryOnlyChosenSide",
		"let n = 0; let f = () => { n += 1; return n; }; let r = true ? 1 : f(); return n;", "0" },
	ProgramCase{ "TernaryNeedsBool", "return 1 ? 2 : 3;", "OSKInvalidCall", "Expected bool, found: 1" },
	ProgramCase{ "Throw", "throw Error('x');", "Error", "x" },
	ProgramCase{ "ThrowOwnClass", "let r = 'why'; throw MyError(r);", "MyError", "why" },
	ProgramCase{ "ThrowInt", "throw Error(5);", "OSKInvalidCall",
		"Invalid error definition. Expected: ErrorType(reason), found: Error( 5 )" }
), CaseName);

// Places: assignment forms, member access, subscripts, ranges and array operators.
INSTANTIATE_TEST_SUITE_P(Places, Programs, ::testing::Values(
	ProgramCase{ "CompoundAssign", "let x = 2; x += 1; x *= 4; x -= 2; x /= 3; x %= 3; return x;", "0" },
	ProgramCase{ "CompoundTypeMismatch", "let x = 'a'; x += 1;", "OSKOperationNotSupported",
		"Operation += is not supported between a and 1" },
	ProgramCase{ "CompoundOnProperty", "let o = { a: 1 }; o.a += 1;", "OSKReferenceError",
		"Expected variable, found: o . a" },
	ProgramCase{ "CompoundDivZeroKeepsValue",
		"let x = 4; try { x /= 0; } catch { : (e) => { return 0; } } return x;", "4" },
	ProgramCase{ "CompoundObjectDuplicate", "let o = { a: 1 }; o += { a: 2 };", "OSKOperationFailed",
		"Can't append object - duplicate key found: a" },
	ProgramCase{ "CompoundArrayRebinds", "let a = [1]; let b = a; a += [2]; return [a, b];", "[ [ 1, 2 ], [ 1 ] ]" },
	ProgramCase{ "IncrementForms", "let x = 5; let a = x++; let b = ++x; return [a, b, x];", "[ 5, 7, 7 ]" },
	ProgramCase{ "DecrementSharedLiteral", "let x = 1; let y = 1; x--; return [x, y];", "[ 0, 1 ]" },
	ProgramCase{ "IncrementFloat", "let f = 1.5; f++;", "OSKTypeError", "Expected int, found: f" },
	ProgramCase{ "PropertyWrite", "let o = { a: 1 }; o.a = 2; o.b = 3; return o;", "{ a: 2, b: 3 }" },
	ProgramCase{ "MissingPropertyUndefined", "let o = {}; return o.x;", "undefined" },
	ProgramCase{ "PropertyOfInt", "let i = 5; return i.x;", "OSKInvalidDereference", "Could not get .x of non-object: 5" },
	ProgramCase{ "ThisIsReadOnly", "let o = { a: 1 }; o.this = 2;", "OSKInvalidAssignment", "This value is read-only" },
	ProgramCase{ "NestedPropertyWrite", "let o = { p: { q: 1 } }; o.p.q = 5; return o.p.q;", "5" },
	ProgramCase{ "IndexRead", "let a = [1, 2, 3]; return [a[0], a[2], a[5], a[0 - 1]];", "[ 1, 3, undefined, undefined ]" },
	ProgramCase{ "IndexWrite", "let a = [1, 2, 3]; a[1] = 9; return a;", "[ 1, 9, 3 ]" },
	ProgramCase{ "IndexWritePastEnd", "let a = [1, 2, 3]; a[3] = 9;", "OSKInvalidDereference",
		"Invalid index - index is behind last element ( 3 > 2 )" },
	ProgramCase{ "IndexWriteEmpty", "let a = []; a[0] = 9;", "OSKInvalidDereference", "Invalid index - array is empty" },
	ProgramCase{ "KeySubscript", "let o = { a: 1 }; o['b'] = 2; return [o['a'], o];", "[ 1, { a: 1, b: 2 } ]" },
	ProgramCase{ "KeyOnArray", "let a = [1]; return a['k'];", "OSKInvalidDereference",
		"Could not get index k of non-indexable: [ 1 ]" },
	ProgramCase{ "IndexOnObject", "let o = { a: 1 }; return o[0];", "OSKInvalidDereference",
		"Could not get index 0 of non-indexable: { a: 1 }" },
	ProgramCase{ "FloatIndex", "let a = [1]; return a[1.5];", "OSKInvalidDereference",
		"Invalid index - expected int or string, got: 1.5" },
	ProgramCase{ "RangeRead", "let a = [0, 1, 2, 3, 4]; return [a[1::2], a[::1], a[3::]];",
		"[ [ 1, 2 ], [ 0, 1 ], [ 3, 4 ] ]" },
	ProgramCase{ "RangeBehindClosing", "let a = [1, 2]; return a[2::1];", "OSKInvalidDereference",
		"Invalid range - opening index is behind last element ( 2 > 1 )" },
	ProgramCase{ "RangeClosingBehindLast", "let a = [1, 2, 3]; return a[0::5];", "OSKInvalidDereference",
		"Invalid range - closing index is behind last element ( 5 > 2 )" },
	ProgramCase{ "RangeReversed", "let a = [1, 2, 3]; return a[2::1];", "OSKInvalidDereference",
		"Invalid range - opening index is behind closing index ( 2 > 1 )" },
	ProgramCase{ "RangeOnEmpty", "let a = []; return a[0::0];", "OSKInvalidDereference", "Invalid range - array is empty" },
	ProgramCase{ "RangeWrite", "let a = [1, 2, 3]; a[0::0] = [7, 8]; return a;", "[ 7, 8, 3 ]" },
	ProgramCase{ "RangeWriteTooLong", "let a = [1, 2, 3]; a[2::2] = [7, 8];", "OSKInvalidDereference",
		"Invalid range - source does not fit ( 2 > 1 )" },
	ProgramCase{ "RangeWriteNotArray", "let a = [1, 2, 3]; a[0::1] = 5;", "OSKTypeError", "Expected array, found: 5" },
	ProgramCase{ "RangeBoundString", "let a = [1]; return a['x'::];", "OSKInvalidDereference", "Expected int, got: x" },
	ProgramCase{ "StringSlice", "let s = 'hello'; return [(s)[1::3], (s)[::2], (s)[3::]];", "[ el, he, lo ]" },
	ProgramCase{ "StringSlicePastEnd", "let s = 'ab'; return (s)[5::];", "OSKInvalidDereference",
		"Invalid range - opening index is behind last character ( 5 > 2 )" },
	ProgramCase{ "StringVariableNotIndexable", "let s = 'ab'; return s[0];", "OSKInvalidDereference",
		"Could not get index 0 of non-indexable: ab" },
	ProgramCase{ "SubscriptOfRange", "let a = [[1], [2]]; return (a[0::1])[0];", "OSKInvalidDereference",
		"TODO: VT_ARRAYRANGEREF" },
	ProgramCase{ "AppendSharedArray", "let a = [1]; let b = a; a :+ 2; b :+ 3; return a;", "[ 1, 2, 3 ]" },
	ProgramCase{ "AppendReference", "let o = { x: 1 }; let a = []; a :+ o.x; o.x = 2; return a;", "[ 2 ]" },
	ProgramCase{ "AppendToInt", "let i = 1; i :+ 2;", "OSKOperationNotSupported",
		"Operation :+ is not supported: i is not array" },
	ProgramCase{ "Pop", "let a = [1, 2]; let x = a:~; let e = []; let y = e:~; return [x, a, y, e];",
		"[ 2, [ 1 ], undefined, [  ] ]" },
	ProgramCase{ "Erase", "let a = [1, 2, 3]; let x = a :- 1; let y = a :- 9; return [x, y, a];",
		"[ 2, undefined, [ 1, 3 ] ]" },
	ProgramCase{ "EraseNegative", "let a = [1]; a :- (0 - 1);", "OSKOperationNotSupported",
		"Operation :- is not supported between a and -1" },
	ProgramCase{ "SelfReferenceEnds", "let a = [0]; a[0] = 1; a :+ a[0]; a :- 0; return a[0];", "OSKInvalidDereference",
		"Reference leads back to itself" }
), CaseName);

// Control structures.
INSTANTIATE_TEST_SUITE_P(Control, Programs, ::testing::Values(
	ProgramCase{ "ElseIfChain",
		"let r = []; let f = (x) => { if (x == 1) { return 'a'; } else if (x == 2) { return 'b'; } else { return 'c'; } };"
		"return [f(1), f(2), f(3)];",
		"[ a, b, c ]" },
	ProgramCase{ "IfFalseWithoutElse", "if (false) { return 1; }", "null" },
	ProgramCase{ "IfNeedsBool", "if (1) { }", "OSKTypeError", "Expected bool, found: 1" },
	ProgramCase{ "While", "let i = 0; let s = 0; while (i < 5) { i++; if (i == 2) { continue; } s += i; } return s;",
		"13" },
	ProgramCase{ "WhileBreak", "let i = 0; while (true) { i++; if (i == 3) { break; } } return i;", "3" },
	ProgramCase{ "ForExpressions", "let s = 0; for (let i = 0; i < 4; i++) { s += i; } return [s, i];", "[ 6, 4 ]" },
	ProgramCase{ "ForExpressionsRedeclare", "for (let i = 0; i < 1; i++) {} for (let i = 0; i < 1; i++) {}",
		"OSKInvalidAssignment", "Variable 'i' already exists" },
	ProgramCase{ "ForInArray", "let r = []; for (i in ['a', 'b', 'c']) { r :+ i; } return r;", "[ 0, 1, 2 ]" },
	ProgramCase{ "ForOfArray", "let r = []; for (v of ['a', 'b']) { r :+ v; } return r;", "[ a, b ]" },
	ProgramCase{ "ForInObject", "let r = []; for (k in { b: 1, a: 2 }) { r :+ k; } return r;", "[ a, b ]" },
	ProgramCase{ "ForOfObject", "let r = []; for (v of { b: 1, a: 2 }) { r :+ v; } return r;", "[ 2, 1 ]" },
	ProgramCase{ "ForOfPassesReadTheArrayNow",
		"let a = [1, 2, 3]; let r = []; for (v of a) { a:~; a:~; r :+ v; } return r;",
		"[ 1, undefined, undefined ]" },
	ProgramCase{ "ForOfObjectSnapshot",
		"let o = { a: 1, b: 2, c: 3 }; let r = []; for (k in o) { o.b = undefined; r :+ k; } return r;", "[ a, b, c ]" },
	ProgramCase{ "ForOverString", "for (c of 'ab') {}", "OSKTypeError", "unexpected type for iteration (String): ab" },
	ProgramCase{ "ForVariableIsConst", "for (v of [1]) { v = 2; }", "OSKInvalidAssignment",
		"Can't change value of const 'v'" },
	ProgramCase{ "ForVariableGoneAfter", "for (v of [1]) {} return v;", "OSKReferenceError", "Variable 'v' is not defined" },
	ProgramCase{ "ReturnFromLoops",
		"let f = () => { for (k in { a: 1 }) { while (true) { return k; } } }; return f();", "a" },
	ProgramCase{ "NestedBreakContinue",
		"let r = []; for (let i = 0; i < 3; i++) { for (j in [0, 1, 2]) { if (j == 1) { continue; } if (j == 2) { break; } r :+ [i, j]; } if (i == 1) { break; } } return r;",
		"[ [ 0, 0 ], [ 1, 0 ] ]" },
	ProgramCase{ "SwitchFallThrough",
		"let r = []; switch (2) { case 1: { r :+ 1; } case 2: { r :+ 2; } case 3: { r :+ 3; break; } case 4: { r :+ 4; } } return r;",
		"[ 2, 3 ]" },
	ProgramCase{ "SwitchDefaultPositional",
		"let r = []; switch (9) { case 1: { r :+ 1; } default: { r :+ 'd'; } case 2: { r :+ 2; } } return r;",
		"[ d, 2 ]" },
	ProgramCase{ "SwitchBreakStaysInSwitch",
		"let n = 0; for (let i = 0; i < 3; i++) { switch (i) { case 1: { break; } } n++; } return n;", "3" },
	ProgramCase{ "SwitchTypeMismatch", "switch (1) { case 'a': { } }", "OSKTypeError",
		"Switch case type mismatch - expected Int, got String: a" },
	ProgramCase{ "TryCatchByClass",
		"try { let x = 1 && true; } catch { OSKTypeError: (e) => { return [e.type, e.reason]; }, : (e) => { return 'any'; } }",
		"[ OSKTypeError, Expected bool, found: 1 ]" },
	ProgramCase{ "TryCatchAny", "try { throw Mine('m'); } catch { : (e) => { return e.type + ':' + e.reason; } }",
		"Mine:m" },
	ProgramCase{ "TryUnhandledPasses", "try { throw Mine('m'); } catch { Other: (e) => { return 1; } }", "Mine", "m" },
	ProgramCase{ "TryHandlerNotFunction", "try { throw Mine('m'); } catch { : 5 }", "OSKParseError",
		"Expected catch block, found: 5" },
	ProgramCase{ "TryHandlerErrorGoesOut",
		"try { try { throw A('a'); } catch { : (e) => { throw B('b'); } } } catch { B: (e) => { return e.reason; } }",
		"b" },
	ProgramCase{ "TryResultIsFunctionResult",
		"let f = () => { try { throw E('x'); } catch { : (e) => { return 'handled'; } } }; return f();", "handled" }
), CaseName);

// Blocks that declare nothing run in the enclosing scope; what scripts see
// must not tell.
INSTANTIATE_TEST_SUITE_P(BlockScopes, Programs, ::testing::Values(
	ProgramCase{ "LoopBodyDeclaresAnewEachPass",
		"let n = 0; for (let j = 0; j < 3; j++) { for (let i = 0; i < 2; i++) { n++; } } return n;", "6" },
	ProgramCase{ "NestedBlockDeclarationStaysInside", "{ { let a = 1; } } let a = 2; return a;", "2" },
	ProgramCase{ "ClosureInBlockMissesLaterName",
		"let f = null; { f = () => { return y; }; } let y = 1; return f();", "OSKReferenceError",
		"Variable 'y' is not defined" },
	ProgramCase{ "ClosureInNestedBlockMissesLaterName",
		"let f = null; if (true) { { f = () => { return y; }; } } let y = 1; return f();", "OSKReferenceError",
		"Variable 'y' is not defined" },
	ProgramCase{ "ClosureInBlockSeesEarlierName",
		"let y = 1; let f = null; { f = () => { return y; }; } y = 2; return f();", "2" },
	ProgramCase{ "ObjectInLoopBodyKeepsItsPass",
		"let r = []; for (let i = 0; i < 2; i++) { let o = { v: i, get: () => { return this.v; } }; r :+ o.get(); } return r;",
		"[ 0, 1 ]" },
	ProgramCase{ "ConditionNotOfNonBool", "if (!1) { }", "OSKTypeError", "Expected bool, found: 1" },
	ProgramCase{ "ThisPropertyIsReadOnly", "let o = { f: () => { this.this = 2; } }; o.f();", "OSKInvalidAssignment",
		"This value is read-only" },
	ProgramCase{ "PropertyReadsAndWrites",
		"let o = { a: 1, b: 2 }; for (let i = 0; i < 3; i++) { o.a = o.a + o.b; o.c = o.a; } return [o.a, o.c];",
		"[ 7, 7 ]" }
), CaseName);

// Compound assignments and increments read and write one variable; the
// right side runs in between and may change what the name stands for.
INSTANTIATE_TEST_SUITE_P(ReadModifyWrite, Programs, ::testing::Values(
	ProgramCase{ "RightSideAssignsTheName", "let s = 1; s += (s = 10); return s;", "11" },
	ProgramCase{ "RightSideCallAssignsTheName",
		"let s = 1; let f = () => { s = 100; return 1; }; s *= f() + 1; return s;", "2" },
	ProgramCase{ "RightSideDeclaresAShadow", "let s = 1; let r = 0; { s += (let s = 5); r = s; } return [s, r];",
		"[ 1, 6 ]" },
	ProgramCase{ "RightSideDeclaresBeside", "let s = 1; let r = 0; { s -= (let t = 3); r = t; } return [s, r];", "[ -2, 3 ]" },
	ProgramCase{ "ClosureWritesItsDefiningScope",
		"let n = 0; let f = () => { n++; n += 2; ++n; }; f(); f(); return n;", "8" },
	ProgramCase{ "CompoundOnConst", "const c = 1; c += 1;", "OSKInvalidAssignment", "Can't change value of const 'c'" },
	ProgramCase{ "IncrementOnConst", "const c = 1; c--;", "OSKInvalidAssignment", "Can't change value of const 'c'" },
	ProgramCase{ "CompoundOnUndefined", "let n = 0; q += (n = 1);", "OSKReferenceError",
		"Variable 'q' is not defined" },
	ProgramCase{ "IncrementOnUndefined", "q++;", "OSKReferenceError", "Variable 'q' is not defined" },
	ProgramCase{ "IncrementOnNonInt", "let f = 1.5; f++;", "OSKTypeError", "Expected int, found: f" },
	// Equal small results may be one shared value: changing a variable never
	// changes another that holds an equal one.
	ProgramCase{ "EqualResultsStayApart",
		"let a = 1 + 1; let b = a; let c = 4 - 2; a++; c += 5; return [a, b, c, 1 + 1, 2 == 2, b < a];",
		"[ 3, 2, 7, 2, true, true ]" },
	ProgramCase{ "ResultsAroundTheSharedRange",
		"let r = []; for (let i = -130; i < 1030; i += 97) { r :+ i * 1; } let x = 1023; x++; let y = -128; y--; "
		"return [r, x, y];",
		"[ [ -130, -33, 64, 161, 258, 355, 452, 549, 646, 743, 840, 937 ], 1024, -129 ]" }
), CaseName);

// Small integers and booleans may be single values shared by many results. The test makes them in
// a loop under constant pressure to collect, collects again, and runs the script once more, so a
// shared value that was freed too early would show up as wrong text or a crash.
TEST(InterpreterTest, SharedResultsSurviveEveryCollection) {
	Runner runner;
	// Every chance to free what a loop pass made is taken.
	runner.World().GetSpace()->SetRegionThreshold(1, false);
	// Each pass appends two results that repeat often, i % 4 and i < 2, and leaves the array g
	// behind as garbage. That gives a collection something to free in every pass while the
	// appended values have to stay.
	const std::string source =
		"let a = []; for (let i = 0; i < 40; i++) { a :+ (i % 4); a :+ (i < 2); let g = [i]; } return a;";
	std::string expected = "[ ";
	// Builds the same 80 elements natively: pass 0 adds "0, true, ", pass 2 adds "2, false, " and
	// the last pass, 39, adds "3, false ]" with the closing bracket in place of a comma.
	for (int i = 0; i < 40; i++) {
		expected += std::to_string(i % 4) + (i < 2 ? ", true" : ", false") + (i < 39 ? ", " : " ]");
	}
	// Nothing keeps this result, so its text has to be compared before CollectAll below;
	// afterwards first must not be used.
	auto* first = runner.Execute(source);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->ToString(), expected);
	runner.World().CollectAll();
	// A later run hands out the values the first one made.
	auto* second = runner.Execute(source);
	ASSERT_NE(second, nullptr);
	// Here the text is read after the collection, so the array is kept first. What is tested is
	// that its elements, partly shared ones, stay alive through the array alone.
	runner.World().Run([&]() { runner.World().Keep(second); });
	runner.World().CollectAll();
	EXPECT_EQ(second->ToString(), expected);
}

// A name no scope of the program declares is found where each run finds it:
// one parsed program run in global contexts that hold it at different places,
// or not at all, and a global that declares it only later.
TEST(InterpreterTest, NamesFromOutsideTheProgramAreFoundAnewInEachRun) {
	Runner runner;
	const std::string source = "let f = () => { return answer + 1; }; return f() + f();";
	// Parsed once for all runs below. Should a run remember in the program where it found
	// 'answer', the next run, whose global context holds it elsewhere, would read the wrong
	// variable.
	const auto* program = runner.Parse(source);
	// Creates the variables in the order given, which is how the runs put 'answer' at different
	// places in the global context.
	const auto run = [&](const std::vector<std::pair<std::string, int64_t>>& globals) -> Outcome {
		return runner.RunIn(program, source, [&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
			for (const auto& [name, value] : globals) {
				global->CreateVariable(name, new osk::value::Int(runner.World().GetSpace(), value), osk::si_t(), ep);
			}
		});
	};
	// f returns answer + 1 and is called twice, so 1 gives 2 + 2 = 4. The second call also reads
	// the name within the same run, after the first has already looked it up.
	EXPECT_EQ(run({ { "answer", 1 } }).value, "4");
	// Another variable is created before 'answer'. Reading the first one by mistake would give 1 +
	// 1 = 2 instead of 11 + 11 = 22.
	EXPECT_EQ(run({ { "other", 0 }, { "answer", 10 } }).value, "22");
	EXPECT_EQ(run({ { "answer", 100 } }).value, "202");
	// A name found in earlier runs must be missing again when this run's global context lacks it.
	// The run after this one then shows that the failed lookup is not remembered either: 6 + 6 =
	// 12.
	EXPECT_EQ(run({}).reason, "Variable 'answer' is not defined");
	EXPECT_EQ(run({ { "answer", 5 } }).value, "12");

	// Declared in the global only after the scope that reads it opened.
	const std::string later = "let g = () => { return seen; }; #declare(); return g();";
	const auto* late_program = runner.Parse(later);
	Outcome outcome;
	runner.World().Run([&]() {
		auto* global = new osk::context::GlobalContext(runner.World().GetOSK(), "t.js", later);
		osk::ExecutionPointer ep;
		// Scripts can't declare names that start with '#' (see the row BuiltinAssign), but native
		// code can put them straight into the global context, and a script then calls them like
		// any other function.
		global->CreateVariable("#declare",
			new osk::callable::Native(runner.World().GetSpace(), global,
				[global](gc::Space* space, osk::context::Context*, const osk::si_t& si, osk::ExecutionPointer& ep,
					const std::vector<osk::Value*>&) -> osk::Value* {
					// Captures the global context and writes to it while the script is running,
					// after g was created. The name really exists from here on, yet g, called
					// right after, is still expected to miss it.
					global->CreateVariable("seen", new osk::value::Int(space, 7), si, ep);
					return new osk::value::Undefined(space);
				}),
			osk::si_t(), ep);
		try {
			// The result is dropped because only the error counts: if g did find 'seen', the
			// reason would stay empty and the comparison below would fail.
			runner.GetInterpreter()->Execute(global, ep, late_program);
		} catch (const osk::Exception& e) {
			outcome.reason = e.reason;
		}
	});
	EXPECT_EQ(outcome.reason, "Variable 'seen' is not defined");
}

// A constant of the global context that no scope of the program declares
// refuses every write as one of the program's own does.
TEST(InterpreterTest, AConstantFromOutsideTheProgramRefusesEveryWrite) {
	Runner runner;
	// The forms take different ways to the variable: plain, compound and increment writes at the
	// top level, then writes from within a function. The last function also contains another one,
	// k, which is not called; it is there because a function that holds a closure may need a scope
	// of its own, and the name is then looked up through one scope more.
	for (const char* source : {
			 "fixed = 2;",
			 "fixed += 2;",
			 "fixed++;",
			 "let f = () => { fixed = [3]; }; f();",
			 "let f = () => { let k = () => {}; fixed = 4; }; f();",
		 }) {
		const Outcome outcome = runner.RunIn(
			runner.Parse(source), source, [&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
				// Created anew for each source with the value 1. Apart from being a constant it is
				// an ordinary variable; with CreateVariable the writes would go through and the
				// outcome would carry no error.
				global->CreateConst("fixed", new osk::value::Int(runner.World().GetSpace(), 1), osk::si_t(), ep);
			});
		EXPECT_EQ(outcome.error_class, "OSKInvalidAssignment") << source;
		EXPECT_EQ(outcome.reason, "Can't change value of const 'fixed'") << source;
	}
}

// A choice takes its condition, and a switch its value, one level deep as it
// stands: a bound native variable there is no Bool, although conditions of
// ifs and loops, and every operand, read the variable's value.
TEST(InterpreterTest, BoundNativeVariableIsNoChoiceConditionNorSwitchValue) {
	Runner runner;
	// Scripts get the address of this variable, not a copy of its value, so it must live as long
	// as the runs do, and the change to false further down is seen by the next run without
	// creating anything else.
	bool flag = true;
	const auto run = [&](const std::string& source) -> Outcome {
		return runner.RunIn(
			runner.Parse(source), source, [&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
				global->CreateVariable(
					"flag", new osk::value::Ptr<bool>(runner.World().GetSpace(), &flag), osk::si_t(), ep);
			});
	};
	// The same choice at the top level, in a function, and in a function that contains another
	// one, so that each way of evaluating a return is covered.
	for (const char* source : {
			 "return flag ? 1 : 2;",
			 "let f = () => { return flag ? 1 : 2; }; return f();",
			 "let f = () => { let k = () => {}; return flag ? 1 : 2; }; return f();",
		 }) {
		const Outcome outcome = run(source);
		EXPECT_EQ(outcome.error_class, "OSKInvalidCall") << source;
		EXPECT_EQ(outcome.reason, "Expected bool, found: <PTR>") << source;
	}
	// The mismatch is raised when the first case is compared, so the default in the second source
	// does not help: the error comes before it is reached.
	for (const auto& [source, reason] : std::vector<std::pair<std::string, std::string>>{
			 { "switch (flag) { case true: { return 1; } } return 2;",
				 "Switch case type mismatch - expected Ptr, got Bool: true" },
			 { "let f = () => { switch (flag) { case false: { return 1; } default: { return 0; } } }; return f();",
				 "Switch case type mismatch - expected Ptr, got Bool: false" },
		 }) {
		const Outcome outcome = run(source);
		EXPECT_EQ(outcome.error_class, "OSKTypeError") << source;
		EXPECT_EQ(outcome.reason, reason) << source;
	}
	// A case of the binding itself compares the variable's values.
	EXPECT_EQ(run("switch (flag) { case flag: { return 1; } } return 2;").value, "1");
	// The comparison is an operand and reads the variable, so the switch gets a plain true here
	// and its case matches.
	EXPECT_EQ(run("switch (flag == true) { case true: { return 1; } } return 2;").value, "1");
	EXPECT_EQ(run("let r = []; if (flag) { r :+ 1; } r :+ (flag == true); r :+ (!flag); return r;").value,
		"[ 1, true, false ]");
	// Only the native variable changes; the interpreter stays the same. The next script must see
	// it: the loop doesn't run and r stays 0, t reads false, and "flag == false" is a real
	// boolean, so the choice accepts it and takes 'no'.
	flag = false;
	EXPECT_EQ(run("let r = 0; while (flag) { r++; } let t = flag; return [r, t, (flag == false) ? 'no' : 'yes'];").value,
		"[ 0, false, no ]");
}

// A native object whose setter notes every write it is asked to take.
class Noting : public osk::Wrappable {
public:
	// The object is given this, and its setter captures it as a raw pointer, so the Noting has to
	// be alive whenever a script writes to a property.
	osk::Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new osk::value::Object(space, ctx, si, ep, {}, "Noting", this,
			[this](osk::Wrappable*, const std::string& key, osk::Value* value, gc::Space*, osk::context::Context*,
				const osk::si_t&, osk::ExecutionPointer&) { writes += key + "=" + value->ToString() + " "; });
	}
	// The log of writes in the order they came, each as "key=text" followed by a space; the last
	// one has the space too, and so has the expected text.
	std::string writes;
};

// Each number, boolean or null a script writes reaches the native setter,
// equal or not to what the property holds; the very text, object or array
// it holds written again does not.
TEST(InterpreterTest, EveryScalarWriteReachesANativeSetter) {
	Runner runner;
	Noting native;
	// The letters name groups of writes. Numbers, booleans and null are noted every time, so a
	// gives three entries, also for the computed 1 + 0. For the string, the first write counts,
	// writing t or n.f again doesn't, but 'x' + '' does: it has the same text yet is another
	// value, hence "f=x" twice. The object g and the array h are noted once each.
	const std::string source = R"(
		n.a = 1; n.a = 1; n.a = 1 + 0;
		n.b = true; n.b = true; n.b = !false;
		n.c = null; n.c = null;
		n.d = 2.5; n.d = 2.5;
		let k = 300000; n.e = k; n.e = k; n.e = n.e;
		let t = 'x'; n.f = t; n.f = t; n.f = n.f; n.f = 'x' + '';
		let o = { p: 1 }; n.g = o; n.g = o; n.g = n.g;
		let r = [1]; n.h = r; n.h = r;
		return 0;
	)";
	const Outcome outcome = runner.RunIn(
		runner.Parse(source), source, [&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
			// The wrapped object is an ordinary variable of the global context, so "n.a = 1" takes
			// the same path as a write to a script's own object until it reaches the setter.
			global->CreateVariable("n", native.Wrap(runner.World().GetSpace(), global, osk::si_t(), ep), osk::si_t(), ep);
		});
	EXPECT_EQ(outcome.value, "0") << outcome.reason;
	EXPECT_EQ(native.writes,
		"a=1 a=1 a=1 b=true b=true b=true c=null c=null d=2.5 d=2.5 e=300000 e=300000 e=300000 f=x f=x "
		"g={ p: 1 } h=[ 1 ] ");
}

// The array stays alive and large while the loops over it produce short-lived numbers and arrays.
// If these were freed only at the end of the run, or the kept array were counted as waiting, the
// count at the end would grow with the number of passes.
TEST(InterpreterTest, ALoopOverLargeKeptDataFreesWhatItsPassesMake) {
	Runner runner;
	// With 20000 items the doubled values add up to 20000 * 19999 = 399980000, and the indices to
	// half of that, 199990000; these are the two numbers expected below.
	const int items = 20000;
	const std::string source = "let a = []; for (let i = 0; i < " + std::to_string(items) +
		"; i++) { a :+ i * 2; } let s = 0; for (v of a) { s += v; let t = [v, s, v + 1, s + 1]; } "
		"let n = 0; for (k in a) { n += k; let t = [k + 1, n - 1]; } return [s, n];";
	size_t accumulated = 0;
	// Execute opens a Run of its own inside this one. The outer one is needed because the count is
	// read after the script has ended but before the outer Run does, when what was left over has
	// yet to be dealt with.
	runner.World().Run([&]() {
		auto* result = runner.Execute(source);
		// A fatal assertion in a lambda leaves only the lambda. The count would then still be 0
		// and pass the limit below, but the test is already marked as failed.
		ASSERT_NE(result, nullptr);
		EXPECT_EQ(result->ToString(), "[ 399980000, 199990000 ]");
		accumulated = runner.World().GetSpace()->GetAccumulatedCount();
	});
	// The passes made over a hundred thousand values; the array keeps its
	// integers in place, and of the rest no more than a few thousand wait.
	EXPECT_LT(accumulated, static_cast<size_t>(12000));
}

// Each node's subtrees come from calls that nothing else holds: the literal
// keeps them as they are, where a copy at every level above a node (each
// keeping the object it was made from) held about as many objects per node
// as the tree is deep. What a copy would tell apart is made when asked for.
TEST(InterpreterTest, ATreeBuiltInLiteralsKeepsNoCopiesOfItsNodes) {
	Runner runner;
	const std::string build =
		"let build = (d) => { if (d == 0) { return { v: 0 }; } return { v: d, l: build(d - 1), r: build(d - 1) }; }; ";
	// build(12) has 13 levels, from d = 12 down to 0, and each level doubles the nodes: 1 + 2 + 4
	// up to 4096 makes 8191. Two objects per node are about 16400, so the limit of three per node,
	// 24573, leaves room for the few others but not for a copy at each level.
	const size_t nodes = (1 << 13) - 1;
	runner.World().CollectAll();
	// Taken after a full collection and with the interpreter already made, so that the difference
	// below counts just what the tree brought with it.
	const size_t empty = runner.World().GetSpace()->GetObjectsCount();
	auto* tree = runner.Execute(build + "return build(12);");
	ASSERT_NE(tree, nullptr);
	// Without this the collection that follows could free the tree, and the count would pass for
	// the wrong reason.
	runner.World().Run([&]() { runner.World().Keep(tree); });
	runner.World().CollectAll();
	// A node, and the call's scope it was made in.
	EXPECT_LT(runner.World().GetSpace()->GetObjectsCount() - empty, 3 * nodes);
	// Here parent is the object a value was copied from, not the node above it: t has v 3, while
	// t.l.parent has v 2 like t.l itself. That source is only made when the script asks for it,
	// and must then behave as if it had been there from the start: after t.l.v = 9 the source
	// still reads 2, and t.parent.l is the same object as c.
	EXPECT_EQ(runner.Run(build + "let t = { t: build(3) }.t; let c = t.l.parent; t.l.v = 9; "
							   "return [c.v, c.l.v, t.l.v, t.parent.l.v, t.parent.l == c];")
				  .value,
		"[ 2, 1, 9, 2, true ]");
	// A native's write to a kept node, outside every accumulation, makes
	// the sources the node owes in one.
	auto* kept = runner.Execute(build + "return { t: build(2) }.t;");
	ASSERT_NE(kept, nullptr);
	// Keeps the root only; the node changed below stays alive because the root holds it under "l".
	runner.World().Run([&]() { runner.World().Keep(kept); });
	// build(2) gives its root a left subtree, so the lookup must find an object and the cast below
	// holds. For a leaf there would be no such property.
	auto* node = static_cast<osk::value::Object*>(kept)->Find("l");
	ASSERT_NE(node, nullptr);
	// Deliberately not wrapped in World().Run, unlike the other work on the space in this test:
	// the write has to cope with being called on its own.
	static_cast<osk::value::Object*>(node)->Assign("v", nullptr);
	// Checked straight after the write, so that a damaged space is reported here and not as a
	// crash somewhere in the collection. The collection itself has no expectation; it only has to
	// get through.
	runner.World().GetSpace()->CheckInvariant();
	runner.World().CollectAll();
}

// A function value must hold on to the variables it uses after the call that created them has
// ended. Only the function is kept here, so n and k can survive the collection through nothing but
// it.
TEST(InterpreterTest, ClosuresKeepTheirContextAcrossCollection) {
	Runner runner;
	// make(4) sets k to 8, and the returned function adds n: 8 + 4 = 12. One of the two is a
	// parameter and the other a local variable, so both kinds are covered.
	auto* f = runner.Execute("let make = (n) => { let k = n * 2; return () => { return k + n; }; }; return make(4);");
	ASSERT_NE(f, nullptr);
	// The static_cast to Callable further down checks nothing by itself, so the type has to be
	// confirmed first.
	ASSERT_EQ(f->type, osk::Value::T_CALLABLE);
	runner.World().Run([&]() { runner.World().Keep(f); });
	runner.World().CollectAll();
	osk::Value* result = nullptr;
	runner.World().Run([&]() {
		osk::ExecutionPointer ep;
		// Called without a calling context, as native code may do. The variables can therefore
		// come only from the context in which the function was defined.
		result = static_cast<osk::value::Callable*>(f)->Run(
			runner.World().GetSpace(), nullptr, osk::si_t(), ep, {});
	});
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(result->ToString(), "12");
}

// Native code calls script functions (handlers, timers) with a position of
// its own: a reserved word bound by the call fails there, whether the
// function keeps a scope of its own or not.
TEST(InterpreterTest, ReservedNamesFailInCallsFromNativeCode) {
	Runner runner;
	struct Case {
		const char* source;
		const char* reason;
		uint64_t line;  // 7 for the call's position
	};
	const Case cases[] = {
		{ "return (this) => { return 1; };", "'this' is reserved word", 7 },
		{ "return (a, parent) => { return a; };", "'parent' is reserved word", 7 },
		{ "return (this) => { let g = () => { return 1; }; return g(); };", "'this' is reserved word", 7 },
		{ "return (a) => {\nfor (parent of a) {} return 1; };", "'parent' is reserved word", 2 },
		{ "return (a) => {\nfor (this in a) { let g = () => {}; } return 1; };", "'this' is reserved word", 2 },
		{ "return { m: (parent) => { return this; } }.m;", "'parent' is reserved word", 7 },
	};
	for (const auto& c : cases) {
		auto* f = runner.Execute(c.source);
		ASSERT_NE(f, nullptr) << c.source;
		ASSERT_EQ(f->type, osk::Value::T_CALLABLE) << c.source;
		runner.World().Run([&]() {
			osk::ExecutionPointer ep;
			osk::si_t si;
			si.file = "native";
			si.from = { 7, 3 };
			auto* space = runner.World().GetSpace();
			// Holds one element so that the loops over it do start a pass and bind their variable;
			// with an empty array there might be no error at all.
			auto* array = new osk::value::Array(space, { new osk::value::Int(space, 1) });
			try {
				// Two arguments are enough for every function in the table; those with one
				// parameter drop the second, as the row ExtraArgumentsDropped shows.
				static_cast<osk::value::Callable*>(f)->Run(space, nullptr, si, ep, { array, array });
				ADD_FAILURE() << c.source << ": no error";
			} catch (const osk::Exception& e) {
				EXPECT_EQ(e.error_class, "OSKInvalidAssignment") << c.source;
				EXPECT_EQ(e.reason, c.reason) << c.source;
				EXPECT_EQ(e.si.from.line, c.line) << c.source;
			}
			// Also holds after an error: native code goes on using its execution pointer after a
			// failed call, so the call must have removed what it added.
			EXPECT_TRUE(ep.IsEmpty()) << c.source;
		});
	}
}

// Runs f once on a thread of the engine's (as the game thread is) and waits
// until it ran: what f makes of scripts is made there.
void OnEngineThread(const std::function<void()>& f) {
	// The engine's threads run modules, so the function is wrapped in one; its Start is called on
	// the new thread.
	class Once : public common::Module {
	public:
		explicit Once(const std::function<void()>& f)
			: m_f(f) {}
		std::string GetClassName() const override { return "Once"; }
		void Start() override {
			m_f();
			// Set only after the function has returned. The waiting thread reads this flag, and
			// what the function wrote before it is visible there once the flag is seen as true.
			done.store(true);
		}
		std::atomic<bool> done{ false };

	private:
		// Only a reference, so the function must outlive the thread. The caller's argument does,
		// since OnEngineThread waits for the thread to end before it returns.
		const std::function<void()>& m_f;
	};
	Once once(f);
	common::Thread thread("GAME");
	thread.AddModule(&once);
	thread.Start();
	// A limit for a function that hangs or doesn't get to its end: the test then fails at the
	// assertion below instead of waiting forever.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
	while (!once.done.load() && std::chrono::steady_clock::now() < deadline) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	thread.Stop();
	// Stop alone is not enough: the thread may still be using once and the function, which are
	// gone as soon as this function returns.
	while (thread.IsRunning()) {
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// A fatal assertion ends just this function, and the calling test goes on. That is why the
	// caller checks how many outcomes it got before using them.
	ASSERT_TRUE(once.done.load());
}

// Script calls nest as deep as the interpreter allows on the threads that
// run scripts, also through native functions that call back into scripts
// (as handlers and callbacks do); one call more fails with a script error
// that leaves the interpreter as it was.
TEST(InterpreterTest, CallsNestToTheLimitOnTheEngineThreads) {
	const std::string past = "Call stack is too deep (more than " + std::to_string(Interpreter::MAX_CALL_DEPTH) + " calls)";
	const std::string deepest = std::to_string(Interpreter::MAX_CALL_DEPTH - 1);
	// Filled on the other thread and read here after it has ended, so no lock is needed. It holds
	// strings only; the Runner and its space are created and destroyed over there.
	std::vector<std::pair<std::string, Outcome>> outcomes;
	OnEngineThread([&]() {
		Runner runner;
		const auto run = [&](const std::string& source) {
			outcomes.push_back({ source,
				runner.RunIn(runner.Parse(source), source,
					[&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
						// Calls its first argument with its second, from native code.
						global->CreateVariable("#again",
							new osk::callable::Native(runner.World().GetSpace(), global,
								[](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
									osk::ExecutionPointer& ep, const std::vector<osk::Value*>& arguments) -> osk::Value* {
									// Arguments may be references to variables, so both are
									// resolved with Deref before use. The cast relies on the
									// scripts below passing a function first.
									auto* f = static_cast<osk::value::Callable*>(arguments[0]->Deref());
									return f->Run(space, ctx, si, ep, { arguments[1]->Deref() });
								}),
							osk::si_t(), ep);
					}) });
		};
		// f(d) calls itself down to f(0), which makes d + 1 nested calls and returns d. So
		// MAX_CALL_DEPTH - 1 uses exactly the allowed number of calls, and MAX_CALL_DEPTH is one
		// too many.
		const std::string n = std::to_string(Interpreter::MAX_CALL_DEPTH - 1);
		const std::string more = std::to_string(Interpreter::MAX_CALL_DEPTH);
		// The allowed depth is run again after the failing one: if the failed runs left calls
		// counted, the last round would hit the limit early. The three scripts call directly,
		// through native code, and through native code with a closure in each call. The native
		// function in between must not count as a call of its own.
		for (const std::string& depth : { n, more, n }) {
			run("let f = (n) => { if (n == 0) { return 0; } return f(n - 1) + 1; }; return f(" + depth + ");");
			run("let f = (n) => { if (n == 0) { return 0; } return #again(f, n - 1) + 1; }; return f(" + depth + ");");
			run("let f = (n) => { let g = () => { return n; }; if (n == 0) { return 0; } "
				"return #again(f, n - 1) + 1; }; return f(" + depth + ");");
		}
	});
	ASSERT_EQ(outcomes.size(), 9u);
	for (size_t i = 0; i < outcomes.size(); i++) {
		const auto& [source, outcome] = outcomes[i];
		// Outcomes come in groups of three per depth, so 3, 4 and 5 belong to the middle round,
		// the one with a call too many.
		if (i / 3 == 1) {
			EXPECT_EQ(outcome.error_class, "OSKOperationFailed") << source;
			EXPECT_EQ(outcome.reason, past) << source;
		}
		else {
			EXPECT_EQ(outcome.reason, "") << source;
			EXPECT_EQ(outcome.value, deepest) << source;
		}
	}
}

// A run in a global context with the builtins scripts have.
Outcome RunWithBuiltins(Runner& runner, const std::string& source) {
	return runner.RunIn(
		runner.Parse(source), source, [&](osk::context::GlobalContext* global, osk::ExecutionPointer& ep) {
			// Gone as soon as prepare returns, which is before the script starts, so what it adds
			// to the global context must not depend on this object.
			osk::builtins::Builtins builtins;
			builtins.AddToContext(runner.World().GetSpace(), global, ep);
		});
}

// Whatever the thread's stack, a run stops with the script error before
// the stack runs out: calls whose frames are large (each sits under an
// expression as high as the parser allows), natives nested in one
// expression, and values nested as deep as they may be.
TEST(InterpreterTest, DeepRunsEndCleanlyOnASmallStack) {
	// A sum of 1000 additions. Appended to the recursive call, it puts that call at the bottom of
	// a tall expression, so each script call takes far more stack than a plain one.
	const std::string chain = [] {
		std::string text;
		for (int i = 0; i < 1000; i++) {
			text += " + 1";
		}
		return text;
	}();
	// 250 calls of #to_string, one inside the other, with the number 1 in the middle. They use
	// native stack within a single expression, without any script function being called.
	const std::string nested = [] {
		std::string text;
		for (int i = 0; i < 250; i++) {
			text += "#to_string(";
		}
		text += "1";
		for (int i = 0; i < 250; i++) {
			text += ")";
		}
		return text;
	}();
	// The deepest call that still may start does the leaf's work.
	const std::string probe = "let leaf = (v) => { return " + nested + " + #to_string(#clone(v) == v) + #to_dump(v); }; "
		"let v = []; for (let i = 0; i < 990; i++) { v = [v]; } let got = ''; "
		"let probe = (d) => { try { return probe(d + 1)" + chain + "; } catch { : (e) => { got = leaf(v); return 0; } } }; "
		"probe(0); return got != '';";
	// The second field is the error class, or "true" for a script that must succeed. In the last
	// one probe calls itself until a call fails; the handler of the innermost call then runs leaf
	// on an array nested 990 deep. If leaf can't start there either, its error goes to the next
	// handler out, where more stack is left, until one gets through and sets got.
	const std::vector<std::pair<std::string, std::string>> cases = {
		{ "let f = (n) => { return f(n + 1)" + chain + "; }; return f(0);", "OSKOperationFailed" },
		{ "let f = (n) => { return #to_string(f(n + 1)) + " + nested + "; }; return f(0);", "OSKOperationFailed" },
		{ probe, "true" },
	};
	// One and two mebibytes, times the platform's own factor. With frames this large the stack
	// would run out long before the usual number of calls, so the run has to be stopped by what is
	// left of the stack.
	for (const size_t stack : { size_t(1) << 20, size_t(2) << 20 }) {
		std::vector<Outcome> outcomes;
		platform::Thread thread(stack * platform::STACK_SCALE, [&]() {
			// One Runner for all the cases, so each script after the first also shows that the
			// interpreter works on after a run was cut off at the stack's limit.
			Runner runner;
			for (const auto& c : cases) {
				outcomes.push_back(RunWithBuiltins(runner, c.first));
			}
		});
		// The outcomes are written by the other thread, so they may be read only after this.
		thread.Join();
		ASSERT_EQ(outcomes.size(), cases.size());
		for (size_t i = 0; i < cases.size(); i++) {
			if (cases[i].second == "true") {
				EXPECT_EQ(outcomes[i].value, "true") << stack << ": " << outcomes[i].reason;
			}
			else {
				EXPECT_EQ(outcomes[i].error_class, cases[i].second) << stack << ": " << cases[i].first;
				// Looks for the text at position 0 only, that is, the reason must start with it.
				// The number that follows is left open.
				EXPECT_EQ(outcomes[i].reason.rfind("Call stack is too deep (more than ", 0), 0u) << outcomes[i].reason;
			}
		}
	}
}

// The script goes through Execute instead of Run because an Outcome keeps neither the position nor
// the backtrace.
TEST(InterpreterTest, ErrorsCarryTheCallStack) {
	Runner runner;
	try {
		runner.Execute("let f = () => {\n  throw Error('deep');\n};\nf();");
		FAIL() << "no error";
	} catch (const osk::Exception& e) {
		EXPECT_EQ(e.error_class, "Error");
		EXPECT_EQ(e.si.from.line, 2u);
		EXPECT_EQ(e.GetBacktrace().size(), 2u);
	}
}

// The namespace text ends in "::", so the class name can be appended to it directly; a change to
// either string changes the joined name.
TEST(InterpreterTest, NamesItsClasses) {
	Runner runner;
	EXPECT_EQ(runner.GetInterpreter()->GetNamespace(), "Object::Runner::Interpreter::");
	EXPECT_EQ(runner.GetInterpreter()->GetClassName(), "Interpreter");
}

}  // namespace
