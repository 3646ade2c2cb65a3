// The unit manager as game scripts see it: the shared event methods, the
// write guard, the morale-set and definition registries, spawning and the
// unit's script object, and the manager's snapshot section.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ErrorOf.h"
#include "UnitWorld.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/Unit.h"
#include "support/ErrorClasses.h"
#include "types/Buffer.h"

namespace {

using game::FrontendRequest;
using game::backend::unit::Def;
using game::backend::unit::MoraleSet;
using game::backend::unit::StaticDef;
using game::backend::unit::Unit;
using test::kGameError;
using test::kInvalidCall;
using test::kMoraleSet;
using test::UnitDef;

// Runs small scripts against a unit manager and checks the returned value or error, the manager's
// tables, the log and the requests queued for the view. Scripts sent through Write may change the
// game, while those sent through Try get the read-only error below from the changing methods.
// Later tests write the manager's snapshot section, or build one by hand, and read it into a
// second world. Units made before the game runs wait in a queue on their tile until
// SpawnQueuedUnits hands them to the manager. The counter for unit ids is static in Unit and
// shared by all worlds, so tests that set it must mind the others.
const std::string kReadOnly = "Game state is read-only. Try using events?";

class UnitManagerTest : public ::testing::Test {
protected:
	// The order counts: defining a unit looks its morale set up by name, so NATIVE has to exist
	// before MindWorms. The last call drops the request that the definition queued for the view,
	// so that tests see just the requests they cause themselves. The game is not set running here;
	// tests that need live units do that on their own.
	void SetUp() override {
		ASSERT_EQ(world.Write(kMoraleSet).reason, "");
		ASSERT_EQ(world.Write("um.define_unit('MindWorms', " + UnitDef() + ");").reason, "");
		world.Requests();
	}

	// Compares both the text and the class of the error, since scripts can catch by class. Two
	// empty strings stand for a script that must succeed, which the property setter test relies
	// on. The checks do not stop the test, and the last argument names the failing case.
	void ExpectError(const test::ScriptOutcome& outcome, const std::string& error_class, const std::string& reason,
		const std::string& what) {
		EXPECT_EQ(outcome.reason, reason) << what;
		EXPECT_EQ(outcome.error_class, error_class) << what;
	}

