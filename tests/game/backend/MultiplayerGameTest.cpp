// A multiplayer game over loopback sockets: a host and two joining players,
// each a game module with its own engine, script world, game state and TCP
// transport, all stepped by the test's thread as their own programs would
// step them (the engine of the side being stepped is the current one). The
// small game scripts of scripts/multiplayer_game.trv.js run on every side; a
// small map is generated from a synthetic installation with a fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/Game.h"
#include "game/backend/JoinCatchUp.h"
#include "game/backend/Player.h"
#include "game/backend/Random.h"
#include "game/backend/base/Base.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/PopDef.h"
#include "game/backend/base/production/Facility.h"
#include "game/backend/base/production/Production.h"
#include "game/backend/base/production/Unit.h"
#include "game/backend/State.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "game/backend/event/Event.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/map/Map.h"
#include "game/backend/map/tile/Tile.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/Def.h"
#include "game/backend/unit/MoraleSet.h"
#include "game/backend/unit/Unit.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "loader/sound/SDL2.h"
#include "loader/texture/SDL2.h"
#include "network/simpletcp/SimpleTCP.h"
#include "osk/ExecutionPointer.h"
#include "osk/Types.h"
#include "osk/builtins/Include.h"
#include "osk/builtins/Math.h"
#include "osk/builtins/String.h"
#include "osk/context/GlobalContext.h"
#include "osk/value/Int.h"
#include "resource/ResourceManager.h"
#include "support/PortLock.h"
#include "support/ReadFile.h"
#include "support/SyntheticInstall.h"
#include "support/TempDir.h"
#include "support/TestGame.h"
#include "support/ViewCheck.h"
#include "types/Buffer.h"

namespace {

using game::BackendRequest;
using game::FrontendRequest;
using game::backend::Game;
using game::backend::MT_Response;
using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using test::ReadFile;

// One program of the game: its engine (current while it is stepped), its
// script world with the game module and state, its transport and connection.
struct Side {
	std::string name;
	std::unique_ptr<network::simpletcp::SimpleTCP> net;
	std::unique_ptr<test::TestGame> world;
	Engine* engine = nullptr;
	Connection* connection = nullptr;
	// The frontend requests fetched so far, and the view they would build.
	std::vector<FrontendRequest> requests;
	test::ViewCheck view;
	// Whether the script work its game posts waits for the space's owner, as
	// it does when the main thread owns the space and the game runs on its
	// own; the owner then runs it once a step.
	bool queued = false;
	// While this holds, the owner leaves the queued work waiting.
	std::function<bool()> owner_busy;
	// The ids the side's next unit and base get: each program has its own,
	// while the sides share this process.
	size_t next_unit_id = 1;
	size_t next_base_id = 1;

	Game* game() const { return world->GetGame(); }
	game::backend::State* state() const { return world->GetState(); }
};

class MultiplayerGameTest : public ::testing::Test {
protected:
	MultiplayerGameTest()
		: m_install(synthinstall::Layout::GOG_STEAM)
		, m_resources(m_data.Path())
		, m_loader(std::make_unique<loader::texture::SDL2>())
		, m_sounds(std::make_unique<loader::sound::SDL2>()) {
		m_resources.Init({ m_install.GetDirectory() }, resource::IT_AUTO);
		std::thread other([]() {});
		m_other_thread_id = other.get_id();
		other.join();
	}
	void SetUp() override {
		if (!m_lock.Acquire()) {
			GTEST_SKIP() << "the lock of TCP port 4888 could not be taken";
		}
		host = MakeSide("Host");
		for (const char* id : { "gaians", "hive", "morgan" }) {
			auto* faction = new game::backend::faction::Faction(id, id);
			faction->base_names.land = { "Land" };
			faction->base_names.water = { "Sea" };
			host->state()->GetFM()->Add(faction);
		}
		first = MakeSide("Alpha");
		second = MakeSide("Beta");
	}
	void TearDown() override {
		for (Side* side : { host, first, second }) {
			if (side) {
				EXPECT_EQ(side->view.Fault(), "") << side->name;
			}
		}
		for (Side* side : { second, first, host }) {
			if (side && side->connection && side->state()->GetConnection()) {
				Current(side);
				side->connection->Disconnect("");
			}
		}
		PumpUntil([&]() {
			for (Side* side : { host, first, second }) {
				if (side && side->state()->GetConnection()) {
					return false;
				}
			}
			return true;
		});
		// Each side goes with its own engine current, the last made first.
		for (auto it = m_sides.rbegin(); it != m_sides.rend(); it++) {
			Current(it->get());
			(*it)->world.reset();
			(*it)->net->Stop();
			it->reset();
			m_current = nullptr;
		}
		m_loader.reset();
		m_sounds.reset();
	}

	Side* MakeSide(const std::string& name) {
		auto side = std::make_unique<Side>();
		side->name = name;
		side->net = std::make_unique<network::simpletcp::SimpleTCP>();
		side->net->Start();
		test::ScriptWorld::Modules modules;
		modules.resource_manager = &m_resources;
		modules.texture_loader = m_loader.get();
		modules.sound_loader = m_sounds.get();
		side->world = std::make_unique<test::TestGame>(1, modules);
		// The world's engine made itself the current one.
		side->engine = g_engine;
		side->state()->settings.local.player_name = name;
		side->state()->settings.local.remote_address = "127.0.0.1";
		m_sides.push_back(std::move(side));
		LoadGame(m_sides.back().get());
		return m_sides.back().get();
	}
	// The game scripts a side runs, again after its game was reset.
	virtual void LoadGame(Side* side) {
		Current(side);
		side->world->Execute(
			ReadFile(std::string(TORVIN_SOURCE_DIR) + "/tests/game/backend/scripts/multiplayer_game.trv.js"));
	}

	void Current(Side* side) {
		if (side != m_current) {
			if (m_current) {
				m_current->next_unit_id = game::backend::unit::Unit::GetNextId();
				m_current->next_base_id = game::backend::base::Base::GetNextId();
			}
			game::backend::unit::Unit::SetNextId(side->next_unit_id);
			game::backend::base::Base::SetNextId(side->next_base_id);
			m_current = side;
		}
		g_engine = side->engine;
	}

	// Runs f as the game thread does: on a queued side the script work it
	// posts waits, and the space's owner runs it afterwards.
	void GameThread(Side* side, const std::function<void()>& f) {
		gc::Space* space = side->world->GetSpace();
		if (side->queued) {
			space->SetOwnerThread(m_other_thread_id);
		}
		f();
		if (side->queued) {
			space->SetOwnerThread(std::this_thread::get_id());
			if (!side->owner_busy || !side->owner_busy()) {
				space->ProcessPendingAccumulations();
			}
		}
	}

