// The base manager and its bases as the game scripts see them: definitions,
// spawning with unique names, the base and pop script objects, pending view
// updates, the "update_base" queue, base blobs and the snapshot section.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ErrorOf.h"
#include "BaseWorld.h"
#include "game/backend/Random.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/connection/Client.h"
#include "network/simpletcp/SimpleTCP.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/SpriteRender.h"
#include "game/backend/unit/StaticDef.h"
#include "game/backend/unit/UnitManager.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/tile/Tiles.h"
#include "game/backend/resource/Resource.h"
#include "game/backend/resource/ResourceManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "osk/ValueSerializer.h"
#include "osk/callable/Native.h"
#include "osk/value/String.h"
#include "osk/value/Undefined.h"
#include "types/Buffer.h"
#include "types/Vec3.h"

namespace {

using game::FrontendRequest;
using game::backend::base::Base;
using game::backend::base::BaseManager;
using game::backend::base::FacilityDef;
using game::backend::base::PopDef;
using game::backend::base::sprite_render_t;

// Width and height are 38 and 48 from the corner (1, 2). The crop printed by get_pop_renders holds
// the last pixel instead: 1 + 38 - 1 = 38 and 2 + 48 - 1 = 49.
const std::string kRender = "{ type: 'sprite', file: 'pops.pcx', x: 1, y: 2, w: 38, h: 48 }";
// Two human renders give a pop two possible variants, 0 and 1. The single progenitor render comes
// from another file, so a test can see which list was used, and its width of 0 exercises an empty
// crop.
const std::string kWorker = "{ name: 'Worker', renders_human: [ " + kRender + ", " + kRender +
	" ], renders_progenitor: [ { type: 'sprite', file: 'alien.pcx', x: 0, y: 0, w: 0, h: 10 } ], tile_worker: true }";
const std::string kHQ = "{ name: 'Headquarters', description: 'Runs it', intent: 'build', cost: 40, hint: 'x', "
						"render: { type: 'sprite', file: 'facs/hq.pcx', x: 0, y: 0, w: 215, h: 215 } }";
// Definitions and one production choice every spawn can use.
const std::string kSetup = "bm.define_pop('WORKER', " + kWorker + "); bm.define_pop('TALENT', " + kWorker +
	"); bm.define_facility('HEADQUARTERS', " + kHQ + "); bm.define_facility('RECYCLING_TANKS', " + kHQ +
	");";

// Holds one world per test. Definitions are not made in advance, since some tests check the
// manager while it is empty; the others call DefineAll first.
class BaseManagerTest : public ::testing::Test {
protected:
	// The next base id is static and outlives a test's world. Without this reset the literal ids
	// in the expectations would depend on which tests ran before.
	BaseManagerTest() { Base::SetNextId(1); }

	// The definitions, and the custom production choice "psi" in the player's seat.
	test::ScriptOutcome DefineAll() {
		// Returns the outcome of the definitions so that each test can assert on it; a broken
		// setup is then reported as such and not as a failure of what the test is about.
		auto outcome = w.Try(kSetup);
		sprite_render_t render;
		render.file = "pops.pcx";
		// A spawn must name a production choice the player's seat has, so without "psi" none of
		// the spawns in these tests would work.
		w.AddChoice(new game::backend::base::production::Custom("psi", render, "Psi", "", ""));
		return outcome;
	}
	// The result is the name the base got, which may differ from the one asked for when that is
	// taken.
	std::string Spawn(const std::string& data, size_t tile = 0) {
		return w.Try("return bm.spawn_base(player, tiles[" + std::to_string(tile) + "], " + data + ").name;").value;
	}
	// Taking empties the list, so a call whose result is ignored serves to drop what the setup
	// caused.
	std::vector<FrontendRequest> Requests() { return w.game.TakeFrontendRequests(); }
	// A native handler of the game's "update_base".
	void OnUpdateBase(const osk::callable::Native::executor_t& handler) {
		// The handler is registered on the game, not on the base manager, which is where
		// "update_base" is raised.
		w.Run([&]() {
			osk::ExecutionPointer ep;
			w.game.On(w.Space(), w.Context(), osk::si_t(), ep, "update_base",
				new osk::callable::Native(w.Space(), w.Context(), handler));
		});
	}
	void TriggerUpdates() {
		// An exception from a handler passes through to the caller, so tests can expect it
		// directly.
		w.Run([&]() {
			osk::ExecutionPointer ep;
			w.bm->TriggerUpdates(w.Space(), w.Context(), osk::si_t(), ep);
		});
	}

	test::BaseWorld w;
};

TEST_F(BaseManagerTest, PopDefinitionsFromScripts) {
	ASSERT_EQ(w.Try("bm.define_pop('WORKER', " + kWorker + ");").reason, "");
	// The pointer is kept to show later that a second definition leaves this very object in place.
	const PopDef* def = w.bm->GetPopDef("WORKER");
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(def->name, "Worker");
	EXPECT_EQ(def->renders_human.size(), 2u);
	EXPECT_EQ(def->renders_progenitor.size(), 1u);
	// Set by "tile_worker: true"; the second definition below leaves the property out and gets
	// flags 0.
	EXPECT_EQ(def->flags, PopDef::PDF_TILE_WORKER);
	auto requests = Requests();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].type, FrontendRequest::FR_BASE_POP_DEFINE);
	EXPECT_EQ(*requests[0].data.base_pop_define.serialized_popdef, def->Serialize().ToString());

	// A second definition of the id: the first stays, the request carries the new one.
	ASSERT_EQ(w.Try("bm.define_pop('WORKER', { name: 'Other', renders_human: [], renders_progenitor: [] });").reason,
		"");
	// Comparing pointers rules out a replacement with equal content.
	EXPECT_EQ(w.bm->GetPopDef("WORKER"), def);
	requests = Requests();
	ASSERT_EQ(requests.size(), 1u);
	types::Buffer sent(*requests[0].data.base_pop_define.serialized_popdef);
	std::unique_ptr<PopDef> second(PopDef::Unserialize(sent));
	EXPECT_EQ(second->name, "Other");
	EXPECT_EQ(second->flags, 0);

	// Undefining an unknown id is silent but still tells the view.
	ASSERT_EQ(w.Try("bm.undefine_pop('NOPE'); bm.undefine_pop('WORKER');").reason, "");
	EXPECT_EQ(w.bm->GetPopDef("WORKER"), nullptr);
	requests = Requests();
	// One request for each call, the unknown id included, in the order of the calls.
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].type, FrontendRequest::FR_BASE_POP_UNDEFINE);
	EXPECT_EQ(*requests[0].data.base_pop_undefine.popdef_id, "NOPE");
	EXPECT_EQ(*requests[1].data.base_pop_undefine.popdef_id, "WORKER");
}

// Properties are read in a fixed order and the first problem ends the call. For pops that is name,
// renders_human, renders_progenitor and then tile_worker, so each row supplies what comes before
// the property it breaks.
TEST_F(BaseManagerTest, DefinitionErrors) {
	const struct {
		std::string source;
		std::string reason;
	} cases[] = {
		{ "bm.define_pop('W');", "Expected 2 arguments, found 1" },
		{ "bm.define_pop(1, {});", "Argument 0 is expected to be String, found: Int" },
		{ "bm.define_pop('W', []);", "Argument 1 is expected to be Object, found: Array" },
		{ "bm.define_pop('W', {});", "Property 'name' is expected but not found" },
		{ "bm.define_pop('W', { name: 1 });", "Property 'name' is expected to be String, found: Int" },
		{ "bm.define_pop('W', { name: 'w', renders_progenitor: [] });",
			"Property 'renders_human' is expected but not found" },
		{ "bm.define_pop('W', { name: 'w', renders_human: {} });",
			"Property 'renders_human' is expected to be Array, found: Object" },
		{ "bm.define_pop('W', { name: 'w', renders_human: ['x'], renders_progenitor: [] });",
			"Pop render elements must be objects" },
		{ "bm.define_pop('W', { name: 'w', renders_human: [] });",
			"Property 'renders_progenitor' is expected but not found" },
		{ "bm.define_pop('W', { name: 'w', renders_human: [], renders_progenitor: [], tile_worker: 1 });",
			"Property 'tile_worker' is expected to be Bool, found: Int" },
		{ "bm.define_pop('W', { name: 'w', renders_human: [ { type: 'mesh' } ], renders_progenitor: [] });",
			"Only sprite facilities are supported for now" },
		{ "bm.define_facility('F', { name: 'f' });", "Property 'description' is expected but not found" },
		{ "bm.define_facility('F', { name: 'f', description: 'd', intent: 'i', cost: 40.0 });",
			"Property 'cost' is expected to be Int, found: Float" },
		{ "bm.define_facility('F', { name: 'f', description: 'd', intent: 'i', cost: 4 });",
			"Property 'render' is expected but not found" },
		{ "bm.define_facility('F', { name: 'f', description: 'd', intent: 'i', cost: 4, render: { type: 'x' } });",
			"Only sprite facilities are supported for now" },
		{ "bm.undefine_facility();", "Expected 1 arguments, found 0" },
		{ "bm.get_bases(1);", "Expected 0 arguments, found 1" },
		{ "bm.get_pop_renders('p');", "Argument 0 is expected to be Object, found: String" },
		{ "bm.get_pop_renders(bm);", "Argument 0 is expected to be object of class Player, found class: BaseManager" },
	};
	for (const auto& c : cases) {
		const auto outcome = w.Try(c.source);
		EXPECT_EQ(outcome.reason, c.reason) << c.source;
		EXPECT_EQ(outcome.error_class, "OSKInvalidCall") << c.source;
	}
	// Also covers rows that fail late, after the name and a first list have been read: nothing is
	// stored half done and the view hears nothing.
	EXPECT_TRUE(w.bm->GetPopDefs().empty());
	EXPECT_EQ(w.bm->GetFacilityDef("F"), nullptr);
	EXPECT_TRUE(Requests().empty());

	// Outside an event step the write guard answers first, whatever the arguments.
	for (const char* source : { "bm.define_pop();", "bm.undefine_pop(1);", "bm.define_facility();",
			 "bm.undefine_facility();", "bm.spawn_base();", "bm.despawn_base();" }) {
		// The second argument false runs the script outside an event step. These calls have wrong
		// arguments as well, so the reason shows which check comes first.
		const auto outcome = w.Try(source, false);
		EXPECT_EQ(outcome.reason, "Game state is read-only. Try using events?") << source;
		EXPECT_EQ(outcome.error_class, "OSKGameError") << source;
	}
}