	// GoogleTest builds a new fixture for each test, and with it a new world. The id counter is
	// not part of it and keeps its value, so tests compare ids with Unit::GetNextId() and not with
	// fixed numbers.
	test::UnitWorld world;
};

TEST_F(UnitManagerTest, EventMethods) {
	// Handlers run in the order they were added, and the trigger returns the value of the last
	// one: both run for n = 5 and give 2, then b alone runs for n = 6. Calling off without an id
	// removes all handlers of the event, so the third trigger finds none. A trigger without data
	// still hands its handler an object, an empty one.
	const auto outcome = world.Try(
		"let calls = [];\n"
		"let a = um.on('ping', (e) => { calls []= 'a'; return 1; });\n"
		"let b = um.on('ping', (e) => { calls []= 'b' + #to_string(e.n); return 2; });\n"
		"let r1 = um.trigger('ping', {n: 5});\n"
		"um.off('ping', a);\n"
		"let r2 = um.trigger('ping', {n: 6});\n"
		"um.off('ping');\n"
		"let r3 = um.trigger('ping');\n"
		"um.on('empty', (e) => { return #is_empty(e); });\n"
		"return [ a, b, r1, r2, r3, um.trigger('empty'), calls ];");
	ASSERT_EQ(outcome.reason, "");
	// A trigger without handlers is false.
	EXPECT_EQ(outcome.value, "[ 1, 2, 2, 2, false, true, [ a, b5, b6 ] ]");

	const struct {
		const char* source;
		std::string reason;
	} cases[] = {
		{ "um.on('x');", "Expected 2 arguments, found 1" },
		{ "um.on(1, () => {});", "Argument 0 is expected to be String, found: Int" },
		{ "um.on('x', 1);", "Argument 1 is expected to be Callable, found: Int" },
		{ "um.off();", "Expected 1 to 2 arguments, found 0" },
		{ "um.off('x', 1, 2);", "Expected 1 to 2 arguments, found 3" },
		{ "um.off('x', 'y');", "Argument 1 is expected to be Int, found: String" },
		{ "um.on('q', () => {}); um.off('q', 9);", "Callback [q/9] not found" },
		// An id past the 16-bit range names no handler; its low bits do not count.
		{ "um.on('q', () => {}); um.off('q', 65536 + 1);", "Callback [q/65537] not found" },
		{ "um.on('q', () => {}); um.off('q', 0 - 1);", "Callback [q/-1] not found" },
		{ "um.trigger('x', 1);", "Argument 1 is expected to be Object, found: Int" },
		{ "um.get_moraleset();", "Expected 1 arguments, found 0" },
	};
	for (const auto& c : cases) {
		ExpectError(world.Try(c.source), kInvalidCall, c.reason, c.source);
	}
}

TEST_F(UnitManagerTest, ChangingMethodsNeedAnEventStepEvenWithWrongArguments) {
	// The arguments of these calls are wrong as well, so getting the read-only error shows that
	// the guard runs before the arguments are looked at.
	for (const char* source : { "um.define_moraleset();", "um.undefine_moraleset(1);", "um.define_unit();",
			 "um.undefine_unit(5);", "um.spawn_unit();", "um.despawn_unit();" }) {
		ExpectError(world.Try(source), kGameError, kReadOnly, source);
	}
	// The reading methods work at any time.
	EXPECT_EQ(world.Try("return [ #sizeof(um.get_moraleset('NATIVE')), um.has_unit(1) ];").value, "[ 7, false ]");
}

TEST_F(UnitManagerTest, MoraleSets) {
	// The first two cases show the order of the checks. The value 5 fails on its type although the
	// name is taken; an empty array passes that check and fails on the name, not on its count of
	// 0. The later cases use the free name X, so that the count and the elements are reached.
	const struct {
		std::string source;
		std::string error_class;
		std::string reason;
	} cases[] = {
		// A taken name is reported before the levels are looked at.
		{ "um.define_moraleset('NATIVE', 5);", kInvalidCall, "Argument 1 is expected to be Array, found: Int" },
		{ "um.define_moraleset('NATIVE', []);", kGameError, "Moraleset \"NATIVE\" already exists" },
		{ "um.define_moraleset('X', [ {name: 'a'}, {name: 'b'}, {name: 'c'}, {name: 'd'}, {name: 'e'}, "
		  "{name: 'f'} ]);",
			kInvalidCall, "Moraleset must have exactly 7 values (found 6)" },
		{ "um.define_moraleset('X', [ {name: 'a'}, {name: 'b'}, {name: 'c'}, {name: 'd'}, {name: 'e'}, "
		  "{name: 'f'}, {name: 'g'}, {name: 'h'} ]);",
			kInvalidCall, "Moraleset must have exactly 7 values (found 8)" },
		{ "um.define_moraleset('X', [ {name: 'a'}, 'b', {name: 'c'}, {name: 'd'}, {name: 'e'}, {name: 'f'}, "
		  "{name: 'g'} ]);",
			kInvalidCall, "Moraleset elements must be objects" },
		{ "um.define_moraleset('X', [ {name: 'a'}, {}, {name: 'c'}, {name: 'd'}, {name: 'e'}, {name: 'f'}, "
		  "{name: 'g'} ]);",
			kInvalidCall, "Property 'name' is expected but not found" },
		{ "um.define_moraleset('X', [ {name: 'a'}, {name: 2}, {name: 'c'}, {name: 'd'}, {name: 'e'}, "
		  "{name: 'f'}, {name: 'g'} ]);",
			kInvalidCall, "Property 'name' is expected to be String, found: Int" },
		{ "um.undefine_moraleset('X');", kGameError, "Moraleset \"X\" not found" },
		{ "um.get_moraleset('X');", kGameError, "Moraleset \"X\" not found" },
	};
	for (const auto& c : cases) {
		ExpectError(world.Write(c.source), c.error_class, c.reason, c.source);
	}
	// Several cases above failed while the levels of X were being read, and none of them may leave
	// a partly filled set in the registry.
	EXPECT_EQ(world.um->GetMoraleSet("X"), nullptr);

	// Extra properties of a level are ignored; the array handed out is a copy.
	ASSERT_EQ(world.Write("um.define_moraleset('Y', [ {name: 'a', extra: 1}, {name: 'b'}, {name: 'c'}, "
						  "{name: 'd'}, {name: 'e'}, {name: 'f'}, {name: 'g'} ]);")
				  .reason,
		"");
	EXPECT_EQ(world.Try("let m = um.get_moraleset('Y'); m[0] = 'z'; return um.get_moraleset('Y');").value,
		"[ a, b, c, d, e, f, g ]");

	// Undefining leaves definitions built on the set working.
	const MoraleSet* native = world.um->GetMoraleSet("NATIVE");
	ASSERT_EQ(world.Write("um.undefine_moraleset('NATIVE');").reason, "");
	EXPECT_EQ(world.um->GetMoraleSet("NATIVE"), nullptr);
	// The pointer was taken before the undefine, as the registry no longer gives it afterwards.
	// The definition still holds the same set and its levels can be read, so undefining must take
	// away the name without freeing a set that definitions use.
	EXPECT_EQ(world.um->GetUnitDef("MindWorms")->moraleset, native);
	EXPECT_EQ(native->morales.at(6), "Demon Boil");
	ExpectError(world.Write("um.define_unit('Other', " + UnitDef() + ");"), kInvalidCall,
		"Morale type 'NATIVE' is not defined", "after undefine");

	// A set given for a taken name is not registered.
	world.um->DefineMoraleSet(new MoraleSet("Y", MoraleSet::morale_levels_t(7, "other")));
	// The level is still the 'a' from the script and not 'other', so the set that was defined
	// first keeps the name.
	EXPECT_EQ(world.um->GetMoraleSet("Y")->morales.at(0), "a");
	EXPECT_TRUE(world.Logged("> Defining unit moraleset ('Y')"));
	EXPECT_TRUE(world.Logged("> Undefining unit moraleset ('NATIVE')"));
}

TEST_F(UnitManagerTest, DefinitionChecksInOrder) {
	// Each case changes one property of a valid definition. A change maps the property to its new
	// script text, and a dash leaves the property out. As a single thing is wrong at a time,
	// except in the cases about the duplicate id, the error must come from that property's own
	// check.
	const struct {
		std::map<std::string, std::string> changes;
		std::string id;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ { { "name", "-" } }, "New", kInvalidCall, "Property 'name' is expected but not found" },
		{ { { "morale", "1" } }, "New", kInvalidCall, "Property 'morale' is expected to be String, found: Int" },
		// Name, morale and type are checked before the duplicate; the
		// duplicate before the type's value.
		{ { { "type", "-" } }, "MindWorms", kInvalidCall, "Property 'type' is expected but not found" },
		{ { { "type", "'dynamic'" } }, "MindWorms", kGameError, "Unit def 'MindWorms' already exists" },
		{ { { "type", "'dynamic'" } }, "New", kGameError, "Unsupported unit type: dynamic" },
		{ { { "movement_type", "'Land'" } }, "New", kInvalidCall,
			"Invalid movement type: Land. Specify one of: land water air immovable" },
		{ { { "movement_per_turn", "2.0" } }, "New", kInvalidCall,
			"Property 'movement_per_turn' is expected to be Int, found: Float" },
		{ { { "cost", "-" } }, "New", kInvalidCall, "Property 'cost' is expected but not found" },
		{ { { "render", "'x'" } }, "New", kInvalidCall, "Property 'render' is expected to be Object, found: String" },
		{ { { "render", "{ type: 'mesh' }" } }, "New", kGameError, "Unsupported render type: mesh" },
		{ { { "render", "{ type: 'sprite', file: 'u.pcx', x: 1, y: 2, w: 3, h: 4, cx: 5 }" } }, "New", kInvalidCall,
			"Property 'cy' is expected but not found" },
		{ { { "render", "{ type: 'sprite', file: 'u.pcx', x: 1, y: 2, w: 3, h: 4, cx: 5, cy: 6, "
						"morale_based_xshift: 'a' }" } },
			"New", kInvalidCall, "Property 'morale_based_xshift' is expected to be Int, found: String" },
		// The morale set is looked up last.
		{ { { "morale", "'NONE'" } }, "New", kInvalidCall, "Morale type 'NONE' is not defined" },
	};
	for (const auto& c : cases) {
		ExpectError(world.Write("um.define_unit('" + c.id + "', " + UnitDef(c.changes) + ");"), c.error_class,
			c.reason, c.reason);
	}
	// The morale set is looked up last, when the render has already been read, so a failure that
	// late must still register nothing and tell the view nothing.
	EXPECT_EQ(world.um->GetUnitDef("New"), nullptr);
	EXPECT_TRUE(world.Requests().empty());
}

