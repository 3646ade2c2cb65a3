// The connection polled on a game thread of its own while this thread, the
// script space's owner, runs script work that reads and changes what the
// poll reads and changes: seats, players, factions, bases, production
// choices and units. Nothing may crash or race, and every piece of script
// work sees the world between two polls, never in the middle of one.
// TORVIN_RACE_FACTOR (set under ThreadSanitizer) makes each test run that
// many times longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Game.h"
#include "game/backend/Player.h"
#include "game/backend/State.h"
#include "game/backend/base/BaseManager.h"
#include "game/backend/connection/Client.h"
#include "game/backend/connection/Server.h"
#include "game/backend/event/Event.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/map/tile/TileManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "game/backend/unit/UnitManager.h"
#include "gc/Space.h"
#include "osk/ExecutionPointer.h"
#include "osk/OSK.h"
#include "osk/Types.h"
#include "osk/context/GlobalContext.h"
#include "osk/parser/JS.h"
#include "osk/program/Program.h"
#include "osk/runner/Runner.h"
#include "osk/value/Array.h"
#include "osk/value/Object.h"
#include "support/SmallMap.h"
#include "support/TestGame.h"
#include "types/Buffer.h"
#include "types/Packet.h"

namespace {

using game::backend::Game;
using game::backend::Player;
using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using game::backend::slot::Slot;
using types::Packet;

int RaceFactor() {
	const char* factor = std::getenv("TORVIN_RACE_FACTOR");
	const int value = factor ? std::atoi(factor) : 1;
	return value > 0 ? value : 1;
}

// The game thread: runs the step again and again until it is destroyed, and
// before each step what the test posted for it (the fake transport is fed
// on the thread that polls it).
class RaceGameThread {
public:
	explicit RaceGameThread(std::function<void()> step)
		: m_step(std::move(step))
		, m_thread([this]() { Loop(); }) {}
	~RaceGameThread() {
		m_stop = true;
		m_thread.join();
	}
	RaceGameThread(const RaceGameThread&) = delete;
	RaceGameThread& operator=(const RaceGameThread&) = delete;

	void Post(std::function<void()> f) {
		std::lock_guard guard(m_mutex);
		m_posted.push_back(std::move(f));
	}

private:
	void Loop() {
		while (!m_stop.load()) {
			std::vector<std::function<void()>> posted;
			{
				std::lock_guard guard(m_mutex);
				posted.swap(m_posted);
			}
			for (const auto& f : posted) {
				f();
			}
			m_step();
			std::this_thread::yield();
		}
	}

