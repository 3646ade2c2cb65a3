// The animation manager: definitions from scripts, single animations and
// sequences on locked tiles, the view's reports, and the snapshot section.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/ErrorOf.h"
#include "../unit/UnitWorld.h"
#include "game/backend/animation/Def.h"
#include "game/backend/animation/FramesRow.h"
#include "game/backend/unit/Unit.h"
#include "support/ErrorClasses.h"
#include "types/Buffer.h"

namespace {

using game::FrontendRequest;
namespace animation = game::backend::animation;
using game::backend::animation::FramesRow;
using test::kGameError;
using test::kInvalidCall;

// Positional arguments follow the constructor: row_x 0, row_y 16, a 32 x 24 frame, its centre (16,
// 12), then padding 1, 8 frames in rows of 4, scales 1.0 and 0.5, and 400 ms. The centre comes
// before the padding, so swapping them still compiles. The raw pointer goes straight to
// DefineAnimation; no test deletes it.
FramesRow* NewFlash(const std::string& id = "flash") {
	return new FramesRow(id, "fx.pcx", 0, 16, 32, 24, 16, 12, 1, 8, 4, 1.0f, 0.5f, 400, "boom.wav");
}

// Values are script source text, so a string carries its own quotes: 'fx.pcx' in quotes is a
// String while a bare 1 is an Int. A change with the value "-" drops the property, and a change
// whose key is not in the list adds one. The list leaves out frame_center_x, frames_per_row and
// scale_x, which the definition does not require; the cases below add them to give them a wrong
// type.
std::string AnimationDefinition(const std::map<std::string, std::string>& changes = {}) {
	return test::ObjectLiteral(
		{
			{ "type", "'frames_row'" },
			{ "file", "'fx.pcx'" },
			{ "row_x", "0" },
			{ "row_y", "16" },
			{ "frame_width", "33" },
			{ "frame_height", "24" },
			{ "frame_padding", "1" },
			{ "frames_count", "8" },
			{ "duration_ms", "400" },
			{ "sound", "'boom.wav'" },
		},
		changes);
}

// A fresh world per test, with one animation, "flash", already defined. Running-animation ids and
// sequence ids therefore start from the same values in each test, which the literal ids in the
// expectations rely on.
class AnimationManagerTest : public ::testing::Test {
protected:
	// Taking the requests here drops the view's request for "flash", so a later call to Requests
	// returns only what the test itself caused.
	void SetUp() override {
		world.am->DefineAnimation(NewFlash());
		world.Requests();
	}

	// Both parts are compared because the same text could come from a different error class, and
	// scripts tell errors apart by class. The last argument only labels a failure in a
	// table-driven loop.
	void ExpectError(const test::ScriptOutcome& outcome, const std::string& error_class, const std::string& reason,
		const std::string& what) {
		EXPECT_EQ(outcome.reason, reason) << what;
		EXPECT_EQ(outcome.error_class, error_class) << what;
	}

	// The running-animation ids of the shows the view was asked for.
	std::vector<size_t> Shown(const std::vector<FrontendRequest>& requests) {
		// Other kinds of request are skipped, so a caller that must rule out, say, an abort has to
		// look at the full list itself.
		std::vector<size_t> ids;
		for (const auto& request : requests) {
			if (request.type == FrontendRequest::FR_ANIMATION_SHOW) {
				ids.push_back(request.data.animation_show.running_animation_id);
			}
		}
		return ids;
	}

	bool Locked(size_t x, size_t y) { return world.Tile(x, y)->IsLocked(); }

