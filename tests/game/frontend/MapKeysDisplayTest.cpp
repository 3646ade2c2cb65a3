// Direction keys on a selected unit, on the real renderer and a real game
// module that generates a small map, with the default game's event
// handlers registered and units spawned by the game's unit manager: the
// frontend units are those the game reported. The keys add "move_unit" or
// "attack_unit" to the game, naming the game's own unit and tile objects;
// the move is then carried out by the game's handler, which may meet the
// end of the turn half way.
#include <gtest/gtest.h>

#include <string>

#include "game/backend/Game.h"
#include "game/backend/event/Event.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "game/frontend/GeneratedGame.h"
#include "game/frontend/tile/Tile.h"
#include "game/frontend/tile/TileManager.h"
#include "game/frontend/unit/Unit.h"
#include "game/frontend/unit/UnitManager.h"
#include "input/Event.h"

namespace {

using CoreTile = game::backend::map::tile::Tile;
using CoreUnit = game::backend::unit::Unit;

input::Event Key(input::key_code_t code) {
	input::Event event;
	event.SetType(input::EV_KEY_DOWN);
	event.data.key = { false, code, 0, input::KM_NONE };
	return event;
}

class MapKeysDisplayTest : public test::GeneratedGame {
protected:
	MapKeysDisplayTest() {
		// A second player, whose units are foreign to the local one.
		m_state->slots->Resize(2);
		auto* faction = new game::backend::faction::Faction("HIVE", "Hive");
		faction->bases_render = { "gaians.pcx", 1, 1, 100, 75, 50, 37, 1, 1.0f, 1.0f };
		m_state->GetFM()->Add(faction);
		auto* player = new game::backend::Player("Yang", game::backend::Player::PR_SINGLE, faction, "citizen");
		m_state->AddPlayer(player);
		m_state->slots->GetSlot(1)->SetPlayer(player, 1, "");
	}

	void Run() {
		StartDefaultGame();
		if (HasFatalFailure()) {
			return;
		}
		ASSERT_TRUE(FindLandRow(a, b, c));
	}

	// The event the keys added, as the game holds it until its next step.
	const game::backend::event::Event* OnlyQueued() {
		const auto& queued = m_game.GetQueuedEvents();
		EXPECT_EQ(queued.size(), 1u);
		return queued.empty() ? nullptr : queued.front();
	}

	// A tile of the game as its scripts name it.
	static std::string At(const CoreTile* tile) {
		return "game.tm.get_tile(" + std::to_string(tile->x) + ", " + std::to_string(tile->y) + ")";
	}
	// The script helper spawn(def, slot, tile, morale, health), which gives
	// the new unit's id, and with it the player's "mover" on the tile, with
	// three moves.
	static std::string SpawnMover(const CoreTile* tile) {
		return "let spawn = (def, slot, tile, morale, health) => {"
			   "  return game.um.spawn_unit({ def: def, owner: game.get_player(slot), tile: tile, morale: morale,"
			   "    health: health }).id;"
			   "};"
			   "s.mover = spawn('MindWorms', 0, " +
			At(tile) +
			", 2, 1.0);"
			"let mover = game.um.get_unit(s.mover);"
			"mover.movement = 3.0;";
	}
	// The mover selected, as a click on it selects it.
	void SelectMover() {
		auto* tile = Front("mover")->GetTile();
		m_frontend->SetSelectionMode(game::frontend::Game::SM_UNIT);
		m_frontend->SelectTileOrUnit(tile, Front("mover")->GetId());
		ASSERT_EQ(m_frontend->GetUM()->GetSelectedUnit(), Front("mover"));
	}

	CoreUnit* Core(const std::string& name) {
		return m_game.GetUM()->GetUnit(std::stoull(Script("return s." + name + ";")));
	}
	game::frontend::unit::Unit* Front(const std::string& name) {
		return m_frontend->GetUM()->GetUnitById(std::stoull(Script("return s." + name + ";")));
	}