	const std::function<void()> m_step;
	std::atomic<bool> m_stop{ false };
	std::mutex m_mutex;
	std::vector<std::function<void()>> m_posted;
	// Last: it starts once the rest stands.
	std::thread m_thread;
};

// Runs work on this thread until done holds; a failure after two minutes
// rather than a hang when it never does.
void RaceUntil(const std::function<bool()>& done, const std::function<void()>& work) {
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
	while (!done()) {
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the game thread never got there";
		work();
	}
}

// A script parsed once, run as one piece of script work per call in the
// world's global context; its result's text.
class RaceScript {
public:
	RaceScript(test::TestGame& world, const std::string& source)
		: m_world(world) {
		world.World().Run([&]() {
			auto* parser = new osk::parser::JS(world.GetSpace(), "race.js", source, 1);
			world.World().Keep(parser);
			m_program.reset(parser->Parse());
		});
	}
	std::string operator()() {
		std::string text;
		m_world.World().Run([&]() {
			osk::ExecutionPointer ep;
			const osk::Value* result =
				m_world.World().GetOSK()->GetRunner()->Execute(m_world.GetContext(), ep, m_program.get());
			text = result ? result->ToString() : "null";
		});
		return text;
	}

private:
	test::TestGame& m_world;
	std::unique_ptr<osk::program::Program> m_program;
};

// A game world of the script space on this thread, with a small map and the
// fake transport, which a connection of the test's kind uses.
class RaceWorld {
protected:
	RaceWorld() {
		test::ScriptWorld::Modules modules;
		modules.resource_manager = small_map.GetResourceManager();
		modules.texture_loader = small_map.GetTextureLoader();
		world = std::make_unique<test::TestGame>(1, modules);
		engine = g_engine;
		game = world->GetGame();
		state = world->GetState();
		small_map.Build(game, 8, 4);
		world->Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			game->SetTM(new game::backend::map::tile::TileManager(game));
			game->SetUM(new game::backend::unit::UnitManager(game));
			game->SetBM(new game::backend::base::BaseManager(game));
		});
		game->SetGameStateForTest(Game::GS_RUNNING);
	}
	~RaceWorld() {
		g_engine = engine;
		Close();
		// The bases leave their seats while both still exist.
		auto* bm = game->GetBM();
		world->RunRW([bm](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			while (!bm->GetBases().empty()) {
				bm->DespawnBase(space, ctx, si, ep, bm->GetBases().begin()->first);
			}
		});
		small_map.Release();
		world.reset();
	}

	// Links a new connection of the kind to the state and opens it.
	template <typename T>
	T* Open() {
		T* connection = nullptr;
		world->Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			connection = new T(space, &state->settings.local, &net);
			state->SetConnection(connection);
			static_cast<osk::value::Object*>(ctx->GetVariable("t", si, ep)->Deref())
				->Assign("conn", connection->Wrap(space, ctx, si, ep));
		});
		world->Execute("t.conn.open();");
		Pump();
		return connection;
	}
	// Ends the connection while the transport still answers.
	void Close() {
		if (state->GetConnection()) {
			state->GetConnection()->Disconnect("");
			for (int i = 0; i < 100 && state->GetConnection(); i++) {
				Pump();
			}
		}
	}
	// Polls on this thread, before the game thread runs.
	void Pump() {
		for (int i = 0; i < 4; i++) {
			world->Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
				net.Iterate();
				state->Iterate();
			});
		}
	}
	void ExecuteRW(const std::string& source) {
		game->WithRW([&]() { world->Execute(source); });
	}
	// Runs what the game thread queued for the space's owner.
	void Drain() { world->GetSpace()->ProcessPendingAccumulations(); }
	std::vector<std::string> ProtocolErrors() {
		std::vector<std::string> errors;
		for (const auto& line : world->LogLines()) {
			if (line.find("Network protocol error") != std::string::npos) {
				errors.push_back(line);
			}
		}
		return errors;
	}
	// Now and then a collection, which marks what the poll changes.
	void Collect(int pass) {
		if (pass % 16 == 15) {
			world->GetSpace()->Collect();
		}
	}

	test::SmallMap small_map;
	test::FakeNetwork net;
	std::unique_ptr<test::TestGame> world;
	Engine* engine = nullptr;
	Game* game = nullptr;
	game::backend::State* state = nullptr;
};

// The host's seats of one moment: the host, us and a third player, each of a
// faction of its own; every name ends with " list <tag>".
class RaceHostSeats {
public:
	RaceHostSeats(const std::string& tag, bool third_seated) {
		m_slots.Resize(3);
		const char* roles[] = { "Host", "Guest", "Third" };
		for (size_t i = 0; i < 3; i++) {
			const std::string list = " list " + tag;
			m_factions[i].id = std::string(roles[i]) + " faction";
			m_factions[i].name = std::string(roles[i]) + " faction of the" + list;
			m_factions[i].base_names.land = { std::string(roles[i]) + " landing of the" + list };
			m_factions[i].base_names.water = { std::string(roles[i]) + " reef of the" + list };
			m_players[i] = std::make_unique<Player>(std::string(roles[i]) + " player of the" + list,
				i == 0 ? Player::PR_HOST : Player::PR_CLIENT, &m_factions[i], "citizen");
			if (i < 2 || third_seated) {
				m_slots.GetSlot(i)->SetPlayer(m_players[i].get(), static_cast<int32_t>(i), "");
			}
		}
	}
	Packet List(int64_t num = 0) const {
		Packet packet(Packet::PT_PLAYERS);
		packet.num = num;
		packet.str = Server::PublicSlotsForm(&m_slots);
		return packet;
	}
	Packet SeatUpdate(size_t index) const {
		Packet packet(Packet::PT_SLOT_UPDATE);
		packet.num = static_cast<int64_t>(index);
		packet.str = Server::PublicSlotForm(m_slots.GetSlot(index));
		return packet;
	}
	// A host's event whose data names every seated player, many times over.
	Packet EventNamingThePlayers(test::TestGame& world) const {
		Player::RegisterValueSerializer();
		Packet packet(Packet::PT_GAME_EVENTS);
		world.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
			std::vector<osk::Value*> named;
			for (int i = 0; i < 16; i++) {
				for (const auto& player : m_players) {
					named.push_back(player->Wrap(space, ctx, si, ep));
				}
			}
			const game::backend::event::Event::data_t data = { { "seats",
				new osk::value::Array(space, std::move(named)) } };
			const auto* event = new game::backend::event::Event(world.GetGame(),
				game::backend::event::Event::EO_LOCAL, 0, space, ctx, si, ep, "seats", data, "0_1");
			types::Buffer buffer;
			buffer.WriteString(event->Serialize().ToString());
			packet.str = buffer.ToString();
		});
		return packet;
	}