	test::UnitWorld world;
};

// Each row breaks one thing, and the first two pin the order. A missing type is reported although
// the id "flash" is taken, so the type is read first; a taken id is reported although "mesh" is
// unsupported, so the id is checked before the kind. The sound file comes last, which is why the
// row with no changes at all still fails in this world.
TEST_F(AnimationManagerTest, DefinitionChecksInOrder) {
	const struct {
		std::string id;
		std::map<std::string, std::string> changes;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ "flash", { { "type", "-" } }, kInvalidCall, "Property 'type' is expected but not found" },
		{ "flash", { { "type", "'mesh'" } }, kGameError, "Animation \"flash\" already exists" },
		{ "new", { { "type", "'mesh'" } }, kGameError, "Unsupported animation type: mesh" },
		{ "new", { { "file", "1" } }, kInvalidCall, "Property 'file' is expected to be String, found: Int" },
		{ "new", { { "frame_height", "-" } }, kInvalidCall, "Property 'frame_height' is expected but not found" },
		{ "new", { { "frame_center_x", "1.0" } }, kInvalidCall,
			"Property 'frame_center_x' is expected to be Int, found: Float" },
		{ "new", { { "frame_padding", "-" } }, kInvalidCall, "Property 'frame_padding' is expected but not found" },
		{ "new", { { "frames_per_row", "'4'" } }, kInvalidCall,
			"Property 'frames_per_row' is expected to be Int, found: String" },
		{ "new", { { "scale_x", "2" } }, kInvalidCall, "Property 'scale_x' is expected to be Float, found: Int" },
		{ "new", { { "duration_ms", "-" } }, kInvalidCall, "Property 'duration_ms' is expected but not found" },
		{ "new", { { "sound", "-" } }, kInvalidCall, "Property 'sound' is expected but not found" },
		// No sound loader gives the sound: checked after everything else.
		{ "new", {}, kGameError, "Failed to load animation sound 'boom.wav'" },
	};
	// Write runs the source with write access to the game state; Try, used further down, runs it
	// without.
	for (const auto& c : cases) {
		ExpectError(world.Write("am.define('" + c.id + "', " + AnimationDefinition(c.changes) + ");"), c.error_class,
			c.reason, c.reason);
	}
	// A refused definition must leave no trace, neither in the manager nor in what the view is
	// told.
	EXPECT_EQ(world.am->GetDef("new"), nullptr);
	EXPECT_TRUE(world.Requests().empty());
	// The same complete definition without write access stops at the guard, before the sound is
	// looked for.
	ExpectError(world.Try("am.define('new', " + AnimationDefinition() + ");"), kGameError,
		"Game state is read-only. Try using events?", "read-only");
	ExpectError(world.Write("am.define('new');"), kInvalidCall, "Expected 2 arguments, found 1", "count");
}

TEST_F(AnimationManagerTest, DefiningAndUndefiningTellTheView) {
	// The second object differs in its file name, which lets the checks below tell which of the
	// two is kept and which is sent.
	world.am->DefineAnimation(new FramesRow("flash", "other.pcx", 0, 0, 1, 1, 0, 0, 0, 1, 1, 1.0f, 1.0f, 1, "x.wav"));
	// A taken id keeps its definition; the view hears of the new one all the same.
	EXPECT_EQ(static_cast<const FramesRow*>(world.am->GetDef("flash"))->file, "fx.pcx");
	// SetUp has emptied the list, so the single request here belongs to the duplicate definition.
	auto requests = world.Requests();
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_ANIMATION_DEFINE);
	// The request holds the definition as a blob, not a pointer to the manager's object, so it has
	// to be decoded to see what the view will get. Unserialize returns an object the caller owns.
	types::Buffer blob(*requests[0].data.animation_define.serialized_animation);
	std::unique_ptr<animation::Def> sent(animation::Def::Unserialize(blob));
	EXPECT_EQ(static_cast<const FramesRow*>(sent.get())->file, "other.pcx");

	// An unknown id is an error here and sends nothing: the single request counted below comes
	// from the successful undefine.
	ExpectError(world.Write("am.undefine('none');"), kGameError, "Animation \"none\" does not exist", "unknown");
	ASSERT_EQ(world.Write("am.undefine('flash');").reason, "");
	EXPECT_EQ(world.am->GetDef("flash"), nullptr);
	requests = world.Requests();
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_ANIMATION_UNDEFINE);
	EXPECT_EQ(*requests[0].data.animation_undefine.animation_id, "flash");
	EXPECT_TRUE(world.Logged("> Defining animation ('flash')"));
	EXPECT_TRUE(world.Logged("> Undefining animation ('flash')"));
}