	// A connection of the kind on the side's state, shown to its scripts as
	// "conn", and opened.
	template <typename T>
	T* Open(Side* side) {
		Current(side);
		T* connection = nullptr;
		side->world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep) {
			const bool again = side->connection != nullptr;
			connection = new T(space, &side->state()->settings.local, side->net.get());
			side->state()->SetConnection(connection);
			osk::Value* wrapped = connection->Wrap(space, ctx, si, ep);
			if (again) {
				side->world->GetContext()->UpdateVariable("conn", wrapped, si, ep);
			}
			else {
				side->world->GetContext()->CreateVariable("conn", wrapped, si, ep);
			}
		});
		side->connection = connection;
		side->world->Execute("conn.open();");
		return connection;
	}

	// One step of every side's program: its transport, then its game module
	// (which steps the state and its connection), then its view fetching
	// what the game told it and answering every animation at once.
	void Step() {
		for (Side* side : { host, first, second }) {
			if (!side) {
				continue;
			}
			Current(side);
			side->net->Iterate();
			GameThread(side, [&]() { side->game()->Iterate(); });
			MT_Response response;
			const Game::mt_id_t id = side->game()->MT_GetFrontendRequests();
			GameThread(side, [&]() { side->game()->Iterate(); });
			response = side->game()->MT_GetResponse(id);
			std::vector<BackendRequest> finished;
			if (const auto* map = side->game()->GetMap()) {
				side->view.SetMapSize(map->GetWidth(), map->GetHeight());
			}
			if (response.data.frontend_requests) {
				for (const auto& request : *response.data.frontend_requests) {
					side->requests.push_back(request);
					side->view.Apply(request);
					if (request.type == FrontendRequest::FR_UNIT_MOVE) {
						BackendRequest answer(BackendRequest::BR_ANIMATION_FINISHED);
						answer.running_animation_id = request.data.unit_move.running_animation_id;
						finished.push_back(answer);
					}
					if (request.type == FrontendRequest::FR_ANIMATION_SHOW) {
						BackendRequest answer(BackendRequest::BR_ANIMATION_FINISHED);
						answer.running_animation_id = request.data.animation_show.running_animation_id;
						finished.push_back(answer);
					}
				}
			}
			side->game()->DestroyResponse(response);
			if (!finished.empty()) {
				side->game()->MT_SendBackendRequests(finished);
			}
		}
	}
	// Steps every side until the condition holds; false after 20 s.
	bool PumpUntil(const std::function<bool()>& done) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline) {
				return false;
			}
			Step();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}
	// A few steps of every side, for what travels meanwhile.
	void Settle() {
		for (int i = 0; i < 30; i++) {
			Step();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	}

	// Sends the game module's init request and waits for its answer.
	MT_Response Init(Side* side) {
		Current(side);
		const Game::mt_id_t id = side->game()->MT_Init();
		MT_Response response;
		PumpUntil([&]() {
			Current(side);
			response = side->game()->MT_GetResponse(id);
			return response.result != game::backend::R_NONE;
		});
		return response;
	}
	// Waits until the side's map data can be taken, and takes it.
	bool TakeMapData(Side* side) {
		bool taken = false;
		PumpUntil([&]() {
			Current(side);
			const Game::mt_id_t id = side->game()->MT_GetMapData();
			side->game()->Iterate();
			MT_Response response = side->game()->MT_GetResponse(id);
			const bool done = response.result == game::backend::R_SUCCESS;
			const bool failed = response.result == game::backend::R_ERROR;
			if (failed) {
				ADD_FAILURE() << side->name << ": " << *response.data.error_text;
			}
			side->game()->DestroyResponse(response);
			taken = done;
			return done || failed;
		});
		return taken;
	}

	std::string Snapshot(Side* side) {
		Current(side);
		return side->game()->SerializeSnapshot();
	}
	// Bytes as text, the unprintable ones in hexadecimal.
	static std::string Printable(const std::string& bytes) {
		static const char* const digits = "0123456789abcdef";
		std::string out;
		for (const unsigned char c : bytes) {
			if (c >= 32 && c < 127) {
				out += static_cast<char>(c);
			}
			else {
				out += {'\\', digits[c >> 4], digits[c & 15]};
			}
		}
		return out;
	}
	// Whether two worlds are the same bytes; where they part when not.
	static ::testing::AssertionResult SameWorld(const std::string& world, const std::string& at_host) {
		if (world == at_host) {
			return ::testing::AssertionSuccess();
		}
		const auto at = std::mismatch(world.begin(), world.end(), at_host.begin(), at_host.end()).first - world.begin();
		const size_t from = at > 40 ? static_cast<size_t>(at) - 40 : 0;
		return ::testing::AssertionFailure() << "the worlds (" << world.size() << " and " << at_host.size()
											 << " bytes) part at byte " << at << ": [" << Printable(world.substr(from, 80))
											 << "] against the host's [" << Printable(at_host.substr(from, 80)) << "]";
	}
	void ExpectSameWorld(const std::string& when) {
		const std::string at_host = Snapshot(host);
		ASSERT_FALSE(at_host.empty()) << when;
		EXPECT_TRUE(SameWorld(Snapshot(first), at_host)) << when << ": the first client's world differs";
		EXPECT_TRUE(SameWorld(Snapshot(second), at_host)) << when << ": the second client's world differs";
	}

	// The forms the side's world uses and names, as text: the registered
	// facilities, pops, unit kinds and morale sets under the ids given, every
	// base's facilities, pops and production, every unit's kind and morale
	// set, every seat's choices and what each builds. Each form shows as a
	// number of its own, given in the order the forms are first met, and its
	// content when first met: two sides agree only when the same things
	// share the same forms and each form holds the same.
	std::string Forms(Side* side, const std::vector<std::string>& ids) {
		Current(side);
		const auto* bm = side->game()->GetBM();
		const auto* um = side->game()->GetUM();
		std::map<const void*, size_t> numbers;
		const auto form = [&numbers](const void* at, const std::function<std::string()>& content) -> std::string {
			if (!at) {
				return "-";
			}
			const auto [it, first] = numbers.emplace(at, numbers.size() + 1);
			return "#" + std::to_string(it->second) + (first ? "{" + Printable(content()) + "}" : "");
		};
		const auto facility = [&form](const game::backend::base::FacilityDef* def) {
			return form(def, [def]() { return def->Serialize().ToString(); });
		};
		const auto pop = [&form](const game::backend::base::PopDef* def) {
			return form(def, [def]() { return def->Serialize().ToString(); });
		};
		const auto unit = [&form](const game::backend::unit::Def* def) {
			return form(def, [def]() { return game::backend::unit::Def::Serialize(def).ToString(); }) + "/" +
				form(def ? def->moraleset : nullptr, [def]() {
					return game::backend::unit::MoraleSet::Serialize(def->moraleset).ToString();
				});
		};
		std::string text;
		for (const auto& id : ids) {
			text += id + ": " + facility(bm->GetFacilityDef(id)) + " " + pop(bm->GetPopDef(id)) + " " +
				unit(um->GetUnitDef(id)) + " " +
				form(um->GetMoraleSet(id), [um, &id]() {
					return game::backend::unit::MoraleSet::Serialize(um->GetMoraleSet(id)).ToString();
				}) +
				"\n";
		}
		std::map<size_t, const game::backend::base::Base*> bases(bm->GetBases().begin(), bm->GetBases().end());
		for (const auto& [id, base] : bases) {
			text += "base " + std::to_string(id) + ":";
			for (const auto& [name, def] : base->m_facilities) {
				text += " " + name + "=" + facility(def);
			}
			for (const auto& [pop_id, held] : base->m_pops) {
				text += " pop " + std::to_string(pop_id) + "=" + pop(held.def);
			}
			text += " making " + (base->m_production ? base->m_production->id : std::string("-")) + "\n";
		}
		for (const auto& [id, held] : um->GetUnits()) {
			text += "unit " + std::to_string(id) + ": " + unit(held->GetDef()) + "\n";
		}
		for (const auto* slot : side->state()->slots->GetSlots()) {
			text += "seat " + std::to_string(slot->GetIndex()) + ":";
			for (const auto& name : slot->GetProductionChoiceOrder()) {
				const auto* choice = slot->FindProductionChoice(name);
				text += " " + name + "=";
				using game::backend::base::production::Production;
				if (choice->type == Production::PT_FACILITY) {
					text += facility(static_cast<const game::backend::base::production::Facility*>(choice)->facility_def);
				} else if (choice->type == Production::PT_UNIT) {
					text += unit(static_cast<const game::backend::base::production::Unit*>(choice)->unit_def);
				} else {
					types::Buffer buf;
					choice->Serialize(buf);
					text += Printable(buf.ToString());
				}
			}
			text += "\n";
		}
		return text;
	}

	// The id of the unit of the side's own slot.
	size_t OwnUnit(Side* side) {
		Current(side);
		for (const auto& it : side->game()->GetUM()->GetUnits()) {
			if (it.second->GetOwner()->GetIndex() == side->game()->GetSlotNum()) {
				return it.first;
			}
		}
		ADD_FAILURE() << side->name << " has no unit";
		return 0;
	}
	// Whether on every side each unit stands where the moves of that many
	// turns took it: two tiles east per turn from 2 + 4 x its slot, row 2.
	bool UnitsAt(size_t turns) {
		for (Side* side : { host, first, second }) {
			Current(side);
			for (const auto& it : side->game()->GetUM()->GetUnits()) {
				const auto* tile = it.second->GetTile();
				if (tile->x != 2 + 4 * it.second->GetOwner()->GetIndex() + 2 * turns || tile->y != 2) {
					return false;
				}
			}
		}
		return true;
	}
	void Event(Side* side, const std::string& source) {
		Current(side);
		side->world->Execute(source);
	}
	std::string Log(Side* side) {
		Current(side);
		return side->world->Execute("return #to_string(t.log);")->ToString();
	}

	// Whether the client's view was told of a part of the world downloaded.
	static bool Downloading(const Side* side) {
		const std::string progress = "Downloading world snapshot:  ";
		for (const auto& request : side->requests) {
			if (request.type == FrontendRequest::FR_LOADER_TEXT &&
				request.data.loader_text.text->rfind(progress, 0) == 0) {
				return true;
			}
		}
		return false;
	}

	// Opens the host's lobby for a 20 x 10 map with a fixed seed.
	void Host() {
		auto* server = Open<Server>(host);
		ASSERT_TRUE(PumpUntil([&]() { return server->GetGameState() == Connection::GS_LOBBY; }))
			<< "the host could not listen on port 4888";
		auto& map = host->state()->settings.global.map;
		map.size_x = 20;
		map.size_y = 10;
		Current(host);
		host->game()->GetRandom()->SetState({ 1, 2, 3, 4 });
	}
	// Seats the client; the lobby's greeting (seat, host's state, settings)
	// has arrived when this returns.
	void Join(Side* side) {
		auto* client = Open<Client>(side);
		ASSERT_TRUE(PumpUntil([&]() {
			return client->GetPlayer() != nullptr && client->GetGameState() != Connection::GS_NONE;
		})) << side->name;
		Settle();
	}
	void InitHost() {
		MT_Response response = Init(host);
		ASSERT_EQ(response.result, game::backend::R_SUCCESS);
		host->game()->DestroyResponse(response);
		ASSERT_TRUE(TakeMapData(host));
	}
	// The client's init request; its game then downloads the world.
	void InitClient(Side* side) {
		MT_Response response = Init(side);
		ASSERT_EQ(response.result, game::backend::R_SUCCESS) << side->name;
		Current(side);
		side->game()->DestroyResponse(response);
	}
	// Waits until the client plays and the host knows it has the world.
	void Synced(Side* side) {
		ASSERT_TRUE(TakeMapData(side)) << side->name;
		const size_t slot = side->game()->GetSlotNum();
		ASSERT_TRUE(PumpUntil([&]() {
			return host->state()->slots->GetSlot(slot)->HasPlayerFlag(game::backend::slot::Slot::PF_GAME_SYNCED);
		})) << side->name;
	}

	// A client whose connection ended: its program resets the game and joins
	// again, as the menu does (the game and its state linked anew).
	void Rejoin(Side* side) {
		Current(side);
		const Game::mt_id_t reset = side->game()->MT_Reset();
		ASSERT_TRUE(PumpUntil([&]() {
			Current(side);
			MT_Response response = side->game()->MT_GetResponse(reset);
			const bool done = response.result != game::backend::R_NONE;
			side->game()->DestroyResponse(response);
			return done;
		}));
		// The next game is shown by a view of its own.
		EXPECT_EQ(side->view.Fault(), "") << side->name;
		side->view = test::ViewCheck();
		side->state()->SetGame(side->game());
		side->game()->SetState(side->state());
		LoadGame(side);
		Join(side);
		InitClient(side);
		Synced(side);
	}

	// The game started with both clients seated, the first playing and the
	// second halfway through its download.
	void SecondMidDownload() {
		Host();
		Join(first);
		Join(second);
		InitHost();
		InitClient(first);
		Synced(first);
		InitClient(second);
		ASSERT_TRUE(PumpUntil([&]() { return Downloading(second); }));
	}

	// Both clients seated, the game started on the host, and a base with a
	// facility founded for the host's player before any client takes part.
	void HostAWorldWithABase() {
	Host();
	for (Side* side : { first, second }) {
		Join(side);
	}
	InitHost();
	Event(host, "game.event('define_tower', {}); game.event('found_base', {});");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		return host->game()->GetBM()->GetBases().size() == 1;
	}));
	}

	// Joins both clients to the hosted lobby, starts the game on the host
	// (on a map of the size given) and lets both clients download it.
	void StartGame(int64_t width = 20, int64_t height = 10) {
		Host();
		auto& map = host->state()->settings.global.map;
		map.size_x = width;
		map.size_y = height;
		for (Side* side : { first, second }) {
			Join(side);
		}
		InitHost();
		for (Side* side : { first, second }) {
			InitClient(side);
			Synced(side);
		}
		Settle();
	}

	test::PortLock m_lock;
	test::SyntheticInstall m_install;
	test::TempDir m_data;
	resource::ResourceManager m_resources;
	std::unique_ptr<loader::texture::SDL2> m_loader;
	std::unique_ptr<loader::sound::SDL2> m_sounds;
	std::vector<std::unique_ptr<Side>> m_sides;
	Side* host = nullptr;
	Side* first = nullptr;
	Side* second = nullptr;
	// The side whose program is stepped now.
	Side* m_current = nullptr;
	// Owns a queued side's space while its game steps.
	std::thread::id m_other_thread_id;
};