private:
	game::backend::faction::Faction m_factions[3];
	std::unique_ptr<Player> m_players[3];
	// Before the players go, the seats let go of them.
	game::backend::slot::Slots m_slots{ nullptr };
};

// Reads what a script sees of the seats: each seated player's name and
// faction, its flags, values and bases, each base's owner, and players kept
// from the read before, which may be gone since. What it saw named, each
// name followed by "|".
const char* const kSeatReader = R"(
t.kept = [];
t.read = () => {
	let names = '';
	let kept = t.kept;
	t.kept = [];
	for (p of game.get_players()) {
		names = names + p.name + '|';
		let f = p.get_faction();
		if (#is_defined(f)) {
			names = names + f.name + '|';
		}
		p.is_ready();
		p.get_value('energy');
		for (b of p.get_bases()) {
			let owner = b.get_owner();
			if (#is_defined(owner)) {
				names = names + owner.name + '|';
			}
		}
		t.kept :+ p;
	}
	for (b of game.get_bm().get_bases()) {
		let owner = b.get_owner();
		if (#is_defined(owner)) {
			owner.get_faction();
		}
	}
	for (p of kept) {
		try {
			p.get_faction();
			p.is_ready();
		} catch {
			: (e) => {}
		}
	}
	return names;
};
t.clear = () => {
	let bm = game.get_bm();
	for (b of bm.get_bases()) {
		bm.despawn_base(b);
	}
};
// The third player's base, the only one.
t.found = () => {
	t.clear();
	let bm = game.get_bm();
	let third = game.get_player(2);
	third.add_production_choice('psi', { type: 'custom', name: 'Psi',
		render: { type: 'sprite', file: 'units.pcx', x: 0, y: 0, w: 10, h: 10 } });
	bm.spawn_base(third, game.get_tm().get_tile(2, 2), { name: 'Outpost', production: 'psi' });
};
)";

// A client in a game of three under way, its game module polled on a game
// thread of its own, while this thread reads the seats in scripts.
class ClientConcurrencyTest : public RaceWorld, public ::testing::Test {
protected:
	void SetUp() override {
		world->Execute(kSeatReader);
		read = std::make_unique<RaceScript>(*world, "return t.read();");
		Join(RaceHostSeats("0", true), Connection::GS_RUNNING);
	}

	// A new connection to the host, which seats us in its seats and puts
	// the game in the state; in a running game the third player founds a
	// base.
	void Join(const RaceHostSeats& seats, Connection::game_state_t game_state) {
		client = Open<Client>();
		client->m_on_players_list_update = [this](size_t) { lists++; };
		client->m_on_slot_update = [this](size_t, Slot*) { seat_updates++; };
		for (const Packet& packet : { seats.List(1), GameStatePacket(game_state) }) {
			net.PushPacket(0, packet);
		}
		Pump();
		ASSERT_EQ(state->slots->GetCount(), 3u);
		ASSERT_EQ(client->GetSlotNum(), 1u);
		ExecuteRW(game_state == Connection::GS_RUNNING ? "t.found();" : "t.clear();");
	}
	static Packet GameStatePacket(Connection::game_state_t game_state) {
		Packet packet(Packet::PT_GAME_STATE);
		packet.num1 = game_state;
		return packet;
	}

	void TearDown() override {
		EXPECT_EQ(mixed_reads, 0) << "first: " << first_mixed;
		EXPECT_EQ(ProtocolErrors(), std::vector<std::string>{});
		// Before the counters its hooks raise go.
		Close();
	}

	// One read, as one piece of script work: every name it sees comes from
	// one list of the host's.
	void Read() {
		const std::string names = (*read)();
		std::set<std::string> tags;
		size_t start = 0;
		for (size_t end = names.find('|'); end != std::string::npos; end = names.find('|', start)) {
			const std::string name = names.substr(start, end - start);
			const size_t at = name.rfind(" list ");
			tags.insert(at == std::string::npos ? name : name.substr(at));
			start = end + 1;
		}
		if (tags.size() > 1 && mixed_reads++ == 0) {
			first_mixed = names;
		}
	}