TEST_F(AnimationManagerTest, SingleAnimationLocksItsTileUntilTheViewReports) {
	// The callable increments a script variable and needs no write access, so the plain Run around
	// FinishAnimation below is enough for it.
	ASSERT_EQ(world.Write("let done = 0; am.show_animation('flash', tile(2, 2), () => { done++; });").reason, "");
	const auto requests = world.Requests();
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_ANIMATION_SHOW);
	const auto& show = requests[0].data.animation_show;
	// The first id handed out is 2.
	EXPECT_EQ(show.running_animation_id, 2u);
	EXPECT_EQ(*show.animation_id, "flash");
	EXPECT_TRUE(Locked(2, 2));

	// FinishAnimation stands for the view's report that the animation has ended. The tile stays
	// locked until this call, however long that takes.
	world.Run([&]() { world.am->FinishAnimation(2); });
	EXPECT_FALSE(Locked(2, 2));
	// A second report, or one for an unknown id, does nothing.
	world.Run([&]() {
		world.am->FinishAnimation(2);
		world.am->FinishAnimation(77);
	});
	// Neither the repeated report nor the unknown id 77 may start or abort something in the view.
	EXPECT_TRUE(world.Requests().empty());

	// An unknown definition leaves the tile unlocked.
	ExpectError(world.Write("am.show_animation('none', tile(2, 2), () => {});"), kGameError,
		"Animation 'none' is not defined", "unknown");
	EXPECT_FALSE(Locked(2, 2));
	// The callable may be left out, as the range of 2 to 3 arguments shows, but when given it must
	// be callable.
	const struct {
		const char* source;
		std::string reason;
	} cases[] = {
		{ "am.show_animation('flash');", "Expected 2 to 3 arguments, found 1" },
		{ "am.show_animation('flash', p0);", "Argument 1 is expected to be object of class Tile, found class: Player" },
		{ "am.show_animation('flash', 3);", "Argument 1 is expected to be Object, found: Int" },
		{ "am.show_animation('flash', tile(2, 2), 3);", "Argument 2 is expected to be Callable, found: Int" },
	};
	for (const auto& c : cases) {
		ExpectError(world.Write(c.source), kInvalidCall, c.reason, c.source);
	}
	// Arguments are checked before the tile is locked; otherwise the last row, which names a valid
	// tile and a bad callable, would leave it locked with no animation to release it.
	EXPECT_FALSE(Locked(2, 2));
}

// Tile (2, 2) appears twice in the list, first and last, so the test also shows that the sequence
// holds its locks as a whole instead of freeing a tile when one element on it ends.
TEST_F(AnimationManagerTest, SequencePlaysInOrderOnceLocked) {
	const auto outcome = world.Write(
		"let log = [];\n"
		"let a = am.show_animations([\n"
		"  { id: 'flash', tile: tile(2, 2), oncomplete: () => { log []= 1; } },\n"
		"  { id: 'flash', tile: tile(4, 2) },\n"
		"  { id: 'flash', tile: tile(2, 2), oncomplete: () => { log []= 3; } },\n"
		"]);\n"
		"let empty = am.show_animations([]);\n"
		"return [ a, empty ];");
	ASSERT_EQ(outcome.reason, "");
	// Sequence ids count from 1 and are separate from the running-animation ids the view sees,
	// which start at 2. An empty list starts nothing and returns undefined.
	EXPECT_EQ(outcome.value, "[ 1, undefined ]");
	// Both tiles are locked at the start, although the animation on (4, 2) has not been asked for
	// yet.
	EXPECT_TRUE(Locked(2, 2));
	EXPECT_TRUE(Locked(4, 2));
	// Only the first is asked for until the view reports it.
	auto shown = Shown(world.Requests());
	ASSERT_EQ(shown.size(), 1u);
	// Two reports, two follow-up shows: finishing the first asks for the second, finishing the
	// second asks for the third. The id changes each time, so it is taken again from the new
	// requests.
	for (int step = 0; step < 2; step++) {
		world.Run([&]() { world.am->FinishAnimation(shown[0]); });
		EXPECT_TRUE(Locked(2, 2));
		EXPECT_TRUE(Locked(4, 2));
		shown = Shown(world.Requests());
		ASSERT_EQ(shown.size(), 1u);
	}
	// The third report ends the sequence, and with it all locks go at once.
	world.Run([&]() { world.am->FinishAnimation(shown[0]); });
	EXPECT_FALSE(Locked(2, 2));
	EXPECT_FALSE(Locked(4, 2));
	EXPECT_TRUE(world.Requests().empty());
	// The sequence has left the registry: stopping it does nothing.
	ASSERT_EQ(world.Try("am.stop_animations(1);").reason, "");
	EXPECT_TRUE(world.Requests().empty());
	// The empty call used no id.
	EXPECT_EQ(world.Write("return am.show_animations([ { id: 'flash', tile: tile(6, 6) } ]);").value, "2");
}