TEST_F(MultiplayerGameTest, ThreePlayersKeepTheSameWorld) {
	StartGame();
	if (HasFatalFailure()) {
		return;
	}
	for (Side* side : { host, first, second }) {
		Current(side);
		EXPECT_TRUE(side->game()->IsRunning()) << side->name;
		EXPECT_EQ(side->game()->GetTurnId(), 1u) << side->name;
		EXPECT_EQ(side->game()->GetUM()->GetUnits().size(), 3u) << side->name;
	}
	EXPECT_EQ(first->game()->GetSlotNum(), 1u);
	EXPECT_EQ(second->game()->GetSlotNum(), 2u);
	ExpectSameWorld("after the download");

	for (size_t turn = 1; turn <= 3; turn++) {
		const std::string when = "turn " + std::to_string(turn);
		// Every player moves its own unit, then ends its turn.
		for (Side* side : { host, first, second }) {
			Event(side, "game.event('move_unit', { unit: " + std::to_string(OwnUnit(side)) + " });");
		}
		ASSERT_TRUE(PumpUntil([&]() { return UnitsAt(turn); })) << when;
		Settle();
		for (Side* side : { host, first, second }) {
			Event(side, "t.log = []; game.event('complete_turn', {});");
		}
		ASSERT_TRUE(PumpUntil([&]() {
			for (Side* side : { host, first, second }) {
				if (side->game()->GetTurnId() != turn + 1) {
					return false;
				}
			}
			return true;
		})) << when;
		Settle();
		ExpectSameWorld(when);
		// The game's turn handlers run on the host alone.
		EXPECT_EQ(Log(host), "[ turn " + std::to_string(2101 + turn) + " ]") << when;
		EXPECT_EQ(Log(first), "[  ]") << when;
	}
}

