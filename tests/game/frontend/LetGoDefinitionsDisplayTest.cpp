// What the game's scripts let go of while something still uses it, seen on
// the real renderer with a real game module: a pop kind undefined while a
// base holds pops of it, a unit kind undefined in the step that spawned a
// unit of it, and units spawned (or brought back under an id) and moved in
// one step. The view shows each as the game holds it, and no error comes.
#include <gtest/gtest.h>

#include <string>

#include "game/backend/Game.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/base/Base.h"
#include "game/frontend/base/BaseManager.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"

namespace {

using CoreTile = game::backend::map::tile::Tile;

class LetGoDefinitionsDisplayTest : public test::GeneratedGame {
protected:
	// The view built, the default game's event handlers and units defined,
	// a pop kind P, a unit kind Kit, and three land tiles in a row.
	void Run() {
		StartDefaultGame();
		if (HasFatalFailure()) {
			return;
		}
		ASSERT_TRUE(FindLandRow(a, b, c));
		Write("let portrait = { type: 'sprite', file: 'newicons.pcx', x: 79, y: 501, w: 38, h: 48 };"
			  "s.pop_kind = (id) => {"
			  "  game.bm.define_pop(id, { name: id, renders_human: [portrait], renders_progenitor: [portrait] });"
			  "};"
			  "s.pop_kind('P');"
			  "s.pop_kind('Q');"
			  "s.pop_kind('R');"
			  "s.kit = () => {"
			  "  game.um.define_unit('Kit', { name: 'Kit', morale: 'NATIVE', type: 'static', movement_type: 'land',"
			  "    movement_per_turn: 1, cost: 5, render: { type: 'sprite', file: 'units.pcx', x: 2, y: 387,"
			  "    w: 100, h: 75, cx: 53, cy: 438, morale_based_xshift: 0 } });"
			  "};"
			  "s.kit();"
			  "s.spawn = (def, tile, id) => {"
			  "  return game.um.spawn_unit({ id: id, def: def, owner: game.get_player(0), tile: tile, morale: 1,"
			  "    health: 1.0 }).id;"
			  "};");
		Settle(2);
		ASSERT_TRUE(m_app->errors.empty());
	}

	// A script that changes the game, run as an event's apply step runs.
	void Write(const std::string& source) {
		m_game.WithRW([&]() { Script(source); });
	}

	static std::string At(const CoreTile* tile) {
		return "game.tm.get_tile(" + std::to_string(tile->x) + ", " + std::to_string(tile->y) + ")";
	}
	game::frontend::unit::Unit* Front(const std::string& name) {
		return m_frontend->GetUM()->GetUnitById(std::stoull(Script("return s." + name + ";")));
	}
	game::frontend::tile::Tile* FrontTile(const CoreTile* tile) {
		return m_frontend->GetTM()->GetTile(tile->x, tile->y);
	}
	std::string Errors() const {
		std::string text;
		for (const auto& error : m_app->errors) {
			text += error + "\n";
		}
		return text;
	}