// The view reports long after the call that asked for the animations: the
// scope of that call is gone, and the collector has run. A callable given to
// two shows lives until both end; a native method as the callable raises its
// refusal safely; a sequence's next show after an undefined animation fails
// cleanly too.
TEST_F(AnimationManagerTest, CallbacksOutliveTheCallsThatGaveThem) {
	world.DefineWorms();
	// The game is put into its running state before the script spawns a unit.
	world.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
	// Health starts at 1.0 and the callable "done" adds 1.0 at each of its two runs, giving the
	// 3.0 checked below. The third show passes a native method directly, and the sequence has such
	// a method on its second element.
	ASSERT_EQ(world.Write("let u = um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(4, 4), morale: 2, "
						  "health: 1.0 });\n"
						  "(() => {\n"
						  "  let done = () => { u.health = u.health + 1.0; };\n"
						  "  am.show_animation('flash', tile(2, 2), done);\n"
						  "  am.show_animation('flash', tile(4, 2), done);\n"
						  "})();\n"
						  "(() => { am.show_animation('flash', tile(6, 2), um.despawn_unit); })();\n"
						  "(() => {\n"
						  "  am.show_animations([ { id: 'flash', tile: tile(2, 4) }, { id: 'flash', tile: tile(4, 4), "
						  "oncomplete: um.despawn_unit } ]);\n"
						  "})();")
				  .reason,
		"");
	const auto shown = Shown(world.Requests());
	// Three single shows and the first element of the sequence. The second element waits for its
	// turn, so it is not counted.
	ASSERT_EQ(shown.size(), 4u);
	// Shows already running do not need the definition to finish; the sequence does need it for
	// its next element, which is what the last finish below runs into.
	world.am->UndefineAnimation("flash");
	// Collect is repeated until it reports nothing more to do, so that anything left unreachable
	// by the returned functions is really gone.
	while (world.Space()->Collect()) {
	}
	// Returns the reason of the error that FinishAnimation raised, or an empty string when it
	// raised none. Collecting again before each finish checks that the callables still waiting
	// survived the finish before.
	const auto finish = [&](size_t id) {
		while (world.Space()->Collect()) {
		}
		std::string reason;
		// As a later move or despawn in an event step finishes them.
		world.game.WithRW([&]() {
			world.Run([&]() {
				try {
					world.am->FinishAnimation(id);
				} catch (const osk::Exception& e) {
					reason = e.reason;
				}
			});
		});
		return reason;
	};
	EXPECT_EQ(finish(shown[0]), "");
	EXPECT_EQ(finish(shown[1]), "");
	// Counted before the third show is finished; the health check below reads this unit.
	ASSERT_EQ(world.um->GetUnits().size(), 1u);
	EXPECT_FLOAT_EQ(world.um->GetUnits().begin()->second->GetHealth(), 3.0f);
	// The manager calls the callable with no arguments. For um.despawn_unit that is a script
	// error, which must come out of FinishAnimation as an exception and not break the manager.
	EXPECT_EQ(finish(shown[2]), "Expected 1 arguments, found 0");
	// The failure happens while asking for the second element, so that element's own callable is
	// not reached; otherwise the reason would be the argument count again.
	EXPECT_EQ(finish(shown[3]), "Animation 'flash' is not defined");
	// Locks are released in the failing cases as well: (6, 2) belongs to the refused native call,
	// (2, 4) and (4, 4) to the sequence that could not go on.
	for (const auto& [x, y] : { std::pair{ 2, 2 }, { 4, 2 }, { 6, 2 }, { 2, 4 }, { 4, 4 } }) {
		EXPECT_FALSE(Locked(x, y)) << x << " " << y;
	}
}