// Unlike pops, facilities cause no requests for the view, whether defined, defined again or
// undefined.
TEST_F(BaseManagerTest, FacilityDefinitionsStayFirstAndReachNoView) {
	ASSERT_EQ(w.Try("bm.define_facility('HEADQUARTERS', " + kHQ + ");").reason, "");
	auto* def = w.bm->GetFacilityDef("HEADQUARTERS");
	ASSERT_NE(def, nullptr);
	EXPECT_EQ(def->description, "Runs it");
	EXPECT_EQ(def->cost, 40u);
	EXPECT_EQ(def->render.w, 215);
	ASSERT_EQ(w.Try("bm.define_facility('HEADQUARTERS', " + kHQ + "); bm.undefine_facility('NONE');").reason, "");
	// The same pointer as before: the second definition did not replace the first, and undefining
	// an unknown id raised no error.
	EXPECT_EQ(w.bm->GetFacilityDef("HEADQUARTERS"), def);
	EXPECT_TRUE(Requests().empty());
}

TEST_F(BaseManagerTest, PopRendersFollowTheFaction) {
	ASSERT_EQ(DefineAll().reason, "");
	// Both pop types share the same renders, and the result is keyed by pop id. The crop's end is
	// the last pixel: x 1 with width 38 ends at 38, y 2 with height 48 ends at 49.
	EXPECT_EQ(w.Try("return bm.get_pop_renders(player);", false).value,
		"{ TALENT: [ pops.pcx:crop(1,2,38,49), pops.pcx:crop(1,2,38,49) ], "
		"WORKER: [ pops.pcx:crop(1,2,38,49), pops.pcx:crop(1,2,38,49) ] }");
	// The flag is set on the faction the player already has, so the list is picked at the time of
	// the call. The empty width shows as an end of 0 + 0 - 1 = -1, the height of 10 as 9.
	w.faction.faction_flags = game::backend::faction::Faction::FF_PROGENITOR;
	EXPECT_EQ(w.Try("return bm.get_pop_renders(player).WORKER;", false).value, "[ alien.pcx:crop(0,0,-1,9) ]");
}

// The argument count and types are refused as invalid calls, while values of the right type that
// name nothing usable, such as an unknown facility or choice, are game errors.
TEST_F(BaseManagerTest, SpawnChecks) {
	ASSERT_EQ(DefineAll().reason, "");
	const struct {
		std::string args;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ "player, tiles[0]", "OSKInvalidCall", "Expected 3 to 4 arguments, found 2" },
		{ "tiles[0], tiles[0], {}", "OSKInvalidCall", "Argument 0 is expected to be object of class Player, found class: Tile" },
		{ "player, player, {}", "OSKInvalidCall", "Argument 1 is expected to be object of class Tile, found class: Player" },
		{ "player, tiles[0], 1", "OSKInvalidCall", "Argument 2 is expected to be Object, found: Int" },
		{ "player, tiles[0], { name: 1, production: 'psi' }", "OSKInvalidCall",
			"Property 'name' is expected to be String, found: Int" },
		{ "player, tiles[0], {}", "OSKInvalidCall", "Property 'production' is expected but not found" },
		{ "player, tiles[0], { production: 'psi', facilities: 'x' }", "OSKGameError",
			"Facilities must be array, found: String" },
		{ "player, tiles[0], { production: 'psi', facilities: [1] }", "OSKGameError",
			"Facilities elements must be string IDs, found: Int" },
		{ "player, tiles[0], { production: 'psi', facilities: ['HEADQUARTERS', 'HEADQUARTERS'] }", "OSKGameError",
			"Duplicate base facility: HEADQUARTERS" },
		{ "player, tiles[0], { production: 'psi', facilities: ['LAB'] }", "OSKGameError", "Unknown base facility: LAB" },
		{ "player, tiles[0], { production: 'tank' }", "OSKGameError", "Unknown production choice: tank" },
	};
	for (const auto& c : cases) {
		const auto outcome = w.Try("bm.spawn_base(" + c.args + ");");
		EXPECT_EQ(outcome.reason, c.reason) << c.args;
		EXPECT_EQ(outcome.error_class, c.error_class) << c.args;
	}
	// Nothing was built: no base in play, in the slot or on the tile.
	EXPECT_TRUE(w.bm->GetBases().empty());
	EXPECT_TRUE(w.state->slots->GetSlot(0)->GetBases().empty());
	EXPECT_EQ(w.Tile(0)->base, nullptr);
	// The id is not used up by a refused spawn, so the first base that does spawn will still be 1.
	EXPECT_EQ(Base::GetNextId(), 1u);
}

// Names are unique across the game. A taken name gets a number after it, starting with 2.
TEST_F(BaseManagerTest, SpawnedBasesGetUniqueNames) {
	ASSERT_EQ(DefineAll().reason, "");
	for (const char* expected : { "N", "N 2", "N 3" }) {
		EXPECT_EQ(Spawn("{ name: 'N', production: 'psi', facilities: ['HEADQUARTERS'] }", 0), expected);
	}
	// From the faction's land names, pass by pass; water tiles use the water list.
	for (const char* expected : { "A", "B", "A 2", "B 2" }) {
		EXPECT_EQ(Spawn("{ production: 'psi' }", 1), expected);
	}
	// The spawn looks at the tile's water flag when it picks the list of names, so setting it on
	// the tile is enough.
	w.Tile(2)->is_water = true;
	EXPECT_EQ(Spawn("{ production: 'psi' }", 2), "Sea");
	EXPECT_EQ(Spawn("{ production: 'psi' }", 2), "Sea 2");

	// A despawned base's name stays taken.
	ASSERT_EQ(w.Try("bm.despawn_base(1);").reason, "");
	EXPECT_EQ(Spawn("{ name: 'N', production: 'psi' }", 3), "N 4");
	// Three named bases, four on land and two on water make nine; one was despawned and one added.
	// Ten spawns in all bring the next id to 11, as ids are not reused.
	EXPECT_EQ(w.bm->GetBases().size(), 9u);
	EXPECT_EQ(w.bm->GetBase(1), nullptr);
	EXPECT_EQ(w.state->slots->GetSlot(0)->GetBases().size(), 9u);
	EXPECT_EQ(Base::GetNextId(), 11u);
}

// The names given first occupy "A 2" and "B 3". Pass one yields A and B, pass two only "B 2", pass
// three only "A 3", pass four "A 4" and "B 4". Asking for 'A' then finds 2 to 4 taken and gets "A
// 5", which leaves "B 5" to pass five. Asking for 'B 5' treats the whole text as the name, hence
// "B 5 2".
TEST_F(BaseManagerTest, NamesTakenOtherwiseAreSkippedInPassOrder) {
	ASSERT_EQ(DefineAll().reason, "");
	// Given names that a later pass would have chosen, then the faction's
	// land names A and B pass by pass, a given name that every pass so far
	// has taken, and the faction's names again.
	const struct {
		const char* props;
		const char* expected;
	} spawns[] = {
		{ "{ name: 'A 2', production: 'psi' }", "A 2" },
		{ "{ name: 'B 3', production: 'psi' }", "B 3" },
		{ "{ production: 'psi' }", "A" },
		{ "{ production: 'psi' }", "B" },
		{ "{ production: 'psi' }", "B 2" },
		{ "{ production: 'psi' }", "A 3" },
		{ "{ production: 'psi' }", "A 4" },
		{ "{ production: 'psi' }", "B 4" },
		{ "{ name: 'A', production: 'psi' }", "A 5" },
		{ "{ production: 'psi' }", "B 5" },
		{ "{ name: 'B 5', production: 'psi' }", "B 5 2" },
		{ "{ production: 'psi' }", "A 6" },
	};
	for (const auto& spawn : spawns) {
		EXPECT_EQ(Spawn(spawn.props, 1), spawn.expected) << spawn.props;
	}
}

TEST_F(BaseManagerTest, SpawnAndDespawnTellScriptsAndTheView) {
	ASSERT_EQ(DefineAll().reason, "");
	// Drops the requests of the pop definitions, so the later check for an empty list sees only
	// what bases cause.
	Requests();
	// Script handlers run during the spawn or despawn call itself, so the list shows "-Home"
	// before "Two" although the view has not been told of either.
	EXPECT_EQ(w.Try("let seen = []; bm.on('base_spawn', (e) => { seen += [ e.base.name ]; }); "
					"bm.on('base_despawn', (e) => { seen += [ '-' + e.base.name ]; }); "
					"let b = bm.spawn_base(player, tiles[1], { name: 'Home', production: 'psi' }); "
					"bm.despawn_base(b); bm.spawn_base(player, tiles[2], { name: 'Two', production: 'psi' }); "
					"return seen;")
				  .value,
		"[ Home, -Home, Two ]");
	// The base spawned and despawned before a push is never shown; the other
	// one is spawned, then updated.
	auto requests = w.bm->TakeUpdates();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].type, FrontendRequest::FR_BASE_SPAWN);
	EXPECT_EQ(requests[0].data.base_spawn.base_id, 2u);
	// Tile 2 of the list lies at (4, 0): neighbours in a row are two apart.
	EXPECT_EQ(requests[0].data.base_spawn.tile_x, 4u);
	EXPECT_EQ(*requests[0].data.base_spawn.name, "Two");
	// The spawn is followed by an update for the same base, and both carry the name; the faction
	// and the pops come with the update.
	EXPECT_EQ(requests[1].type, FrontendRequest::FR_BASE_UPDATE);
	EXPECT_EQ(*requests[1].data.base_update.faction_id, "gaians");
	EXPECT_EQ(*requests[1].data.base_update.name, "Two");
	EXPECT_TRUE(requests[1].data.base_update.pops->empty());
	EXPECT_TRUE(w.bm->GetPendingUpdates().empty());

	// A changed base that is despawned is only despawned for the view.
	ASSERT_EQ(w.Try("let bs = bm.get_bases(); bs[0].add_facility('HEADQUARTERS'); bm.despawn_base(2);").reason, "");
	requests = w.bm->TakeUpdates();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].type, FrontendRequest::FR_BASE_DESPAWN);
	EXPECT_EQ(requests[0].data.base_despawn.base_id, 2u);
	EXPECT_EQ(w.Tile(2)->base, nullptr);

	// The call takes an id as well as a base object. An unknown id is a game error, a wrong kind
	// of argument an invalid call.
	const auto missing = w.Try("bm.despawn_base(5);");
	EXPECT_EQ(missing.reason, "Base id 5 not found");
	EXPECT_EQ(missing.error_class, "OSKGameError");
	EXPECT_EQ(w.Try("bm.despawn_base('x');").reason, "Argument 0 is expected to be Object, found: String");
	EXPECT_EQ(w.Try("bm.despawn_base(player);").reason,
		"Argument 0 is expected to be object of class Base, found class: Player");

	// While the game is not running, a push keeps the entries.
	ASSERT_EQ(Spawn("{ production: 'psi' }", 3), "A");
	// Pushing needs a running game. The entry must stay until then, or the view would never learn
	// of the base.
	w.bm->PushUpdates();
	EXPECT_EQ(w.bm->GetPendingUpdates().size(), 1u);
	EXPECT_TRUE(Requests().empty());
}

