/*
 * Tests how the input base class hands an event to its handlers: newest first, until one of them
 * consumes it by returning true. Handlers are registered under an owner address, which also serves
 * to remove them. Most tests register recorders that append their name to a shared trace, dispatch
 * a key event and compare the trace with the expected visiting order. The table may also be
 * changed, or an exception thrown, from inside a handler, and later dispatches must still work.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "input/Event.h"
#include "input/Input.h"

namespace {

// Overriding the clipboard call is enough to create an Input without a platform library behind it.
class TestInput : public input::Input {
public:
	std::string GetClipboardText() override { return ""; }
};

// Handlers that write their name into a shared trace and consume when told.
class InputTest : public ::testing::Test {
public:
	// The handler keeps its own copy of the name but points back to the fixture for the trace, so
	// it must not be called after the fixture is gone.
	input::Input::handler_t Recorder(const std::string& name, bool consume = false) {
		return [this, name, consume](const input::Event&) {
			trace.push_back(name);
			return consume;
		};
	}

	// Returns what ProcessEvent reports: true if a handler consumed the event, false if none did
	// or there are none.
	bool Dispatch() {
		input::Event event;
		event.SetType(input::EV_KEY_DOWN);
		return in.ProcessEvent(event);
	}

	// Clears the trace first, so the result covers this one dispatch only.
	std::vector<std::string> DispatchTrace() {
		trace.clear();
		Dispatch();
		return trace;
	}

	TestInput in;
	std::vector<std::string> trace;
	// Only the addresses of these matter, as owner keys; their values are never read.
	int a = 0, b = 0, c = 0, d = 0;
};

typedef std::vector<std::string> names;

TEST_F(InputTest, NewestHandlerSeesTheEventFirstAndConsumptionStopsTheVisit) {
	EXPECT_FALSE(Dispatch());  // no handlers

	// b consumes, so a, the oldest, is not reached and the trace ends at b.
	in.AddHandler(&a, Recorder("a"));
	in.AddHandler(&b, Recorder("b", true));
	in.AddHandler(&c, Recorder("c"));
	trace.clear();
	EXPECT_TRUE(Dispatch());
	EXPECT_EQ(trace, (names{ "c", "b" }));

	in.RemoveHandler(&b);
	trace.clear();
	EXPECT_FALSE(Dispatch());
	EXPECT_EQ(trace, (names{ "c", "a" }));

	// A handler added again after its removal is the newest.
	in.AddHandler(&b, Recorder("b"));
	EXPECT_EQ(DispatchTrace(), (names{ "b", "c", "a" }));
}

// A second add under the same owner is ignored: the first handler stays, at its old place, and the
// consuming one never runs.
TEST_F(InputTest, OwnerKeepsItsFirstHandler) {
	in.AddHandler(&a, Recorder("first"));
	in.AddHandler(&b, Recorder("b"));
	in.AddHandler(&a, Recorder("second", true));
	EXPECT_EQ(DispatchTrace(), (names{ "b", "first" }));
}

// Unknown, null and already removed owners are all accepted without effect.
TEST_F(InputTest, RemovingAnUnknownOwnerChangesNothing) {
	in.AddHandler(&a, Recorder("a"));
	in.RemoveHandler(&b);
	in.RemoveHandler(nullptr);
	EXPECT_EQ(DispatchTrace(), (names{ "a" }));
	in.RemoveHandler(&a);
	in.RemoveHandler(&a);
	EXPECT_EQ(DispatchTrace(), (names{}));
}

TEST_F(InputTest, EmptyHandlerIsRefused) {
	in.AddHandler(&a, Recorder("a"));
	EXPECT_THROW(in.AddHandler(&b, input::Input::handler_t()), std::invalid_argument);
	// The refused owner holds no place: a real handler can still be added.
	in.AddHandler(&b, Recorder("b"));
	EXPECT_EQ(DispatchTrace(), (names{ "b", "a" }));
}

// The rule behind the cases: a handler removed before its turn is not called, and one added during
// a visit waits for the next visit. Removing and re-adding an older owner therefore skips it now
// and makes it the newest afterwards.
TEST_F(InputTest, HandlersChangingTheTableDuringDispatch) {
	// Each case runs one dispatch over handlers a (oldest), b, c (newest), with
	// b doing something to the table; then a second dispatch shows the table.
	const struct {
		const char* name;
		std::function<void(InputTest&)> action_of_b;
		names first;
		names second;
	} cases[] = {
		{ "removes itself", [](InputTest& t) { t.in.RemoveHandler(&t.b); }, { "c", "b", "a" }, { "c", "a" } },
		{ "removes an older one", [](InputTest& t) { t.in.RemoveHandler(&t.a); }, { "c", "b" }, { "c", "b" } },
		{ "removes a newer one", [](InputTest& t) { t.in.RemoveHandler(&t.c); }, { "c", "b", "a" }, { "b", "a" } },
		{ "adds one", [](InputTest& t) { t.in.AddHandler(&t.d, t.Recorder("d")); }, { "c", "b", "a" },
		  { "d", "c", "b", "a" } },
		{ "removes and re-adds an older one",
		  [](InputTest& t) {
			  t.in.RemoveHandler(&t.a);
			  t.in.AddHandler(&t.a, t.Recorder("a2"));
		  },
		  { "c", "b" }, { "a2", "c", "b" } },
	};
	for (const auto& tc : cases) {
		SCOPED_TRACE(tc.name);
		InputTest& t = *this;
		// Rebuild the table for this case.
		for (const void* owner : { (const void*)&a, (const void*)&b, (const void*)&c, (const void*)&d }) {
			// d is included because the "adds one" case leaves it in the table.
			in.RemoveHandler(owner);
		}
		in.AddHandler(&a, Recorder("a"));
		// b acts in the first dispatch only, so that the second shows the resulting table
		// unchanged. The handler refers to this variable and to the case, so it must not be
		// dispatched after its iteration; the next case removes it before dispatching.
		bool acted = false;
		in.AddHandler(&b, [&t, &tc, &acted](const input::Event&) {
			t.trace.push_back("b");
			if (!acted) {
				acted = true;
				tc.action_of_b(t);
			}
			return false;
		});
		in.AddHandler(&c, Recorder("c"));
		EXPECT_EQ(DispatchTrace(), tc.first);
		EXPECT_EQ(DispatchTrace(), tc.second);
	}
}

// c runs, b throws, and a is not reached. The exception passes through ProcessEvent to the caller,
// and the table can still be edited and dispatched.
TEST_F(InputTest, HandlerThatThrowsStopsTheVisitAndLeavesTheTableUsable) {
	in.AddHandler(&a, Recorder("a"));
	in.AddHandler(&b, [](const input::Event&) -> bool { throw std::runtime_error("handler failed"); });
	in.AddHandler(&c, Recorder("c"));
	trace.clear();
	EXPECT_THROW(Dispatch(), std::runtime_error);
	EXPECT_EQ(trace, (names{ "c" }));
	in.RemoveHandler(&b);
	EXPECT_EQ(DispatchTrace(), (names{ "c", "a" }));
}

// Uses negative values to show that position and scroll amount arrive with their sign.
TEST_F(InputTest, HandlersSeeTheEventAsOffered) {
	input::Event seen;
	in.AddHandler(&a, [&seen](const input::Event& e) {
		seen = e;
		return true;
	});
	input::Event event;
	event.SetType(input::EV_MOUSE_SCROLL);
	event.data.mouse = { 5, -7, 0, -3 };
	EXPECT_TRUE(in.ProcessEvent(event));
	EXPECT_EQ(seen.type, input::EV_MOUSE_SCROLL);
	EXPECT_EQ(seen.flags, input::EF_MOUSE);
	EXPECT_EQ(seen.data.mouse.x, 5);
	EXPECT_EQ(seen.data.mouse.y, -7);
	EXPECT_EQ(seen.data.mouse.scroll_y, -3);
}

TEST(InputNamingTest, ClassPath) {
	TestInput in;
	EXPECT_EQ(in.GetNamespace(), "Input::");
	EXPECT_EQ(in.GetClassName(), "Input");
}

}  // namespace