	// Three land tiles in a row, west to east (FindLandRow), found by Run.
	CoreTile* a = nullptr;
	CoreTile* b = nullptr;
	CoreTile* c = nullptr;
};

TEST_F(MapKeysDisplayTest, KeysMoveTheSelectedUnitOrAttackTheStrongestForeignUnit) {
	ASSERT_NO_FATAL_FAILURE(Run());

	// The mover on a, one of its own on b; on c three foreign units and one
	// of the player's own, active, which would outrank them all. The
	// strongest foreign one is neither the first nor the last spawned.
	m_game.WithRW([&]() {
		Script(SpawnMover(a) +
			"s.twin = spawn('MindWorms', 0, " + At(b) + ", 2, 1.0);"
			"s.weak = spawn('MindWorms', 1, " + At(c) + ", 1, 0.5);"
			"s.strong = spawn('MindWorms', 1, " + At(c) + ", 3, 1.0);"
			"s.launcher = spawn('SporeLauncher', 1, " + At(c) + ", 6, 1.0);"
			"s.guard = spawn('MindWorms', 0, " + At(c) + ", 6, 1.0);");
	});
	Settle(5);
	ASSERT_TRUE(m_frontend->IsTurnActive());
	for (const char* name : { "mover", "twin", "weak", "strong", "launcher", "guard" }) {
		ASSERT_NE(Core(name), nullptr) << name;
		ASSERT_NE(Front(name), nullptr) << name;
		EXPECT_EQ(Front(name)->GetTile()->GetCoords(), (types::Vec2<size_t>(Core(name)->GetTile()->x, Core(name)->GetTile()->y)))
			<< name;
	}
	EXPECT_FALSE(Front("strong")->IsOwned());
	EXPECT_TRUE(Front("guard")->IsOwned());

	ASSERT_NO_FATAL_FAILURE(SelectMover());
	ASSERT_TRUE(m_game.GetQueuedEvents().empty());

	// East, onto the tile with only the player's own unit: a move, naming
	// the game's unit and the game's tile.
	EXPECT_TRUE(m_frontend->HandleMapInput(Key(input::K_RIGHT)));
	const auto* move = OnlyQueued();
	ASSERT_NE(move, nullptr);
	EXPECT_EQ(move->GetEventName(), "move_unit");
	EXPECT_EQ(move->GetCaller(), 0u);
	ASSERT_EQ(move->GetData().size(), 2u);
	EXPECT_EQ(CoreUnit::Unwrap(move->GetData().at("unit")), Core("mover"));
	EXPECT_EQ(CoreTile::Unwrap(move->GetData().at("tile")), b);
	// The unit stays selected where it is until the game moved it.
	EXPECT_EQ(m_frontend->GetUM()->GetSelectedUnit(), Front("mover"));

	// The game's handler takes the event as it came: the unit walks over.
	for (int i = 0; i < 100 && Front("mover")->GetTile()->GetCoords() != types::Vec2<size_t>(b->x, b->y); i++) {
		Settle(1);
	}
	Settle(3);
	EXPECT_TRUE(m_app->errors.empty());
	EXPECT_EQ(Core("mover")->GetTile(), b);
	EXPECT_EQ(Front("mover")->GetTile()->GetCoords(), (types::Vec2<size_t>(b->x, b->y)));
	ASSERT_TRUE(Front("mover")->IsActive());

	// Onward, toward the tile with foreign units: an attack on the one
	// drawn first among them, the own unit there left out.
	ASSERT_NO_FATAL_FAILURE(SelectMover());
	ASSERT_TRUE(m_game.GetQueuedEvents().empty());
	EXPECT_TRUE(m_frontend->HandleMapInput(Key(input::K_KP_RIGHT)));
	const auto* attack = OnlyQueued();
	ASSERT_NE(attack, nullptr);
	EXPECT_EQ(attack->GetEventName(), "attack_unit");
	ASSERT_EQ(attack->GetData().size(), 2u);
	EXPECT_EQ(CoreUnit::Unwrap(attack->GetData().at("attacker")), Core("mover"));
	EXPECT_EQ(CoreUnit::Unwrap(attack->GetData().at("defender")), Core("strong"));
}

// The view ends a move on its own clock and the game when the view tells it
// so. The turn ended in between: the game's turn advance refreshes the unit
// on the tile the game still has it on, the one the view shows it leaving.
// The game goes on, the view keeps the unit where it stands, the game's own
// end of the move settles it there, and it moves on the next turn.
TEST_F(MapKeysDisplayTest, ATurnEndedAsAMoveEndsGoesOn) {
	ASSERT_NO_FATAL_FAILURE(Run());
	// Another unit still has its moves when the turn is ended; the other
	// player is done already.
	m_game.WithRW([&]() {
		Script(SpawnMover(a) +
			"s.other = spawn('MindWorms', 0, " + At(c) + ", 2, 1.0);"
			"game.complete_turn(1);");
	});
	Settle(5);
	ASSERT_TRUE(m_frontend->IsTurnActive());
	ASSERT_NO_FATAL_FAILURE(SelectMover());

	// The move starts; the view plays it to its end and has the unit on b
	// while the game has not yet heard of that end.
	EXPECT_TRUE(m_frontend->HandleMapInput(Key(input::K_RIGHT)));
	for (int i = 0; i < 100 && !m_frontend->GetUM()->IsMoving(Front("mover")); i++) {
		Step();
	}
	ASSERT_TRUE(m_frontend->GetUM()->IsMoving(Front("mover")));
	for (int i = 0; i < 100 && m_frontend->GetUM()->IsMoving(Front("mover")); i++) {
		Settle(1);
	}
	ASSERT_EQ(Front("mover")->GetTile()->GetCoords(), (types::Vec2<size_t>(b->x, b->y)));
	ASSERT_EQ(Core("mover")->GetTile(), a);

	// Ended now, the turn advances on the game's side before the view's
	// next iteration sends the move's end: the game still has the unit on a.
	const size_t turn = m_game.GetTurnId();
	m_frontend->CompleteTurn();
	for (int i = 0; i < 100 && m_game.GetTurnId() == turn; i++) {
		m_game.Iterate();
	}
	ASSERT_EQ(m_game.GetTurnId(), turn + 1);
	ASSERT_EQ(Core("mover")->GetTile(), a);
	for (int i = 0; i < 100 && (m_frontend->GetTurnId() != turn + 1 || !m_frontend->IsTurnActive()); i++) {
		ASSERT_NO_THROW(Settle(1));
	}
	ASSERT_NO_THROW(Settle(5));
	EXPECT_EQ(m_frontend->GetTurnId(), turn + 1);
	EXPECT_TRUE(m_frontend->IsTurnActive());
	EXPECT_FALSE(m_frontend->IsFailed());
	EXPECT_TRUE(m_app->errors.empty());
	EXPECT_EQ(Core("mover")->GetTile(), b);
	EXPECT_EQ(Front("mover")->GetTile()->GetCoords(), (types::Vec2<size_t>(b->x, b->y)));

	// The next turn it walks on.
	ASSERT_NO_FATAL_FAILURE(SelectMover());
	EXPECT_TRUE(m_frontend->HandleMapInput(Key(input::K_RIGHT)));
	for (int i = 0; i < 100 && Core("mover")->GetTile() != c; i++) {
		ASSERT_NO_THROW(Settle(1));
	}
	EXPECT_EQ(Core("mover")->GetTile(), c);
	EXPECT_EQ(Front("mover")->GetTile()->GetCoords(), (types::Vec2<size_t>(c->x, c->y)));
	EXPECT_TRUE(m_app->errors.empty());
}

}  // namespace