	// The host's packets of each round, pushed on the game thread a round
	// ahead of the ones processed, while this thread runs what the poll
	// queued for it and, unless told otherwise, reads; done once the count
	// the packets raise has reached one a round, or the connection ended.
	void Stream(int rounds, const std::function<std::vector<Packet>(int)>& packets, const std::atomic<int>& count,
		bool reading = true) {
		const int start = count.load();
		int posted = 0;
		int passes = 0;
		std::atomic<bool> closed{ false };
		RaceGameThread thread([&]() {
			net.Iterate();
			game->Iterate();
			closed = !state->GetConnection();
		});
		RaceUntil([&]() { return count.load() - start >= rounds || closed.load(); },
			[&]() {
				while (posted < rounds && posted <= count.load() - start + 1) {
					thread.Post([this, round = packets(posted)]() {
						for (const Packet& packet : round) {
							net.PushPacket(0, packet);
						}
					});
					posted++;
				}
				if (reading) {
					Read();
				}
				Drain();
				Collect(passes++);
			});
	}

	Client* client = nullptr;
	std::unique_ptr<RaceScript> read;
	std::atomic<int> lists{ 0 };
	std::atomic<int> seat_updates{ 0 };
	int mixed_reads = 0;
	std::string first_mixed;
};

// In a game of three, the third player leaves and comes back again and
// again: the host sends its seat each time (kind 8), which the poll writes
// into the player and its faction in place while scripts read both.
TEST_F(ClientConcurrencyTest, TheSeatOfAPlayerWhoLeftIsUpdatedInPlaceBetweenScripts) {
	Player* third = state->slots->GetSlot(2)->GetPlayer();
	const Packet update = RaceHostSeats("0", true).SeatUpdate(2);
	Stream(60 * RaceFactor(), [&](int) { return std::vector<Packet>{ update }; }, seat_updates);
	Drain();
	EXPECT_EQ(state->slots->GetSlot(2)->GetPlayer(), third);
	EXPECT_EQ(third->GetPlayerName(), "Third player of the list 0");
	EXPECT_TRUE(client->IsConnected());
}

// Players lists mid-game rename every player and seat the third player anew
// or free its seat, deleting its player, while scripts read the seats, the
// players, their factions and the third player's base's owner.
TEST_F(ClientConcurrencyTest, APlayersListMidGameReplacesPlayersBetweenScripts) {
	Stream(60 * RaceFactor(),
		[](int round) {
			return std::vector<Packet>{ RaceHostSeats(std::to_string(round + 1), round % 2 == 1).List() };
		},
		lists);
	Drain();
	const int last = 60 * RaceFactor();
	EXPECT_EQ(state->slots->GetSlot(0)->GetPlayer()->GetPlayerName(),
		"Host player of the list " + std::to_string(last));
	ASSERT_NE(state->slots->GetSlot(2)->GetPlayer(), nullptr);
	EXPECT_EQ(state->players.size(), 3u);
	EXPECT_TRUE(client->IsConnected());
}

// The host's connection ends while the game runs: the poll forgets every
// seat and player while scripts read them; each round joins again first.
TEST_F(ClientConcurrencyTest, AHostLeavingARunningGameTakesTheSeatsBetweenScripts) {
	const int rounds = 8 * RaceFactor();
	for (int round = 0; round < rounds; round++) {
		SCOPED_TRACE(round);
		if (round > 0) {
			Join(RaceHostSeats(std::to_string(round), true), Connection::GS_RUNNING);
		}
		std::atomic<bool> gone{ false };
		{
			RaceGameThread thread([&]() {
				net.Iterate();
				game->Iterate();
				gone = !state->GetConnection();
			});
			Read();
			Read();
			thread.Post([this]() { net.PushType(0, network::Event::ET_DISCONNECT); });
			int passes = 0;
			RaceUntil([&]() { return gone.load(); },
				[&]() {
					Read();
					Drain();
					Collect(passes++);
				});
		}
		Drain();
		EXPECT_EQ(state->slots->GetCount(), 0u);
		EXPECT_TRUE(state->players.empty());
	}
}