// The operations are bits: 1 for a spawn, 2 for a change, 4 for a despawn. Spawn and change add up
// to 3, repeated changes stay 2, a despawn replaces a change, and a spawn with a despawn, in
// either order, cancels the entry. A change after a despawn leaves the change alone.
TEST_F(BaseManagerTest, PendingUpdatesCoalesce) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	Base* base = w.bm->GetBase(1);
	const struct {
		std::vector<uint8_t> ops;
		int expected;  // -1: no entry
	} cases[] = {
		{ { 1, 4 }, -1 },
		{ { 2, 4 }, 4 },
		{ { 4, 1 }, -1 },
		{ { 4, 2 }, 2 },
		{ { 1, 2 }, 3 },
		{ { 2, 2, 2 }, 2 },
		{ { 1, 2, 4 }, -1 },
	};
	for (const auto& c : cases) {
		// Empties the pending entries of the row before, since all rows use the same base.
		w.bm->TakeUpdates();
		for (const uint8_t op : c.ops) {
			w.bm->AddBaseUpdate(base, op);
		}
		const auto& pending = w.bm->GetPendingUpdates();
		if (c.expected < 0) {
			EXPECT_TRUE(pending.empty()) << c.ops.size();
		} else {
			ASSERT_EQ(pending.size(), 1u);
			// Entries are keyed by base id; the base spawned above has id 1.
			EXPECT_EQ(pending.at(1).ops, c.expected);
			EXPECT_EQ(pending.at(1).base, base);
		}
	}
}

// The first script walks through the whole object and collects results in one array, so the
// expected text below reads in the order of the calls.
TEST_F(BaseManagerTest, BaseScriptObject) {
	ASSERT_EQ(DefineAll().reason, "");
	// The second pop is destroyed before the third is made, and the third gets id 3, not 2: pop
	// ids are not reused. Setting a value to undefined removes it, so has turns false, and unset
	// of a missing key is no error.
	const auto outcome = w.Try(
		"let b = bm.spawn_base(player, tiles[0], { name: 'Home', production: 'psi', facilities: ['HEADQUARTERS'] });"
		"let r = [ b.id, b.name, b.get_size(), b.get_pops() ];"
		"let p1 = b.create_pop({ type: 'WORKER' }); let p2 = b.create_pop({ type: 'TALENT', worked_tile: tiles[1] });"
		"b.destroy_pop(p2); let p3 = b.create_pop({ type: 'WORKER' });"
		"r += [ [ p1.id, p3.id, b.get_size(), p1.get_type(), p1.get_base().name ] ];"
		"p1.set_type('TALENT'); r += [ p1.get_type() ];"
		"b.set('k', 5); r += [ [ b.get('k'), b.has('k') ] ]; b.set('k', undefined); r += [ [ b.has('k'), b.get('k') ] ];"
		"b.unset('missing');"
		"r += [ b.get_facilities() ]; r += [ [ b.has_facility('HEADQUARTERS'), b.has_facility('RECYCLING_TANKS') ] ];"
		"b.add_worked_tile(tiles[2]); r += [ [ b.is_tile_worked(tiles[2]), b.is_tile_worked(tiles[3]) ] ];"
		"b.remove_worked_tile(tiles[2]); r += [ b.get_worked_tiles() ];"
		"r += [ b.get_production().id ];"
		"return r;");
	ASSERT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value,
		"[ 1, Home, 0, [  ], [ 1, 3, 2, WORKER, Home ], TALENT, [ 5, true ], [ false, undefined ], "
		"{ HEADQUARTERS: { cost: 40, description: Runs it, name: Headquarters } }, [ true, false ], "
		"[ true, false ], [  ], psi ]");
	Base* base = w.bm->GetBase(1);
	ASSERT_NE(base, nullptr);
	ASSERT_EQ(base->m_pops.size(), 2u);
	EXPECT_EQ(base->m_pops.at(1).def->id, "TALENT");
	// Pops 1, 2 and 3 were handed out, so the counter stands at 4 although two pops are left.
	EXPECT_EQ(base->m_next_pop_id, 4u);
	// The variant is drawn at random and cannot be known, only bounded: the definition has two
	// human renders.
	EXPECT_LE(base->m_pops.at(1).variant, 1);

	const struct {
		std::string source;
		std::string error_class;
		std::string reason;
	} cases[] = {
		{ "b.destroy_pop(tiles[0]);", "OSKInvalidCall", "Argument 0 is expected to be object of class Pop, found class: Tile" },
		{ "b.create_pop({});", "OSKInvalidCall", "Property 'type' is expected but not found" },
		{ "b.create_pop({ type: 1 });", "OSKInvalidCall", "Property 'type' is expected to be String, found: Int" },
		{ "b.create_pop({ type: 'WORKER', worked_tile: b });", "OSKInvalidCall",
			"Value is expected to be object of class Tile, found class: Base" },
		{ "b.create_pop({ type: 'WORKER', worked_tile: 3 });", "OSKInvalidCall",
			"Value is expected to be object of class Tile, found class: Int" },
		{ "b.create_pop({ type: 'NOBODY' });", "", "Unknown pop type: NOBODY" },
		{ "p.set_type('NOBODY');", "OSKGameError", "Unknown pop type: NOBODY" },
		{ "b.add_facility('HEADQUARTERS');", "OSKGameError", "Base facility already exists: HEADQUARTERS" },
		{ "b.add_facility('LAB');", "OSKGameError", "Unknown facility: LAB" },
		{ "b.add_worked_tile(tiles[0]); b.add_worked_tile(tiles[0]);", "OSKGameError", "This tile is already worked" },
		{ "b.remove_worked_tile(tiles[3]);", "OSKGameError", "This tile is not worked" },
		{ "b.is_tile_worked(p);", "OSKInvalidCall",
			"Argument 0 is expected to be object of class Tile, found class: Pop" },
		{ "b.set_production('tank');", "OSKGameError", "Unknown production choice: tank" },
		{ "b.get_size(1);", "OSKInvalidCall", "Expected 0 arguments, found 1" },
		{ "b.name = 'x';", "OSKInvalidAssignment", "Property does not exist" },
		{ "b.get_workable_tiles();", "OSKGameError", "get_base_workable_tiles must return array, got: false" },
	};
	for (const auto& c : cases) {
		// The prefix gives each row "b", the first base, and "p", its first pop. The rows share
		// one base and run in order, so what a row did before its error stays for the next.
		const auto result = w.Try("let bs = bm.get_bases(); let b = bs[0]; let ps = b.get_pops(); let p = ps[0];" + c.source);
		EXPECT_EQ(result.reason, c.reason) << c.source;
		EXPECT_EQ(result.error_class, c.error_class) << c.source;
	}
	// Neither the refused assignment to the name nor the refused pop type changed the object.
	EXPECT_EQ(base->m_name, "Home");
	EXPECT_EQ(base->m_pops.at(1).def->id, "TALENT");

	// Outside an event step the guard answers first, even for wrong arguments.
	for (const char* source : { "b.set();", "b.create_pop();", "p.set();",
			 "p.set_type();", "b.set_production(1);" }) {
		// The same prefix outside an event step: it only reads, so it passes, and the appended
		// call is the one that meets the guard.
		const auto result = w.Try(std::string("let bs = bm.get_bases(); let b = bs[0]; let ps = b.get_pops(); let p = ps[0];") + source, false);
		EXPECT_EQ(result.reason, "Game state is read-only. Try using events?") << source;
	}
	// Reading needs no write access; get_owner and get_tile ignore arguments.
	EXPECT_EQ(w.Try("let bs = bm.get_bases(); let b = bs[0]; return [ b.get_size(), b.get_tile(1, 2).x ];", false).value,
		"[ 2, 0 ]");
}

// Worked tiles are listed row by row, whatever the order they were worked
// in: scripts that take the first or the best of them choose alike on every
// peer and in every run, also after a tile was given up and worked again.
TEST_F(BaseManagerTest, WorkedTilesAreListedInMapOrder) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	// Coordinates instead of tile objects make the order visible in the printed result.
	const std::string listed = "let r = []; for (tile of b.get_worked_tiles()) { r :+ [ tile.x, tile.y ]; } return r;";
	// Rows come first, then columns: tiles 1, 2 and 3 lie in row 0 at x 2, 4 and 6, and tile 4 is
	// at (1, 1).
	const std::string in_map_order = "[ [ 2, 0 ], [ 4, 0 ], [ 6, 0 ], [ 1, 1 ] ]";
	// Worked in the order 4, 3, 1, 2, which matches neither the map nor its reverse, so a list
	// kept in order of insertion would show.
	const auto worked = w.Try("let bs = bm.get_bases(); let b = bs[0]; b.add_worked_tile(tiles[4]); "
							  "b.add_worked_tile(tiles[3]); b.add_worked_tile(tiles[1]); b.add_worked_tile(tiles[2]); " +
		listed);
	ASSERT_EQ(worked.reason, "");
	EXPECT_EQ(worked.value, in_map_order);
	// Giving up the first tile and taking it again would move it to the end of a list that keeps
	// the order of insertion.
	const auto again = w.Try("let bs = bm.get_bases(); let b = bs[0]; b.remove_worked_tile(tiles[1]); "
							 "b.add_worked_tile(tiles[1]); " +
		listed);
	ASSERT_EQ(again.reason, "");
	EXPECT_EQ(again.value, in_map_order);
}