// A seat whose player leaves mid-turn holds nobody up: its turn is ended on
// its behalf when it leaves after the others have ended theirs, and again at
// every turn after, on every side alike.
TEST_F(MultiplayerGameTest, ASeatLeftMidTurnHoldsUpNoTurn) {
	StartGame();
	if (HasFatalFailure()) {
		return;
	}
	for (Side* side : { host, first }) {
		Event(side, "game.event('complete_turn', {});");
	}
	Settle();
	Current(host);
	ASSERT_EQ(host->game()->GetTurnId(), 1u);
	Current(second);
	second->connection->Disconnect("");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		Current(first);
		return host->game()->GetTurnId() == 2 && first->game()->GetTurnId() == 2;
	}));
	EXPECT_TRUE(host->world->Logged("Completing the turn of the player who left slot 2"));
	for (Side* side : { host, first }) {
		Event(side, "game.event('complete_turn', {});");
	}
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		const bool host_on = host->game()->GetTurnId() == 3;
		Current(first);
		return host_on && first->game()->GetTurnId() == 3;
	}));
	Settle();
	Current(host);
	EXPECT_EQ(host->game()->GetTurnId(), 3u);
	Current(first);
	EXPECT_EQ(first->game()->GetTurnId(), 3u);
	EXPECT_TRUE(Snapshot(first) == Snapshot(host));
}

// A client's event for a unit of another seat is refused: by the client
// itself, which sends nothing, and by the host when a client sends it all
// the same; no world changes.
TEST_F(MultiplayerGameTest, AnEventForAnotherSeatsUnitIsRefused) {
	StartGame();
	if (HasFatalFailure()) {
		return;
	}
	const std::string before = Snapshot(host);
	ExpectSameWorld("before");
	const size_t host_unit = OwnUnit(host);
	Event(first, "game.event('move_unit', { unit: " + std::to_string(host_unit) + " });");
	Settle();
	EXPECT_TRUE(first->world->Logged("Event rejected: Not your unit"));
	EXPECT_FALSE(host->world->Logged("Event rejected: Not your unit"));
	// The same event sent past the client's own check.
	Current(first);
	first->world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep) {
		auto* event = new game::backend::event::Event(first->game(), game::backend::event::Event::EO_LOCAL, 1,
			space, ctx, si, ep, "move_unit",
			{ { "unit", new osk::value::Int(space, static_cast<int64_t>(host_unit)) } }, "");
		first->connection->SendGameEvent(event);
	});
	ASSERT_TRUE(PumpUntil([&]() { return host->world->Logged("Event rejected: Not your unit"); }));
	// A check that fails on what the client sent (a unit that does not
	// exist) refuses the event too: the host's game shows no error, and the
	// client hears the refusal.
	Current(first);
	first->world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
						  osk::ExecutionPointer& ep) {
		auto* event = new game::backend::event::Event(first->game(), game::backend::event::Event::EO_LOCAL, 1,
			space, ctx, si, ep, "move_unit", { { "unit", new osk::value::Int(space, 999) } }, "");
		first->connection->SendGameEvent(event);
	});
	ASSERT_TRUE(PumpUntil([&]() { return host->world->Logged("Event rejected: Unit id 999 not found"); }));
	ASSERT_TRUE(PumpUntil([&]() { return first->world->Logged(" ignored"); }));
	Settle();
	for (Side* side : { host, first, second }) {
		for (const auto& request : side->requests) {
			EXPECT_NE(request.type, FrontendRequest::FR_UNIT_MOVE) << side->name;
			EXPECT_NE(request.type, FrontendRequest::FR_ERROR) << side->name;
		}
	}
	EXPECT_TRUE(Snapshot(host) == before);
	ExpectSameWorld("after");
	// The client is still seated and plays on.
	EXPECT_TRUE(first->state()->GetConnection() != nullptr);
}

// A client whose connection ends halfway through the download joins again
// and gets the whole world, the same bytes as the others hold.
TEST_F(MultiplayerGameTest, AClientLeavingMidDownloadGetsTheSameWorldOnRejoining) {
	SecondMidDownload();
	if (HasFatalFailure()) {
		return;
	}
	Current(second);
	EXPECT_FALSE(second->game()->IsRunning());
	second->connection->Disconnect("");
	ASSERT_TRUE(PumpUntil([&]() { return second->state()->GetConnection() == nullptr; }));
	Settle();
	EXPECT_FALSE(second->game()->IsRunning());

	Rejoin(second);
	ASSERT_FALSE(HasFatalFailure());
	Settle();
	ExpectSameWorld("after the second join");
	Current(second);
	EXPECT_EQ(second->game()->GetUM()->GetUnits().size(), 3u);
}

// What the host's game does while a client downloads the world reaches that
// client after the world it downloaded, before the host knows the client has
// taken it in.
TEST_F(MultiplayerGameTest, EventsDuringADownloadReachTheJoiningClient) {
	SecondMidDownload();
	if (HasFatalFailure()) {
		return;
	}
	const size_t host_unit = OwnUnit(host);
	Event(host, "game.event('move_unit', { unit: " + std::to_string(host_unit) + " });");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		return host->game()->GetUM()->GetUnit(host_unit)->GetTile()->x == 4;
	}));
	Synced(second);
	ASSERT_TRUE(PumpUntil([&]() {
		Current(second);
		const auto* unit = second->game()->GetUM()->GetUnit(host_unit);
		return unit && unit->GetTile()->x == 4;
	})) << "the joining client missed the move";
	Settle();
	ExpectSameWorld("after the move");
}