TEST_F(UnitManagerTest, DefiningAndUndefiningTellTheView) {
	// The script says 'water' while the enum value is MT_SEA. The render leaves out
	// morale_based_xshift, which is optional and becomes 0; given with a wrong type it is an
	// error, as the test before this one shows.
	ASSERT_EQ(world.Write("um.define_unit('Boat', " +
				  UnitDef({ { "movement_type", "'water'" },
					  { "render", "{ type: 'sprite', file: 'b.pcx', x: 1, y: 2, w: 3, h: 4, cx: 5, cy: 6 }" } }) +
				  ");")
				  .reason,
		"");
	const auto* boat = static_cast<const StaticDef*>(world.um->GetUnitDef("Boat"));
	ASSERT_NE(boat, nullptr);
	EXPECT_EQ(boat->movement_type, game::backend::unit::MT_SEA);
	EXPECT_EQ(boat->movement_per_turn, 2.0f);
	EXPECT_EQ(boat->cost, 30);
	EXPECT_EQ(boat->moraleset, world.um->GetMoraleSet("NATIVE"));
	// The corners follow from x, y, w and h: 1 + 3 - 1 = 3 and 2 + 4 - 1 = 5.
	EXPECT_EQ(boat->GetTextureKey(), "b.pcx:crop(1,2,3,5)");
	EXPECT_EQ(static_cast<const game::backend::unit::SpriteRender*>(boat->render)->morale_based_xshift, 0u);
	EXPECT_TRUE(world.Logged("> Defining unit ('Boat')"));

	auto requests = world.Requests();
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_UNIT_DEFINE);
	// The request carries the whole definition as a blob, in the same bytes that Def::Serialize
	// gives, so a change of that format also changes what the view receives.
	EXPECT_EQ(*requests[0].data.unit_define.serialized_unitdef, Def::Serialize(boat).ToString());

	ExpectError(world.Write("um.undefine_unit('Ship');"), kGameError, "Unit def 'Ship' not found", "unknown");
	ASSERT_EQ(world.Write("um.undefine_unit('Boat');").reason, "");
	EXPECT_EQ(world.um->GetUnitDef("Boat"), nullptr);
	requests = world.Requests();
	ASSERT_EQ(requests.size(), 1u);
	ASSERT_EQ(requests[0].type, FrontendRequest::FR_UNIT_UNDEFINE);
	EXPECT_EQ(*requests[0].data.unit_undefine.unitdef_id, "Boat");

	// A definition given for a taken id is not registered, but the view hears of it.
	world.um->DefineUnit(new StaticDef("MindWorms", nullptr, "Other", game::backend::unit::MT_AIR, 1.0f, 0,
		new game::backend::unit::SpriteRender("o.pcx", 0, 0, 1, 1, 0, 0, 0)));
	EXPECT_EQ(world.um->GetUnitDef("MindWorms")->name, "Mind Worms");
	EXPECT_EQ(world.RequestTypes(), std::vector<FrontendRequest::request_type_t>{ FrontendRequest::FR_UNIT_DEFINE });
}

TEST_F(UnitManagerTest, SpawnChecks) {
	// A valid set of spawn properties without an id. The cases below either put a bad id in front
	// of it or repeat it with one property wrong or left out.
	const std::string good = "def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 3, health: 1.0";
	const struct {
		std::string data;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ "id: 1.0, " + good, kInvalidCall, "Property 'id' is expected to be Int, found: Float" },
		{ "id: -1, " + good, kInvalidCall, "Invalid unit id: -1" },
		{ "owner: p0, tile: tile(2, 2), morale: 3, health: 1.0", kInvalidCall,
			"Property 'def' is expected but not found" },
		{ "def: 'MindWorms', owner: 3, tile: tile(2, 2), morale: 3, health: 1.0", kInvalidCall,
			"Property 'owner' is expected to be Object, found: Int" },
		{ "def: 'MindWorms', owner: tile(2, 2), tile: tile(2, 2), morale: 3, health: 1.0", kInvalidCall,
			"Value is expected to be object of class Player, found class: Tile" },
		{ "def: 'MindWorms', owner: p0, tile: p1, morale: 3, health: 1.0", kInvalidCall,
			"Value is expected to be object of class Tile, found class: Player" },
		{ "def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 7, health: 1.0", kInvalidCall,
			"Invalid morale value: 7 (should be between 0 and 6, inclusive)" },
		{ "def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: -1, health: 1.0", kInvalidCall,
			"Invalid morale value: -1 (should be between 0 and 6, inclusive)" },
		{ "def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 3, health: 1", kInvalidCall,
			"Property 'health' is expected to be Float, found: Int" },
		{ "def: 'Boat', owner: p0, tile: tile(2, 2), morale: 3, health: 1.0", kGameError,
			"Unit type 'Boat' is not defined" },
	};
	for (const auto& c : cases) {
		ExpectError(world.Write("um.spawn_unit({ " + c.data + " });"), c.error_class, c.reason, c.data);
	}
	ExpectError(world.Write("um.spawn_unit(1, 2);"), kInvalidCall, "Expected 1 arguments, found 2", "count");
	// The largest id, given or next from the counter, would leave a next id
	// that no snapshot takes: no player could join.
	const size_t next = Unit::GetNextId();
	// Sixty-three doublings take 1 past the signed 64-bit range, and subtracting 1 wraps to
	// 9223372036854775807, the largest value. That id is refused because the counter would have to
	// go one higher.
	const std::string largest = "let m = 1; for (let i = 0; i < 63; i++) { m *= 2; } m = m - 1;\n";
	ExpectError(world.Write(largest + "um.spawn_unit({ id: m, " + good + " });"), kInvalidCall,
		"Invalid unit id: 9223372036854775807", "largest id");
	// Here the script gives no id, so the counter itself supplies the largest one and the same
	// check has to catch it.
	Unit::SetNextId(INT64_MAX);
	ExpectError(world.Write("um.spawn_unit({ " + good + " });"), kInvalidCall, "Invalid unit id: 9223372036854775807",
		"next id");
	// The counter outlives this test. Left at the largest value, it would make later spawns
	// without an id fail.
	Unit::SetNextId(next);
	// Even a unit that waits for the game to run is put on its tile, so an empty tile shows that
	// no refused spawn left a queued unit behind.
	EXPECT_TRUE(world.Tile(2, 2)->units.empty());
	EXPECT_EQ(Unit::GetNextId(), next);
}