// A pop made with a given variant (a removed pop made again) draws nothing
// from the game's generator; without one it draws once.
TEST_F(BaseManagerTest, APopWithAGivenVariantDrawsNothing) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	auto* random = w.game.GetRandom();
	for (const int variant : { 0, 1 }) {
		// Comparing the generator's state before and after detects any draw, even one whose result
		// is thrown away.
		const auto state = random->GetState();
		const auto made = w.Try("let bs = bm.get_bases(); return bs[0].create_pop({ type: 'WORKER', variant: " +
			std::to_string(variant) + " }).variant;");
		ASSERT_EQ(made.reason, "");
		EXPECT_EQ(made.value, std::to_string(variant));
		EXPECT_EQ(random->GetState(), state);
	}
	const auto state = random->GetState();
	ASSERT_EQ(w.Try("let bs = bm.get_bases(); bs[0].create_pop({ type: 'WORKER' });").reason, "");
	// Without a variant the state must change, which also proves that the comparison above is able
	// to notice a draw.
	EXPECT_NE(random->GetState(), state);

	const struct {
		const char* variant;
		const char* reason;
	} refused[] = {
		{ "'1'", "Property 'variant' is expected to be Int, found: String" },
		{ "-1", "Property 'variant' must be from 0 to 255, found: -1" },
		{ "256", "Property 'variant' must be from 0 to 255, found: 256" },
	};
	Base* base = w.bm->GetBase(1);
	// Remembered to show that a refused variant, caught after the type was found valid, adds no
	// pop.
	const size_t pops = base->m_pops.size();
	for (const auto& c : refused) {
		const auto result =
			w.Try(std::string("let bs = bm.get_bases(); bs[0].create_pop({ type: 'WORKER', variant: ") + c.variant + " });");
		EXPECT_EQ(result.reason, c.reason) << c.variant;
		EXPECT_EQ(result.error_class, "OSKInvalidCall") << c.variant;
	}
	EXPECT_EQ(base->m_pops.size(), pops);
}

// Only the master draws a pop's look: what it draws is the one number that
// making the pop drew, and a slave, whose generator is not the master's,
// makes a pop with the variant the master's event carries and draws none.
TEST_F(BaseManagerTest, OnlyTheMasterDrawsAPopsVariant) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	auto* random = w.game.GetRandom();
	util::random::Random copy;
	// A second generator in the same state predicts the pick. Since both states are equal again
	// afterwards, exactly the draw from 0 to 1 was made and nothing else.
	copy.SetState(random->GetState());
	const auto picked = w.Try("let bs = bm.get_bases(); return bs[0].pick_pop_variant();");
	ASSERT_EQ(picked.reason, "");
	EXPECT_EQ(picked.value, std::to_string(copy.GetUInt(0, 1)));
	EXPECT_EQ(random->GetState(), copy.GetState());

	// A client's connection, never opened, makes this side a slave.
	network::simpletcp::SimpleTCP network;
	// The connection is given a pointer to the network object declared above and is never
	// connected; its presence alone decides that this side is a slave.
	w.Run([&]() {
		w.state->SetConnection(new game::backend::connection::Client(w.Space(), &w.state->settings.local, &network));
	});
	ASSERT_TRUE(w.state->IsSlave());
	Base* base = w.bm->GetBase(1);
	const size_t pops = base->m_pops.size();
	const auto state = random->GetState();
	// Both ways to a random variant are refused: asking for one, and making a pop without giving
	// one.
	for (const char* source : { "let bs = bm.get_bases(); bs[0].pick_pop_variant();",
			 "let bs = bm.get_bases(); bs[0].create_pop({ type: 'WORKER' });" }) {
		const auto refused = w.Try(source);
		EXPECT_EQ(refused.error_class, "OSKInvalidCall") << source;
		EXPECT_EQ(refused.reason, "Only master is allowed to generate random values") << source;
	}
	// The refusal comes before the pop is added, so master and slave keep the same pops.
	EXPECT_EQ(base->m_pops.size(), pops);
	const auto made = w.Try("let bs = bm.get_bases(); return bs[0].create_pop({ type: 'WORKER', variant: 1 }).variant;");
	EXPECT_EQ(made.reason, "");
	EXPECT_EQ(made.value, "1");
	// Covers the refused calls and the successful one together: the slave's generator was not
	// touched at all.
	EXPECT_EQ(random->GetState(), state);
	// The network object is local to this test while the world is a member of the fixture and
	// lives longer, so the connection has to go first.
	w.state->DetachConnection();
}

// A pop that a rollback makes again takes the id it had, and the base's next
// id stays where it was: ids are those the master gave.
TEST_F(BaseManagerTest, APopMadeAgainKeepsItsId) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	// The first pop gets id 1 and the second id 2. After the first is destroyed, its id is free
	// and may be named again.
	const auto made = w.Try("let bs = bm.get_bases(); let b = bs[0]; let first = b.create_pop({ type: 'WORKER' }); "
							"b.create_pop({ type: 'TALENT' }); b.destroy_pop(first); "
							"return b.create_pop({ type: 'WORKER', variant: 0, id: 1 }).id;");
	ASSERT_EQ(made.reason, "");
	EXPECT_EQ(made.value, "1");
	Base* base = w.bm->GetBase(1);
	// Two ids were handed out, so the counter is 3; making pop 1 again must not raise it, or later
	// pops would get ids that differ from the master's.
	EXPECT_EQ(base->m_next_pop_id, 3u);
	// A given id must lie between 1 and the counter less one, here 1 or 2, and must not be in use.
	// 3 has not been given out yet, and accepting it would collide with the next ordinary pop.
	const struct {
		const char* id;
		const char* error_class;
		const char* reason;
	} refused[] = {
		{ "2", "OSKGameError", "Base already has pop 2" },
		{ "3", "OSKInvalidCall", "Property 'id' must be a pop id the base gave out, found: 3" },
		{ "0", "OSKInvalidCall", "Property 'id' must be a pop id the base gave out, found: 0" },
		{ "'1'", "OSKInvalidCall", "Property 'id' is expected to be Int, found: String" },
	};
	for (const auto& c : refused) {
		const auto result = w.Try(
			std::string("let bs = bm.get_bases(); bs[0].create_pop({ type: 'WORKER', variant: 0, id: ") + c.id + " });");
		EXPECT_EQ(result.reason, c.reason) << c.id;
		EXPECT_EQ(result.error_class, c.error_class) << c.id;
	}
	// Pop 2 and the pop made again; the refused calls added nothing.
	EXPECT_EQ(base->m_pops.size(), 2u);
	EXPECT_EQ(base->m_next_pop_id, 3u);
}

// The hook's answer is used as it is, repeats included: two tiles and a repeat give a count of 3.
// The unworked tiles are the same list without the worked ones, so taking out tile 2 leaves tile 1
// twice and a count of 2.
TEST_F(BaseManagerTest, WorkableTilesHookShapesItsAnswer) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	const struct {
		std::string answer;
		std::string result;
		std::string reason;
	} cases[] = {
		{ "[]", "[ [  ], [  ] ]", "" },
		{ "[ tiles[1], tiles[2], tiles[1] ]", "[ 3, 2 ]", "" },
		{ "5", "", "get_base_workable_tiles must return array, got: 5" },
		{ "[ tiles[1], { a: 1 } ]", "", "get_base_workable_tiles elements must be objects of type Tile, got: { a: 1 }" },
	};
	ASSERT_EQ(w.Try("let bs = bm.get_bases(); bs[0].add_worked_tile(tiles[2]);").reason, "");
	for (const auto& c : cases) {
		// The old handler is removed first, so one answer is in force per row. Tiles would print
		// too much to compare, so only rows whose expected text starts with a nested list return
		// the lists themselves; the others return the two sizes.
		const auto outcome = w.Try("bm.off('get_base_workable_tiles'); bm.on('get_base_workable_tiles', (e) => { return " +
			c.answer + "; }); let bs = bm.get_bases(); let b = bs[0]; " +
			"let r = [ b.get_workable_tiles(), b.get_unworked_tiles() ];" +
			(c.result.size() && c.result[2] != '[' ? "return [ #sizeof(r[0]), #sizeof(r[1]) ];" : "return r;"));
		EXPECT_EQ(outcome.reason, c.reason) << c.answer;
		if (c.reason.empty()) {
			EXPECT_EQ(outcome.value, c.result) << c.answer;
		}
	}
}