// A base stands in the world before the clients join: the facility it holds
// is defined by an event that came before they took part. Each client gets
// that event ahead of its snapshot, whose facility definitions then confirm
// it: the facility is defined once, and the world is the same.
TEST_F(MultiplayerGameTest, ClientsJoinAWorldWithBases) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	for (Side* side : { first, second }) {
		InitClient(side);
		Synced(side);
	}
	Settle();
	for (Side* side : { first, second }) {
		Current(side);
		EXPECT_TRUE(side->game()->IsRunning()) << side->name;
		ASSERT_EQ(side->game()->GetBM()->GetBases().size(), 1u) << side->name;
		EXPECT_NE(side->game()->GetBM()->GetFacilityDef("TOWER"), nullptr) << side->name;
		EXPECT_FALSE(side->world->LoggedContaining("facility def not found")) << side->name;
		const auto lines = side->world->LogLines();
		EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
					  [](const std::string& line) {
						  return line.find("Defining base facility ('TOWER')") != std::string::npos;
					  }),
			1) << side->name;
	}
	ExpectSameWorld("after the clients joined");
}

// Clients whose game scripts differ from the host's: their "define_tower"
// defines no facility, and their "start" handlers fail.
class MismatchedClientsTest : public MultiplayerGameTest {
protected:
	void LoadGame(Side* side) override {
		if (side->name == "Host") {
			MultiplayerGameTest::LoadGame(side);
			return;
		}
		std::string source =
			ReadFile(std::string(TORVIN_SOURCE_DIR) + "/tests/game/backend/scripts/multiplayer_game.trv.js");
		const std::string defined = "e.game.bm.define_facility('TOWER',";
		const size_t at = source.find(defined);
		ASSERT_NE(at, std::string::npos);
		source.replace(at, defined.size(), "let unused = (");
		source += "game.on('start', (e) => { throw NoStart('no start for ' + #to_string(e.game.is_master())); });";
		Current(side);
		side->world->Execute(source);
	}
};

// A client's start that fails, once its snapshot is read, fails that start:
// "Initialization failed: " and the error logged, the map data answered with
// the error and never handed over, also when the start runs as queued work
// and the game thread answers before it has handled the failure. The host
// plays on. The facility its own scripts never define came with the
// snapshot, which carries the host's.
TEST_F(MismatchedClientsTest, AClientWhoseStartFailsFailsItsStartAlone) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	second->queued = true;
	for (Side* side : { first, second }) {
		SCOPED_TRACE(side->name);
		InitClient(side);
		MT_Response response;
		ASSERT_TRUE(PumpUntil([&]() {
			Current(side);
			const Game::mt_id_t id = side->game()->MT_GetMapData();
			side->game()->Iterate();
			response = side->game()->MT_GetResponse(id);
			if (response.result == game::backend::R_SUCCESS || response.result == game::backend::R_ERROR) {
				return true;
			}
			side->game()->DestroyResponse(response);
			return false;
		}));
		const bool failed = response.result == game::backend::R_ERROR;
		EXPECT_TRUE(failed);
		if (failed) {
			EXPECT_NE(response.data.error_text->find("no start for false"), std::string::npos)
				<< *response.data.error_text;
		}
		side->game()->DestroyResponse(response);
		EXPECT_TRUE(side->world->LoggedContaining("Initialization failed: "));
		EXPECT_FALSE(side->world->LoggedContaining("facility def not found"));
		Settle();
		EXPECT_FALSE(side->game()->IsStarted());
	}
	Current(host);
	EXPECT_TRUE(host->game()->IsRunning());
	EXPECT_EQ(host->game()->GetBM()->GetBases().size(), 1u);
}

// A mod's event defines a thousand facilities, and a production choice of
// each for every seat, before a client joins. The host keeps that event once,
// not once for each facility, and the client replays it once: it ends with
// the host's facilities, each defined once (a copy per facility would define
// them all again for each one), and the snapshot's list of them, which
// confirms them, defines none again. The catch-up, which lists the seats'
// choices, is more than a packet holds and comes in parts.
TEST_F(MultiplayerGameTest, AClientJoinsAfterAnEventOfAThousandFacilities) {
	constexpr size_t count = 1000;
	Host();
	Join(first);
	InitHost();
	Event(host, "game.event('define_facilities', { count: " + std::to_string(count) + " });");
	const std::string last = "F" + std::to_string(count - 1);
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		return host->game()->GetBM()->GetFacilityDef(last) != nullptr;
	}));
	EXPECT_EQ(host->game()->GetFacilityEvents().size(), 1u);
	InitClient(first);
	Synced(first);
	Settle();
	Current(host);
	ASSERT_NE(host->game()->GetDownloadCatchUp(), nullptr);
	EXPECT_GT(host->game()->GetDownloadCatchUp()->size(), 1u);
	std::vector<std::string> at_host;
	Current(host);
	for (size_t i = 0; i < count; i++) {
		const auto* def = host->game()->GetBM()->GetFacilityDef("F" + std::to_string(i));
		ASSERT_NE(def, nullptr) << i;
		at_host.push_back(def->Serialize().ToString());
	}
	Current(first);
	for (size_t i = 0; i < count; i++) {
		const auto* def = first->game()->GetBM()->GetFacilityDef("F" + std::to_string(i));
		ASSERT_NE(def, nullptr) << i;
		EXPECT_EQ(def->Serialize().ToString(), at_host[i]) << i;
	}
	const auto lines = first->world->LogLines();
	const auto defined = std::count_if(lines.begin(), lines.end(),
		[](const std::string& line) { return line.find("Defining base facility ('F") != std::string::npos; });
	EXPECT_EQ(static_cast<size_t>(defined), count);
	for (size_t seat = 0; seat < 2; seat++) {
		Current(host);
		const auto at_host_choices = host->state()->slots->GetSlot(seat)->GetProductionChoiceOrder();
		Current(first);
		EXPECT_EQ(first->state()->slots->GetSlot(seat)->GetProductionChoiceOrder(), at_host_choices) << seat;
		EXPECT_EQ(at_host_choices.size(), count) << seat;
	}
}