// A hostile host in the lobby sends an event that names every player, then
// a players list that rebuilds every seat (kind 18, then kind 5 with 0): the
// event is read in script work, which finds each player it names, while the
// poll deletes and makes the seats and players anew. No other script reads
// meanwhile, so what is seen is the event's reading.
TEST_F(ClientConcurrencyTest, AHostsEventThenAPlayersListInTheLobbyFreeNothingInUse) {
	// A connection of its own, in the lobby.
	Close();
	game->SetGameStateForTest(Game::GS_NONE);
	Join(RaceHostSeats("1", true), Connection::GS_LOBBY);
	const Packet event = RaceHostSeats("1", true).EventNamingThePlayers(*world);
	Stream(60 * RaceFactor(),
		[&](int round) {
			return std::vector<Packet>{ event, RaceHostSeats(std::to_string(round + 2), true).List() };
		},
		lists, false);
	Drain();
	EXPECT_TRUE(client->IsConnected());
	EXPECT_EQ(state->players.size(), 3u);
}

// The units section of a world snapshot: how many units it holds (see
// UnitManager::Serialize).
int64_t RaceUnitsIn(const std::string& snapshot) {
	types::Buffer buffer(snapshot);
	buffer.ReadString();
	buffer.ReadString();
	types::Buffer units(buffer.ReadString());
	for (int64_t n = units.ReadInt(); n > 0; n--) {
		units.ReadString();
		units.ReadString();
	}
	for (int64_t n = units.ReadInt(); n > 0; n--) {
		units.ReadString();
	}
	for (int64_t n = units.ReadInt(); n > 0; n--) {
		units.ReadString();
		units.ReadString();
		units.ReadInt();
	}
	for (int64_t n = units.ReadInt(); n > 0; n--) {
		units.ReadString();
		units.ReadInt();
	}
	return units.ReadInt();
}