TEST_F(UnitManagerTest, UnitsWaitUntilTheGameRuns) {
	const size_t next = Unit::GetNextId();
	// The game is not running, so the unit is queued, yet its script object already works. Adding
	// 0 or 0.0 turns a bound property into a plain number for the array. The unit starts with the
	// 2.0 movement of its definition, and has_unit answers false because the manager does not
	// count queued units.
	const auto outcome = world.Write(
		"let u = um.spawn_unit({ def: 'MindWorms', owner: p1, tile: tile(2, 2), morale: 3, health: 0.5 });\n"
		"return [ u.id, u.def, u.owner, u.tile.x, u.tile.y, u.movement + 0.0, u.morale + 0, u.health + 0.0, "
		"u.moved_this_turn == true, "
		"u.is_immovable, u.is_land, u.is_water, u.is_air, um.has_unit(u.id), u.get_def().movement_per_turn ];");
	ASSERT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ " + std::to_string(next) +
			", MindWorms, 1, 2, 2, 2.0, 3, 0.5, false, false, true, false, false, false, 2.0 ]");
	// Queued: on its tile, not spawned, nothing logged or sent.
	ASSERT_EQ(world.Tile(2, 2)->units.size(), 1u);
	// The tile is the way to reach a queued unit, as GetUnit answers null until it is spawned.
	const Unit* unit = world.Tile(2, 2)->units.begin()->second;
	EXPECT_EQ(unit->GetId(), next);
	EXPECT_EQ(world.um->GetUnit(next), nullptr);
	EXPECT_FALSE(world.Logged("Spawning unit #" + std::to_string(next) + " ( MindWorms ) at @[ 2 2 ]"));
	ExpectError(world.Try("um.get_unit(" + std::to_string(next) + ");"), kGameError,
		"Unit id " + std::to_string(next) + " not found", "get queued");
	ExpectError(world.Write("um.despawn_unit(" + std::to_string(next) + ");"), kGameError,
		"Unit id " + std::to_string(next) + " not found", "despawn queued");
	ExpectError(world.Try("um.get_unit(-5);"), kGameError, "Unit id -5 not found", "negative");
	EXPECT_TRUE(world.Requests().empty());

	// Explicit ids raise the counter; a taken one is refused.
	ASSERT_EQ(world.Write("um.spawn_unit({ id: " + std::to_string(next + 10) +
				  ", def: 'MindWorms', owner: p0, tile: tile(4, 2), morale: 0, health: 1.0 });")
				  .reason,
		"");
	// The counter moves to one past the given id: next + 10 leads to next + 11.
	EXPECT_EQ(Unit::GetNextId(), next + 11);
	// The first unit holds this id and is still queued. has_unit would say false for it, but the
	// check for a free id has to count queued units too, or two units would share an id once both
	// spawn.
	ExpectError(world.Write("um.spawn_unit({ id: " + std::to_string(next) +
					", def: 'MindWorms', owner: p0, tile: tile(4, 2), morale: 0, health: 1.0 });"),
		kGameError, "Unit id " + std::to_string(next) + " already exists", "taken");
	// An id of 0 means that none was given, so the unit takes next + 11 from the counter and
	// leaves it at next + 12.
	ASSERT_EQ(world.Write("um.spawn_unit({ id: 0, def: 'MindWorms', owner: p0, tile: tile(4, 2), morale: 0, "
						  "health: 1.0 });")
				  .reason,
		"");
	EXPECT_EQ(Unit::GetNextId(), next + 12);
	// These are the units next + 10 and next + 11; the refused one never reached the tile.
	EXPECT_EQ(world.Tile(4, 2)->units.size(), 2u);
}

