/*
 * Exercises the event handlers, listeners and custom values that osk::Wrappable and
 * osk::GCWrappable give to native objects, and the argument checks used by native functions. The
 * fixture holds one script world and one global context, and its helpers On, Off and Trigger pass
 * both on to the object under test. Callables from Handler write to m_calls and m_args, so a test
 * registers, triggers and then reads the order of calls from there. Script values are allocated
 * inside Run, while full collections happen between Run blocks. ErrorOf turns a thrown
 * osk::Exception into text to compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gc/Space.h"
#include "osk/Bindings.h"
#include "osk/ErrorClass.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/GCWrappable.h"
#include "osk/OSK.h"
#include "osk/Wrappable.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/ArrayRef.h"
#include "osk/value/Array.h"
#include "osk/value/Bool.h"
#include "osk/value/Float.h"
#include "osk/value/Int.h"
#include "osk/value/Object.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"

namespace {

using osk::Value;
namespace value = osk::value;

class Native : public osk::Wrappable {
public:
	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(space, ctx, si, ep, {}, "Native", this);
	}

	// Stores the address alone: the target is on its way out, so the tests compare the pointer and
	// do not dereference it.
	void OnListenedDestroyed(osk::Wrappable* target) override { gone.push_back(target); }

	std::vector<osk::Wrappable*> gone;
};

// Unlike Native, this one is itself an object of the garbage-collected space, so a test must hold
// it with Keep for as long as it uses it across collections.
class GCNative : public osk::GCWrappable {
public:
	explicit GCNative(gc::Space* space)
		: osk::GCWrappable(space) {}

	Value* Wrap(gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) override {
		return new value::Object(space, ctx, si, ep, {}, "GCNative", this);
	}
};

class WrappableTest : public ::testing::Test {
protected:
	WrappableTest() {
		m_world.Run([&]() {
			// The context is allocated in the space, so it is created inside Run and handed to
			// Keep at once; m_global is a plain pointer and would not hold it through CollectAll.
			m_global = new osk::context::GlobalContext(m_world.GetOSK(), "");
			m_world.Keep(m_global);
		});
	}

	void Run(const std::function<void()>& f) { m_world.Run(f); }
	gc::Space* S() const { return m_world.GetSpace(); }

	// A handler that logs its name and the argument object's "n", and
	// returns what make gives (null: nothing).
	value::Callable* Handler(const std::string& name, std::function<Value*(gc::Space*)> make = nullptr) {
		// name and make are captured by value because the callable outlives this call. The
		// captured this ties it to the fixture, whose vectors it fills.
		return new osk::callable::Native(
			S(), m_global,
			[this, name, make](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
							   const std::vector<Value*>& arguments) -> Value* {
				std::string text = name;
				// Only a single object argument is logged with its "n": Trigger(native, "a", 7)
				// makes handler "a1" log "a1(7)". Any other argument list logs the bare name.
				if (arguments.size() == 1 && arguments[0]->type == Value::T_OBJECT) {
					text += "(" + static_cast<value::Object*>(arguments[0])->Get("n")->ToString() + ")";
				}
				m_calls.push_back(text);
				// A null entry keeps m_args in step with m_calls when a handler gets no arguments.
				m_args.push_back(arguments.empty() ? nullptr : arguments[0]);
				return make ? make(space) : nullptr;
			});
	}

	uint16_t On(osk::Wrappable& native, const std::string& event, value::Callable* handler) {
		return native.On(S(), m_global, osk::si_t(), m_ep, event, handler);
	}
	void Off(osk::Wrappable& native, const std::string& event, uint16_t id) {
		native.Off(S(), m_global, osk::si_t(), m_ep, event, id);
	}
	Value* Trigger(
		osk::Wrappable& native, const std::string& event, int64_t n = 0,
		const osk::Wrappable::expected_type_t& expected = {}) {
		// The callback fills the argument map and the handlers then see it as one object, which is
		// how n reaches them as property "n". An empty expected type, the default here, turns the
		// result check off.
		return native.Trigger(
			S(), m_global, osk::si_t(), m_ep, event,
			[n](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				std::map<std::string, Value*>& args) { args["n"] = new value::Int(space, n); },
			expected);
	}

	template <typename F>
	std::string ErrorOf(F f) {
		try {
			f();
		}
		catch (const osk::Exception& e) {
			// The class goes in parentheses before the reason, so an exception without a class
			// reads "() reason". Exceptions of other types pass through and fail the test.
			return "(" + e.error_class + ") " + e.reason;
		}
		return "no error";
	}

	// Declared first and so destroyed last, after the members below that the callables and calls
	// refer to.
	test::ScriptWorld m_world;
	osk::context::GlobalContext* m_global = nullptr;
	osk::ExecutionPointer m_ep;
	std::vector<std::string> m_calls;
	std::vector<Value*> m_args;
};

TEST_F(WrappableTest, HandlerIdsCountPerObjectAndRunInOrder) {
	Native native, other;
	Run([&]() {
		EXPECT_EQ(On(native, "a", Handler("a1")), 1);
		EXPECT_EQ(On(native, "b", Handler("b1")), 2);
		EXPECT_EQ(On(native, "a", Handler("a2")), 3);
		// The counter belongs to the object, not to the event: "b" above took 2 from the same row
		// as "a", while a second object starts at 1 again.
		EXPECT_EQ(On(other, "a", Handler("x")), 1);

		Value* result = Trigger(native, "a", 7);
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "a1(7)", "a2(7)" }));
		// Both got the one argument object.
		EXPECT_EQ(m_args[0], m_args[1]);
		// No expected type and nothing returned: false.
		ASSERT_EQ(result->type, Value::T_BOOL);
		EXPECT_FALSE(static_cast<value::Bool*>(result)->value);

		// Without handlers, false as well; with them, the last one's result.
		EXPECT_EQ(Trigger(native, "none")->ToString(), "false");
		On(native, "c", Handler("c1", [](gc::Space* s) { return new value::Int(s, 1); }));
		On(native, "c", Handler("c2", [](gc::Space* s) { return new value::String(s, "last"); }));
		EXPECT_EQ(Trigger(native, "c")->ToString(), "last");
	});
}

TEST_F(WrappableTest, IdsSkipZeroAndTheIdsAnEventStillUses) {
	Native native;
	Run([&]() {
		// One callable is registered many times here. Each On gives a new id, so equal handlers
		// are not merged.
		auto* handler = Handler("h");
		EXPECT_EQ(On(native, "kept", handler), 1);
		EXPECT_EQ(On(native, "kept", handler), 2);
		// Wind the counter round: 3 to 65535 come and go.
		for (uint32_t expected = 3; expected <= 65535; expected++) {
			const uint16_t id = On(native, "churn", handler);
			ASSERT_EQ(id, expected);
			// Frees the id at once, so "churn" holds at most one handler during the loop, while
			// the object's counter still moves on by one each round.
			Off(native, "churn", id);
		}
		// 0 is never given out, and 1 and 2 are still in use for "kept".
		EXPECT_EQ(On(native, "kept", handler), 3);
		// Another event may use them again.
		EXPECT_EQ(On(native, "churn", handler), 4);
		Off(native, "kept", 1);
		Off(native, "kept", 2);
		// Of the ids 1, 2 and 3 on "kept", two were just removed, so a single call proves that Off
		// took exactly those and not the handler that got its id after the wrap.
		Trigger(native, "kept");
		EXPECT_EQ(m_calls.size(), 1u);  // only the handler with id 3 is left
	});
}

TEST_F(WrappableTest, AnEventWithEveryIdInUseRefusesMore) {
	Native native;
	Run([&]() {
		auto* handler = Handler("h");
		// The loop variable is wider than the 16-bit ids: a uint16_t could never exceed 65535 and
		// the loop would not end. All nonzero ids are taken afterwards.
		for (uint32_t i = 1; i <= 65535; i++) {
			ASSERT_EQ(On(native, "full", handler), i);
		}
		EXPECT_EQ(
			ErrorOf([&]() { On(native, "full", handler); }),
			"(OSKInvalidCall) No free handler id for event [full]");
		// Other events still get ids, and the full one takes one freed.
		EXPECT_EQ(On(native, "other", handler), 1);
		// 500 is now the one id that "full" does not use, so the next On has to land on it
		// wherever the counter stands.
		Off(native, "full", 500);
		EXPECT_EQ(On(native, "full", handler), 500);
	});
}

TEST_F(WrappableTest, Removal) {
	Native native;
	Run([&]() {
		for (int i = 0; i < 3; i++) {
			On(native, "three", Handler("t"));
		}
		EXPECT_TRUE(native.HasHandlers("three"));
		// Id 0 is not a handler's id but means the whole event: it drops the entry with all three
		// handlers, so HasHandlers turns false.
		Off(native, "three", 0);
		EXPECT_FALSE(native.HasHandlers("three"));
		Trigger(native, "three");
		EXPECT_TRUE(m_calls.empty());

		// Removing an event that has no entry is no error.
		Off(native, "never", 0);
		Off(native, "never", 5);

		// The three handlers above used up 1 to 3, so these two get 4 and 5. Id 7 below has not
		// been given out, and since "ev" has an entry, removing it is an error, unlike for
		// "never".
		const uint16_t first = On(native, "ev", Handler("e1"));
		const uint16_t second = On(native, "ev", Handler("e2"));
		EXPECT_EQ(ErrorOf([&]() { Off(native, "ev", 7); }), "(OSKInvalidCall) Callback [ev/7] not found");
		Off(native, "ev", first);
		Trigger(native, "ev");
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "e2(0)" }));

		// Removing the last one by id leaves an empty entry: still "has
		// handlers", and a trigger runs nothing, not even "*".
		On(native, "*", Handler("star"));
		Off(native, "ev", second);
		// The "*" entry has to go before the check below: with it in place HasHandlers is true for
		// any event name and would say nothing about the empty "ev" entry.
		Off(native, "*", 0);
		EXPECT_TRUE(native.HasHandlers("ev"));
		m_calls.clear();
		EXPECT_EQ(Trigger(native, "ev")->ToString(), "false");
		EXPECT_TRUE(m_calls.empty());

		// Drops the empty entry too, which removing by id did not. Ids 1 to 6 are used by now
		// ("three" 1 to 3, "ev" 4 and 5, "*" 6), hence the 7 that follows.
		native.ClearHandlers();
		EXPECT_FALSE(native.HasHandlers("ev"));
		// Ids go on counting after a clear.
		EXPECT_EQ(On(native, "ev", Handler("e")), 7);
	});
}

TEST_F(WrappableTest, WildcardHandlersRunForEventsWithoutTheirOwn) {
	Native native;
	Run([&]() {
		EXPECT_EQ(Trigger(native, "*")->ToString(), "false");
		On(native, "own", Handler("own"));
		On(native, "*", Handler("star", [](gc::Space* s) { return new value::String(s, "from star"); }));
		// No handler was registered under this name; the wildcard alone makes the answer true.
		EXPECT_TRUE(native.HasHandlers("anything"));

		EXPECT_EQ(Trigger(native, "other", 3)->ToString(), "from star");
		// The event's own handler returns nothing, so the result is false. The wildcard is not
		// asked as a second choice, or "from star" would show up here.
		EXPECT_EQ(Trigger(native, "own", 4)->ToString(), "false");
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "star(3)", "own(4)" }));

		// Once the "*" entry is gone, nothing runs; a trigger of "*" itself
		// then gives false.
		Off(native, "*", 0);
		m_calls.clear();
		EXPECT_EQ(Trigger(native, "other")->ToString(), "false");
		EXPECT_EQ(Trigger(native, "*")->ToString(), "false");
		EXPECT_TRUE(m_calls.empty());
	});
}

TEST_F(WrappableTest, ResultTypesAreChecked) {
	Native native;
	Run([&]() {
		const auto boolean = [](gc::Space* s) { return new value::Bool(s, true); };
		On(native, "ev", Handler("first", boolean));
		On(native, "ev", Handler("second", [](gc::Space* s) { return new value::Int(s, 5); }));
		On(native, "ev", Handler("third", boolean));
		// Results are checked as the handlers run: "first" passes, "second" returns Int 5 and ends
		// the trigger, so "third" is missing from the log. The exception carries no class, hence
		// the empty parentheses.
		EXPECT_EQ(
			ErrorOf([&]() { Trigger(native, "ev", 0, Value::T_BOOL); }),
			"() Event handler is expected to return Bool, got Int: 5");
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "first(0)", "second(0)" }));

		// A handler that returns null is fine without an expected type, but once one is given,
		// nothing counts as a wrong type.
		On(native, "nothing", Handler("n"));
		EXPECT_EQ(
			ErrorOf([&]() { Trigger(native, "nothing", 0, Value::T_BOOL); }),
			"() Event handler is expected to return Bool, got nothing");

		On(native, "fine", Handler("f", boolean));
		EXPECT_EQ(Trigger(native, "fine", 0, Value::T_BOOL)->ToString(), "true");
		// No handlers: false without a check.
		EXPECT_EQ(Trigger(native, "none", 0, Value::T_INT)->ToString(), "false");
	});
}

TEST_F(WrappableTest, HandlersChangingHandlersWorkOnASnapshot) {
	Native native;
	Run([&]() {
		// Declared before the callable that captures it by reference, and filled in only after
		// that callable is registered, because the id does not exist earlier.
		uint16_t second = 0;
		auto* adder = new osk::callable::Native(
			S(), m_global,
			[&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<Value*>&) -> Value* {
				m_calls.push_back("adder");
				On(native, "ev", Handler("added"));
				Off(native, "ev", second);
				return nullptr;
			});
		On(native, "ev", adder);
		second = On(native, "ev", Handler("removed"));
		Trigger(native, "ev");
		// The removed one still ran, the added one waits for the next time.
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "adder", "removed(0)" }));
		m_calls.clear();
		// The adder runs first, registers one more handler and then asks to remove the same id
		// again. Off throws for the missing id and that ends the trigger, so neither handler added
		// so far gets to run.
		EXPECT_THROW(Trigger(native, "ev"), osk::Exception);  // second is gone now
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "adder" }));
	});
}

TEST_F(WrappableTest, AThrowingHandlerEndsTheTrigger) {
	Native native;
	Run([&]() {
		auto* thrower = new osk::callable::Native(
			S(), m_global,
			[](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
			   const std::vector<Value*>&) -> Value* { throw osk::Exception(osk::EC_GAME, "boom", ctx, si, ep); });
		On(native, "ev", thrower);
		On(native, "ev", Handler("after"));
		// The exception leaves Trigger with its class and reason intact, and the handler
		// registered after the thrower is not reached.
		EXPECT_EQ(ErrorOf([&]() { Trigger(native, "ev"); }), "(OSKGameError) boom");
		EXPECT_TRUE(m_calls.empty());
		// The table is unchanged and usable.
		EXPECT_EQ(On(native, "ev", Handler("more")), 3);
	});
}

TEST_F(WrappableTest, ListenersAreToldOfTheEnd) {
	Native listener, other;
	auto target = std::make_unique<Native>();
	// Listening is counted, not a yes or no: two adds and one removal leave listener with one
	// listen, so it is told once. The other one is back at zero and hears nothing.
	target->AddListener(&listener);
	target->AddListener(&listener);
	target->AddListener(&other);
	target->RemoveListener(&listener);
	target->RemoveListener(&other);
	target->RemoveListener(&other);  // holds no listen any more: nothing
	// The address must be taken before reset, since target is null afterwards and the expectation
	// needs something to compare with.
	auto* dying = target.get();
	target.reset();
	EXPECT_EQ(listener.gone, (std::vector<osk::Wrappable*>{ dying }));
	EXPECT_TRUE(other.gone.empty());
}

TEST_F(WrappableTest, CustomValues) {
	Native native;
	Run([&]() {
		// An absent key gives a null pointer, not an Undefined value, so callers have to check
		// before using the result.
		EXPECT_EQ(native.GetCustomValue("k"), nullptr);
		EXPECT_FALSE(native.HasCustomValue("k"));
		Value* one = new value::Int(S(), 1);
		native.SetCustomValue("k", one);
		EXPECT_EQ(native.GetCustomValue("k"), one);
		EXPECT_TRUE(native.HasCustomValue("k"));
		// Storing Undefined makes HasCustomValue false, as if the key were not there. The value is
		// set again below so that UnsetCustomValue has a real one to remove.
		native.SetCustomValue("k", new value::Undefined(S()));
		EXPECT_FALSE(native.HasCustomValue("k"));
		native.SetCustomValue("k", one);
		native.UnsetCustomValue("k");
		EXPECT_EQ(native.GetCustomValue("k"), nullptr);
	});
}

TEST_F(WrappableTest, CopiesStartEmptyAndAssignmentKeepsEachOwnSide) {
	Native native;
	Run([&]() {
		On(native, "ev", Handler("h"));
		native.SetCustomValue("k", new value::Int(S(), 1));
		Native copy(native);
		EXPECT_FALSE(copy.HasHandlers("ev"));
		EXPECT_FALSE(copy.HasCustomValue("k"));
		// The copy is wrapped before the assignment, so the last check can show that assigning
		// leaves the link between this object and the copy alone. Handlers do not move across
		// either, in whichever direction one looks.
		Value* wrapped = copy.Wrap(S(), m_global, osk::si_t(), m_ep);
		copy = native;
		EXPECT_FALSE(copy.HasHandlers("ev"));
		EXPECT_TRUE(native.HasHandlers("ev"));
		EXPECT_EQ(static_cast<value::Object*>(wrapped)->GetWrapobj(), &copy);
	});
}

TEST_F(WrappableTest, GCWrappablesKeepTheirHandlersAndValues) {
	GCNative* native = nullptr;
	value::Callable* handler = nullptr;
	Run([&]() {
		native = new GCNative(S());
		m_world.Keep(native);
		handler = Handler("h");
		On(*native, "ev", handler);
		native->SetCustomValue("v", new value::String(S(), "custom"));
		EXPECT_TRUE(native->IsPersisted(handler));
	});
	// Between the two Run blocks only the kept native holds the handler and the string. Both must
	// still work afterwards, which shows that registering and setting persist them.
	m_world.CollectAll();
	Run([&]() {
		Trigger(*native, "ev", 2);
		EXPECT_EQ(m_calls, (std::vector<std::string>{ "h(2)" }));
		EXPECT_EQ(native->GetCustomValue("v")->ToString(), "custom");
		Off(*native, "ev", 0);
		// Removal has to give up the persisted reference, or the callable would stay alive as long
		// as the native. It is registered again next to test the same for ClearHandlers.
		EXPECT_FALSE(native->IsPersisted(handler));
		On(*native, "ev", handler);
		native->ClearHandlers();
		EXPECT_FALSE(native->IsPersisted(handler));
	});
	const size_t before = S()->GetObjectsCount();
	m_world.CollectAll();
	EXPECT_LT(S()->GetObjectsCount(), before);  // the handler went
	// Ends the hold taken by Keep, so the final collection can take the native as well.
	m_world.Forget(native);
	m_world.CollectAll();
}

TEST_F(WrappableTest, ArgumentChecks) {
	Run([&]() {
		Value* i = new value::Int(S(), 1);
		Value* f = new value::Float(S(), 1.0f);
		auto* array = new value::Array(S(), { f });
		// A reference to the array's element, not the Float itself, used to see whether the checks
		// look through it.
		Value* ref = array->GetRef(0);
		Value* color = new value::Object(S(), m_global, osk::si_t(), m_ep, {}, "Color");
		const std::vector<Value*> one = { i };
		const std::vector<Value*> three = { i, ref, color };
		const auto check = [&](const std::function<void()>& f) { return ErrorOf(f); };
		osk::context::Context* c = m_global;
		const osk::si_t si;
		auto& ep = m_ep;

		// Each entry pairs a call with the text ErrorOf gives for it. Both ends of a range are
		// allowed, and argument positions count from 0. The type checks also return the argument
		// with references resolved: for position 1 that is f, not ref.
		struct {
			std::function<void()> f;
			std::string error;
		} const cases[] = {
			{ [&]() { osk::ExpectArgs(one, 2, c, si, ep); }, "(OSKInvalidCall) Expected 2 arguments, found 1" },
			{ [&]() { osk::ExpectArgs(three, 1, c, si, ep); }, "(OSKInvalidCall) Expected 1 arguments, found 3" },
			{ [&]() { osk::ExpectArgs(one, 1, c, si, ep); }, "no error" },
			{ [&]() { osk::ExpectArgsRange(three, 1, 2, c, si, ep); },
			  "(OSKInvalidCall) Expected 1 to 2 arguments, found 3" },
			{ [&]() { osk::ExpectArgsRange({}, 1, 2, c, si, ep); },
			  "(OSKInvalidCall) Expected 1 to 2 arguments, found 0" },
			{ [&]() { osk::ExpectArgsRange(one, 1, 2, c, si, ep); }, "no error" },
			{ [&]() { osk::ExpectArgsMax(three, 2, c, si, ep); },
			  "(OSKInvalidCall) Expected at most 2 arguments, found 3" },
			{ [&]() { osk::ExpectArgsMax(three, 3, c, si, ep); }, "no error" },
			// References are judged by what they refer to.
			{ [&]() { osk::ExpectArgType(three, 1, Value::T_INT, c, si, ep); },
			  "(OSKInvalidCall) Argument 1 is expected to be Int, found: Float" },
			{ [&]() { EXPECT_EQ(osk::ExpectArgType(three, 1, Value::T_FLOAT, c, si, ep), f); }, "no error" },
			{ [&]() { osk::ExpectArgObjectClass(three, 0, "Color", c, si, ep); },
			  "(OSKInvalidCall) Argument 0 is expected to be Object, found: Int" },
			{ [&]() { osk::ExpectArgObjectClass(three, 2, "Tile", c, si, ep); },
			  "(OSKInvalidCall) Argument 2 is expected to be object of class Tile, found class: Color" },
			{ [&]() { EXPECT_EQ(osk::ExpectArgObjectClass(three, 2, "Color", c, si, ep), color); }, "no error" },
		};
		for (const auto& test_case : cases) {
			EXPECT_EQ(check(test_case.f), test_case.error);
		}
	});
}

}  // namespace