// The second element's callable throws if it is run. Since stopping must return no error, the test
// also proves that a stopped animation does not count as completed.
TEST_F(AnimationManagerTest, StoppedSequenceReleasesItsTiles) {
	ASSERT_EQ(world.Write("am.show_animations([ { id: 'flash', tile: tile(2, 2) }, "
						  "{ id: 'flash', tile: tile(4, 2), oncomplete: () => { throw Error('ran'); } }, "
						  "{ id: 'flash', tile: tile(6, 2) } ]);")
				  .reason,
		"");
	auto shown = Shown(world.Requests());
	// After this report the second animation is the running one and the third has not been asked
	// for, so the sequence is stopped in the middle.
	world.Run([&]() { world.am->FinishAnimation(shown.at(0)); });
	shown = Shown(world.Requests());
	ASSERT_EQ(shown.size(), 1u);
	// Stopping needs no event step.
	ASSERT_EQ(world.Try("am.stop_animations(1);").reason, "");
	const auto requests = world.Requests();
	// One abort is enough: the first animation has ended and the third was not started, so the
	// view knows of nothing else to stop.
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_ANIMATION_ABORT);
	EXPECT_EQ(requests[0].data.animation_abort.running_animation_id, shown[0]);
	// The tile of the finished first element was still held by the sequence and is freed by the
	// stop too.
	EXPECT_FALSE(Locked(2, 2));
	EXPECT_FALSE(Locked(4, 2));
	EXPECT_FALSE(Locked(6, 2));
	// A late report for the stopped animation is ignored.
	world.Run([&]() { world.am->FinishAnimation(shown[0]); });
	EXPECT_TRUE(world.Requests().empty());
}

// A sequence stopped from its own "oncomplete" ends there as it does when
// stopped from outside: quietly, with no later animation, and its tiles are
// unlocked once, not again after the callable that may lock them anew.
TEST_F(AnimationManagerTest, ASequenceStoppedFromItsOwnCallbackEndsThere) {
	const struct {
		const char* what;
		std::string elements;
		bool relocked;  // the callable shows an animation on tile (2, 2)
	} cases[] = {
		{ "first of two", "{ id: 'flash', tile: tile(2, 2), oncomplete: () => { am.stop_animations(#id); } }, "
			"{ id: 'flash', tile: tile(4, 2) }", false },
		{ "last", "{ id: 'flash', tile: tile(4, 2) }, { id: 'flash', tile: tile(2, 2), oncomplete: () => { "
			"am.stop_animations(#id); am.show_animation('flash', tile(2, 2)); } }", true },
	};
	// Counts along with the manager's sequence ids: the callable's source must name its own
	// sequence before the call has returned the id. The returned value is then compared with this
	// guess, 1 for the first row and 2 for the second.
	size_t id = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		id++;
		std::string elements = c.elements;
		// "#id" occurs once in each row's source, so replacing the first match is enough.
		elements.replace(elements.find("#id"), 3, std::to_string(id));
		ASSERT_EQ(world.Write("return am.show_animations([ " + elements + " ]);").value, std::to_string(id));
		auto shown = Shown(world.Requests());
		// In this row the stopping callable belongs to the second element, so the first one has to
		// be finished before it can run.
		if (c.relocked) {
			world.Run([&]() { world.am->FinishAnimation(shown.at(0)); });
			shown = Shown(world.Requests());
		}
		std::string reason;
		// The finish runs under WithRW, as in an event step, so that the callable may change game
		// state.
		world.game.WithRW([&]() {
			world.Run([&]() {
				try {
					world.am->FinishAnimation(shown.at(0));
				} catch (const osk::Exception& e) {
					reason = e.reason;
				}
			});
		});
		EXPECT_EQ(reason, "");
		const auto requests = world.Requests();
		// The one show in the second row is the animation the callable itself started. Any further
		// show would mean the stopped sequence went on.
		EXPECT_EQ(Shown(requests).size(), c.relocked ? 1u : 0u);
		for (const auto& request : requests) {
			// The animation whose callable runs has already ended for the view, so there is
			// nothing to abort.
			EXPECT_NE(request.type, FrontendRequest::FR_ANIMATION_ABORT);
		}
		// In the second row this lock was taken by the callable after the stop. If the manager
		// released the sequence's tiles once more when the callable returns, the tile would be
		// free under a running animation.
		EXPECT_EQ(Locked(2, 2), c.relocked);
		EXPECT_FALSE(Locked(4, 2));
		// Gone from the registry.
		ASSERT_EQ(world.Try("am.stop_animations(" + std::to_string(id) + ");").reason, "");
		EXPECT_TRUE(world.Requests().empty());
	}
}

