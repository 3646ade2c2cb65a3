/*
 * Exercises script values the way native code handles them: property writes and native setters,
 * element and range writes of arrays, references, pointers to native variables, wrapped natives
 * and marking by the collector. Test bodies build their values inside Run, which hands the work to
 * the ScriptWorld, and the fixture's short factories allocate them in that world's space. A value
 * needed after the Run that made it is passed to Keep, and Forget gives it up so that a later
 * CollectAll may take it. The global context from the fixture's constructor serves as the default
 * scope for objects and calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gc/Space.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/ValueError.h"
#include "osk/Wrappable.h"
#include "osk/callable/Native.h"
#include "osk/context/ChildContext.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Array.h"
#include "osk/value/ArrayRangeRef.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Bool.h"
#include "osk/value/Exception.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/Object.h"
#include "osk/value/ObjectRef.h"
#include "osk/value/Ptr.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "osk/value/ValueRef.h"
#include "support/ScriptWorld.h"
#include "types/Buffer.h"

namespace {

using osk::Value;
namespace value = osk::value;

// A native object whose script objects show one property and pass writes to
// an optional setter.
class TestNative : public osk::Wrappable {
public:
	// Without a setter the script object refuses Set with "Property is read-only", while Assign
	// still stores.
	explicit TestNative(value::Object::wrapsetter_t setter = nullptr)
		: m_setter(std::move(setter)) {}

	// Makes a new script object at each call, with its own "x" starting at 1, so two objects of
	// one native can differ in their properties. The setter is passed as an lvalue and stays in
	// m_setter, which lets a second Wrap hand out the same one.
	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(
			space, ctx, si, ep, { { "x", new value::Int(space, 1) } }, "Test", this, m_setter);
	}

private:
	value::Object::wrapsetter_t m_setter;
};

class ValueClassesTest : public ::testing::Test {
protected:
	// The context is kept because tests use m_global across several Run and CollectAll calls; the
	// raw pointer alone would not hold it.
	ValueClassesTest() {
		m_world.Run([&]() {
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }

	Value* U() { return new value::Undefined(S()); }
	Value* I(int64_t v) { return new value::Int(S(), v); }
	Value* F(float v) { return new value::Float(S(), v); }
	Value* Str(const std::string& v) { return new value::String(S(), v); }
	value::Array* A(const std::vector<Value*>& elements) { return new value::Array(S(), elements); }
	// Passing another object's context as ctx nests the new object below that object, which is
	// what makes "parent" resolve; without one it sits directly under m_global.
	value::Object* O(const value::Object::properties_t& properties, osk::context::Context* ctx = nullptr) {
		return new value::Object(S(), ctx ? ctx : m_global, osk::si_t(), m_ep, properties);
	}
	Value* Wrap(osk::Wrappable& native) { return native.Wrap(S(), m_global, osk::si_t(), m_ep); }

	// Checks class and text of a ValueError thrown by f. An exception of another type is not
	// caught here and fails the test by itself. Inside this template F names the callable's type
	// and hides the float factory F.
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

	// Declared first and so destroyed last among the members. Natives that are locals of a test
	// body die earlier still, while their script objects may yet be in the space.
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
};

TEST_F(ValueClassesTest, ObjectPropertiesAreWalkedInKeyOrder) {
	Run([&]() {
		auto* object = O({});
		// Insertion order would read "b a c B aa ", so the expected text can come only from sorted
		// keys.
		for (const char* key : { "b", "a", "c", "B", "aa" }) {
			object->Assign(key, Str(key));
		}
		std::string order;
		for (const auto& it : object->GetProperties()) {
			order += it.first + " ";
		}
		// Byte order: upper case first, a prefix before the longer key.
		EXPECT_EQ(order, "B a aa b c ");
		EXPECT_EQ(object->ToString(), "{ B: B, a: a, aa: aa, b: b, c: c }");
	});
}

TEST_F(ValueClassesTest, AssignStoresReplacesAndRemoves) {
	Run([&]() {
		auto* object = O({});
		// Counts the callbacks of Assign, one expected per real change. The running total is 0
		// after the write of undefined to a missing key, 1 after the first store and its repeat, 2
		// after the equal text, 3 after the removal, 5 after two writes of the number, 7 after two
		// of the interned string and 8 after the last removal.
		int changes = 0;
		const std::function<void()> count = [&]() { changes++; };
		Value* text = Str("t");

		object->Assign("k", U(), count);  // missing, undefined: nothing
		EXPECT_EQ(changes, 0);
		object->Assign("k", text, count);
		object->Assign("k", text, count);  // the very same value: nothing
		EXPECT_EQ(changes, 1);
		object->Assign("k", Str("t"), count);  // an equal but other value changes it
		EXPECT_EQ(changes, 2);
		EXPECT_NE(object->Get("k"), text);

		object->Assign("k", U(), count);
		EXPECT_EQ(changes, 3);
		// Get answers Undefined for a missing key, so the map's count is what tells a removed key
		// from one that stores an undefined value.
		EXPECT_EQ(object->GetProperties().count("k"), 0u);
		EXPECT_EQ(object->Get("k")->type, Value::T_UNDEFINED);
		// A number is a new value at each write, even as the same object; so
		// is a value that stands for results made apart.
		Value* one = I(1);
		object->Assign("k", one, count);
		object->Assign("k", one, count);
		EXPECT_EQ(changes, 5);
		Value* shared = Str("s");
		// With this flag the same pointer no longer means the same write, so both Assign calls
		// below count, unlike those with `text` above.
		shared->is_interned = true;
		object->Assign("k", shared, count);
		object->Assign("k", shared, count);
		EXPECT_EQ(changes, 7);
		object->Assign("k", U(), count);
		EXPECT_EQ(changes, 8);

		object->Assign("n", one);
		object->Assign("n", nullptr);  // null removes as well
		EXPECT_TRUE(object->GetProperties().empty());
	});
}

TEST_F(ValueClassesTest, WritesReachTheNativeSetterFirst) {
	struct write_t {
		std::string key;
		Value* value;
		Value* before;  // what the property held while the setter ran
	};
	std::vector<write_t> writes;
	// Captured by reference and still null when the setter is built; the setter reads it during
	// Set, by which time Wrap has filled it in.
	value::Object* object = nullptr;
	TestNative native([&](osk::Wrappable* wrapobj, const std::string& key, Value* value, gc::Space*,
						  osk::context::Context*, const osk::si_t&, osk::ExecutionPointer& ep) {
		EXPECT_NE(wrapobj, nullptr);
		// Recorded before the throw below, so a refused write is counted too. Get still sees the
		// old value because the store comes after the setter returns.
		writes.push_back({ key, value, object->Get(key) });
		if (value->type == Value::T_STRING) {
			throw osk::Exception(osk::EC_TYPE, "no strings", nullptr, osk::si_t(), ep);
		}
	});
	Run([&]() {
		object = static_cast<value::Object*>(Wrap(native));
		// Assign takes a number as new at each write, so the check that a repeated value causes no
		// call uses an array instead.
		Value* two = A({ I(2) });
		object->Set("x", two, S(), m_global, osk::si_t(), m_ep);
		object->Set("x", two, S(), m_global, osk::si_t(), m_ep);  // the same value: no call
		ASSERT_EQ(writes.size(), 1u);
		EXPECT_EQ(writes[0].key, "x");
		EXPECT_EQ(writes[0].value, two);
		EXPECT_EQ(writes[0].before->ToString(), "1");
		EXPECT_EQ(object->Get("x"), two);

		// A setter that refuses leaves the property as it was.
		EXPECT_THROW(object->Set("x", Str("no"), S(), m_global, osk::si_t(), m_ep), osk::Exception);
		EXPECT_EQ(object->Get("x"), two);

		// Removing goes through the setter too.
		object->Set("x", U(), S(), m_global, osk::si_t(), m_ep);
		// The three calls are the array, the refused string and the removal; the repeated array
		// added none.
		EXPECT_EQ(writes.size(), 3u);
		EXPECT_EQ(object->GetProperties().count("x"), 0u);
	});
}

TEST_F(ValueClassesTest, WritesToANativeWithoutSetterAreRefused) {
	TestNative native;
	Run([&]() {
		auto* object = static_cast<value::Object*>(Wrap(native));
		// The position handed to Set must come back in the exception's si, which is how the error
		// points at the writing script line.
		osk::si_t si;
		si.file = "w.osk";
		si.from.line = 4;
		try {
			object->Set("x", I(5), S(), m_global, si, m_ep);
			ADD_FAILURE() << "no error";
		}
		catch (const osk::Exception& e) {
			EXPECT_EQ(e.error_class, "OSKInvalidAssignment");
			EXPECT_EQ(e.reason, "Property is read-only");
			EXPECT_EQ(e.si.from.line, 4u);
		}
		EXPECT_EQ(object->Get("x")->ToString(), "1");
		// Native code fills such objects without the check.
		object->Assign("y", I(6));
		EXPECT_EQ(object->Get("y")->ToString(), "6");

		// A plain object just stores.
		auto* plain = O({});
		plain->Set("x", I(5), S(), m_global, si, m_ep);
		EXPECT_EQ(plain->Get("x")->ToString(), "5");
	});
}

TEST_F(ValueClassesTest, ThisAndParentReferences) {
	Run([&]() {
		auto* outer = O({});
		// Taking outer's context as its scope is what gives inner a parent. The object outer hangs
		// under m_global, where no enclosing object exists, so the same key means something else
		// there.
		auto* inner = O({}, outer->GetContext());

		// "this" yields a ValueRef to the object itself, with no key involved. An ordinary key
		// yields an ObjectRef that names object and key and looks the value up when it is used.
		Value* this_ref = outer->GetRef("this");
		ASSERT_EQ(this_ref->type, Value::T_VALUEREF);
		EXPECT_EQ(this_ref->Deref(), outer);

		// At the top there is no "parent": it is an ordinary key.
		Value* parent = outer->GetRef("parent");
		ASSERT_EQ(parent->type, Value::T_OBJECTREF);
		EXPECT_EQ(static_cast<value::ObjectRef*>(parent)->key, "parent");

		EXPECT_EQ(inner->GetRef("this")->Deref(), inner);
		EXPECT_EQ(inner->GetRef("parent")->Deref(), outer);

		Value* other = inner->GetRef("other");
		ASSERT_EQ(other->type, Value::T_OBJECTREF);
		EXPECT_EQ(static_cast<value::ObjectRef*>(other)->object, inner);
	});
}

TEST_F(ValueClassesTest, ArrayElementWritesStayInsideTheArray) {
	Run([&]() {
		auto* array = A({ I(1), I(2), I(3) });
		array->SetSubValue(2, Str("c"));
		EXPECT_EQ(array->ToString(), "[ 1, 2, c ]");

		// The message shows the index and the last valid one, size - 1 = 2. The second case is the
		// largest size_t, where a check written as index + 1 > size would wrap to 0 and let the
		// write through. Its expected text relies on a 64-bit size_t.
		struct {
			size_t index;
			std::string reason;
		} const cases[] = {
			{ 3, "Invalid index - index is behind last element ( 3 > 2 )" },
			{ std::numeric_limits<size_t>::max(),
			  "Invalid index - index is behind last element ( 18446744073709551615 > 2 )" },
		};
		for (const auto& c : cases) {
			ExpectValueError([&]() { array->SetSubValue(c.index, I(9)); }, "OSKInvalidDereference", c.reason);
		}
		// An empty array has no last index to report, since 0 - 1 would wrap in size_t, so it has
		// a message of its own.
		ExpectValueError(
			[&]() { A({})->SetSubValue(0, I(9)); }, "OSKInvalidDereference", "Invalid index - array is empty");
		EXPECT_EQ(array->ToString(), "[ 1, 2, c ]");

		// Reading past the end gives Undefined and does not grow the array.
		EXPECT_EQ(array->GetSubValue(3)->type, Value::T_UNDEFINED);
		EXPECT_EQ(array->elements.size(), 3u);
		array->Append(I(4));
		EXPECT_EQ(array->ToString(), "[ 1, 2, c, 4 ]");
	});
}

// Scripts fill arrays of integers without an object per element; native code
// and the value operations read them as any array.
TEST_F(ValueClassesTest, ArraysOfIntegersReadAsAnyArray) {
	Run([&]() {
		// 3000000000 is above the largest 32-bit signed integer, 2147483647, so the test fails if
		// either form narrows its elements.
		auto* unboxed = value::Array::OfIntegers(S(), { 1, -2, 3000000000 });
		auto* boxed = A({ I(1), I(-2), I(3000000000) });
		EXPECT_TRUE(unboxed->HoldsIntegers());
		EXPECT_EQ(unboxed->ToString(), boxed->ToString());
		EXPECT_EQ(unboxed->Dump(), boxed->Dump());
		EXPECT_TRUE(*unboxed == *boxed);
		EXPECT_TRUE(*boxed == *unboxed);
		// The last element prints the same but is a string, so equality has to look at types and
		// not at the text.
		EXPECT_FALSE(*unboxed == *A({ I(1), I(-2), Str("3000000000") }));
		EXPECT_TRUE(*unboxed->Clone() == *boxed);
		// The same bytes travel for both.
		types::Buffer unboxed_bytes;
		types::Buffer boxed_bytes;
		Value::Serialize(&unboxed_bytes, unboxed);
		Value::Serialize(&boxed_bytes, boxed);
		EXPECT_EQ(unboxed_bytes.ToString(), boxed_bytes.ToString());

		// Reading one element makes an object of it; the array stays as it is.
		auto* element = unboxed->GetSubValue(2);
		EXPECT_EQ(element->type, Value::T_INT);
		EXPECT_EQ(static_cast<value::Int*>(element)->value, 3000000000);
		EXPECT_TRUE(unboxed->HoldsIntegers());
		// Native code that walks the elements gets objects, from then on.
		std::vector<int64_t> read;
		for (const Value* item : unboxed->elements) {
			ASSERT_EQ(item->type, Value::T_INT);
			read.push_back(static_cast<const value::Int*>(item)->value);
		}
		EXPECT_EQ(read, (std::vector<int64_t>{ 1, -2, 3000000000 }));
		EXPECT_FALSE(unboxed->HoldsIntegers());
		// Push still accepts an integer Val after the switch and has to store it as an object like
		// its neighbours.
		unboxed->Push(osk::Val::Int(4));
		EXPECT_EQ(unboxed->elements.back()->ToString(), "4");

		// Anything else than an integer boxes what was held in place.
		auto* mixed = value::Array::OfIntegers(S(), { 5, 6 });
		mixed->Append(Str("x"));
		EXPECT_FALSE(mixed->HoldsIntegers());
		EXPECT_EQ(mixed->ToString(), "[ 5, 6, x ]");
		EXPECT_EQ(mixed->elements[0]->type, Value::T_INT);
	});
	// Outside any accumulation, as a native holding a result reads it.
	value::Array* kept = nullptr;
	// The array is made in a Run but its elements are first read after that Run has ended, so 7
	// and 8 become objects with no Run around them. Keep holds the array across that gap.
	Run([&]() {
		kept = value::Array::OfIntegers(S(), { 7, 8 });
		m_world.Keep(kept);
	});
	EXPECT_EQ(kept->elements.size(), 2u);
	EXPECT_EQ(kept->elements[1]->ToString(), "8");
	m_world.Forget(kept);
}

TEST_F(ValueClassesTest, ArrayRangeWritesStayInsideTheArray) {
	Run([&]() {
		// A missing `from` starts at index 0, and a write is accepted when from plus the source
		// size is at most 4. From 2 with three elements needs 5 places and is refused, as is one
		// element from 4. For the largest size_t the plain sum would wrap to 0, so it must be
		// refused without relying on that sum.
		struct {
			std::optional<size_t> from, to;
			std::vector<int64_t> source;
			std::string result;  // empty when refused
		} const cases[] = {
			{ 0, 0, { 7, 8 }, "[ 7, 8, 3, 4 ]" },  // the closing index does not limit the copy
			{ 0, 3, { 7, 8, 9 }, "[ 7, 8, 9, 4 ]" },
			{ 1, 3, { 7 }, "[ 1, 7, 3, 4 ]" },  // a shorter source leaves the rest
			{ {}, {}, { 7, 8, 9, 10 }, "[ 7, 8, 9, 10 ]" },
			{ 2, {}, { 7, 8 }, "[ 1, 2, 7, 8 ]" },
			{ 3, 3, {}, "[ 1, 2, 3, 4 ]" },
			{ 2, 3, { 7, 8, 9 }, "" },  // one too many
			{ {}, {}, { 1, 2, 3, 4, 5 }, "" },
			{ 4, {}, { 7 }, "" },
			{ std::numeric_limits<size_t>::max(), {}, { 7 }, "" },
		};
		for (const auto& c : cases) {
			auto* array = A({ I(1), I(2), I(3), I(4) });
			std::vector<Value*> source;
			for (auto v : c.source) {
				source.push_back(I(v));
			}
			auto* source_array = A(source);
			if (c.result.empty()) {
				// A refused write changes nothing at all. With { 7, 8, 9 } from index 2 the first
				// two would have fitted, yet 3 and 4 must remain.
				EXPECT_THROW(array->SetSubArray(c.from, c.to, source_array), osk::ValueError);
				EXPECT_EQ(array->ToString(), "[ 1, 2, 3, 4 ]");
			}
			else {
				array->SetSubArray(c.from, c.to, source_array);
				EXPECT_EQ(array->ToString(), c.result);
			}
		}
		ExpectValueError(
			[&]() { A({ I(1), I(2) })->SetSubArray(1, {}, A({ I(7), I(8) })); }, "OSKInvalidDereference",
			"Invalid range - 2 elements don't fit from index 1 into 2");

		// Written over itself from the start, nothing changes.
		auto* self = A({ I(1), I(2) });
		self->SetSubArray({}, {}, self);
		EXPECT_EQ(self->ToString(), "[ 1, 2 ]");
		// From index 1 the two elements need 1 + 2 = 3 places where 2 exist. A shifted copy of the
		// array onto itself therefore fails on the range and never overlaps its own source.
		EXPECT_THROW(self->SetSubArray(1, {}, self), osk::ValueError);
	});
}

TEST_F(ValueClassesTest, ReferencesReadAndWriteThrough) {
	Run([&]() {
		auto* array = A({ I(1), I(2), I(3) });
		auto* element = array->GetRef(1);
		// Making a reference past the end is allowed. Reading it gives Undefined, and the error
		// comes when something is written through it.
		auto* past = array->GetRef(5);
		auto* range = array->GetRangeRef(1, {});
		EXPECT_EQ(element->array, array);
		EXPECT_EQ(element->Deref()->ToString(), "2");
		EXPECT_EQ(past->Deref()->type, Value::T_UNDEFINED);
		EXPECT_EQ(range->ToString(), "[ 2, 3 ]");

		// Writes through the reference's place show through every reference.
		element->array->SetSubValue(element->index, Str("two"));
		EXPECT_EQ(array->ToString(), "[ 1, two, 3 ]");
		EXPECT_EQ(range->ToString(), "[ two, 3 ]");
		EXPECT_THROW(past->array->SetSubValue(past->index, I(6)), osk::ValueError);
		// The open end stays open in the reference: from 1 the write turns [ 1, two, 3 ] into [ 1,
		// 8, 9 ], and the element reference at index 1 then reads 8.
		range->array->SetSubArray(range->from, range->to, A({ I(8), I(9) }));
		EXPECT_EQ(element->Deref()->ToString(), "8");

		// The read of a range shares the elements.
		Value* shared = array->elements[2];
		auto* sub = array->GetSubArray(range->from, range->to);
		// The range starts at 1, so its element 1 is element 2 of the array. The pointers are
		// equal, as a range read makes a new array without cloning what it holds.
		EXPECT_EQ(sub->elements[1], shared);

		// A reference sees the array as it is at the time of use.
		array->elements.pop_back();
		EXPECT_EQ(range->ToString(), "[ 8 ]");
		EXPECT_EQ(array->GetRef(2)->Deref()->type, Value::T_UNDEFINED);

		// A property reference creates the key when written.
		auto* object = O({});
		// The cast relies on "k" being an ordinary key; "this" would give a ValueRef here.
		auto* property = static_cast<value::ObjectRef*>(object->GetRef("k"));
		EXPECT_EQ(property->Deref()->type, Value::T_UNDEFINED);
		property->object->Set(property->key, I(42), S(), m_global, osk::si_t(), m_ep);
		EXPECT_EQ(object->Get("k")->ToString(), "42");
		EXPECT_EQ(property->Deref()->ToString(), "42");
		object->Assign("k", I(43));
		EXPECT_EQ(property->ToString(), "43");
	});
}

TEST_F(ValueClassesTest, CaughtErrorsBecomeExceptionObjects) {
	Run([&]() {
		osk::Exception error(osk::EC_TYPE, "bad type", m_global, osk::si_t(), m_ep);
		// Reason and type come from the native error, the stack lines from the separate list. They
		// become ordinary properties, which is why the text below shows them in key order, with
		// "stacktrace" before "type".
		auto* object = new value::Exception(
			S(), m_global, osk::si_t(), m_ep, error, { "\tat a.osk:1: x", "\tat a.osk:2: y" });
		EXPECT_EQ(object->GetObjectClass(), "Exception");
		EXPECT_EQ(object->type, Value::T_OBJECT);
		EXPECT_EQ(
			object->ToString(),
			"Exception{ reason: bad type, stacktrace: [ \tat a.osk:1: x, \tat a.osk:2: y ], type: OSKTypeError }");
		// The exception object has a context of its own whose "this" is the object, like a plain
		// script object.
		EXPECT_EQ(object->GetContext()->GetThis()->Deref(), object);
	});
}

TEST_F(ValueClassesTest, NativeFunctionsGetTheirCallAsItIs) {
	Run([&]() {
		osk::si_t call_si;
		call_si.from.line = 9;
		const std::vector<Value*> args = { I(1), Str("a") };
		const std::vector<Value*>* seen_args = nullptr;
		// The callback compares addresses, so position, execution pointer and arguments must reach
		// it by reference; a copy with equal contents would fail. It returns the argument count,
		// which is the 2 expected below.
		auto* native = new osk::callable::Native(
			S(), m_global,
			[&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<Value*>& arguments) -> Value* {
				EXPECT_EQ(space, S());
				EXPECT_EQ(ctx, m_global);
				EXPECT_EQ(&si, &call_si);
				EXPECT_EQ(&ep, &m_ep);
				seen_args = &arguments;
				return new value::Int(space, static_cast<int64_t>(arguments.size()));
			});
		EXPECT_EQ(native->type, Value::T_CALLABLE);
		EXPECT_EQ(native->context, m_global);
		EXPECT_EQ(native->Run(S(), m_global, call_si, m_ep, args)->ToString(), "2");
		EXPECT_EQ(seen_args, &args);
		EXPECT_EQ(native->Clone(), native);

		// A null function is accepted when the callable is made and shows up on the call, as the
		// error of an empty std::function.
		auto* empty = new osk::callable::Native(S(), m_global, nullptr);
		EXPECT_THROW(empty->Run(S(), m_global, call_si, m_ep, args), std::bad_function_call);
	});
}

TEST_F(ValueClassesTest, PointersShowTheVariableNow) {
	// The pointers below hold addresses of these locals, so the variables live outside the Run and
	// are changed between checks to show that nothing was cached.
	long long number = 5;
	float real = std::numeric_limits<float>::quiet_NaN();
	bool flag = false;
	std::string text = "ab";
	Run([&]() {
		auto* n = new value::Ptr<long long>(S(), &number);
		auto* f = new value::Ptr<float>(S(), &real);
		auto* f2 = new value::Ptr<float>(S(), &real);
		auto* b = new value::Ptr<bool>(S(), &flag);
		auto* s = new value::Ptr<std::string>(S(), &text);
		EXPECT_EQ(n->type, Value::T_PTR);
		EXPECT_EQ(n->ptr_type, Value::T_INT);
		EXPECT_EQ(f->ptr_type, Value::T_FLOAT);
		EXPECT_EQ(b->ptr_type, Value::T_BOOL);
		EXPECT_EQ(s->ptr_type, Value::T_STRING);

		EXPECT_TRUE(*n == *I(5));
		EXPECT_FALSE(*n != *I(5));
		// The other numeric type never compares, and raises nothing.
		EXPECT_FALSE(*n == *F(5.0f));
		EXPECT_FALSE(*n < *F(5.0f));
		EXPECT_FALSE(*n > *F(5.0f));
		EXPECT_TRUE(*n != *F(5.0f));
		EXPECT_TRUE(*n < *I(6));
		// A signed comparison is needed here: as an unsigned number -6 would be huge and 5 >= -6
		// would turn false.
		EXPECT_TRUE(*n >= *I(-6));

		// A NaN equals nothing, not even itself through another pointer.
		EXPECT_FALSE(*f == static_cast<const Value&>(*f2));
		// Writing <= as "not greater" would give true for NaN, which is not greater than anything
		// either.
		EXPECT_FALSE(*f <= *f2);
		real = 1.5f;
		EXPECT_TRUE(*f == static_cast<const Value&>(*f2));
		EXPECT_TRUE(*f <= *F(1.5f));

		EXPECT_TRUE(*b < *new value::Bool(S(), true));
		EXPECT_FALSE(*b > *new value::Bool(S(), true));

		EXPECT_TRUE(*s < *Str("abc"));  // a prefix first
		EXPECT_TRUE(*s > *Str("B"));
		EXPECT_TRUE(*s == *Str("ab"));

		// Copies are plain values of the moment.
		Value* copy = n->Clone();
		number = 7;
		EXPECT_EQ(copy->type, Value::T_INT);
		EXPECT_EQ(copy->ToString(), "5");
		EXPECT_EQ(n->Clone()->ToString(), "7");
		EXPECT_EQ(s->Clone()->ToString(), "ab");
		EXPECT_EQ(b->Clone()->ToString(), "false");
		EXPECT_EQ(n->ToString(), "<PTR>");
	});
}

TEST_F(ValueClassesTest, ObjectsOfADestroyedNativeReadAsUndefined) {
	auto native = std::make_unique<TestNative>();
	value::Object* object = nullptr;
	Value* copy = nullptr;
	Run([&]() {
		object = static_cast<value::Object*>(Wrap(*native));
		// The clone is bound to the same native as the original, so both turn undefined when the
		// native goes.
		copy = object->Clone();
		m_world.Keep(object);
		m_world.Keep(copy);
		EXPECT_EQ(object->GetTypeString(), "Object");
		EXPECT_EQ(object->GetWrapobj(), native.get());
	});
	native.reset();
	Run([&]() {
		for (Value* v : { static_cast<Value*>(object), copy }) {
			EXPECT_EQ(v->GetTypeString(), "Undefined");
			EXPECT_EQ(v->ToString(), "undefined");
			EXPECT_EQ(v->Dump(), "undefined{}");
			EXPECT_TRUE(*v == *U());
			EXPECT_EQ(v->Clone()->type, Value::T_UNDEFINED);
		}
		EXPECT_EQ(object->GetWrapobj(), nullptr);
		EXPECT_FALSE(object->HasWrapsetter());
		// The stored properties survive the native. It is the type, the text, equality and Clone
		// that answer as undefined, so code walking the properties still finds "x".
		EXPECT_EQ(object->GetProperties().count("x"), 1u);
	});
	// Collected afterwards without touching the native.
	m_world.Forget(object);
	m_world.Forget(copy);
	m_world.CollectAll();
}

TEST_F(ValueClassesTest, CollectedObjectsLeaveTheirNative) {
	TestNative native;
	Run([&]() {
		// None of the ten objects is kept, so the collection may take them while the native is
		// alive; the native is destroyed afterwards, when the test body ends.
		for (int i = 0; i < 10; i++) {
			Wrap(native);
		}
	});
	EXPECT_GT(m_world.CollectAll(), 0);
	// The native's end must not reach the deleted objects (the sanitizer
	// would see it).
}

TEST_F(ValueClassesTest, WrappedObjectsAreEqualWhenTheyWrapTheSameNative) {
	TestNative a, b;
	Run([&]() {
		auto* a1 = static_cast<value::Object*>(Wrap(a));
		auto* a2 = static_cast<value::Object*>(Wrap(a));
		// Changes a2 to { x: 100, y: 1 } while a1 still has x = 1, so equality can rest only on
		// the shared native. The object of b has the same property as a1 and must still differ.
		a2->Assign("x", I(100));
		a2->Assign("y", I(1));
		EXPECT_TRUE(*a1 == *a2);
		EXPECT_FALSE(*a1 == *Wrap(b));
		// A plain object with the same properties is not the native.
		auto* plain = new value::Object(S(), m_global, osk::si_t(), m_ep, { { "x", I(1) } }, "Test");
		// Both directions are checked because the left operand's operator decides, and here each
		// side takes that place once.
		EXPECT_FALSE(*a1 == *plain);
		EXPECT_FALSE(*plain == *a1);
	});
}

TEST_F(ValueClassesTest, NativesDieWhileTheCollectorDeletesTheirObjects) {
	// Natives destroyed on one thread while the collector deletes their
	// script objects on another: each side must see the other's changes.
	for (int round = 0; round < 20; round++) {
		std::vector<std::unique_ptr<TestNative>> natives;
		for (int i = 0; i < 20; i++) {
			natives.push_back(std::make_unique<TestNative>());
		}
		Run([&]() {
			for (auto& native : natives) {
				for (int i = 0; i < 5; i++) {
					Wrap(*native);
				}
			}
		});
		// Each round has 20 natives with 5 objects each, 100 in all, left without Keep. The
		// collector thread starts before clear() so the two can overlap, and the join keeps rounds
		// apart. Nothing is asserted: a mistake shows as a crash or a sanitizer report.
		std::thread collector([&]() { m_world.CollectAll(); });
		natives.clear();
		collector.join();
	}
}

TEST_F(ValueClassesTest, MarkingFollowsContextsPropertiesAndReferences) {
	Value* kept_ref = nullptr;
	osk::callable::Native* kept_native = nullptr;
	Run([&]() {
		osk::context::ChildContext* scope = nullptr;
		m_global->ForkContext(S(), m_global, osk::si_t(), m_ep, false, [&](osk::context::ChildContext* child) {
			scope = child;
		});
		scope->CreateVariable("v", Str("in scope"), osk::si_t(), m_ep);
		// The child scope is kept through the callable's context, and the array through the
		// reference to its object. If marking skipped one of those links, "v" or "deep" would be
		// gone after the collection below.
		kept_native = new osk::callable::Native(S(), scope, nullptr);
		auto* object = O({ { "p", A({ Str("deep") }) } });
		kept_ref = object->GetRef("p");
		m_world.Keep(kept_ref);
		m_world.Keep(kept_native);
	});
	m_world.CollectAll();
	Run([&]() {
		EXPECT_EQ(kept_ref->ToString(), "[ deep ]");
		EXPECT_EQ(kept_native->context->GetVariable("v", osk::si_t(), m_ep)->ToString(), "in scope");
	});
	// Just a drop in the count is checked, since the number of objects that hang on the reference
	// is no part of the rule.
	const size_t with_both = S()->GetObjectsCount();
	m_world.Forget(kept_ref);
	m_world.CollectAll();
	EXPECT_LT(S()->GetObjectsCount(), with_both);
}

}  // namespace
