// Event handlers: how a validate step's answer is read, and that the steps
// run with what they are given.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/backend/event/EventHandler.h"
#include "osk/Exception.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/callable/Native.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Bool.h"
#include "osk/value/Int.h"
#include "osk/value/Null.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "support/ScriptWorld.h"

namespace {

using game::backend::event::EventHandler;

// The answer is a function of the space, not a ready value, so a table of cases can be built
// outside world.Run and each value allocated only when its step is called.
typedef std::function<osk::Value*(gc::Space*)> answer_t;
const answer_t kNothing = [](gc::Space*) -> osk::Value* { return nullptr; };

class EventHandlerTest : public ::testing::Test {
protected:
	EventHandlerTest() {
		world.Run([&]() {
			// Built inside Run because it is allocated on the world's heap, and handed to Keep
			// because the later Run blocks of each test still use it.
			context = new osk::context::GlobalContext(world.GetOSK(), "");
			world.Keep(context);
		});
	}

	// Makes a callable step that records the arguments it was given, then returns whatever the
	// answer produces. The answer is captured by copy because the callable outlives this call; the
	// fixture is captured by pointer, so steps must not run after it is gone.
	osk::Value* Step(const answer_t& answer) {
		return new osk::callable::Native(world.GetSpace(), context,
			[answer, this](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
				const std::vector<osk::Value*>& args) -> osk::Value* {
				seen = args;
				return answer(space);
			});
	}

	test::ScriptWorld world;
	osk::context::GlobalContext* context = nullptr;
	// Arguments of the latest Step call. Each call overwrites them, and the pointers are kept only
	// for comparing identity.
	std::vector<osk::Value*> seen;
};

// The type of the answer decides, not its truthiness. Null, undefined and empty text accept; other
// text becomes the reason word for word. Int 0 is still refused, with "unexpected result type from
// handler: Int".
TEST_F(EventHandlerTest, ValidateAnswersAreReadByType) {
	const struct {
		const char* what;
		answer_t answer;
		const char* refusal;  // null: accepted
	} cases[] = {
		{ "nothing", [](gc::Space*) -> osk::Value* { return nullptr; }, nullptr },
		{ "undefined", [](gc::Space* s) -> osk::Value* { return new osk::value::Undefined(s); }, nullptr },
		{ "null", [](gc::Space* s) -> osk::Value* { return new osk::value::Null(s); }, nullptr },
		{ "empty text", [](gc::Space* s) -> osk::Value* { return new osk::value::String(s, ""); }, nullptr },
		{ "text", [](gc::Space* s) -> osk::Value* { return new osk::value::String(s, "Not your unit"); },
			"Not your unit" },
		{ "true", [](gc::Space* s) -> osk::Value* { return new osk::value::Bool(s, true); },
			"unexpected result type from handler: Bool" },
		{ "int", [](gc::Space* s) -> osk::Value* { return new osk::value::Int(s, 0); },
			"unexpected result type from handler: Int" },
	};
	for (const auto& c : cases) {
		world.Run([&]() {
			osk::ExecutionPointer ep;
			auto* handler = new EventHandler(world.GetSpace(), "move", Step(c.answer), nullptr, Step(c.answer),
				Step(c.answer));
			osk::Value* argument = new osk::value::Int(world.GetSpace(), 7);
			// Validate returns a heap-allocated reason that the caller must delete, or null for
			// acceptance, hence the unique_ptr.
			std::unique_ptr<std::string> reason(
				handler->Validate(world.GetSpace(), context, osk::si_t(), ep, { argument }));
			if (c.refusal) {
				// Must be an ASSERT, as the next line dereferences the reason. It leaves only this
				// lambda, so the loop goes on to the remaining cases.
				ASSERT_NE(reason, nullptr) << c.what;
				EXPECT_EQ(*reason, c.refusal) << c.what;
			} else {
				EXPECT_EQ(reason, nullptr) << c.what;
			}
			// The size is checked before indexing. Comparing pointers then shows that the step
			// received the very same object, not an equal copy.
			ASSERT_EQ(seen.size(), 1u);
			EXPECT_EQ(seen[0], argument);
		});
	}
}

TEST_F(EventHandlerTest, StepsReturnTheirResultsAndErrorsPassOn) {
	world.Run([&]() {
		osk::ExecutionPointer ep;
		gc::Space* space = world.GetSpace();
		// The steps are passed as validate, resolve, apply, rollback. Resolve is null here, which
		// is what makes HasResolve false.
		auto* without = new EventHandler(space, "a", Step(kNothing), nullptr, Step(kNothing), Step(kNothing));
		EXPECT_FALSE(without->HasResolve());

		// Three separate objects, compared by pointer below, so a handler that ran the wrong step
		// or wrapped a result would fail.
		auto* resolved = new osk::value::Int(space, 1);
		auto* applied = new osk::value::Int(space, 2);
		auto* rolled = new osk::value::Int(space, 3);
		// Built directly instead of through Step, because the exception needs the context, source
		// info and execution pointer, which an answer never sees.
		auto* failing = new osk::callable::Native(space, context,
			[](gc::Space*, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
				const std::vector<osk::Value*>&) -> osk::Value* {
				throw osk::Exception(osk::EC_GAME, "refused", ctx, si, ep);
			});
		auto* with = new EventHandler(space, "b", failing, Step([&](gc::Space*) { return resolved; }),
			Step([&](gc::Space*) { return applied; }), Step([&](gc::Space*) { return rolled; }));
		EXPECT_TRUE(with->HasResolve());
		EXPECT_EQ(with->Resolve(space, context, osk::si_t(), ep, {}), resolved);
		EXPECT_EQ(with->Apply(space, context, osk::si_t(), ep, {}), applied);
		EXPECT_EQ(with->Rollback(space, context, osk::si_t(), ep, {}), rolled);
		// A throwing validate step is not turned into a refusal reason: the exception reaches the
		// caller.
		EXPECT_THROW(with->Validate(space, context, osk::si_t(), ep, {}), osk::Exception);

		// A step that is not callable is refused, not run.
		auto* broken = new EventHandler(space, "c", new osk::value::Int(space, 5), nullptr, nullptr, nullptr);
		EXPECT_THROW(broken->Validate(space, context, osk::si_t(), ep, {}), osk::Exception);
		// Apply was given null rather than a wrong type, and that throws as well.
		EXPECT_THROW(broken->Apply(space, context, osk::si_t(), ep, {}), osk::Exception);
	});
}

TEST_F(EventHandlerTest, HandlerKeepsItsStepsAlive) {
	EventHandler* handler = nullptr;
	world.Run([&]() {
		handler = new EventHandler(world.GetSpace(), "keep", Step(kNothing), Step(kNothing), Step(kNothing),
			Step(kNothing));
		// Only the handler is kept. Its steps are reachable through it alone, so they survive the
		// collection only if the handler reports them to the collector.
		world.Keep(handler);
	});
	// Collects between the two Run blocks, once the code that created the steps has returned.
	world.CollectAll();
	world.Run([&]() {
		osk::ExecutionPointer ep;
		// Calling the steps is the real check, since it needs them to be still alive. Their null
		// answer reads as acceptance here and comes back unchanged from Resolve.
		EXPECT_EQ(handler->Validate(world.GetSpace(), context, osk::si_t(), ep, {}), nullptr);
		EXPECT_EQ(handler->Resolve(world.GetSpace(), context, osk::si_t(), ep, {}), nullptr);
	});
}

}  // namespace