	CoreTile* a = nullptr;
	CoreTile* b = nullptr;
	CoreTile* c = nullptr;
};

// The base's pops keep the kind they had; the base changes on after it.
TEST_F(LetGoDefinitionsDisplayTest, APopKindLetGoOfWhileABaseHoldsPopsOfIt) {
	ASSERT_NO_FATAL_FAILURE(Run());
	Write("let player = game.get_player(0);"
		  "player.add_production_choice('STOCK', { type: 'custom', name: 'Stock',"
		  "  render: { type: 'sprite', file: 'facs/fac038.pcx', x: 0, y: 0, w: 215, h: 215 } });"
		  "let base = game.bm.spawn_base(player, " +
		At(a) +
		", { production: 'STOCK' });"
		"s.base = base.id;"
		"s.b = base;"
		"base.create_pop({ type: 'P' });");
	Settle(3);
	ASSERT_EQ(Errors(), "");
	auto* base = m_frontend->GetBM()->GetBaseById(std::stoull(Script("return s.base;")));
	ASSERT_NE(base, nullptr);
	ASSERT_EQ(base->GetPops().size(), 1u);
	const auto* kind = base->GetPops()[0].def;
	Write("game.bm.undefine_pop('P');");
	Settle(2);
	Write("s.b.create_pop({ type: 'Q' });");
	Settle(3);
	EXPECT_EQ(Errors(), "");
	EXPECT_FALSE(m_frontend->IsFailed());
	ASSERT_EQ(base->GetPops().size(), 2u);
	EXPECT_EQ(base->GetPops()[0].def, kind);
	EXPECT_NE(base->GetPops()[1].def, kind);
	// In one step too: let go of, then the base changes.
	Write("game.bm.undefine_pop('Q'); s.b.create_pop({ type: 'R' }); s.pop_kind('P');"
		  "s.b.create_pop({ type: 'P' });");
	Settle(3);
	EXPECT_EQ(Errors(), "");
	ASSERT_EQ(base->GetPops().size(), 4u);
	EXPECT_EQ(base->GetPops()[0].def, kind);
	// The kind defined again under P is another form.
	EXPECT_NE(base->GetPops()[3].def, kind);
}

// A unit spawned of a kind that the same step lets go of still shows.
TEST_F(LetGoDefinitionsDisplayTest, AUnitKindLetGoOfInTheStepThatSpawnedAUnitOfIt) {
	ASSERT_NO_FATAL_FAILURE(Run());
	Write("s.unit = s.spawn('Kit', " + At(a) + ", 0); game.um.undefine_unit('Kit');");
	Settle(3);
	EXPECT_EQ(Errors(), "");
	EXPECT_FALSE(m_frontend->IsFailed());
	auto* unit = Front("unit");
	ASSERT_NE(unit, nullptr);
	EXPECT_EQ(unit->GetTile(), FrontTile(a));
	// Kit again, of another picture: the unit keeps the first.
	const auto* first = unit->GetDef();
	Write("s.kit(); s.other = s.spawn('Kit', " + At(b) + ", 0);");
	Settle(3);
	EXPECT_EQ(Errors(), "");
	ASSERT_NE(Front("other"), nullptr);
	EXPECT_NE(Front("other")->GetDef(), first);
	EXPECT_EQ(Front("unit")->GetDef(), first);
}

// The view moves the unit that stands where the game put it: one spawned in
// the move's step, and one that took the id of a unit despawned in it.
TEST_F(LetGoDefinitionsDisplayTest, AUnitSpawnedAndMovedInOneStepEndsWhereItWent) {
	ASSERT_NO_FATAL_FAILURE(Run());
	Write("s.unit = s.spawn('MindWorms', " + At(a) + ", 0);"
		  "game.um.get_unit(s.unit).move_to_tile(" +
		At(b) + ", () => {});");
	Settle(20);
	EXPECT_EQ(Errors(), "");
	auto* unit = Front("unit");
	ASSERT_NE(unit, nullptr);
	EXPECT_EQ(unit->GetTile(), FrontTile(b));
	EXPECT_EQ(m_game.GetUM()->GetUnit(std::stoull(Script("return s.unit;")))->GetTile(), b);

	// The id again, for a unit of another kind on another tile, moved at once.
	Write("game.um.despawn_unit(s.unit);"
		  "s.spawn('SporeLauncher', " +
		At(c) +
		", s.unit);"
		"game.um.get_unit(s.unit).move_to_tile(" +
		At(b) + ", () => {});");
	Settle(20);
	EXPECT_EQ(Errors(), "");
	unit = Front("unit");
	ASSERT_NE(unit, nullptr);
	EXPECT_EQ(unit->GetTile(), FrontTile(b));
	EXPECT_TRUE(FrontTile(a)->GetUnits().empty());
	EXPECT_TRUE(FrontTile(c)->GetUnits().empty());
	EXPECT_EQ(FrontTile(b)->GetUnits().size(), 1u);
}

}  // namespace