TEST_F(UnitManagerTest, UnitPropertySetter) {
	const std::string spawn =
		"let u = um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 3, health: 1.0 });\n";
	const std::string assignment = "OSKInvalidAssignment";
	// The last four columns are the values expected after the assignment, so a refused one must
	// leave the spawned values 2.0, 3, 1.0 and false. Morale takes a Float although it is stored
	// as an integer: 2.9 becomes 2 and -0.5 becomes 0, both in range, while -1.0 stays -1 and is
	// refused. A plain 3 is refused for its type.
	const struct {
		std::string assignment;
		std::string error_class;
		std::string reason;
		float movement;
		long long morale;
		float health;
		bool moved;
	} cases[] = {
		{ "u.movement = 1.5;", "", "", 1.5f, 3, 1.0f, false },
		{ "u.health = 0.25;", "", "", 2.0f, 3, 0.25f, false },
		{ "u.moved_this_turn = true;", "", "", 2.0f, 3, 1.0f, true },
		// Truncated toward zero.
		{ "u.morale = 2.9;", "", "", 2.0f, 2, 1.0f, false },
		{ "u.morale = 0.0 - 0.5;", "", "", 2.0f, 0, 1.0f, false },
		{ "u.movement = 1;", assignment, "Invalid assignment value type, expected: Float, got: Int", 2.0f, 3, 1.0f,
			false },
		{ "u.moved_this_turn = 1;", assignment, "Invalid assignment value type, expected: Bool, got: Int", 2.0f, 3,
			1.0f, false },
		{ "u.morale = 3;", assignment, "Invalid assignment value type, expected: Float, got: Int", 2.0f, 3, 1.0f,
			false },
		{ "u.morale = 7.0;", kInvalidCall, "Invalid morale value: 7 (should be between 0 and 6, inclusive)", 2.0f, 3,
			1.0f, false },
		{ "u.morale = 0.0 - 1.0;", kInvalidCall, "Invalid morale value: -1 (should be between 0 and 6, inclusive)",
			2.0f, 3, 1.0f, false },
		{ "u.id = 5;", assignment, "Property does not exist", 2.0f, 3, 1.0f, false },
		{ "u.tile = 5;", assignment, "Property does not exist", 2.0f, 3, 1.0f, false },
		{ "u.is_land = false;", assignment, "Property does not exist", 2.0f, 3, 1.0f, false },
		{ "u.get_def = 1;", assignment, "Property does not exist", 2.0f, 3, 1.0f, false },
		{ "u.nothing = 1;", assignment, "Property does not exist", 2.0f, 3, 1.0f, false },
	};
	for (const auto& c : cases) {
		ExpectError(world.Write(spawn + c.assignment), c.error_class, c.reason, c.assignment);
		// Units of earlier cases are still queued on this tile. The table is ordered by id and ids
		// rise, so the last entry is the unit this case spawned.
		const Unit* unit = world.Tile(2, 2)->units.rbegin()->second;
		EXPECT_EQ(unit->GetMovement(), c.movement) << c.assignment;
		EXPECT_EQ(unit->GetMorale(), c.morale) << c.assignment;
		EXPECT_EQ(unit->GetHealth(), c.health) << c.assignment;
		EXPECT_EQ(unit->HasMovedThisTurn(), c.moved) << c.assignment;
	}
	// The bound members read the unit's current values.
	EXPECT_EQ(world.Write(spawn + "u.health = 0.5; return [ u.movement + 0.0, u.morale + 0 ];").value, "[ 2.0, 3 ]");
}

TEST_F(UnitManagerTest, MovesLeft) {
	// The limit is 0.025 and counts as movement left; 0.0249, just under it, does not.
	const struct {
		float movement;
		bool left;
	} cases[] = { { 0.025f, true }, { 0.0249f, false }, { 0.0f, false }, { 3.0f, true } };
	for (const auto& c : cases) {
		Unit* unit = nullptr;
		world.Run([&]() {
			osk::ExecutionPointer ep;
			unit = new Unit(world.Space(), world.Context(), osk::si_t(), ep, world.um, 0, world.um->GetUnitDef("MindWorms"),
				world.state->slots->GetSlot(0), world.Tile(6, 6), c.movement, 0, 1.0f, false);
		});
		EXPECT_EQ(unit->HasMovesLeft(), c.left) << c.movement;
		// The unit was built by hand and the manager does not own it. It has to leave the tile's
		// table, by its id 0, before it is deleted, or the tile would keep a dangling pointer into
		// the next round.
		world.Tile(6, 6)->units.erase(0);
		delete unit;
	}
}

TEST_F(UnitManagerTest, SnapshotSectionOfDefinitions) {
	types::Buffer written;
	world.um->Serialize(written);
	EXPECT_TRUE(world.Logged("> Serializing 1 unit moralesets"));
	EXPECT_TRUE(world.Logged("> Serializing 1 unit defs"));
	EXPECT_TRUE(world.Logged("> Serializing 0 units"));

	// A fresh manager reads it back and tells the view of every definition.
	test::UnitWorld other;
	types::Buffer read(written.ToString());
	other.Run([&]() {
		osk::ExecutionPointer ep;
		// Both worlds share the counter, so it is set back to 1 before the read puts in the value
		// that the section carries.
		Unit::SetNextId(1);
		other.um->Unserialize(other.Space(), other.Context(), osk::si_t(), ep, read);
	});
	EXPECT_EQ(read.GetRemaining(), 0u);
	ASSERT_NE(other.um->GetMoraleSet("NATIVE"), nullptr);
	const Def* def = other.um->GetUnitDef("MindWorms");
	ASSERT_NE(def, nullptr);
	// A definition's blob names its set, and the reader must link it to the set in its own
	// registry. The sets therefore stand before the definitions in the section.
	EXPECT_EQ(def->moraleset, other.um->GetMoraleSet("NATIVE"));
	EXPECT_EQ(Def::Serialize(def).ToString(), Def::Serialize(world.um->GetUnitDef("MindWorms")).ToString());
	// There is one request although a set was read as well: the view is told of definitions, not
	// of morale sets.
	EXPECT_EQ(other.RequestTypes(), std::vector<FrontendRequest::request_type_t>{ FrontendRequest::FR_UNIT_DEFINE });
	EXPECT_TRUE(other.Logged("> Restored next unit id: " + std::to_string(Unit::GetNextId())));
}