// Three ways to fail: in a callable, at a later element, and at the first element. The sequence
// ids tie them together: the first two calls use 1 and 2, the third is refused, and the good call
// at the end gets 3.
TEST_F(AnimationManagerTest, FailuresEndTheSequence) {
	// A throwing callable ends the sequence at once.
	ASSERT_EQ(world.Write("am.show_animations([ { id: 'flash', tile: tile(2, 2), oncomplete: () => { "
						  "throw Error('stop'); } }, { id: 'flash', tile: tile(4, 2) } ]);")
				  .reason,
		"");
	auto shown = Shown(world.Requests());
	// The script's error leaves FinishAnimation, but only after the locks are gone, as the next
	// lines check.
	world.Run([&]() { EXPECT_THROW(world.am->FinishAnimation(shown.at(0)), osk::Exception); });
	EXPECT_FALSE(Locked(2, 2));
	EXPECT_FALSE(Locked(4, 2));
	EXPECT_TRUE(Shown(world.Requests()).empty());

	// An unknown definition later in the list fails when its turn comes.
	ASSERT_EQ(world.Write("return am.show_animations([ { id: 'flash', tile: tile(2, 2) }, { id: 'none', tile: "
						  "tile(4, 2) } ]);")
				  .value,
		"2");
	shown = Shown(world.Requests());
	// Definitions are looked up when an element's turn comes. The call itself therefore succeeded,
	// and the missing one surfaces from the report on the first animation.
	world.Run([&]() {
		try {
			world.am->FinishAnimation(shown.at(0));
			ADD_FAILURE() << "no error";
		} catch (const osk::Exception& e) {
			EXPECT_EQ(e.reason, "Animation 'none' is not defined");
		}
	});
	EXPECT_FALSE(Locked(2, 2));
	EXPECT_FALSE(Locked(4, 2));

	// One in the first place fails the call itself, and the id is not used up.
	ExpectError(world.Write("am.show_animations([ { id: 'none', tile: tile(2, 2) } ]);"), kGameError,
		"Animation 'none' is not defined", "first");
	// When the first show cannot start, the locks taken for the list must be undone before the
	// error reaches the script.
	EXPECT_FALSE(Locked(2, 2));
	EXPECT_EQ(world.Write("return am.show_animations([ { id: 'flash', tile: tile(2, 2) } ]);").value, "3");
}

// The whole list is checked before anything starts. Each faulty element is placed after a good
// one, so a check made element by element while playing would show the first animation before
// finding the fault.
TEST_F(AnimationManagerTest, SequenceElementChecks) {
	const struct {
		std::string element;
		std::string reason;
	} cases[] = {
		{ "5", "Invalid array element in show_animations(): expected Object, got Int: 5" },
		{ "{ tile: tile(2, 2) }", "Element of show_animations() does not contain property: id" },
		{ "{ id: 3, tile: tile(2, 2) }",
			"Element of show_animations(): property id is of wrong type. Expected: String, got Int: 3" },
		{ "{ id: 'flash' }", "Element of show_animations() does not contain property: tile" },
		{ "{ id: 'flash', tile: 'x' }",
			"Element of show_animations(): property tile is of wrong type. Expected: Object, got String: x" },
		{ "{ id: 'flash', tile: { x: 1 } }", "Element of show_animations(): property tile is not of class Tile: { x: 1 }" },
		{ "{ id: 'flash', tile: tile(2, 2), oncomplete: 1 }",
			"Element of show_animations(): property oncomplete is of wrong type. Expected: Callable, got Int: 1" },
	};
	for (const auto& c : cases) {
		// A faulty second element: the first is not started.
		ExpectError(world.Write("am.show_animations([ { id: 'flash', tile: tile(4, 4) }, " + c.element + " ]);"),
			kGameError, c.reason, c.element);
		// Tile (4, 4) belongs to the good element; a lock on it would mean the list was acted on
		// before it was fully read.
		EXPECT_FALSE(Locked(4, 4)) << c.element;
	}
	EXPECT_TRUE(world.Requests().empty());
	// The two calls show the order of checks here: a wrong argument type is reported even without
	// write access, while a valid empty list gets as far as the write guard.
	ExpectError(
		world.Try("am.show_animations(5);"), kInvalidCall, "Argument 0 is expected to be Array, found: Int", "type");
	ExpectError(
		world.Try("am.show_animations([]);"), kGameError, "Game state is read-only. Try using events?", "guard");
	// Nothing was registered: the first good call gets id 1.
	EXPECT_EQ(world.Write("return am.show_animations([ { id: 'flash', tile: tile(2, 2) } ]);").value, "1");
}