TEST_F(BaseManagerTest, UpdateBaseRunsOncePerQueuedBase) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }"), "A");
	// Three changes to one base before the first step: they must lead to one call, not three.
	ASSERT_EQ(w.Try("let bs = bm.get_bases(); let b = bs[0]; b.add_facility('HEADQUARTERS'); b.create_pop({ type: 'WORKER' }); "
					"b.add_worked_tile(tiles[1]);")
				  .reason,
		"");
	int calls = 0;
	std::string names;
	bool fail = false;
	OnUpdateBase([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 const std::vector<osk::Value*>& args) -> osk::Value* {
		// Counts before the handler may throw, so failed runs are included.
		calls++;
		const auto* e = static_cast<osk::value::Object*>(args.at(0)->Deref());
		// Adds a letter for each event that carries a base, which makes the final "bbbb" match the
		// four calls.
		names += e->Get("base")->ToString().empty() ? "?" : "b";
		if (fail) {
			throw osk::Exception(osk::EC_GAME, "boom", ctx, si, ep);
		}
		return new osk::value::Undefined(space);
	});
	const auto trigger = [&]() { TriggerUpdates(); };
	const auto queue = [&]() { w.bm->QueueBaseUpdate(w.bm->GetBases().begin()->second); };
	fail = true;
	const std::string boom = "Unhandled exception (OSKGameError): boom\n\tat :0: ";
	EXPECT_EQ(test::ErrorOf(trigger), boom);
	EXPECT_EQ(calls, 1);
	// The same handlers for the same base would fail again: they are not
	// run, and the failure is not reported, at every later step.
	for (int i = 0; i < 100; i++) {
		// Called without a guard, so a failure reported again at one of these steps would end the
		// test.
		trigger();
	}
	EXPECT_EQ(calls, 1);
	// The base changes: it fires again, and fails once more.
	queue();
	EXPECT_EQ(test::ErrorOf(trigger), boom);
	EXPECT_EQ(calls, 2);
	trigger();
	EXPECT_EQ(calls, 2);
	// The handlers change: the base fires again, once, and its handler now
	// passes.
	fail = false;
	// Registering another handler changes the set of handlers, which makes the failed base due
	// again without a change to the base. The first handler stays registered and now passes; it
	// alone counts, so calls goes up by one.
	OnUpdateBase([&](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					 const std::vector<osk::Value*>&) -> osk::Value* { return new osk::value::Undefined(space); });
	trigger();
	EXPECT_EQ(calls, 3);
	trigger();
	EXPECT_EQ(calls, 3);
	// Queued once more, it fires once.
	queue();
	trigger();
	trigger();
	EXPECT_EQ(calls, 4);
	EXPECT_EQ(names, "bbbb");
}

// An "update_base" handler may change its base again (queued for the next
// step), despawn a base still to come, or fail: the run goes on in id order
// with what is left, and none of it stalls the queue.
TEST_F(BaseManagerTest, UpdateBaseHandlersMayChangeDespawnAndFail) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ production: 'psi' }", 0), "A");
	ASSERT_NE(Spawn("{ production: 'psi' }", 1), "");
	ASSERT_NE(Spawn("{ production: 'psi' }", 2), "");
	std::vector<size_t> ids;
	for (const auto& it : w.bm->GetBases()) {
		ids.push_back(it.first);
	}
	// The order in which GetBases yields its entries is not relied upon; the roles below are tied
	// to ascending ids.
	std::sort(ids.begin(), ids.end());
	std::vector<size_t> heard;
	// Makes the first base change itself just once. Without the flag it would be queued again at
	// each step and the last check for silence could not hold.
	bool changed = false;
	OnUpdateBase([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep,
					 const std::vector<osk::Value*>& args) -> osk::Value* {
		const auto* e = static_cast<osk::value::Object*>(args.at(0)->Deref());
		const Base* base = Base::Unwrap(e->Get("base"));
		heard.push_back(base->m_id);
		if (base->m_id == ids[0] && !changed) {
			changed = true;
			// Queued while its own event is being handled: this must count for the next step, not
			// prolong the current one.
			w.bm->QueueBaseUpdate(w.bm->GetBase(ids[0]));
			// Despawning needs write access. The second base is still waiting in this very run, so
			// the manager must not use the entry it had picked up for it.
			w.game.WithRW([&]() { w.bm->DespawnBase(space, ctx, si, ep, ids[1]); });
		}
		if (base->m_id == ids[2]) {
			throw osk::Exception(osk::EC_GAME, "boom", ctx, si, ep);
		}
		return new osk::value::Undefined(space);
	});
	const auto trigger = [&]() { TriggerUpdates(); };
	// Queued in descending order on purpose: the events must follow the ids, not the order of
	// queueing.
	for (const size_t id : { ids[2], ids[1], ids[0] }) {
		w.bm->QueueBaseUpdate(w.bm->GetBase(id));
	}
	EXPECT_THROW(trigger(), osk::Exception);
	// The second base was despawned before its turn and is missing, and the third was still
	// reached after the table of bases had changed.
	EXPECT_EQ(heard, (std::vector<size_t>{ ids[0], ids[2] }));
	// The changed one comes again; the failed one waits for a change.
	heard.clear();
	trigger();
	EXPECT_EQ(heard, (std::vector<size_t>{ ids[0] }));
	heard.clear();
	trigger();
	EXPECT_EQ(heard, (std::vector<size_t>{}));
	// A new change is what releases the failed base; its handler fails again and the error is
	// reported again.
	w.bm->QueueBaseUpdate(w.bm->GetBase(ids[2]));
	EXPECT_THROW(trigger(), osk::Exception);
	EXPECT_EQ(heard, (std::vector<size_t>{ ids[2] }));
	EXPECT_EQ(w.bm->GetBases().size(), 2u);
}

TEST_F(BaseManagerTest, BaseBlobAndSnapshotSection) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(w.Try("let b = bm.spawn_base(player, tiles[1], { name: 'Home', production: 'psi', "
					"facilities: ['RECYCLING_TANKS', 'HEADQUARTERS'] }); b.create_pop({ type: 'WORKER' }); "
					"b.create_pop({ type: 'TALENT' }); b.set('k', 1);")
				  .reason,
		"");
	// The blob's first items are the base id, the slot, the faction, the tile's x and y, which is
	// (2, 0) for tile 1, and the name.
	Base* base = w.bm->GetBase(1);
	const std::string blob = Base::Serialize(base).ToString();
	{
		types::Buffer items(blob);
		EXPECT_EQ(items.ReadInt(), 1);
		EXPECT_EQ(items.ReadInt(), 0);
		EXPECT_EQ(items.ReadString(), "gaians");
		EXPECT_EQ(items.ReadInt(), 2);
		EXPECT_EQ(items.ReadInt(), 0);
		EXPECT_EQ(items.ReadString(), "Home");
		// Each facility and pop names the registered form of its kind.
		EXPECT_EQ(items.ReadInt(), 2);
		EXPECT_EQ(items.ReadString(), "HEADQUARTERS");
		EXPECT_EQ(items.ReadInt(), 0);
		EXPECT_EQ(items.ReadString(), "RECYCLING_TANKS");
		EXPECT_EQ(items.ReadInt(), 0);
		EXPECT_EQ(items.ReadInt(), 2);
		// Per pop: two integers that both equal its id here, the type, the random variant, which
		// can only be bounded, and the index of the definition's form, 0 for the current one.
		for (int id = 1; id <= 2; id++) {
			EXPECT_EQ(items.ReadInt(), id);
			EXPECT_EQ(items.ReadInt(), id);
			EXPECT_EQ(items.ReadString(), id == 1 ? "WORKER" : "TALENT");
			EXPECT_LE(items.ReadInt(), 1);
			EXPECT_EQ(items.ReadInt(), 0);
		}
		// The next pop id ends the blob. The script value 'k' set above is not part of it, as
		// nothing remains after this item.
		EXPECT_EQ(items.ReadInt(), 3);
		EXPECT_EQ(items.GetRemaining(), 0u);
	}

	// The section: pop definitions, none let go of, the facility
	// definitions in id order, none let go of, the base, the next id.
	types::Buffer section;
	w.bm->Serialize(section);
	types::Buffer items(section.ToString());
	// Each pop definition is its id followed by its blob, and the blob repeats the id.
	EXPECT_EQ(items.ReadInt(), 2);
	for (int i = 0; i < 2; i++) {
		const std::string id = items.ReadString();
		types::Buffer def(items.ReadString());
		std::unique_ptr<PopDef> read(PopDef::Unserialize(def));
		EXPECT_EQ(read->id, id);
	}
	EXPECT_EQ(items.ReadInt(), 0);
	const int64_t facilities = items.ReadInt();
	EXPECT_EQ(facilities, static_cast<int64_t>(w.bm->GetFacilityDefs().size()));
	std::string last;
	for (int64_t i = 0; i < facilities; i++) {
		types::Buffer def(items.ReadString());
		std::unique_ptr<FacilityDef> read(FacilityDef::Unserialize(def));
		// Strictly ascending, so this also rules out a facility written twice.
		EXPECT_LT(last, read->id);
		last = read->id;
	}
	EXPECT_EQ(items.ReadInt(), 0);
	EXPECT_EQ(items.ReadInt(), 1);
	EXPECT_EQ(items.ReadString(), blob);
	EXPECT_EQ(items.ReadInt(), 2);
	EXPECT_EQ(items.GetRemaining(), 0u);

	// Hostile sections are refused without a crash.
	const std::string bytes = section.ToString();
	// Cuts the section at every eleventh byte, beginning with an empty one. Each prefix is shorter
	// than the whole, so all must end in the exception the snapshot reader handles.
	for (size_t cut = 0; cut < bytes.size(); cut += 11) {
		types::Buffer short_buf(bytes.substr(0, cut));
		w.Run([&]() {
			osk::ExecutionPointer ep;
			EXPECT_THROW(w.bm->Unserialize(w.Space(), w.Context(), osk::si_t(), ep, short_buf), std::runtime_error)
				<< cut;
		});
	}
	types::Buffer huge;
	// A count of 2 to the power of 50 with nothing behind it must be refused before memory is set
	// aside for it.
	huge.WriteInt(int64_t(1) << 50);
	w.Run([&]() {
		osk::ExecutionPointer ep;
		EXPECT_THROW(w.bm->Unserialize(w.Space(), w.Context(), osk::si_t(), ep, huge), std::runtime_error);
	});

	// Read into a game that does not run: the bases wait unread, the next id is the writer's.
	Base::SetNextId(40);
	const size_t queued = w.bm->GetQueuedBaseCount();
	types::Buffer again(bytes);
	w.Run([&]() {
		osk::ExecutionPointer ep;
		w.bm->Unserialize(w.Space(), w.Context(), osk::si_t(), ep, again);
	});
	// The section's base has the same id as the one in play. That is no conflict yet, because it
	// is only queued, and the table still holds one base.
	EXPECT_EQ(w.bm->GetQueuedBaseCount(), queued + 1);
	EXPECT_EQ(Base::GetNextId(), 2u);
	EXPECT_EQ(w.bm->GetBases().size(), 1u);
}