TEST_F(UnitManagerTest, EmptySectionAndHostileCounts) {
	test::UnitWorld empty;
	types::Buffer written;
	empty.um->Serialize(written);
	// Sets, sets let go of, definitions, definitions let go of, units.
	types::Buffer expected;
	// The five counts are all 0 here, and the next unit id follows them even when there is nothing
	// else to write.
	for (int i = 0; i < 5; i++) {
		expected.WriteInt(0);
	}
	expected.WriteInt(static_cast<int64_t>(Unit::GetNextId()));
	EXPECT_EQ(written.ToString(), expected.ToString());

	// A count of -1 and one of 2 to the power of 40 must both end in a runtime_error. An attempt
	// to reserve room for that many entries would throw bad_alloc or length_error, which are not
	// runtime errors and would fail the check.
	for (const int64_t count : { int64_t(-1), int64_t(1) << 40 }) {
		types::Buffer hostile;
		hostile.WriteInt(count);
		hostile.WriteInt(0);
		types::Buffer read(hostile.ToString());
		empty.Run([&]() {
			osk::ExecutionPointer ep;
			EXPECT_THROW(empty.um->Unserialize(empty.Space(), empty.Context(), osk::si_t(), ep, read),
				std::runtime_error);
		});
	}
}

}  // namespace

namespace {

// The section of a manager read into the fresh one, spawned once its game
// runs, and written again.
std::string ReadAndWriteAgain(test::UnitWorld& into, const std::string& section) {
	types::Buffer read(section);
	into.Run([&]() {
		osk::ExecutionPointer ep;
		into.um->Unserialize(into.Space(), into.Context(), osk::si_t(), ep, read);
		// Units read from a section are queued first. The game has to be running and the queue
		// spawned before the second write, so that the manager holds them as the first one did.
		into.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
		into.um->SpawnQueuedUnits(into.Space(), into.Context(), osk::si_t(), ep);
	});
	// Bytes left over would mean that the reader and the writer disagree about the layout, even if
	// the second section happened to match.
	EXPECT_EQ(read.GetRemaining(), 0u);
	types::Buffer written;
	into.um->Serialize(written);
	return written.ToString();
}

TEST_F(UnitManagerTest, SectionWithUnitsReadsBackToTheSameBytes) {
	// Registries in an order that no hash of the names keeps.
	for (const char* name : { "ZETA", "ALPHA", "MID" }) {
		// The script text begins with um.define_moraleset(' which is 21 characters long, so the
		// six replaced characters are the name NATIVE. A change to the start of kMoraleSet has to
		// change these numbers too.
		ASSERT_EQ(world.Write(std::string(kMoraleSet).replace(21, 6, name)).reason, "") << name;
	}
	for (const char* id : { "Scout", "Artillery", "Former", "Boat" }) {
		ASSERT_EQ(world.Write(std::string("um.define_unit('") + id + "', " + UnitDef() + ");").reason, "") << id;
	}
	world.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
	ASSERT_EQ(world.Write("um.spawn_unit({ def: 'Scout', owner: p1, tile: tile(3, 1), morale: 4, health: 0.75 });"
						  "um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(6, 2), morale: 1, health: 1.0 });")
				  .reason,
		"");
	types::Buffer written;
	world.um->Serialize(written);
	const std::string section = written.ToString();

	// The definition order, not the registries' hash order.
	types::Buffer order(section);
	std::vector<std::string> names;
	// An entry is the name followed by the set's blob. The second read skips the blob, and the
	// loop must take both strings to stay in step.
	for (int64_t i = order.ReadInt(); i > 0; i--) {
		names.push_back(order.ReadString());
		order.ReadString();
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "NATIVE", "ZETA", "ALPHA", "MID" }));
	EXPECT_EQ(order.ReadInt(), 0);
	names.clear();
	for (int64_t i = order.ReadInt(); i > 0; i--) {
		names.push_back(order.ReadString());
		order.ReadString();
		// Each names the registered form of its set.
		EXPECT_EQ(order.ReadInt(), 0);
	}
	EXPECT_EQ(names, (std::vector<std::string>{ "MindWorms", "Scout", "Artillery", "Former", "Boat" }));

	test::UnitWorld fresh;
	// Comparing whole sections covers the order of the registries, both units and the next id in
	// one check.
	EXPECT_EQ(ReadAndWriteAgain(fresh, section), section);
	EXPECT_EQ(fresh.um->GetUnits().size(), 2u);
	EXPECT_EQ(fresh.Tile(3, 1)->units.size(), 1u);
}