// Section layout: the number of definitions, then for each its id and its blob as strings, then
// the animation id counter.
TEST_F(AnimationManagerTest, SnapshotSection) {
	world.am->DefineAnimation(NewFlash("spark"));
	// Uses up id 2. The value saved is the last id handed out, so 2 is written and the world that
	// reads it goes on with 3.
	world.Run([&]() { world.am->AddAnimationCallback([](size_t) {}); });
	world.Requests();
	types::Buffer written;
	world.am->Serialize(written);
	EXPECT_TRUE(world.Logged("> Serializing 2 animation defs"));
	EXPECT_TRUE(world.Logged("> Saved next animation id: 2"));

	// Reading works through a second buffer made from the bytes, item by item, until nothing is
	// left over.
	types::Buffer items(written.ToString());
	EXPECT_EQ(items.ReadInt(), 2);
	for (int i = 0; i < 2; i++) {
		const std::string id = items.ReadString();
		types::Buffer blob(items.ReadString());
		// The id is stored twice, beside the blob and inside it; both must agree.
		EXPECT_EQ(std::unique_ptr<animation::Def>(animation::Def::Unserialize(blob))->id, id);
	}
	EXPECT_EQ(items.ReadInt(), 2);
	EXPECT_EQ(items.GetRemaining(), 0u);

	// Built directly, without the fixture's SetUp, so this world starts with no "flash" and both
	// definitions can only come from the section.
	test::UnitWorld other;
	types::Buffer read(written.ToString());
	other.am->Unserialize(read);
	EXPECT_NE(other.am->GetDef("flash"), nullptr);
	EXPECT_NE(other.am->GetDef("spark"), nullptr);
	// Reading definitions back also tells the view of each, since its own copies come from these
	// requests.
	EXPECT_EQ(other.RequestTypes(), (std::vector<FrontendRequest::request_type_t>{
										FrontendRequest::FR_ANIMATION_DEFINE, FrontendRequest::FR_ANIMATION_DEFINE }));
	EXPECT_EQ(other.am->AddAnimationCallback([](size_t) {}), 3u);

	// A negative count and 2 to the power of 40 are followed by a single integer. Reading must end
	// in an exception that the snapshot reader can catch, not in a huge allocation or loop.
	for (const int64_t count : { int64_t(-1), int64_t(1) << 40 }) {
		types::Buffer hostile;
		hostile.WriteInt(count);
		hostile.WriteInt(7);
		types::Buffer bad(hostile.ToString());
		EXPECT_THROW(other.am->Unserialize(bad), std::runtime_error);
	}

	// A counter that would hand out 0, at once or after wrapping, is
	// refused and the counter stays.
	for (const int64_t counter : { int64_t(0), int64_t(-1), INT64_MIN }) {
		types::Buffer hostile;
		hostile.WriteInt(0);
		hostile.WriteInt(counter);
		types::Buffer bad(hostile.ToString());
		// The message is compared in full so that a refusal for another reason, such as a short
		// buffer, does not pass.
		EXPECT_EQ(test::ErrorOf([&]() { other.am->Unserialize(bad); }),
			"invalid next animation id: " + std::to_string(counter));
	}
	// The call before the refused sections returned 3, so 4 shows that none of them touched the
	// counter.
	EXPECT_EQ(other.am->AddAnimationCallback([](size_t) {}), 4u);
}

}  // namespace

namespace {

// This world is built with true, and unlike the fixture's it can resolve sounds: 'menu down.wav'
// is found there, 'no such.wav' is not.
TEST(AnimationSoundTest, ASoundThatDoesNotResolveIsAScriptError) {
	test::UnitWorld world(true);
	const std::string define = "am.define('flash', " + AnimationDefinition({ { "sound", "'menu down.wav'" } }) + ");";
	ASSERT_EQ(world.Write(define).reason, "");
	EXPECT_NE(world.am->GetDef("flash"), nullptr);
	// Caught by the script like any other refusal of define.
	const auto outcome = world.Write("let r = 'defined'; try { am.define('boom', " +
		AnimationDefinition({ { "sound", "'no such.wav'" } }) +
		"); } catch { : (e) => { r = [ e.type, e.reason ]; } } return r;");
	// An empty reason means the script's own catch took the error; an error that bypassed it would
	// end up here.
	EXPECT_EQ(outcome.reason, "");
	EXPECT_NE(outcome.value.find("OSKGameError"), std::string::npos) << outcome.value;
	EXPECT_NE(outcome.value.find("no such.wav"), std::string::npos) << outcome.value;
	// The failed definition is not kept either, although all its other properties were valid.
	EXPECT_EQ(world.am->GetDef("boom"), nullptr);
}

}  // namespace