// A mod's event defined three facilities, two morale sets, two unit kinds
// and two pops, and a base took two of those facilities and a pop; later
// events undefined some and defined others again otherwise. A client that
// joins then replays the first event whole, but ends with the host's
// definitions: none the host let go of, the second form of those it defined
// again, and the base as the host holds it. Its replay of the event that
// defined a unit kind again fails, as the kind stands from the first one:
// that is logged, not shown, since the host's step went well.
TEST_F(MultiplayerGameTest, AClientJoiningAfterDefinitionsChangedHoldsTheHostsDefinitions) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	Event(host,
		"game.event('define_kit', {}); let bases = game.get_bm().get_bases(); game.event('equip', { base: bases[0] });"
		"game.event('undefine_kit', {}); game.event('redefine_kit', {});");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		const auto* def = host->game()->GetBM()->GetFacilityDef("KIT_C");
		return def && def->cost == 50;
	}));
	// What each side holds under the ids the events used.
	const auto definitions = [this](Side* side) {
		Current(side);
		const auto* bm = side->game()->GetBM();
		const auto* um = side->game()->GetUM();
		std::string text;
		for (const char* id : { "TOWER", "KIT_A", "KIT_B", "KIT_C" }) {
			const auto* def = bm->GetFacilityDef(id);
			text += std::string(id) + "=" + (def ? def->description + "/" + std::to_string(def->cost) : "-") + " ";
		}
		for (const char* id : { "KIT_U1", "KIT_U2" }) {
			const auto* def = um->GetUnitDef(id);
			text += std::string(id) + "=" + (def ? std::to_string(def->cost) : "-") + " ";
		}
		for (const char* name : { "KIT_M1", "KIT_M2" }) {
			text += std::string(name) + "=" + (um->GetMoraleSet(name) ? "+" : "-") + " ";
		}
		for (const char* id : { "KIT_P1", "KIT_P2" }) {
			const auto* def = bm->GetPopDef(id);
			text += std::string(id) + "=" + (def ? def->name : "-") + " ";
		}
		return text;
	};
	const std::string at_host = definitions(host);
	EXPECT_EQ(at_host,
		"TOWER=Sees far/10 KIT_A=First/5 KIT_B=- KIT_C=Second/50 KIT_U1=- KIT_U2=50 KIT_M1=- KIT_M2=+ KIT_P1=- "
		"KIT_P2=Second ");
	InitClient(first);
	Synced(first);
	Settle();
	EXPECT_EQ(definitions(first), at_host);
	Current(first);
	EXPECT_TRUE(first->game()->IsRunning());
	EXPECT_FALSE(first->world->LoggedContaining("not found"));
	EXPECT_TRUE(first->world->LoggedContaining("Replayed event failed: "));
	for (const auto& request : first->requests) {
		if (request.type == FrontendRequest::FR_ERROR) {
			ADD_FAILURE() << "the client's view was told of an error: " << *request.data.error.what;
		}
	}
	const auto& bases = first->game()->GetBM()->GetBases();
	ASSERT_EQ(bases.size(), 1u);
	const auto* base = bases.begin()->second;
	EXPECT_EQ(base->m_facilities.size(), 3u);
	ASSERT_EQ(base->m_pops.size(), 1u);
	EXPECT_EQ(base->m_pops.begin()->second.def->id, "KIT_P1");
	EXPECT_TRUE(SameWorld(Snapshot(first), Snapshot(host))) << "the client's world differs";
}

// Forms a mod let go of while the world used them: a base's facility and
// pop, a unit's kind and its morale set, and the seats' choices of that
// facility and kind. A client that joins then holds them as the host does;
// so does one that joins after the mod defined each name again otherwise:
// the old forms where the world uses them, the new ones under their names.
// Each client's view is told of every form its units and bases show, and a
// later event that builds with a retired form reaches every side alike.
TEST_F(MultiplayerGameTest, ClientsJoiningAfterUsedFormsWereLetGoHoldTheFormsTheWorldUses) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	const std::vector<std::string> ids = { "RELIC_F", "RELIC_P", "RELIC_U", "RELIC_M", "TOWER", "WORM", "NATIVE" };
	Event(host,
		"game.event('define_relics', { text: 'Old', cost: 1 }); let bases = game.get_bm().get_bases();"
		"game.event('use_relics', { base: bases[0] }); game.event('drop_relics', {});");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		const auto* um = host->game()->GetUM();
		return !um->GetUnitDef("RELIC_U") && std::any_of(um->GetUnits().begin(), um->GetUnits().end(),
			[](const auto& it) { return it.second->GetDef()->id == "RELIC_U"; });
	}));
	Settle();
	InitClient(second);
	Synced(second);
	Settle();
	EXPECT_EQ(Forms(second, ids), Forms(host, ids));

	Event(host, "game.event('define_relics', { text: 'New', cost: 2 });");
	ASSERT_TRUE(PumpUntil([&]() {
		Current(host);
		const auto* def = host->game()->GetBM()->GetFacilityDef("RELIC_F");
		return def && def->cost == 2;
	}));
	Settle();
	InitClient(first);
	Synced(first);
	Settle();
	const std::string at_host = Forms(host, ids);
	EXPECT_EQ(Forms(first, ids), at_host);
	EXPECT_EQ(Forms(second, ids), at_host);
	for (Side* side : { first, second }) {
		SCOPED_TRACE(side->name);
		Current(side);
		EXPECT_TRUE(side->game()->IsRunning());
		EXPECT_FALSE(side->world->LoggedContaining("not found"));
		for (const auto& request : side->requests) {
			if (request.type == FrontendRequest::FR_ERROR) {
				ADD_FAILURE() << "the view was told of an error: " << *request.data.error.what;
			}
		}
		const auto* base = side->game()->GetBM()->GetBases().begin()->second;
		EXPECT_EQ(base->m_facilities.at("RELIC_F")->cost, 1u);
		EXPECT_EQ(side->game()->GetBM()->GetFacilityDef("RELIC_F")->cost, 2u);
		// What the view shows is what the game holds.
		EXPECT_EQ(side->view.UnitCount(), side->game()->GetUM()->GetUnits().size());
		ASSERT_TRUE(side->view.ShowsBase(base->m_id));
		EXPECT_EQ(side->view.BasePops(base->m_id).size(), base->m_pops.size());
	}
	EXPECT_TRUE(SameWorld(Snapshot(first), Snapshot(host))) << "the first client's world differs";

	Event(host, "let bases = game.get_bm().get_bases(); game.event('produce', { base: bases[0], id: 'BUILD_RELIC' });");
	const auto making = [this](Side* side) -> std::string {
		Current(side);
		const auto* base = side->game()->GetBM()->GetBases().begin()->second;
		return base->m_production ? base->m_production->id : "";
	};
	ASSERT_TRUE(PumpUntil([&]() {
		return making(host) == "BUILD_RELIC" && making(first) == "BUILD_RELIC" && making(second) == "BUILD_RELIC";
	}));
	Settle();
	EXPECT_EQ(Forms(first, ids), Forms(host, ids));
	ExpectSameWorld("after the base built with a retired form");
}

// In a game of three a client that leaves is told to the other client as an
// update of its seat, whose player reads its faction again: the bases that
// player founded keep theirs on every side.
TEST_F(MultiplayerGameTest, AClientLeavingMidGameLeavesItsBasesWhole) {
	StartGame();
	if (HasFatalFailure()) {
		return;
	}
	Event(host, "game.event('define_tower', {}); game.event('found_base', { seat: 1 });");
	ASSERT_TRUE(PumpUntil([&]() {
		for (Side* side : { host, first, second }) {
			Current(side);
			if (side->game()->GetBM()->GetBases().size() != 1) {
				return false;
			}
		}
		return true;
	}));
	Settle();
	ExpectSameWorld("with the base");
	Current(first);
	first->connection->Disconnect("");
	ASSERT_TRUE(PumpUntil([&]() { return !host->state()->slots->GetSlot(1)->GetPlayer()->IsConnected(); }));
	Settle();
	Current(second);
	const auto* base = second->game()->GetBM()->GetBases().begin()->second;
	ASSERT_NE(base->m_faction, nullptr);
	EXPECT_EQ(base->m_faction->id, second->state()->slots->GetSlot(1)->GetPlayer()->GetFaction()->id);
	EXPECT_TRUE(SameWorld(Snapshot(second), Snapshot(host))) << "the staying client's world differs";
}