TEST_F(BaseManagerTest, NextBaseIdsThatWouldHandOutIdsInUseAreRefused) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ name: 'Home', production: 'psi' }"), "Home");
	const std::string blob = Base::Serialize(w.bm->GetBase(1)).ToString();
	// The blob under another id: its first item replaced.
	const auto section = [&](int64_t id, int64_t next) {
		types::Buffer first;
		first.WriteInt(id);
		types::Buffer buf;
		for (int i = 0; i < 4; i++) {
			buf.WriteInt(0);
		}
		buf.WriteInt(1);
		// An integer item takes the same number of bytes whatever its value, so the new id item
		// replaces the old one exactly and the rest of the blob stays valid.
		buf.WriteString(first.ToString() + blob.substr(first.ToString().size()));
		buf.WriteInt(next);
		return buf.ToString();
	};
	// The next id must be at least 1 and above all ids in the section. An id of -1 is read as
	// unsigned, 2 to the power of 64 less one, and no next id can be above that, not even the
	// largest one a section can hold.
	const struct {
		int64_t id;
		int64_t next;
		std::string error;
	} cases[] = {
		{ 7, 0, "invalid next base id: 0" },
		{ 7, -3, "invalid next base id: -3" },
		{ 7, 7, "invalid next base id: 7 (not above base id 7)" },
		{ 7, 5, "invalid next base id: 5 (not above base id 7)" },
		{ -1, INT64_MAX, "invalid next base id: 9223372036854775807 (not above base id 18446744073709551615)" },
	};
	const size_t queued = w.bm->GetQueuedBaseCount();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error);
		// Set anew in each round, so that a counter changed by one row would not go unnoticed in
		// another.
		Base::SetNextId(3);
		types::Buffer read(section(c.id, c.next));
		w.Run([&]() {
			osk::ExecutionPointer ep;
			EXPECT_EQ(test::ErrorOf([&]() { w.bm->Unserialize(w.Space(), w.Context(), osk::si_t(), ep, read); }),
				c.error);
		});
		// Nothing queued, the counter as it was.
		EXPECT_EQ(w.bm->GetQueuedBaseCount(), queued);
		EXPECT_EQ(Base::GetNextId(), 3u);
	}
	// The smallest next id that is allowed for base 7 is 8, the limit seen from the accepted side.
	types::Buffer read(section(7, 8));
	w.Run([&]() {
		osk::ExecutionPointer ep;
		w.bm->Unserialize(w.Space(), w.Context(), osk::si_t(), ep, read);
	});
	EXPECT_EQ(w.bm->GetQueuedBaseCount(), queued + 1);
	EXPECT_EQ(Base::GetNextId(), 8u);
}

TEST_F(BaseManagerTest, BaseReferencesInScriptValues) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ name: 'Home', production: 'psi' }"), "Home");
	auto* value = w.Execute("let bs = bm.get_bases(); return bs[0];");
	types::Buffer buf;
	// Only a reference to the base is written, not the base itself, which is why reading it needs
	// the game and a base that still exists.
	osk::ValueSerializer::Serialize(&buf, value);
	w.Run([&]() {
		osk::ExecutionPointer ep;
		types::Buffer in(buf.ToString());
		auto* back = osk::ValueSerializer::Unserialize(w.Space(), w.Context(), osk::si_t(), ep, &in, &w.game);
		// Reading back leads to the very object in play, not to a copy.
		EXPECT_EQ(Base::Unwrap(back), w.bm->GetBase(1));
		// An id that names no base is refused.
		types::Buffer other(buf.ToString());
		ASSERT_EQ(w.Try("bm.despawn_base(1);").reason, "");
		EXPECT_THROW(
			osk::ValueSerializer::Unserialize(w.Space(), w.Context(), osk::si_t(), ep, &other, &w.game), std::runtime_error);
	});
}

}  // namespace

namespace {

using game::backend::Game;

// Runs the section's reader in the world, as the snapshot reader does.
void ReadSection(test::BaseWorld& into, const std::string& bytes) {
	// Exceptions are let through on purpose; the callers check what leaves the reader.
	types::Buffer buf(bytes);
	into.Run([&]() {
		osk::ExecutionPointer ep;
		into.bm->Unserialize(into.Space(), into.Context(), osk::si_t(), ep, buf);
	});
}

// A base blob item by item, as a peer could send it.
std::string BaseBlob(int64_t id, int64_t slot, int64_t x, int64_t y, const std::string& facility = {}) {
	types::Buffer buf;
	buf.WriteInt(id);
	buf.WriteInt(slot);
	buf.WriteString("gaians");
	buf.WriteInt(x);
	buf.WriteInt(y);
	buf.WriteString("Far");
	// The count must match what follows: no facility, or one with its id and 0 for the current
	// form of its definition.
	buf.WriteInt(facility.empty() ? 0 : 1);
	if (!facility.empty()) {
		buf.WriteString(facility);
		buf.WriteInt(0);
	}
	// No pops, and 1 as the next pop id, which is what a base without pops has.
	buf.WriteInt(0);
	buf.WriteInt(1);
	return buf.ToString();
}

// No definitions, nothing let go of, the base.
std::string SectionOf(const std::string& blob) {
	types::Buffer buf;
	for (int i = 0; i < 4; i++) {
		buf.WriteInt(0);
	}
	buf.WriteInt(1);
	buf.WriteString(blob);
	// Well above the ids used with this helper, so that a refusal comes from the base and not from
	// the check of the next id.
	buf.WriteInt(50);
	return buf.ToString();
}

TEST_F(BaseManagerTest, SectionReadsBackIntoARunningGameToTheSameBytes) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(w.Try("let b = bm.spawn_base(player, tiles[1], { name: 'Home', production: 'psi', "
					"facilities: ['RECYCLING_TANKS', 'HEADQUARTERS'] }); b.create_pop({ type: 'WORKER' }); "
					"bm.spawn_base(player, tiles[4], { name: 'Shore', production: 'psi' });")
				  .reason,
		"");
	types::Buffer written;
	w.bm->Serialize(written);
	// Taken from a world with two bases, one of them with facilities and a pop, and compared as
	// bytes with what the second world writes.
	const std::string section = written.ToString();

	test::BaseWorld other;
	// The blob names the faction by id, so the reading world must know it before the section is
	// read. The definitions are made there as well.
	other.state->GetFM()->Add(new game::backend::faction::Faction(other.faction));
	ASSERT_EQ(other.Try(kSetup).reason, "");
	// In a running game the bases are spawned during the read; otherwise they would only be queued
	// and the checks below would find none.
	other.game.SetGameStateForTest(Game::GS_RUNNING);
	other.game.TakeFrontendRequests();
	ReadSection(other, section);
	ASSERT_EQ(other.bm->GetBases().size(), 2u);
	types::Buffer again;
	other.bm->Serialize(again);
	EXPECT_EQ(again.ToString(), section);
	// Equal section bytes and an equal single blob cover the fields; the next two checks cover the
	// links to the tile and the slot, which no blob shows.
	EXPECT_EQ(Base::Serialize(other.bm->GetBase(1)).ToString(), Base::Serialize(w.bm->GetBase(1)).ToString());
	EXPECT_EQ(other.Tile(1)->base, other.bm->GetBase(1));
	EXPECT_EQ(other.state->slots->GetSlot(0)->GetBases().size(), 2u);

	// The view places a spawned base at its tile's render coordinates.
	other.bm->PushUpdates();
	size_t spawns = 0;
	for (const auto& request : other.game.TakeFrontendRequests()) {
		if (request.type == FrontendRequest::FR_BASE_SPAWN && request.data.base_spawn.base_id == 1) {
			spawns++;
			const types::Vec3 coords = other.game.GetTileRenderCoords(other.Tile(1));
			// Guards the comparison after it: if the tile had no render coordinates yet, two
			// default vectors would be equal and prove nothing.
			EXPECT_FALSE(coords == types::Vec3());
			EXPECT_TRUE(request.data.base_spawn.render_coords == coords);
		}
	}
	EXPECT_EQ(spawns, 1u);

	// The same section again names ids that are taken: refused, nothing replaced.
	EXPECT_THROW(ReadSection(other, section), std::runtime_error);
	EXPECT_EQ(other.bm->GetBases().size(), 2u);
	EXPECT_EQ(other.Tile(1)->base, other.bm->GetBase(1));
}

// Each blob is well formed and breaks one rule of content. On the map, row 0 has tiles at even x
// only, so (3, 0) lies within the bounds and still names no tile.
TEST_F(BaseManagerTest, HostileBasesAreRefusedWithNothingBuilt) {
	ASSERT_EQ(DefineAll().reason, "");
	w.game.SetGameStateForTest(Game::GS_RUNNING);
	const struct {
		const char* what;
		std::string blob;
	} cases[] = {
		{ "slot past the last", BaseBlob(5, 2, 2, 0) },
		{ "x off the map", BaseBlob(5, 0, 99, 0) },
		{ "y off the map", BaseBlob(5, 0, 2, 4) },
		{ "negative coordinates", BaseBlob(5, 0, -2, -1) },
		{ "coordinates naming no tile", BaseBlob(5, 0, 3, 0) },
		{ "id 0", BaseBlob(0, 0, 2, 0) },
		{ "unknown facility", BaseBlob(5, 0, 2, 0, "PALACE") },
	};
	for (const auto& c : cases) {
		// The snapshot reader catches std::runtime_error; nothing else may leave.
		EXPECT_THROW(ReadSection(w, SectionOf(c.blob)), std::runtime_error) << c.what;
		// Several rows point at (2, 0), which is tile 1, so a base linked to its tile before the
		// fault was found would be seen here.
		EXPECT_EQ(w.Tile(1)->base, nullptr) << c.what;
		EXPECT_TRUE(w.bm->GetBases().empty()) << c.what;
		EXPECT_TRUE(w.state->slots->GetSlot(0)->GetBases().empty()) << c.what;
	}
	// Queued while the game does not run, the same blob fails when spawned.
	w.game.SetGameStateForTest(Game::GS_NONE);
	// The read itself succeeds although x 99 is off the map: while the game does not run, the base
	// is stored without being matched to the map.
	ReadSection(w, SectionOf(BaseBlob(5, 0, 99, 0)));
	w.game.SetGameStateForTest(Game::GS_RUNNING);
	w.Run([&]() {
		osk::ExecutionPointer ep;
		EXPECT_THROW(w.bm->SpawnQueuedBases(w.Space(), w.Context(), osk::si_t(), ep), std::runtime_error);
	});
	EXPECT_TRUE(w.bm->GetBases().empty());
}

