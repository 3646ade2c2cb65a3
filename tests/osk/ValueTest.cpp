/*
 * Exercises script values through their public behaviour: type names, comparison, script text,
 * debug text, cloning, dereferencing, slicing, object contexts and garbage collection. The fixture
 * builds a script world, creates a global context in it and keeps that context alive for the whole
 * test. Test bodies then go through Run, where short maker methods allocate values in the world's
 * space. Most tests walk a table of values and expected results, and failures are checked for
 * their exact error class and reason. Nothing frees values by hand; what is neither kept nor
 * reachable from a kept object is left for the collector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/ErrorClass.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/ValueError.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/LoopControl.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Range.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"
#include "support/ScriptWorld.h"

namespace {

using osk::Value;
namespace value = osk::value;

// Stand-ins for the classes that carry only a type code here.
class TestCallable : public Value {
public:
	explicit TestCallable(gc::Space* space)
		: Value(space, T_CALLABLE) {}
};
class TestPtr : public Value {
public:
	explicit TestPtr(gc::Space* space)
		: Value(space, T_PTR) {}
};
class TestUnknown : public Value {
public:
	// Code 1 lies just below the named codes 2 to 17, so this value has the type name "Unknown"
	// and reaches the handling for codes without a value class: ToString throws and Dump prints
	// the bare code.
	explicit TestUnknown(gc::Space* space)
		: Value(space, 1) {}
};

// Every test body runs inside an accumulation; the makers are for there.
class ValueTest : public ::testing::Test {
protected:
	// The context is itself a collected object, so it is created inside Run and then handed to
	// Keep. Without Keep, a later CollectAll could sweep it and leave m_global dangling.
	ValueTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }

	// The makers hold on to nothing: each call gives a new object, so a test that checks identity
	// has to store the pointer and use it on both sides.
	Value* U() { return new value::Undefined(S()); }
	Value* N() { return new value::Null(S()); }
	Value* B(bool v) { return new value::Bool(S(), v); }
	Value* I(int64_t v) { return new value::Int(S(), v); }
	Value* F(float v) { return new value::Float(S(), v); }
	Value* Str(const std::string& v) { return new value::String(S(), v); }
	value::Array* A(const std::vector<Value*>& elements) { return new value::Array(S(), elements); }
	// An empty class name makes a plain object, which Dump shows as "object()". The new object's
	// context gets the global context as its parent; a test that needs another parent constructs
	// value::Object directly.
	value::Object* O(const value::Object::properties_t& properties, const std::string& object_class = "") {
		return new value::Object(S(), m_global, osk::si_t(), m_ep, properties, object_class);
	}
	// Takes the raw number rather than the enum, so a test can also pass a kind such as 3, which
	// has no script text.
	Value* LC(uint32_t kind) { return new value::LoopControl(S(), kind); }

	// Calls f and compares both the error class and the full reason. A missing error is recorded
	// without stopping the test, so later checks still run. Only ValueError is caught; another
	// exception type leaves this method and fails the test that called it.
	template <typename F>
	void ExpectValueError(F f, const std::string& error_class, const std::string& reason) {
		try {
			f();
			ADD_FAILURE() << "no error, expected: " << reason;
		}
		catch (const osk::ValueError& e) {
			EXPECT_EQ(e.error_class, error_class);
			EXPECT_EQ(e.reason, reason);
		}
	}

	test::ScriptWorld m_world;
	// A plain pointer that owns nothing. The Keep call in the constructor is what holds the
	// object.
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(ValueTest, TypeNames) {
	// Listed in code order starting at 2, so a name's index is its code minus 2: "Array" is at
	// index 6 and belongs to code 8. A new type code has to be inserted at its matching place
	// here, and the loop's upper bound raised.
	const std::vector<std::string> names = { "Undefined", "Null",      "Bool",          "Int",         "Float",
											 "String",    "Array",     "Object",        "Callable",    "Arrayref",
											 "Arrayrangeref", "Objectref", "Valueref", "Range", "LoopControl", "Ptr" };
	for (Value::type_t code = 2; code <= 17; code++) {
		EXPECT_EQ(Value::GetTypeStringStatic(code), names[code - 2]);
	}
	// The codes just outside the named range, on both sides, must give a name rather than fail.
	EXPECT_EQ(Value::GetTypeStringStatic(0), "Unknown");
	EXPECT_EQ(Value::GetTypeStringStatic(1), "Unknown");
	EXPECT_EQ(Value::GetTypeStringStatic(18), "Unknown");
	Run([&]() {
		EXPECT_EQ(I(1)->GetTypeString(), "Int");
		EXPECT_EQ((new value::ValueRef(S(), I(1)))->GetTypeString(), "Valueref");
	});
}

TEST_F(ValueTest, Equality) {
	Run([&]() {
		const float nan = std::numeric_limits<float>::quiet_NaN();
		// Callables compare by identity. The same pointer is used for both operands in one row and
		// set against a second callable in the next.
		auto* callable = new TestCallable(S());
		struct Row {
			Value* a;
			Value* b;
			bool equal;
		};
		// Arrays and objects compare by content: element order matters, property order doesn't.
		// Strings compare by length as well as bytes, so "ab" differs from the three bytes of
		// "ab\0". NaN keeps its floating-point rule inside containers too, which makes two arrays
		// holding NaN unequal.
		const std::vector<Row> rows = {
			{ U(), U(), true },
			{ N(), N(), true },
			{ U(), N(), false },
			{ B(true), B(true), true },
			{ B(true), B(false), false },
			{ I(-3), I(-3), true },
			{ I(1), F(1.0f), false },  // never across Int and Float
			{ F(0.5f), F(0.5f), true },
			{ F(nan), F(nan), false },
			{ Str("ab"), Str("ab"), true },
			{ Str("ab"), Str(std::string("ab\0", 3)), false },
			{ Str(""), N(), false },
			{ A({ I(1), I(2) }), A({ I(1), I(2) }), true },
			{ A({ I(1), I(2) }), A({ I(2), I(1) }), false },
			{ A({ I(1) }), A({ I(1), I(2) }), false },
			{ A({ F(nan) }), A({ F(nan) }), false },
			{ A({ A({ Str("x") }) }), A({ A({ Str("x") }) }), true },
			// Elements are compared through the references they hold.
			{ A({ new value::ValueRef(S(), I(5)) }), A({ I(5) }), true },
			{ O({ { "a", I(1) }, { "b", Str("x") } }), O({ { "b", Str("x") }, { "a", I(1) } }), true },
			{ O({ { "a", I(1) } }), O({ { "a", I(2) } }), false },
			{ O({ { "a", I(1) } }), O({ { "b", I(1) } }), false },
			{ O({ { "a", I(1) } }), O({ { "a", I(1) }, { "b", I(1) } }), false },
			{ O({ { "a", I(1) } }), O({ { "a", I(1) } }, "Color"), false },  // a classed object is never plain
			{ O({}, "Color"), O({}, "Color"), true },
			{ callable, callable, true },
			{ callable, new TestCallable(S()), false },
			{ A({}), O({}), false },
		};
		for (size_t i = 0; i < rows.size(); i++) {
			const Value& a = *rows[i].a;
			const Value& b = *rows[i].b;
			EXPECT_EQ(a == b, rows[i].equal) << "row " << i << ": " << a.Dump() << " == " << b.Dump();
			// != must be the exact opposite of == in each row, including the NaN rows, where == is
			// false and != is true.
			EXPECT_EQ(a != b, !rows[i].equal) << "row " << i;
		}
	});
}

TEST_F(ValueTest, EqualityOfTypesWithoutOne) {
	Run([&]() {
		auto* array = A({ I(1) });
		auto* object = O({ { "k", I(1) } });
		// Each value is compared with itself below, so the type codes match and the comparison has
		// to reach the type's own case. Being the same object must not short-circuit to true.
		const std::vector<std::pair<Value*, std::string>> rows = {
			{ new value::ArrayRef(S(), array, 0), "Arrayref" },
			{ new value::ArrayRangeRef(S(), array, 0, 0), "Arrayrangeref" },
			{ new value::ObjectRef(S(), object, "k"), "Objectref" },
			{ new value::ValueRef(S(), array), "Valueref" },
			{ new value::Range(S(), 1, 2), "Range" },
			{ LC(1), "LoopControl" },
			{ new TestPtr(S()), "Ptr" },
			{ new TestUnknown(S()), "Unknown" },
		};
		for (const auto& row : rows) {
			const Value& v = *row.first;
			ExpectValueError([&]() { (void)(v == v); }, osk::EC_OPERATION_NOT_SUPPORTED,
							 "operator == not implemented for type " + row.second);
			// The reason names operator == here as well, although != was called.
			ExpectValueError([&]() { (void)(v != v); }, osk::EC_OPERATION_NOT_SUPPORTED,
							 "operator == not implemented for type " + row.second);
		}
		// Different codes are simply unequal, whatever they are.
		const Value& ref = *rows[2].first;
		// An Objectref against an Object gives false, while two operands that both have the
		// Objectref code throw, as the loop above shows.
		EXPECT_FALSE(ref == *object);
	});
}

TEST_F(ValueTest, Ordering) {
	Run([&]() {
		const float nan = std::numeric_limits<float>::quiet_NaN();
		struct Row {
			Value* a;
			Value* b;
			// All four results are listed because none can be derived from another. For two
			// Undefined values <= and >= are false although == is true, and with NaN all four are
			// false, so <= is not the same as "not >".
			bool lt, gt, le, ge;
		};
		// Strings order byte by byte, and a prefix comes before the longer string: "ab" < "abc".
		// The byte 0xe9 counts as 233 and so sorts after "z", which is 122; read as a signed char
		// it would be negative and sort before it.
		const std::vector<Row> rows = {
			{ U(), U(), false, false, false, false },
			{ N(), N(), false, false, false, false },
			{ B(false), B(true), true, false, true, false },
			{ B(true), B(true), false, false, true, true },
			{ I(-5), I(3), true, false, true, false },
			{ I(INT64_MAX), I(INT64_MIN), false, true, false, true },
			{ F(1.5f), F(1.5f), false, false, true, true },
			{ F(nan), F(1.0f), false, false, false, false },
			{ F(nan), F(nan), false, false, false, false },
			{ Str("ab"), Str("abc"), true, false, true, false },
			{ Str("b"), Str("abc"), false, true, false, true },
			{ Str("\xe9"), Str("z"), false, true, false, true },  // bytes are unsigned
			{ Str(""), Str(""), false, false, true, true },
		};
		for (size_t i = 0; i < rows.size(); i++) {
			const Value& a = *rows[i].a;
			const Value& b = *rows[i].b;
			EXPECT_EQ(a < b, rows[i].lt) << "row " << i;
			EXPECT_EQ(a > b, rows[i].gt) << "row " << i;
			EXPECT_EQ(a <= b, rows[i].le) << "row " << i;
			EXPECT_EQ(a >= b, rows[i].ge) << "row " << i;
		}
	});
}

TEST_F(ValueTest, OrderingErrors) {
	Run([&]() {
		// Operands of different types give a type error. The message names the left operand first
		// and the operator that was called, so a > that was rewritten as a swapped < would show up
		// here.
		const Value& one = *I(1);
		const Value& half = *F(1.5f);
		ExpectValueError([&]() { (void)(one < half); }, osk::EC_TYPE,
						 "can't compare type Int to type Float using operator <");
		ExpectValueError([&]() { (void)(half > one); }, osk::EC_TYPE,
						 "can't compare type Float to type Int using operator >");
		ExpectValueError([&]() { (void)(*U() <= *N()); }, osk::EC_TYPE,
						 "can't compare type Undefined to type Null using operator <=");
		ExpectValueError([&]() { (void)(*Str("a") >= *B(true)); }, osk::EC_TYPE,
						 "can't compare type String to type Bool using operator >=");

		// From here on each value is compared with itself: the types match, so the error is the
		// one for a type that has no order, with a different error class from the mixed-type case.
		const Value& array = *A({});
		ExpectValueError([&]() { (void)(array < array); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "operator < not implemented for type Array");
		const Value& object = *O({});
		ExpectValueError([&]() { (void)(object > object); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "operator > not implemented for type Object");
		const Value& callable = *new TestCallable(S());
		ExpectValueError([&]() { (void)(callable <= callable); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "operator <= not implemented for type Callable");
		const Value& range = *new value::Range(S(), {}, {});
		ExpectValueError([&]() { (void)(range >= range); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "operator >= not implemented for type Range");
	});
}

TEST_F(ValueTest, ValueErrorsAreScriptErrors) {
	Run([&]() {
		// Catches by osk::Exception rather than ValueError, to show that code handling script
		// exceptions also receives a failed comparison. The text carries the script-side class
		// name and ends with a newline.
		try {
			(void)(*I(1) < *F(1.0f));
			ADD_FAILURE();
		}
		catch (const osk::Exception& e) {
			EXPECT_EQ(
				e.ToString(),
				"Unhandled exception (OSKTypeError): can't compare type Int to type Float using operator <\n");
		}
	});
}

TEST_F(ValueTest, ScriptText) {
	Run([&]() {
		auto* array = A({ I(10), I(20), I(30), I(40) });
		auto* object = O({ { "k", Str("v") } });
		// Strings appear without quotes, even inside containers, and properties are listed by
		// name, so b and a print as a, b. References print their target. Both bounds of a range
		// reference are inclusive: 1 to 2 of [10, 20, 30, 40] gives 20 and 30. An open bound runs
		// to that end of the array, and an index or key that doesn't exist prints as undefined.
		const std::vector<std::pair<Value*, std::string>> rows = {
			{ U(), "undefined" },
			{ N(), "null" },
			{ B(true), "true" },
			{ B(false), "false" },
			{ I(-7), "-7" },
			{ I(INT64_MIN), "-9223372036854775808" },
			{ F(2.0f), "2.0" },
			{ F(0.5f), "0.5" },
			{ F(-1.25f), "-1.25" },
			{ Str("a \"b\"\n"), "a \"b\"\n" },
			{ A({}), "[  ]" },
			{ A({ I(1), Str("a"), N() }), "[ 1, a, null ]" },
			{ A({ A({ I(1), Str("x") }) }), "[ [ 1, x ] ]" },
			{ O({}), "{  }" },
			{ O({ { "b", A({}) }, { "a", I(1) } }), "{ a: 1, b: [  ] }" },
			{ O({ { "r", F(1.0f) } }, "Color"), "Color{ r: 1.0 }" },
			{ new TestCallable(S()), "<callable>" },
			{ new value::ArrayRef(S(), array, 1), "20" },
			{ new value::ArrayRef(S(), array, 4), "undefined" },
			{ new value::ArrayRangeRef(S(), array, 1, 2), "[ 20, 30 ]" },
			{ new value::ArrayRangeRef(S(), array, {}, 1), "[ 10, 20 ]" },
			{ new value::ArrayRangeRef(S(), array, 2, {}), "[ 30, 40 ]" },
			{ new value::ArrayRangeRef(S(), array, 3, 99), "[ 40 ]" },  // clipped, never past the end
			{ new value::ObjectRef(S(), object, "k"), "v" },
			{ new value::ObjectRef(S(), object, "missing"), "undefined" },
			{ new value::ValueRef(S(), object), "{ k: v }" },
			{ new value::Range(S(), 2, {}), "[2:]" },
			{ new value::Range(S(), {}, 3), "[:3]" },
			{ new value::Range(S(), {}, {}), "[:]" },
			{ LC(value::LoopControl::LCT_BREAK), "break" },
			{ LC(value::LoopControl::LCT_CONTINUE), "continue" },
			{ new TestPtr(S()), "<PTR>" },
		};
		for (const auto& row : rows) {
			EXPECT_EQ(row.first->ToString(), row.second);
		}
		// A kind that is neither break nor continue, and a type code without a class, have no
		// script text. These throw std::runtime_error rather than returning a placeholder.
		EXPECT_THROW(LC(3)->ToString(), std::runtime_error);
		EXPECT_THROW((new TestUnknown(S()))->ToString(), std::runtime_error);
	});
}

TEST_F(ValueTest, DebugText) {
	Run([&]() {
		auto* array = A({ I(1) });
		auto* object = O({});
		// Debug text shows a reference's target as its address in decimal, so the expected strings
		// have to be built at run time from the same pointers.
		const std::string array_address = std::to_string(reinterpret_cast<intptr_t>(array));
		const std::string object_address = std::to_string(reinterpret_cast<intptr_t>(object));
		// Unlike script text, debug text doesn't follow references: it prints the address with the
		// index or key. Index 3 into a one-element array is therefore printed as it is, without a
		// lookup. A null element pointer counts as undefined, and floats have six decimals.
		const std::vector<std::pair<Value*, std::string>> rows = {
			{ U(), "undefined{}" },
			{ N(), "null{}" },
			{ B(true), "bool{true}" },
			{ I(-2), "int{-2}" },
			{ F(2.0f), "float{2.000000}" },
			{ Str("a b"), "string{a b}" },
			{ A({ I(1), B(false) }), "array{int{1},bool{false}}" },
			{ A({ I(1), nullptr }), "array{int{1},undefined{}}" },
			{ O({ { "a", I(1) }, { "b", A({ B(true) }) } }), "object(){a:int{1},b:array{bool{true}}}" },
			{ O({}, "Tile"), "object(Tile){}" },
			{ new TestCallable(S()), "callable{}" },
			{ new value::ArrayRef(S(), array, 3), "arrayref{" + array_address + ",3}" },
			{ new value::ArrayRangeRef(S(), array, 1, 2), "arrayrangeref{" + array_address + ",12}" },
			{ new value::ArrayRangeRef(S(), array, {}, 2), "arrayrangeref{" + array_address + ",2}" },
			{ new value::ObjectRef(S(), object, "key"), "objectref{" + object_address + ",key}" },
			{ new value::ValueRef(S(), object), "valueref{" + object_address + "}" },
			{ new value::Range(S(), 2, {}), "range{2:}" },
			{ LC(2), "loopcontrol{continue}" },
			{ new TestPtr(S()), "ptr{}" },
			{ new TestUnknown(S()), "unknown{1}" },
		};
		for (const auto& row : rows) {
			EXPECT_EQ(row.first->Dump(), row.second);
		}
	});
}

TEST_F(ValueTest, ValuesThatContainThemselves) {
	Run([&]() {
		// An object holding itself, directly and through an array and a reference.
		auto* o = O({});
		o->Assign("self", o);
		EXPECT_EQ(o->ToString(), "{ self: <recursion> }");
		EXPECT_EQ(o->Dump(), "object(){self:<recursion>}");

		auto* a = A({ I(1) });
		// Appends to the element vector directly, so the array holds its own pointer with no
		// reference value in between.
		a->elements.push_back(a);
		EXPECT_EQ(a->ToString(), "[ 1, <recursion> ]");
		EXPECT_EQ(a->Dump(), "array{int{1},<recursion>}");

		auto* p = O({});
		p->Assign("list", A({ new value::ValueRef(S(), p) }));
		EXPECT_EQ(p->ToString(), "{ list: [ <recursion> ] }");
		// The marker stands where a container still being printed is met again, so it depends on
		// the starting point. This walk starts at the list, enters p through the reference, and
		// meets the same list again under p's property; the walk from p above stops at p instead.
		EXPECT_EQ((new value::ObjectRef(S(), p, "list"))->ToString(), "[ { list: <recursion> } ]");

		// Shared, but no cycle: printed in full each time.
		auto* shared = O({ { "x", I(1) } });
		// Only values on the current path may count as recursion. If the walk remembered each
		// value it had seen, the second print of shared would wrongly become a marker.
		auto* twice = O({ { "a", shared }, { "b", A({ shared }) } });
		EXPECT_EQ(twice->ToString(), "{ a: { x: 1 }, b: [ { x: 1 } ] }");
		EXPECT_EQ(twice->Dump(), "object(){a:object(){x:int{1}},b:array{object(){x:int{1}}}}");
		EXPECT_TRUE(*twice->Clone() == *twice);

		const std::string contains = "Can't compare a value that contains itself";
		// Comparing a cyclic value with itself throws too; identity gives no early true.
		ExpectValueError([&]() { (void)(*o == *o); }, osk::EC_OPERATION_FAILED, contains);
		auto* other = O({});
		other->Assign("self", other);
		ExpectValueError([&]() { (void)(*o == *other); }, osk::EC_OPERATION_FAILED, contains);
		auto* b = A({ I(1) });
		b->elements.push_back(b);
		// Both arrays start with an equal Int, so the comparison gets past the first element and
		// reaches the cycles in the second.
		ExpectValueError([&]() { (void)(*a != *b); }, osk::EC_OPERATION_FAILED, contains);

		ExpectValueError([&]() { o->Clone(); }, osk::EC_OPERATION_FAILED, "Can't clone a value that contains itself");
		ExpectValueError([&]() { a->Clone(); }, osk::EC_OPERATION_FAILED, "Can't clone a value that contains itself");
		// A failed walk leaves nothing behind for the next one.
		EXPECT_EQ(A({ I(1) })->Clone()->ToString(), "[ 1 ]");
		EXPECT_TRUE(*A({ I(1) }) == *A({ I(1) }));
	});
	// Collects once the cyclic values are no longer in use. Marking and sweeping have to finish
	// even though these objects point at themselves.
	m_world.CollectAll();
}

TEST_F(ValueTest, CyclesThroughReferencesAloneEndInRecursion) {
	Run([&]() {
		// An array whose element refers to its own slot.
		auto* a = A({});
		// The reference is made while the array is still empty. It stores the array and an index,
		// so slot 0 can be filled afterwards with the reference itself.
		auto* slot = new value::ArrayRef(S(), a, 0);
		a->elements.push_back(slot);
		EXPECT_EQ(a->ToString(), "[ <recursion> ]");
		// Resolving the reference yields the same reference again, with no container printed on
		// the way. Tracking only arrays and objects would loop here; references have to be tracked
		// as well.
		EXPECT_EQ(slot->ToString(), "<recursion>");
		EXPECT_EQ((new value::ArrayRangeRef(S(), a, std::nullopt, std::nullopt))->ToString(), "[ <recursion> ]");

		// An object property that refers to itself, and a reference to a reference.
		auto* o = O({});
		auto* property = new value::ObjectRef(S(), o, "k");
		o->Assign("k", property);
		EXPECT_EQ(property->ToString(), "<recursion>");
		EXPECT_EQ(o->ToString(), "{ k: <recursion> }");
		// Starts one step outside the cycle: the outer reference leads to the property reference,
		// which then leads to itself.
		EXPECT_EQ((new value::ValueRef(S(), property))->ToString(), "<recursion>");

		// A reference met twice without a cycle prints in full both times.
		auto* one = new value::ValueRef(S(), I(1));
		EXPECT_EQ(A({ one, one })->ToString(), "[ 1, 1 ]");
		// The address that follows varies, so only the start of the text is checked: rfind with
		// position 0 returns 0 exactly when the string begins with the prefix.
		EXPECT_EQ(one->Dump().rfind("valueref{", 0), 0u);
	});
	m_world.CollectAll();
}

TEST_F(ValueTest, VeryDeepNestingFailsCleanly) {
	Run([&]() {
		Value* deep = I(0);
		// Each pass wraps the previous value in a new array, giving 5000 levels with no cycle.
		// Cycle detection can't stop this walk, so a separate depth limit has to.
		for (int i = 0; i < 5000; i++) {
			deep = A({ deep });
		}
		const std::string reason = "Value is nested too deeply";
		ExpectValueError([&]() { deep->ToString(); }, osk::EC_OPERATION_FAILED, reason);
		ExpectValueError([&]() { deep->Dump(); }, osk::EC_OPERATION_FAILED, reason);
		ExpectValueError([&]() { deep->Clone(); }, osk::EC_OPERATION_FAILED, reason);
		// All four walks report the same reason. The comparison has the same object on both sides
		// and still has to descend to the limit.
		ExpectValueError([&]() { (void)(*deep == *deep); }, osk::EC_OPERATION_FAILED, reason);

		Value* fine = I(0);
		// 500 levels must still work for both cloning and comparing. The limit therefore lies
		// somewhere between the two depths, and its exact value isn't pinned down here.
		for (int i = 0; i < 500; i++) {
			fine = A({ fine });
		}
		EXPECT_TRUE(*fine == *fine->Clone());
	});
}

TEST_F(ValueTest, Clone) {
	Run([&]() {
		auto* inner = O({ { "n", I(1) } });
		auto* array = A({ inner, Str("s") });
		auto* copy = static_cast<value::Array*>(array->Clone());
		// The ASSERT checks return from the lambda, not from the test function. They stop the body
		// before the elements are indexed and cast.
		ASSERT_EQ(copy->type, Value::T_ARRAY);
		ASSERT_EQ(copy->elements.size(), 2u);
		EXPECT_NE(copy->elements[0], inner);
		auto* inner_copy = static_cast<value::Object*>(copy->elements[0]);
		// Changing the nested copy must leave the source at n: 1, which shows that the clone is
		// deep and not just a new outer array.
		inner_copy->Assign("n", I(2));
		EXPECT_EQ(inner->ToString(), "{ n: 1 }");
		EXPECT_EQ(copy->ToString(), "[ { n: 2 }, s ]");
		EXPECT_EQ(inner_copy->GetSpace(), S());

		// The copy keeps the class, and is made from the source's own context.
		auto* classed = O({ { "a", I(1) } }, "Color");
		auto* classed_copy = static_cast<value::Object*>(classed->Clone());
		EXPECT_EQ(classed_copy->GetObjectClass(), "Color");
		// The clone's context is a child of the source's context, not a sibling under the same
		// parent.
		EXPECT_EQ(classed_copy->GetContext()->GetParentContext(), classed->GetContext());

		// Even Undefined and Null give a new object. The contents are compared through Dump
		// because Range is in the list and has no operator ==.
		for (Value* v : { U(), N(), B(true), I(3), F(0.25f), Str("x"), static_cast<Value*>(new value::Range(S(), 1, {})) }) {
			Value* c = v->Clone();
			EXPECT_NE(c, v);
			EXPECT_EQ(c->Dump(), v->Dump());
		}

		auto* callable = new TestCallable(S());
		// A callable is its own clone, so a cloned container would share it with the source.
		EXPECT_EQ(callable->Clone(), callable);
		auto* element = I(9);
		auto* holder = A({ element });
		// Cloning a reference gives the target itself, with no copy of the target made: the very
		// same pointer comes back. Changing the result therefore changes the original value.
		EXPECT_EQ((new value::ArrayRef(S(), holder, 0))->Clone(), element);
		EXPECT_EQ((new value::ValueRef(S(), holder))->Clone(), holder);
		// Index 5 is past the end of the one-element array, so the clone is an Undefined.
		EXPECT_EQ((new value::ArrayRef(S(), holder, 5))->Clone()->type, Value::T_UNDEFINED);

		ExpectValueError([&]() { LC(1)->Clone(); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "loop controls are not supposed to be cloned");
		ExpectValueError([&]() { (new TestPtr(S()))->Clone(); }, osk::EC_OPERATION_NOT_SUPPORTED,
						 "we don't clone ptr");
		// A range reference stands for several elements and has no single target, so Clone fails
		// with the same error that Deref gives.
		ExpectValueError([&]() { (new value::ArrayRangeRef(S(), holder, {}, {}))->Clone(); },
						 osk::EC_INVALID_DEREFERENCE, "deref of array range refs not supported here");
	});
}

TEST_F(ValueTest, Deref) {
	Run([&]() {
		auto* element = I(1);
		auto* array = A({ element });
		auto* object = O({ { "k", element } });
		EXPECT_EQ((new value::ArrayRef(S(), array, 0))->Deref(), element);
		// Reading one past the end gives an Undefined and must not add an element to the array.
		// The missing key below is held to the same rule.
		auto* past = (new value::ArrayRef(S(), array, 1))->Deref();
		EXPECT_EQ(past->type, Value::T_UNDEFINED);
		EXPECT_EQ(array->elements.size(), 1u);
		EXPECT_EQ((new value::ObjectRef(S(), object, "k"))->Deref(), element);
		EXPECT_EQ((new value::ObjectRef(S(), object, "none"))->Deref()->type, Value::T_UNDEFINED);
		EXPECT_EQ(object->GetProperties().count("none"), 0u);
		// One level only.
		auto* inner = new value::ValueRef(S(), element);
		EXPECT_EQ((new value::ValueRef(S(), inner))->Deref(), inner);
		// A value that isn't a reference dereferences to itself, so callers can call Deref without
		// checking the type first.
		EXPECT_EQ(element->Deref(), element);
		ExpectValueError([&]() { (new value::ArrayRangeRef(S(), array, {}, {}))->Deref(); },
						 osk::EC_INVALID_DEREFERENCE, "deref of array range refs not supported here");
	});
}

TEST_F(ValueTest, SubArraysShareTheElements) {
	Run([&]() {
		auto* e0 = I(0);
		auto* e1 = I(1);
		auto* e2 = I(2);
		auto* array = A({ e0, e1, e2 });
		// The vectors hold pointers, so these comparisons check that the slice contains the very
		// same element objects and not equal copies.
		EXPECT_EQ(array->GetSubArray({}, {})->elements, (std::vector<Value*>{ e0, e1, e2 }));
		// Both bounds are inclusive, so 1 to 1 gives one element. A start after the end, or beyond
		// the array, gives an empty array instead of an error.
		EXPECT_EQ(array->GetSubArray(1, 1)->elements, std::vector<Value*>{ e1 });
		EXPECT_EQ(array->GetSubArray(1, {})->elements, (std::vector<Value*>{ e1, e2 }));
		EXPECT_TRUE(array->GetSubArray(2, 1)->elements.empty());
		EXPECT_TRUE(array->GetSubArray(7, 9)->elements.empty());
		EXPECT_EQ(array->GetSubValue(2), e2);
		EXPECT_EQ(array->GetSubValue(3)->type, Value::T_UNDEFINED);
	});
}

TEST_F(ValueTest, ObjectsSeeThemselvesAsThisAndTheirMakerAsParent) {
	Run([&]() {
		auto* outer = O({});
		// Built directly because O would use the global context as parent; here the outer object's
		// context has to be the parent for "parent" to resolve to outer.
		auto* inner = new value::Object(S(), outer->GetContext(), osk::si_t(), m_ep, {});
		auto* this_ref = inner->GetContext()->GetVariable("this", osk::si_t(), m_ep);
		// "this" is held as a reference, so it takes one Deref to reach the object.
		ASSERT_EQ(this_ref->type, Value::T_VALUEREF);
		EXPECT_EQ(this_ref->Deref(), inner);
		EXPECT_EQ(inner->GetContext()->GetVariable("parent", osk::si_t(), m_ep)->Deref(), outer);
		// At the top there is no "parent".
		EXPECT_THROW(outer->GetContext()->GetVariable("parent", osk::si_t(), m_ep), osk::Exception);
	});
}

TEST_F(ValueTest, ReachableValuesSurviveAndTheRestIsSwept) {
	// Declared outside the lambda because the object is checked after Run has returned. Keep is
	// what makes the pointer still valid then.
	value::Object* kept = nullptr;
	Run([&]() {
		auto* list = A({ I(1), Str("two") });
		// The array holding 3.0 is reachable only through the ArrayRef, so it survives only if
		// marking follows a reference to its target. The variable v below tests the same for an
		// ObjectRef, reached from the kept global context.
		kept = O({ { "list", list }, { "ref", new value::ArrayRef(S(), A({ F(3.0f) }), 0) } });
		m_global->CreateVariable("v", new value::ObjectRef(S(), O({ { "x", B(true) } }), "x"), osk::si_t(), m_ep);
		m_world.Keep(kept);
		A({ I(100), I(200) });  // garbage
		O({ { "g", N() } });
	});
	// Counted after Run and before collecting, so the difference is exactly what the sweep
	// removes: 3 objects for the array and 2 for the object, 5 in all.
	const size_t before = S()->GetObjectsCount();
	EXPECT_GT(m_world.CollectAll(), 0);
	// An array with two Ints; an object with its Null (its context is made
	// only when something asks for it).
	EXPECT_EQ(S()->GetObjectsCount(), before - 5);
	EXPECT_EQ(kept->ToString(), "{ list: [ 1, two ], ref: 3.0 }");
	osk::ExecutionPointer ep;
	EXPECT_EQ(m_global->GetVariable("v", osk::si_t(), ep)->ToString(), "true");

	// Drops both roots: the kept object, and the variable v through Clear. After the next
	// collection kept points to a swept object and must not be used. The global context stays
	// because its own Keep is still in force.
	m_world.Forget(kept);
	m_world.Run([&]() { m_global->Clear(); });
	m_world.CollectAll();
	EXPECT_EQ(S()->GetObjectsCount(), 2u);  // the engine's timer object and the global context
}

}  // namespace