// What the world gave the seats and bases before a client took part is not
// in its snapshot: the seats' production choices and values, and the bases'
// production. Each client has them once it plays, and an event about a base
// that comes while a client still downloads waits until that base stands.
TEST_F(MultiplayerGameTest, JoiningClientsGetTheSeatsAndProductionOfTheWorld) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	InitClient(first);
	Synced(first);
	InitClient(second);
	ASSERT_TRUE(PumpUntil([&]() { return Downloading(second); }));
	Event(host, "let bases = game.get_bm().get_bases(); game.event('hold', { base: bases[0] });");
	const auto production = [this](Side* side) -> std::string {
		Current(side);
		const auto& bases = side->game()->GetBM()->GetBases();
		if (bases.empty() || !bases.begin()->second->m_production) {
			return "";
		}
		return bases.begin()->second->m_production->id;
	};
	ASSERT_TRUE(PumpUntil([&]() { return production(host) == "HOLD"; }));
	Synced(second);
	ASSERT_TRUE(PumpUntil([&]() { return production(first) == "HOLD" && production(second) == "HOLD"; }))
		<< "first: '" << production(first) << "', second: '" << production(second) << "'";
	Settle();
	for (Side* side : { first, second }) {
		Current(side);
		EXPECT_TRUE(side->state()->GetConnection() != nullptr) << side->name;
		EXPECT_FALSE(side->world->LoggedContaining("base not found")) << side->name;
		const auto* slots = side->state()->slots;
		for (size_t index = 0; index < 3; index++) {
			const auto* slot = slots->GetSlot(index);
			EXPECT_EQ(slot->GetValue("ENERGY"), 10.5) << side->name << " seat " << index;
			EXPECT_NE(slot->FindProductionChoice("HOLD"), nullptr) << side->name << " seat " << index;
			EXPECT_EQ(slot->FindProductionChoice("STOCK") != nullptr, index == 0) << side->name << " seat " << index;
		}
	}
	ExpectSameWorld("after the clients joined");
}

// What the scripts gave a base before a client took part is not in its
// snapshot either: the tiles it works and the custom values of the base, its
// pops and the tiles. Each client has them once it plays.
TEST_F(MultiplayerGameTest, JoiningClientsGetTheWorkedTilesAndValuesOfBases) {
	HostAWorldWithABase();
	if (HasFatalFailure()) {
		return;
	}
	Event(host, "let bases = game.get_bm().get_bases(); game.event('settle', { base: bases[0] });");
	const auto base_of = [this](Side* side) -> game::backend::base::Base* {
		Current(side);
		const auto& bases = side->game()->GetBM()->GetBases();
		return bases.empty() ? nullptr : bases.begin()->second;
	};
	ASSERT_TRUE(PumpUntil([&]() { return !base_of(host)->m_pops.empty(); }));
	for (Side* side : { first, second }) {
		InitClient(side);
		Synced(side);
	}
	Settle();
	for (Side* side : { first, second }) {
		auto* base = base_of(side);
		ASSERT_NE(base, nullptr) << side->name;
		ASSERT_EQ(base->m_worked_tiles.size(), 1u) << side->name;
		auto* tile = *base->m_worked_tiles.begin();
		EXPECT_EQ(tile->x, 12u) << side->name;
		EXPECT_EQ(tile->y, 6u) << side->name;
		ASSERT_TRUE(base->HasCustomValue("accumulated_nutrients")) << side->name;
		EXPECT_EQ(base->GetCustomValue("accumulated_nutrients")->ToString(), "7") << side->name;
		// A value that names a game object names the client's own.
		ASSERT_TRUE(base->HasCustomValue("home")) << side->name;
		EXPECT_EQ(game::backend::base::Base::Unwrap(base->GetCustomValue("home")), base) << side->name;
		EXPECT_FALSE(base->HasCustomValue("gone")) << side->name;
		ASSERT_EQ(base->m_pops.size(), 1u) << side->name;
		auto& pop = base->m_pops.begin()->second;
		ASSERT_TRUE(pop.HasCustomValue("worked_tile")) << side->name;
		EXPECT_EQ(game::backend::map::tile::Tile::Unwrap(pop.GetCustomValue("worked_tile")), tile) << side->name;
		ASSERT_TRUE(pop.HasCustomValue("mood")) << side->name;
		EXPECT_EQ(pop.GetCustomValue("mood")->ToString(), "calm") << side->name;
		ASSERT_TRUE(tile->HasCustomValue("working_pop")) << side->name;
		EXPECT_EQ(game::backend::base::Pop::Unwrap(tile->GetCustomValue("working_pop")), &pop) << side->name;
		EXPECT_TRUE(side->state()->GetConnection() != nullptr) << side->name;
	}
	ExpectSameWorld("after the clients joined");
}

// The host goes away while a client's game waits for its world: before the
// host's game runs, or halfway through the download. The client's view,
// which asks for the map data until it is ready, is told of the loss; the
// client's game does not wait on.
class HostLeavingTest : public MultiplayerGameTest {
protected:
	// The host's lobby with the first client seated.
	bool Seated() {
		Host();
		Join(first);
		return !HasFatalFailure();
	}
	void HostLeaves() {
		Current(host);
		host->connection->Disconnect("");
		Current(first);
		Game::mt_id_t id = first->game()->MT_GetMapData();
		MT_Response response;
		const bool answered = PumpUntil([&]() {
			Current(first);
			response = first->game()->MT_GetResponse(id);
			if (response.result == game::backend::R_PENDING) {
				first->game()->DestroyResponse(response);
				id = first->game()->MT_GetMapData();
				return false;
			}
			return response.result != game::backend::R_NONE;
		});
		ASSERT_TRUE(answered) << "the client still waits for its world";
		EXPECT_EQ(response.result, game::backend::R_ERROR);
		ASSERT_NE(response.data.error_text, nullptr);
		EXPECT_EQ(*response.data.error_text, "Lost connection to server");
		first->game()->DestroyResponse(response);
		EXPECT_EQ(first->state()->GetConnection(), nullptr);
		// Its game has ended, and ran nothing of a master's start.
		EXPECT_EQ(first->game()->GetGameState(), Game::GS_NONE);
		EXPECT_FALSE(first->world->LoggedContaining("Advancing turn"));
	}
};

TEST_F(HostLeavingTest, BeforeItsGameRuns) {
	if (!Seated()) {
		return;
	}
	InitClient(first);
	HostLeaves();
}

TEST_F(HostLeavingTest, MidDownload) {
	if (!Seated()) {
		return;
	}
	InitHost();
	InitClient(first);
	ASSERT_TRUE(PumpUntil([&]() { return Downloading(first); }));
	HostLeaves();
}

// The host goes while the client plays: the client's view is told, and its
// game keeps the world until the view resets it, though the seats its units
// belong to went with the connection.
TEST_F(HostLeavingTest, WhileTheGameRuns) {
	if (!Seated()) {
		return;
	}
	InitHost();
	InitClient(first);
	Synced(first);
	Settle();
	Current(host);
	host->connection->Disconnect("");
	ASSERT_TRUE(PumpUntil([&]() { return first->state()->GetConnection() == nullptr; }));
	Settle();
	Current(first);
	EXPECT_EQ(first->state()->slots->GetCount(), 0u);
	const bool told = std::any_of(first->requests.begin(), first->requests.end(), [](const FrontendRequest& r) {
		return r.type == FrontendRequest::FR_QUIT && *r.data.quit.reason == "Lost connection to server";
	});
	EXPECT_TRUE(told);
	ASSERT_EQ(first->game()->GetUM()->GetUnits().size(), 2u);
	for (const auto& it : first->game()->GetUM()->GetUnits()) {
		EXPECT_EQ(it.second->GetOwner(), nullptr);
	}
	EXPECT_EQ(first->game()->GetUM()->GetUnits().rbegin()->second->GetOwnerIndex(), 1u);
	EXPECT_FALSE(first->game()->SerializeSnapshot().empty());
}