TEST_F(BaseManagerTest, GoneObjectsAreScriptErrors) {
	ASSERT_EQ(DefineAll().reason, "");
	// Objects of what is gone stand for nothing: every method that is given
	// one refuses it with a script error.
	const std::string gone = "OSKInvalidCall";
	// After the despawn the variable no longer stands for a base, and the second call sees
	// Undefined. That is why the error speaks of a wrong type and not of a missing base.
	auto outcome = w.Try("let b = bm.spawn_base(player, tiles[1], { production: 'psi' }); bm.despawn_base(b); "
						 "bm.despawn_base(b);");
	EXPECT_EQ(outcome.error_class, gone);
	EXPECT_EQ(outcome.reason, "Argument 0 is expected to be Object, found: Undefined");
	outcome = w.Try("let b = bm.spawn_base(player, tiles[1], { production: 'psi' }); "
					"let p = b.create_pop({ type: 'WORKER' }); b.destroy_pop(p); b.destroy_pop(p);");
	EXPECT_EQ(outcome.error_class, gone);
	EXPECT_EQ(outcome.reason, "Argument 0 is expected to be Object, found: Undefined");

	// A tile of a grid that is gone, a player who is gone.
	osk::Value* tile = nullptr;
	osk::Value* gone_player = nullptr;
	{
		game::backend::map::tile::Tiles grid(nullptr, 4, 4, &w.game);
		auto* ghost = new game::backend::Player("Ghost", game::backend::Player::PR_SINGLE, &w.faction, "citizen");
		w.Run([&]() {
			osk::ExecutionPointer ep;
			tile = grid.At(0, 0)->Wrap(w.Space(), w.Context(), osk::si_t(), ep);
			// The wrapped objects are known only to local C++ pointers, which the collector does
			// not see, so the world has to hold on to them.
			w.Keep(tile);
			gone_player = ghost->Wrap(w.Space(), w.Context(), osk::si_t(), ep);
			w.Keep(gone_player);
		});
		// The player goes here and the grid at the end of the block. Both destructions have to
		// detach the script objects that outlive them.
		delete ghost;
	}
	// Makes the two objects available to the scripts below under these names.
	w.values = { { "gone_tile", tile }, { "gone_player", gone_player } };
	outcome = w.Try("bm.spawn_base(player, gone_tile, { production: 'psi' });");
	EXPECT_EQ(outcome.error_class, gone);
	EXPECT_EQ(outcome.reason, "Argument 1 is expected to be Object, found: Undefined");
	outcome = w.Try("bm.spawn_base(gone_player, tiles[2], { production: 'psi' });");
	EXPECT_EQ(outcome.error_class, gone);
	EXPECT_EQ(outcome.reason, "Argument 0 is expected to be Object, found: Undefined");
	EXPECT_EQ(w.Tile(2)->base, nullptr);
}

TEST_F(BaseManagerTest, RemovedChoiceAndGoneSeatLeaveNothingDangling) {
	ASSERT_EQ(DefineAll().reason, "");
	// The base builds "hq" when the choice is taken from the seat. Its pointer to the choice must
	// be cleared with the removal, or it would point at freed memory.
	ASSERT_EQ(w.Try("player.add_production_choice('hq', { type: 'facility', id: 'HEADQUARTERS' }); "
					"bm.spawn_base(player, tiles[1], { name: 'Home', production: 'hq' }); "
					"player.remove_production_choice('hq');")
				  .reason,
		"");
	Base* base = w.bm->GetBase(1);
	ASSERT_NE(base, nullptr);
	EXPECT_EQ(base->m_production, nullptr);
	EXPECT_EQ(w.Try("let bs = bm.get_bases(); return bs[0].get_production();").value, "undefined");

	// A seat that goes unlinks its bases (from it and from its player's
	// faction, which goes through the seats) and its player.
	auto* seat = new game::backend::slot::Slot(7, nullptr);
	game::backend::Player guest("Guest", game::backend::Player::PR_SINGLE, &w.faction, "citizen");
	seat->SetPlayer(&guest, 0, "");
	// The constructor enters the base in the seat's list, as the next check shows.
	auto* far = new Base(&w.game, 40, seat, &w.faction, w.Tile(3), "Far", {}, {}, 1);
	EXPECT_EQ(seat->GetBases().size(), 1u);
	delete seat;
	EXPECT_EQ(far->m_owner, nullptr);
	EXPECT_EQ(far->m_faction, nullptr);
	EXPECT_EQ(guest.GetSlot(), nullptr);
	// The tile belongs to the fixture's world and outlives this base, so its pointer is cleared
	// before the base is deleted.
	w.Tile(3)->base = nullptr;
	delete far;

	// A player that goes first leaves no pointer in its seat either.
	auto* other_seat = new game::backend::slot::Slot(8, nullptr);
	auto* leaving = new game::backend::Player("Leaving", game::backend::Player::PR_SINGLE, &w.faction, "citizen");
	other_seat->SetPlayer(leaving, 0, "");
	delete leaving;
	EXPECT_EQ(other_seat->GetPlayer(), nullptr);
	delete other_seat;
}

TEST_F(BaseManagerTest, PopDefinitionsAreWrittenInDefinitionOrder) {
	std::string source;
	// In no alphabetical order, so neither a sorted map nor a hash table would yield this sequence
	// except by chance.
	const std::vector<std::string> ids = { "ZEALOT", "ALPHA", "MIDDLE", "BETA", "OMEGA", "GAMMA" };
	for (const auto& id : ids) {
		source += "bm.define_pop('" + id + "', " + kWorker + ");";
	}
	ASSERT_EQ(w.Try(source).reason, "");
	types::Buffer written;
	w.bm->Serialize(written);
	types::Buffer items(written.ToString());
	std::vector<std::string> order;
	// The loop starts from the count at the head of the section; the second string of each entry
	// is the definition's blob, which is skipped.
	for (int64_t i = items.ReadInt(); i > 0; i--) {
		order.push_back(items.ReadString());
		items.ReadString();
	}
	EXPECT_EQ(order, ids);
}

}  // namespace

namespace {

TEST_F(BaseManagerTest, UnitChoicesLookTheDefinitionUp) {
	game::backend::unit::UnitManager* um = nullptr;
	w.Run([&]() {
		um = new game::backend::unit::UnitManager(&w.game);
		// The manager is an object of the collected space and is known only to a C++ pointer here,
		// so the world must keep it alive.
		w.Keep(um);
	});
	// The game must have the unit manager before choices are added, as a unit choice finds its
	// definition through it.
	w.game.SetUM(um);
	auto* moraleset = new game::backend::unit::MoraleSet("M", { "a", "b", "c", "d", "e", "f", "g" });
	um->DefineMoraleSet(moraleset);
	um->DefineUnit(new game::backend::unit::StaticDef("Worm", moraleset, "Mind Worm", game::backend::unit::MT_LAND,
		1.0f, 30, new game::backend::unit::SpriteRender("u.pcx", 0, 0, 1, 1, 0, 0, 0)));

	ASSERT_EQ(w.Try("player.add_production_choice('worms', { type: 'unit', id: 'Worm' });").reason, "");
	EXPECT_EQ(w.Try("player.add_production_choice('boats', { type: 'unit', id: 'Boat' });").reason,
		"Production choice data - unit id not found: Boat");
	// The cast gives null for another kind of choice, so this also checks that type 'unit'
	// produced the right class.
	const auto* choice = dynamic_cast<const game::backend::base::production::Unit*>(
		w.state->slots->GetSlot(0)->FindProductionChoice("worms"));
	ASSERT_NE(choice, nullptr);
	// The choice points at the manager's own definition and holds no copy.
	EXPECT_EQ(choice->unit_def, um->GetUnitDef("Worm"));

	// Its blob reads back to a choice of the same definition.
	types::Buffer blob;
	choice->Serialize(blob);
	// Unserialize is a static function of the base class and returns the kind written in the blob;
	// the result belongs to the caller. The definition is looked up again, so its pointer equals
	// the manager's.
	std::unique_ptr<game::backend::base::production::Production> read(
		game::backend::base::production::Production::Unserialize(blob));
	const auto* unit_choice = dynamic_cast<const game::backend::base::production::Unit*>(read.get());
	ASSERT_NE(unit_choice, nullptr);
	EXPECT_EQ(unit_choice->id, "worms");
	EXPECT_EQ(unit_choice->unit_def, um->GetUnitDef("Worm"));
	EXPECT_EQ(unit_choice->hint, "?-?-?");
	EXPECT_EQ(unit_choice->intent, "conquer");
	w.game.SetUM(nullptr);
}

}  // namespace

namespace {

TEST_F(BaseManagerTest, IntakeAndConsumptionAreCompletedWithEveryResource) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(Spawn("{ name: 'Home', production: 'psi' }"), "Home");
	// Without the game's resources there is nothing to complete against.
	EXPECT_EQ(w.Try("let bs = bm.get_bases(); bs[0].get_intake();").reason, "get_base_intake needs the game's resources");

	game::backend::resource::ResourceManager* rm = nullptr;
	w.Run([&]() {
		rm = new game::backend::resource::ResourceManager(&w.game);
		w.Keep(rm);
	});
	for (const char* id : { "NUTRIENTS", "MINERALS", "ENERGY" }) {
		rm->DefineResource(new game::backend::resource::Resource(id, id, {}));
	}
	w.game.SetRM(rm);
	// With resources but no handler registered the hook yields false, which is not an object and
	// is reported as such.
	EXPECT_EQ(w.Try("let bs = bm.get_bases(); bs[0].get_intake();").reason,
		"get_base_intake must return object, got: false");
	// The handler leaves MINERALS out, and its ENERGY depends on the base it is asked about: base
	// 1 gives 1 + 1 = 2. The consumption of 300 lies above the limit of 255.
	ASSERT_EQ(w.Try("bm.on('get_base_intake', (e) => { return { NUTRIENTS: 3, ENERGY: e.base.id + 1 }; });"
					"bm.on('get_base_consumption', (e) => { return { MINERALS: 300 }; });")
				  .reason,
		"");
	const auto intake = w.Try("let bs = bm.get_bases(); let r = bs[0].get_intake(); "
							  "return [ r.NUTRIENTS, r.MINERALS, r.ENERGY ];");
	EXPECT_EQ(intake.reason, "");
	// MINERALS, missing from the handler's answer, is filled in with 0, so scripts can read any
	// resource without checking for it first.
	EXPECT_EQ(intake.value, "[ 3, 0, 2 ]");
	const auto consumption = w.Try("let bs = bm.get_bases(); bs[0].get_consumption();");
	EXPECT_EQ(consumption.error_class, "OSKGameError");
	EXPECT_EQ(consumption.reason,
		"get_base_consumption returned invalid value for resource MINERALS, must be between 0 and 255, got: 300");
	w.game.SetRM(nullptr);
}

}  // namespace