// A host whose game runs, and a joined player (cid 1) that downloads the
// world again and again and sends its seat at every step of the game
// thread, while this thread's scripts spawn and despawn units and add and
// remove the joined player's production choices.
class ServerConcurrencyTest : public RaceWorld, public ::testing::Test {
protected:
	void SetUp() override {
		server = Open<Server>();
		net.PushType(0, network::Event::ET_LISTEN);
		Pump();
		Packet auth(Packet::PT_AUTH);
		auth.vec = { "tvid-of-the-guest-0123456789", "Guest" };
		net.PushType(1, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
		net.PushPacket(1, auth, "10.0.0.1");
		Pump();
		ASSERT_EQ(state->slots->GetSlot(1)->GetCid(), 1);
		seat_form = Server::PublicSlotForm(state->slots->GetSlot(1));
		// What the game module installs for a running game.
		server->m_on_download_request = [this]() { return game->BuildDownloadSnapshot(); };
		server->m_on_download_events = [this]() { return game->GetFacilityEvents(); };
		server->m_on_download_catch_up = [this]() { return game->GetDownloadCatchUp(); };
		server->SetGameState(Connection::GS_RUNNING);
		ExecuteRW(R"(
			let um = game.get_um();
			um.define_moraleset('NATIVE', [ { name: 'Hatchling' }, { name: 'Larval Mass' }, { name: 'Pre-Boil' },
				{ name: 'Boil' }, { name: 'Mature Boil' }, { name: 'Great Boil' }, { name: 'Demon Boil' } ]);
			um.define_unit('WORM', { name: 'Mind Worms', morale: 'NATIVE', type: 'static', movement_type: 'land',
				movement_per_turn: 1, cost: 30, render: { type: 'sprite', file: 'units.pcx', x: 2, y: 233, w: 100,
				h: 75, cx: 53, cy: 284 } });
			t.n = 0;
			// Each call: four times a new choice and a new unit, the choice
			// before last and the unit before gone again.
			t.churn = () => {
				let um = game.get_um();
				let seat = game.get_player(1);
				let i = 0;
				while (i < 4) {
					t.n = t.n + 1;
					seat.add_production_choice('C' + #to_string(t.n), { type: 'unit', id: 'WORM' });
					if (t.n > 2) {
						seat.remove_production_choice('C' + #to_string(t.n - 2));
					}
					let unit = um.spawn_unit({ def: 'WORM', owner: seat, tile: game.get_tm().get_tile(2 * (t.n % 4), 2),
						morale: 1, health: 1.0 });
					if (#is_defined(t.unit)) {
						um.despawn_unit(t.unit);
					}
					t.unit = unit;
					i++;
				}
			};
		)");
		churn = std::make_unique<RaceScript>(*world, "t.churn();");
	}

	// The joined player's side, on the game thread: it asks for the world
	// anew once a download is complete and sends its seat at every step.
	void JoinerStep() {
		const auto send = [this](const Packet& packet) { net.PushPacket(1, packet, "10.0.0.1"); };
		const auto next_chunk = [&]() {
			Packet request(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
			request.num1 = static_cast<int64_t>(m_bytes.size());
			request.num2 = std::min<int64_t>(server->m_chunk_size, m_size - request.num1);
			send(request);
		};
		if (!m_downloading) {
			m_downloading = true;
			send(Packet(Packet::PT_DOWNLOAD_REQUEST));
		}
		for (; m_seen < net.sent.size(); m_seen++) {
			const auto& [cid, packet] = net.sent[m_seen];
			if (cid != 1) {
				continue;
			}
			switch (packet.type) {
				case Packet::PT_DOWNLOAD_RESPONSE:
					m_size = packet.num;
					m_bytes.clear();
					if (m_size <= 0) {
						failures++;
						m_downloading = false;
						break;
					}
					next_chunk();
					break;
				case Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE:
					m_bytes += packet.str;
					if (static_cast<int64_t>(m_bytes.size()) < m_size) {
						next_chunk();
						break;
					}
					{
						std::lock_guard guard(m_snapshots_mutex);
						m_snapshots.push_back(m_bytes);
					}
					delivered++;
					m_downloading = false;
					break;
				case Packet::PT_GAME_EVENTS:
					catch_ups++;
					break;
				case Packet::PT_KICK:
					failures++;
					break;
				default:
					break;
			}
		}
		Packet update(Packet::PT_UPDATE_SLOT);
		update.str = seat_form;
		send(update);
	}

	void Churn() {
		game->WithRW([&]() { (*churn)(); });
	}
	std::vector<std::string> Snapshots() {
		std::lock_guard guard(m_snapshots_mutex);
		return m_snapshots;
	}

	Server* server = nullptr;
	std::string seat_form;
	std::unique_ptr<RaceScript> churn;
	std::atomic<int> delivered{ 0 };
	std::atomic<int> catch_ups{ 0 };
	std::atomic<int> failures{ 0 };

private:
	// The game thread's alone.
	bool m_downloading = false;
	size_t m_seen = 0;
	int64_t m_size = 0;
	std::string m_bytes;
	std::mutex m_snapshots_mutex;
	std::vector<std::string> m_snapshots;
};

// Each snapshot is written between two pieces of script work: it holds the
// one unit every piece leaves, and a fresh game reads it whole. The seat's
// form, choices and all, is written by the poll while no script changes the
// choices.
TEST_F(ServerConcurrencyTest, DownloadsAndSeatFormsWhileScriptsChangeTheManagers) {
	Churn();
	const int downloads = 6 * RaceFactor();
	{
		RaceGameThread thread([this]() {
			net.Iterate();
			game->Iterate();
			JoinerStep();
		});
		int passes = 0;
		RaceUntil([&]() { return delivered.load() >= downloads || failures.load() > 0; },
			[&]() {
				Churn();
				Drain();
				Collect(passes++);
			});
	}
	Drain();
	EXPECT_EQ(failures.load(), 0);
	EXPECT_GE(catch_ups.load(), downloads);
	EXPECT_EQ(ProtocolErrors(), std::vector<std::string>{});
	const auto snapshots = Snapshots();
	ASSERT_GE(snapshots.size(), static_cast<size_t>(downloads));
	for (const auto& snapshot : snapshots) {
		EXPECT_EQ(RaceUnitsIn(snapshot), 1);
	}

	// Read back by a fresh game with the same managers.
	{
		test::ScriptWorld::Modules modules;
		modules.resource_manager = small_map.GetResourceManager();
		modules.texture_loader = small_map.GetTextureLoader();
		test::TestGame copy(7, modules);
		copy.Seat(0, "Host");
		copy.Seat(1, "Guest");
		Game* fresh = copy.GetGame();
		copy.Run([&](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&) {
			fresh->SetTM(new game::backend::map::tile::TileManager(fresh));
			fresh->SetUM(new game::backend::unit::UnitManager(fresh));
			fresh->SetBM(new game::backend::base::BaseManager(fresh));
		});
		for (const auto& snapshot : snapshots) {
			copy.Run([&](gc::Space* space, osk::context::Context* ctx, const osk::si_t& si, osk::ExecutionPointer& ep) {
				EXPECT_TRUE(fresh->ReadSnapshot(snapshot, space, ctx, si, ep));
			});
		}
	}
	g_engine = engine;
}

}  // namespace