// The world is in, the map made, and the client's start step waits for the
// space's owner when the host goes.
TEST_F(HostLeavingTest, WhileTheClientsGameStarts) {
	if (!Seated()) {
		return;
	}
	InitHost();
	first->queued = true;
	// The owner is busy until the client knows the host has gone.
	first->owner_busy = [this]() {
		return first->game()->GetGameState() == Game::GS_STARTING && first->state()->GetConnection() != nullptr;
	};
	InitClient(first);
	ASSERT_TRUE(PumpUntil([&]() { return first->game()->GetGameState() == Game::GS_STARTING; }));
	HostLeaves();
}

// A host and two clients play the default game on loopback for a number of
// turns (TORVIN_SOAK_TURNS, 6 when not set): each turn every player orders its
// units (moves, attacks), its bases' production and pops, and chats; now and
// then a client sends an order the host refuses; halfway through, the second
// client leaves and joins again. After every turn the three worlds are the
// same bytes: the world snapshot and what a joining player's catch-up holds
// (seats' values and choices, bases' production, worked tiles, custom values).
class SoakTest : public MultiplayerGameTest {
protected:
	void LoadGame(Side* side) override {
		Current(side);
		if (m_builtins.insert(side).second) {
			side->world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t&,
								 osk::ExecutionPointer& ep) {
				m_include.AddToContext(space, ctx, ep);
				m_math.AddToContext(space, ctx, ep);
				m_strings.AddToContext(space, ctx, ep);
			});
		}
		side->world->Execute(ReadFile(std::string(TORVIN_SOURCE_DIR) + "/tests/game/backend/scripts/soak_game.trv.js"));
	}

	static size_t Turns() {
		const char* turns = std::getenv("TORVIN_SOAK_TURNS");
		return turns ? static_cast<size_t>(std::stoul(turns)) : 6;
	}
	// The seed of the players' choices (TORVIN_SOAK_SEED), which the
	// figures line names.
	static uint32_t Seed() {
		const char* seed = std::getenv("TORVIN_SOAK_SEED");
		return seed ? static_cast<uint32_t>(std::stoul(seed)) : 20261216;
	}

	// What the side's world is, as bytes every side must share.
	std::string World(Side* side) {
		Current(side);
		return side->game()->SerializeSnapshot() +
			game::backend::JoinCatchUp::Write(side->state(), side->game()->GetBM());
	}
	// Steps until the sides' worlds are the same; the bytes compared.
	size_t SameWorlds(const std::vector<Side*>& sides, const std::string& when) {
		size_t steps = 0;
		const bool same = PumpUntil([&]() {
			if (steps++ % 5) {
				return false;
			}
			const std::string at_host = World(host);
			for (Side* side : sides) {
				if (World(side) != at_host) {
					return false;
				}
			}
			return true;
		});
		Settle();
		const std::string at_host = World(host);
		for (Side* side : sides) {
			EXPECT_TRUE(SameWorld(World(side), at_host)) << when << ": " << side->name << "'s world differs";
		}
		EXPECT_TRUE(same) << when;
		return at_host.size() * sides.size();
	}
	// The side's round of orders; how many events it asked for.
	size_t Act(Side* side, uint32_t seed) {
		Current(side);
		return static_cast<size_t>(
			std::stoul(side->world->Execute("return #to_string(t.act(" + std::to_string(seed) + "));")->ToString()));
	}
	// An order that only the master may give, for another seat's unit, sent
	// past the client's own check; false when there is no such unit left.
	bool Refused(Side* side) {
		Current(side);
		const int64_t unit = std::stoll(side->world->Execute("return #to_string(t.foreign_unit());")->ToString());
		if (!unit) {
			return false;
		}
		side->world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si,
							 osk::ExecutionPointer& ep) {
			auto* event = new game::backend::event::Event(side->game(), game::backend::event::Event::EO_LOCAL,
				side->game()->GetSlotNum(), space, ctx, si, ep, "despawn_unit",
				{ { "unit", side->game()->GetUM()->GetUnit(static_cast<size_t>(unit))->Wrap(space, ctx, si, ep) } },
				side->game()->NewEventId());
			side->connection->SendGameEvent(event);
		});
		return true;
	}
	bool AllAtTurn(size_t turn) {
		for (Side* side : { host, first, second }) {
			Current(side);
			if (side->game()->GetTurnId() != turn) {
				return false;
			}
		}
		return true;
	}
	// The client leaves; both ends have seen it when this returns.
	void Leave(Side* side) {
		Current(side);
		const size_t slot = side->game()->GetSlotNum();
		side->connection->Disconnect("");
		ASSERT_TRUE(PumpUntil([&]() {
			return side->state()->GetConnection() == nullptr &&
				!host->state()->slots->GetSlot(slot)->GetPlayer()->IsConnected();
		}));
	}
	osk::builtins::Include m_include;
	osk::builtins::Math m_math;
	osk::builtins::String m_strings;
	std::set<Side*> m_builtins;
};

TEST_F(SoakTest, ThreePlayersKeepTheSameWorldTurnAfterTurn) {
	const size_t turns = Turns();
	StartGame(24, 12);
	if (HasFatalFailure()) {
		return;
	}
	const std::vector<Side*> everyone = { host, first, second };
	size_t bytes = SameWorlds(everyone, "at the start");
	size_t events = 0;
	size_t refused = 0;
	const uint32_t first_seed = Seed();
	uint32_t seed = first_seed;
	const size_t away = turns / 2 + 1;
	for (size_t turn = 1; turn <= turns && !HasFailure(); turn++) {
		const std::string when = "turn " + std::to_string(turn);
		for (Side* side : everyone) {
			events += Act(side, seed++);
		}
		if (turn % 2 == 1 && Refused(turn % 4 == 1 ? first : second)) {
			refused++;
		}
		Settle();
		if (turn == away) {
			Leave(second);
			ASSERT_FALSE(HasFatalFailure()) << when;
			// The others play on while it is away.
			for (Side* side : { host, first }) {
				events += Act(side, seed++);
			}
			Settle();
			Rejoin(second);
			ASSERT_FALSE(HasFatalFailure()) << when;
			bytes += SameWorlds(everyone, when + ", rejoined");
			events += Act(second, seed++);
			Settle();
		}
		for (Side* side : everyone) {
			Current(side);
			side->world->Execute("t.end_turn();");
		}
		ASSERT_TRUE(PumpUntil([&]() { return AllAtTurn(turn + 1); })) << when;
		bytes += SameWorlds(everyone, when);
	}
	Current(host);
	EXPECT_EQ(host->world->LoggedContaining("Event rejected: Only master is allowed to despawn units"), refused > 0);
	std::cout << "soak: seed " << first_seed << ", " << turns << " turns, " << events << " events asked for (" << refused
			  << " sent past the client's check), " << bytes << " world bytes compared" << std::endl;
}

}  // namespace