namespace {

// Script handlers that despawn or throw while the manager is in the middle of
// a spawn or a hook: nothing freed is touched and nothing is lost.
TEST_F(BaseManagerTest, HandlersThatDespawnOrThrowLeaveTheTablesConsistent) {
	ASSERT_EQ(DefineAll().reason, "");
	// A "base_spawn" handler that despawns leaves the caller a gone base, and
	// the view nothing to hear of.
	EXPECT_EQ(w.Try("bm.on('base_spawn', (e) => { bm.despawn_base(e.base); });\n"
					"let b = bm.spawn_base(player, tiles[1], { production: 'psi' });\n"
					"bm.off('base_spawn');\n"
					"return #is_defined(b);")
				  .value,
		"false");
	EXPECT_TRUE(w.bm->GetBases().empty());
	EXPECT_EQ(w.Tile(1)->base, nullptr);
	// Spawn and despawn cancel each other before anything was sent.
	EXPECT_TRUE(w.bm->GetPendingUpdates().empty());

	// One that throws still sees its base marked changed for the view.
	EXPECT_EQ(w.Try("bm.on('base_spawn', (e) => { throw Broken('no'); });\n"
					"bm.spawn_base(player, tiles[2], { production: 'psi' });")
				  .reason,
		"no");
	ASSERT_EQ(w.bm->GetBases().size(), 1u);
	const size_t id = w.bm->GetBases().begin()->first;
	// Both bits are needed: with the spawn alone the view would show the base but miss the update
	// that carries its faction and pops.
	EXPECT_EQ(w.bm->GetPendingUpdates().at(id).ops, BaseManager::BO_SPAWN | BaseManager::BO_CHANGE);

	// A hook that despawns the base it is asked about.
	EXPECT_EQ(w.Try("bm.off('base_spawn');\n"
					"bm.on('get_base_workable_tiles', (e) => { bm.despawn_base(e.base); return [ tiles[0] ]; });\n"
					"let bs = bm.get_bases(); bs[0].get_unworked_tiles();")
				  .reason,
		"Base no longer exists");
	EXPECT_TRUE(w.bm->GetBases().empty());
}

// A base is gone for its "base_despawn" handlers: what they change of it is
// ignored, so it is neither queued for "update_base" nor revived for the
// view, which hears the despawn alone (or nothing, of a base it never saw).
TEST_F(BaseManagerTest, ADespawnHandlerThatChangesItsBaseChangesNothing) {
	ASSERT_EQ(DefineAll().reason, "");
	sprite_render_t render;
	render.file = "pops.pcx";
	// A second choice, because setting production to "psi", which the base already has, would
	// change nothing and prove nothing.
	w.AddChoice(new game::backend::base::production::Custom("farm", render, "Farm", "", ""));
	int updates = 0;
	OnUpdateBase([&updates](gc::Space* space, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
					 const std::vector<osk::Value*>&) -> osk::Value* {
		updates++;
		return new osk::value::Undefined(space);
	});
	// Each line is a different way to change a base, run by the handler on the base that is being
	// despawned.
	for (const std::string change : {
			 "e.base.create_pop({ type: 'WORKER', variant: 0 });",
			 "let pops = e.base.get_pops(); e.base.destroy_pop(pops[0]);",
			 "let pops = e.base.get_pops(); pops[0].set_type('TALENT');",
			 "e.base.add_worked_tile(tiles[3]);",
			 "e.base.add_facility('HEADQUARTERS');",
			 "e.base.set_production('farm');",
		 }) {
		// The two rounds differ in what the view knows. When it has seen the spawn it must hear
		// one despawn; when the spawn is still pending, both cancel and it must hear nothing.
		for (const bool shown : { true, false }) {
			SCOPED_TRACE(change + (shown ? " (shown)" : ""));
			// The pop is made in advance because two of the changes act on an existing one. Its
			// given variant keeps the generator out of the test.
			const auto spawned = w.Try("bm.on('base_despawn', (e) => { " + change +
				" });\n"
				"let b = bm.spawn_base(player, tiles[1], { production: 'psi' });\n"
				"b.create_pop({ type: 'WORKER', variant: 0 });\n"
				"return b.id;");
			ASSERT_EQ(spawned.reason, "");
			if (shown) {
				w.bm->TakeUpdates();
			}
			// The handler is removed afterwards so that the next round does not run the changes of
			// this one as well.
			ASSERT_EQ(w.Try("bm.despawn_base(" + spawned.value + "); bm.off('base_despawn');").reason, "");
			EXPECT_TRUE(w.bm->GetBases().empty());
			const auto requests = w.bm->TakeUpdates();
			if (shown) {
				ASSERT_EQ(requests.size(), 1u);
				EXPECT_EQ(requests[0].type, FrontendRequest::FR_BASE_DESPAWN);
			} else {
				EXPECT_TRUE(requests.empty());
			}
			TriggerUpdates();
			// The earlier pop had changed the base while it was in play, and the handler changed
			// it again. Neither may leave a base that is gone in the queue.
			EXPECT_EQ(updates, 0);
		}
	}
}

// The pops go with their base: a value a despawn handler stores on one would
// be kept by nothing the collector walks (the base has left the manager), so
// collecting inside the handler's loop would leave the pop holding freed
// values.
TEST_F(BaseManagerTest, ADespawnHandlerStoresNothingOnThePopsOfItsBase) {
	ASSERT_EQ(DefineAll().reason, "");
	// The low threshold makes the collector run while the handler's loop is still creating arrays,
	// which is when an unprotected value would be freed.
	w.Space()->SetRegionThreshold(1, false);
	// The pop holds 'before' under 'kept' when the despawn starts. In the handler both set and
	// unset are without effect, so 'k' is missing and 'kept' still has its old value, while
	// reading goes on working.
	const auto outcome = w.Try(
		"let seen = [];\n"
		"bm.on('base_despawn', (e) => {\n"
		"  let pops = e.base.get_pops(); let p = pops[0];\n"
		"  for (let i = 0; i < 20; i++) { p.set('k', { n: [ i ] }); p.set('kept', [ i ]); }\n"
		"  p.unset('kept');\n"
		"  seen = [ p.has('k'), p.get('k'), p.has('kept'), p.get('kept') ];\n"
		"});\n"
		"let b = bm.spawn_base(player, tiles[1], { production: 'psi' });\n"
		"b.create_pop({ type: 'WORKER', variant: 0 }).set('kept', 'before');\n"
		"bm.despawn_base(b);\n"
		"return seen;");
	EXPECT_EQ(outcome.reason, "");
	EXPECT_EQ(outcome.value, "[ false, undefined, true, before ]");
}

// A tile points at the base spawned on it last. The despawn of the older one may clear that
// pointer only if it is its own, or the newer base would vanish from the map.
TEST_F(BaseManagerTest, DespawningABaseLeavesTheNewerBaseOfItsTile) {
	ASSERT_EQ(DefineAll().reason, "");
	ASSERT_EQ(w.Try("let older = bm.spawn_base(player, tiles[1], { name: 'Older', production: 'psi' });\n"
					"bm.spawn_base(player, tiles[1], { name: 'Newer', production: 'psi' });\n"
					"bm.despawn_base(older);")
				  .reason,
		"");
	ASSERT_NE(w.Tile(1)->base, nullptr);
	EXPECT_EQ(w.Tile(1)->base->m_name, "Newer");
}

TEST_F(BaseManagerTest, AThrowingSpawnHandlerLosesNoQueuedBase) {
	ASSERT_EQ(DefineAll().reason, "");
	types::Buffer section;
	// Four empty lists of definitions, then bases 7 and 8 at (2, 0) and (4, 0), which are tiles 1
	// and 2, and a next id of 9, above both.
	for (int i = 0; i < 4; i++) {
		section.WriteInt(0);
	}
	section.WriteInt(2);
	section.WriteString(BaseBlob(7, 0, 2, 0));
	section.WriteString(BaseBlob(8, 0, 4, 0));
	section.WriteInt(9);
	ReadSection(w, section.ToString());
	// The game does not run yet, so both bases wait in the queue for the call below.
	ASSERT_EQ(w.bm->GetQueuedBaseCount(), 2u);
	// Fails for the first queued base alone; the second one has to be spawned in spite of it.
	ASSERT_EQ(w.Try("bm.on('base_spawn', (e) => { if (e.base.id == 7) { throw Broken('first'); } });").reason, "");
	w.game.SetGameStateForTest(Game::GS_RUNNING);
	std::string reason;
	w.Run([&]() {
		osk::ExecutionPointer ep;
		try {
			w.bm->SpawnQueuedBases(w.Space(), w.Context(), osk::si_t(), ep);
		} catch (const osk::Exception& e) {
			reason = e.reason;
		}
	});
	// The handler's error is reported to the caller, but not at the cost of the rest: the queue is
	// empty and both bases are in play on their tiles, including the one whose handler threw.
	EXPECT_EQ(reason, "first");
	EXPECT_EQ(w.bm->GetQueuedBaseCount(), 0u);
	ASSERT_EQ(w.bm->GetBases().size(), 2u);
	EXPECT_EQ(w.Tile(1)->base, w.bm->GetBase(7));
	EXPECT_EQ(w.Tile(2)->base, w.bm->GetBase(8));
}

}  // namespace