TEST_F(UnitManagerTest, HostileUnitsInASectionAreRefusedWhole) {
	const std::string def = Def::Serialize(world.um->GetUnitDef("MindWorms")).ToString();
	// Builds a section with one set, one definition and one unit in the reader's order, including
	// the two zero counts for sets and definitions let go of. The unit is always at y 1. The
	// defaults, id 40 and next id 41, are valid together, so a case spoils just what it passes in.
	const auto section = [&](int64_t slot, int64_t x, const std::string& unit_def, int64_t id = 40,
							 int64_t next = 41) {
		types::Buffer unit;
		unit.WriteInt(id);
		unit.WriteString(unit_def);
		unit.WriteInt(slot);
		unit.WriteInt(x);
		unit.WriteInt(1);
		unit.WriteFloat(1.0f);
		unit.WriteInt(3);
		unit.WriteFloat(1.0f);
		unit.WriteBool(false);
		unit.WriteInt(0);
		types::Buffer buf;
		buf.WriteInt(1);
		buf.WriteString("NATIVE");
		buf.WriteString(MoraleSet::Serialize(world.um->GetMoraleSet("NATIVE")).ToString());
		buf.WriteInt(0);
		buf.WriteInt(1);
		buf.WriteString("MindWorms");
		buf.WriteString(def);
		buf.WriteInt(0);
		buf.WriteInt(0);
		buf.WriteInt(1);
		buf.WriteString(unit.ToString());
		buf.WriteInt(next);
		return buf.ToString();
	};
	// A definition starts with its id, set name, name and cost, and its type comes fifth. The type
	// here is 7, which the reader does not know, so it must stop before it builds anything.
	types::Buffer unknown_def;
	unknown_def.WriteString("Boat");
	unknown_def.WriteString("NATIVE");
	unknown_def.WriteString("Boat");
	unknown_def.WriteInt(10);
	unknown_def.WriteInt(7);
	// An empty error means that the text is not compared, just that a runtime_error is thrown. In
	// the last case the id -1 is read as unsigned, 18446744073709551615, so even the largest next
	// id is not above it.
	const struct {
		const char* what;
		std::string bytes;
		std::string error;
	} cases[] = {
		{ "bad slot", section(9, 3, def), "" },
		{ "bad tile", section(1, 99, def), "" },
		{ "unknown definition kind", section(1, 3, unknown_def.ToString()), "" },
		// The next id would hand out 0, or ids in use.
		{ "next id 0", section(1, 3, def, 40, 0), "invalid next unit id: 0" },
		{ "negative next id", section(1, 3, def, 40, -1), "invalid next unit id: -1" },
		{ "next id of the unit read", section(1, 3, def, 40, 40), "invalid next unit id: 40 (not above unit id 40)" },
		{ "next id below the unit read", section(1, 3, def, 40, 7), "invalid next unit id: 7 (not above unit id 40)" },
		{ "unit id that wraps the counter", section(1, 3, def, -1, INT64_MAX),
			"invalid next unit id: 9223372036854775807 (not above unit id 18446744073709551615)" },
	};
	for (const auto& c : cases) {
		test::UnitWorld fresh;
		// None of the cases carries 5 as its next id, so finding 5 again afterwards proves that
		// the failed read did not touch the counter.
		Unit::SetNextId(5);
		types::Buffer read(c.bytes);
		fresh.Run([&]() {
			osk::ExecutionPointer ep;
			try {
				fresh.um->Unserialize(fresh.Space(), fresh.Context(), osk::si_t(), ep, read);
				ADD_FAILURE() << c.what << ": read";
			} catch (const std::runtime_error& e) {
				if (!c.error.empty()) {
					EXPECT_EQ(e.what(), c.error) << c.what;
				}
			}
		});
		// The morale set before the unit stays; no unit was built or queued,
		// and the counter is as it was.
		EXPECT_NE(fresh.um->GetMoraleSet("NATIVE"), nullptr) << c.what;
		EXPECT_FALSE(fresh.um->IsUnitIdTaken(40)) << c.what;
		EXPECT_TRUE(fresh.Tile(3, 1)->units.empty()) << c.what;
		EXPECT_EQ(Unit::GetNextId(), 5u) << c.what;
	}

	// The same unit with a next id above its own reads.
	test::UnitWorld fresh;
	types::Buffer read(section(1, 3, def, 40, 41));
	fresh.Run([&]() {
		osk::ExecutionPointer ep;
		fresh.um->Unserialize(fresh.Space(), fresh.Context(), osk::si_t(), ep, read);
	});
	EXPECT_TRUE(fresh.um->IsUnitIdTaken(40));
	EXPECT_EQ(Unit::GetNextId(), 41u);

	// Queued, the unit's id is taken for a second section; spawned, it is
	// still taken; dropped, it is free.
	types::Buffer again(section(1, 3, def, 40, 41));
	fresh.Run([&]() {
		osk::ExecutionPointer ep;
		// This section repeats the morale set and the definition as well. The error names the
		// unit, so names that are already registered do not stop the read, while a second unit
		// with the same id does.
		EXPECT_EQ(test::ErrorOf([&]() { fresh.um->Unserialize(fresh.Space(), fresh.Context(), osk::si_t(), ep, again); }),
			"duplicate unit id: 40");
		fresh.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
		fresh.um->SpawnQueuedUnits(fresh.Space(), fresh.Context(), osk::si_t(), ep);
	});
	EXPECT_NE(fresh.um->GetUnit(40), nullptr);
	EXPECT_TRUE(fresh.um->IsUnitIdTaken(40));
	fresh.um->DropUnits();
	EXPECT_FALSE(fresh.um->IsUnitIdTaken(40));
}

// A morale set undefined while definitions still use it travels with them:
// the joining side builds the same units and definitions, its registry stays
// without the set, and it writes the same bytes again.
TEST_F(UnitManagerTest, UndefinedMoraleSetsInUseTravelWithTheSnapshot) {
	// Spare gets no units here, so the set must travel for the sake of a definition alone and not
	// just for the definitions of living units.
	ASSERT_EQ(world.Write("um.define_unit('Spare', " + UnitDef() + ");").reason, "");
	world.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
	ASSERT_EQ(world.Write("um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(3, 1), morale: 5, health: 1.0 });"
						  "um.undefine_moraleset('NATIVE');")
				  .reason,
		"");
	types::Buffer written;
	world.um->Serialize(written);
	const std::string section = written.ToString();

	test::UnitWorld fresh;
	EXPECT_EQ(ReadAndWriteAgain(fresh, section), section);
	ASSERT_EQ(fresh.um->GetUnits().size(), 1u);
	// Morale counts from 0, so 5 is the sixth level of NATIVE. The name can come from nowhere but
	// the set in the section, as the fresh world never defined one.
	EXPECT_EQ(fresh.um->GetUnits().begin()->second->GetMoraleString(), "Great Boil");
	EXPECT_EQ(fresh.um->GetMoraleSet("NATIVE"), nullptr);
	EXPECT_EQ(fresh.Write("um.get_moraleset('NATIVE');").reason, "Moraleset \"NATIVE\" not found");

	// A definition without units spawns there as here, and the view hears of
	// the unit's morale by name.
	fresh.Requests();
	ASSERT_EQ(fresh.Write("um.spawn_unit({ def: 'Spare', owner: p1, tile: tile(5, 1), morale: 0, health: 1.0 });")
				  .reason,
		"");
	fresh.um->PushUpdates();
	// The comparison sits inside the loop and would pass unnoticed if no spawn request came, so
	// this flag makes sure that one did.
	bool told = false;
	for (const auto& request : fresh.Requests()) {
		if (request.type == FrontendRequest::FR_UNIT_SPAWN) {
			EXPECT_EQ(*request.data.unit_spawn.morale_string, "Hatchling");
			told = true;
		}
	}
	EXPECT_TRUE(told);

	// A definition whose set the section does not carry is refused: its
	// units would have no morale names.
	types::Buffer def_blob(Def::Serialize(world.um->GetUnitDef("Spare")).ToString());
	// The zeros after the definition's blob say, in order, that its set is a registered one, that
	// no definitions were let go of and that there are no units. No set comes before it and the
	// bare world has none, so NATIVE cannot be found.
	types::Buffer hostile;
	hostile.WriteInt(0);
	hostile.WriteInt(0);
	hostile.WriteInt(1);
	hostile.WriteString("Spare");
	hostile.WriteString(def_blob.ToString());
	hostile.WriteInt(0);
	hostile.WriteInt(0);
	hostile.WriteInt(0);
	hostile.WriteInt(9);
	test::UnitWorld bare;
	types::Buffer read(hostile.ToString());
	bare.Run([&]() {
		osk::ExecutionPointer ep;
		EXPECT_THROW(bare.um->Unserialize(bare.Space(), bare.Context(), osk::si_t(), ep, read), std::runtime_error);
	});
	EXPECT_EQ(bare.um->GetUnitDef("Spare"), nullptr);
}

// A despawn and a respawn under the same id before the next push: the view
// keeps its unit only when the respawn brings it back as it was (a
// rollback's respawn, refreshed to the values it comes back with); any other
// unit under the id reaches it as a despawn, then a spawn.
TEST_F(UnitManagerTest, ARespawnUnderTheSameIdReachesTheViewUnlessItRestoresTheUnit) {
	ASSERT_EQ(world.Write("um.define_unit('Spores', " + UnitDef() + ");").reason, "");
	world.game.SetGameStateForTest(game::backend::Game::GS_RUNNING);
	// Turns the queued requests into short lines to compare. Requests of other types, such as the
	// turn status, are left out because they are not about the unit.
	const auto told = [&]() {
		std::vector<std::string> lines;
		for (const auto& request : world.Requests()) {
			const auto& d = request.data;
			if (request.type == FrontendRequest::FR_UNIT_SPAWN) {
				lines.push_back("spawn " + *d.unit_spawn.unitdef_id + " slot " + std::to_string(d.unit_spawn.slot_index) +
					" morale " + std::to_string(d.unit_spawn.morale) + " at " + std::to_string(d.unit_spawn.tile_x) +
					" " + std::to_string(d.unit_spawn.tile_y));
			} else if (request.type == FrontendRequest::FR_UNIT_UPDATE) {
				// std::to_string gives six decimals, so the first four characters of 0.500000 are
				// 0.50.
				lines.push_back("update health " + std::to_string(d.unit_update.health).substr(0, 4) + " at " +
					std::to_string(d.unit_update.tile_x) + " " + std::to_string(d.unit_update.tile_y));
			} else if (request.type == FrontendRequest::FR_UNIT_DESPAWN) {
				lines.push_back("despawn");
			}
		}
		return lines;
	};
	// The text assigns to u and reads id, so the script around it has to declare both. The health
	// is always 1.0 and y is always 2.
	const auto spawn = [](const std::string& def, const std::string& owner, int morale, int x) {
		return "u = um.spawn_unit({ id: id, def: '" + def + "', owner: " + owner + ", tile: tile(" + std::to_string(x) +
			", 2), morale: " + std::to_string(morale) + ", health: 1.0 });\n";
	};
	const std::string despawn = "um.despawn_unit(id);\n";
	// The view already shows a MindWorms of p0 with morale 2 at 2 2. What it hears depends on the
	// unit that holds the id at the end, not on the steps between: a replacement that is gone
	// again gives a single despawn, and one that is in turn replaced by the first unit's equal
	// gives just an update.
	const struct {
		const char* what;
		std::string script;
		std::vector<std::string> told;
	} cases[] = {
		{ "the same unit again", despawn + spawn("MindWorms", "p0", 2, 2) + "u.health = 0.5;",
			{ "update health 0.50 at 2 2" } },
		{ "another owner", despawn + spawn("MindWorms", "p1", 2, 2),
			{ "despawn", "spawn MindWorms slot 1 morale 2 at 2 2" } },
		{ "another morale", despawn + spawn("MindWorms", "p0", 3, 2),
			{ "despawn", "spawn MindWorms slot 0 morale 3 at 2 2" } },
		{ "another definition", despawn + spawn("Spores", "p0", 2, 2),
			{ "despawn", "spawn Spores slot 0 morale 2 at 2 2" } },
		{ "another tile", despawn + spawn("MindWorms", "p0", 2, 4),
			{ "despawn", "spawn MindWorms slot 0 morale 2 at 4 2" } },
		{ "another unit, refreshed", despawn + spawn("Spores", "p0", 2, 2) + "u.health = 0.5;",
			{ "despawn", "spawn Spores slot 0 morale 2 at 2 2", "update health 0.50 at 2 2" } },
		{ "another unit, gone again", despawn + spawn("Spores", "p0", 2, 2) + despawn, { "despawn" } },
		{ "another unit, then the same again",
			despawn + spawn("Spores", "p1", 5, 4) + despawn + spawn("MindWorms", "p0", 2, 2),
			{ "update health 1.00 at 2 2" } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// This unit is spawned in a Write of its own and its requests are dropped, so the view has
		// it before the case begins. The case's script then runs in a single Write, which keeps
		// its despawn and respawn ahead of the next push.
		const auto spawned = world.Write(
			"return um.spawn_unit({ def: 'MindWorms', owner: p0, tile: tile(2, 2), morale: 2, health: 1.0 }).id;");
		ASSERT_EQ(spawned.reason, "");
		world.Requests();
		ASSERT_EQ(world.Write("let id = " + spawned.value + ";\nlet u = null;\n" + c.script).reason, "");
		EXPECT_EQ(told(), c.told);
		const std::string& id = spawned.value;
		// Cases start without a unit on the tile. One of them ends with its unit already
		// despawned, and a second despawn would be an error, so the script asks first.
		ASSERT_EQ(world.Write("if (um.has_unit(" + id + ")) { um.despawn_unit(" + id + "); }").reason, "");
		world.Requests();
	}
}

}  // namespace
