#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Player.h"
#include "game/backend/Types.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"

namespace {

using game::backend::Player;
using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using game::backend::slot::Slot;
using test::Packet;

// A client whose connection to the host is open; the host's packets are
// built from a second game state that plays the host's lobby.
class ClientTest : public ::testing::Test {
protected:
	void SetUp() override {
		host = world.NewState("Host");
		host->slots->Resize(3);
		host_player = new Player("Host", Player::PR_HOST, nullptr, "citizen");
		host->AddPlayer(host_player);
		host->slots->GetSlot(0)->SetPlayer(host_player, 0, "");
		me_on_host = new Player("Me", Player::PR_CLIENT, nullptr, "citizen");
		host->AddPlayer(me_on_host);
		host->slots->GetSlot(1)->SetPlayer(me_on_host, 1, "10.0.0.1");

		state = world.NewState("Me");
		client = world.Open<Client>(state);
		joins = world.Record(client, "player_join");
		game_states = world.Record(client, "game_state");
		disconnects = world.Record(client, "disconnect");
		world.Execute("conn.open();", client);
		world.Pump(state);
		ASSERT_TRUE(client->IsConnected());
	}

	void FromHost(const Packet& packet) {
		world.net.PushPacket(0, packet);
		world.Pump(state);
	}
	void Players(int64_t num) {
		Packet packet(Packet::PT_PLAYERS);
		packet.num = num;
		packet.str = Server::PublicSlotsForm(host->slots);
		FromHost(packet);
	}
	void GameState(int64_t game_state) {
		Packet packet(Packet::PT_GAME_STATE);
		packet.num1 = game_state;
		FromHost(packet);
	}
	void Settings() {
		Packet packet(Packet::PT_GLOBAL_SETTINGS);
		packet.str = host->SerializeSettingsAndFactions().ToString();
		FromHost(packet);
	}
	bool Closed() { return world.CountLog("Connection closed") > 0; }

	test::ConnectionWorld world;
	game::backend::State* host = nullptr;
	Player* host_player = nullptr;
	Player* me_on_host = nullptr;
	game::backend::State* state = nullptr;
	Client* client = nullptr;
	std::vector<std::string>* joins = nullptr;
	std::vector<std::string>* game_states = nullptr;
	std::vector<std::string>* disconnects = nullptr;
};

TEST_F(ClientTest, GreetingIsAnsweredWithTheAccountAndName) {
	FromHost(Packet(Packet::PT_REQUEST_AUTH));
	const auto sent = world.net.SentTo(0);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0].type, Packet::PT_AUTH);
	EXPECT_EQ(sent[0].vec, (std::vector<std::string>{ state->settings.local.account.GetTVID(), "Me" }));
}

TEST_F(ClientTest, PlayersListSeatsUsAndAnnouncesEverySeatedPlayer) {
	std::vector<size_t> updates;
	client->m_on_players_list_update = [&](size_t slot_num) { updates.push_back(slot_num); };
	Players(1);
	EXPECT_EQ(client->GetSlotNum(), 1u);
	ASSERT_NE(client->GetPlayer(), nullptr);
	EXPECT_EQ(client->GetPlayer()->GetPlayerName(), "Me");
	EXPECT_EQ(state->slots->GetCount(), 3u);
	EXPECT_EQ(state->players.size(), 2u);
	EXPECT_EQ(*joins, (std::vector<std::string>{ "player=Host", "player=Me" }));

	// A list with 0 rebuilds the slots and keeps our seat number.
	host->slots->Resize(4);
	Players(0);
	EXPECT_EQ(state->slots->GetCount(), 4u);
	EXPECT_EQ(client->GetSlotNum(), 1u);
	EXPECT_EQ(joins->size(), 4u);
	EXPECT_EQ(updates, (std::vector<size_t>{ 1, 1 }));
}

// Every list is the whole truth: the players of earlier lists that it does
// not seat are gone, and our own player is the one seated in our slot.
TEST_F(ClientTest, ANewPlayersListReplacesTheOldPlayers) {
	Players(1);
	Players(0);
	Players(0);
	Players(1);
	EXPECT_EQ(state->players.size(), 2u);
	ASSERT_NE(client->GetPlayer(), nullptr);
	EXPECT_EQ(client->GetPlayer(), state->slots->GetSlot(1)->GetPlayer());
	EXPECT_EQ(client->GetPlayer()->GetSlot(), state->slots->GetSlot(1));
	EXPECT_EQ(state->players.count(client->GetPlayer()), 1u);

	// The host frees our seat: we hold no player, and the state only the
	// host's.
	host->RemovePlayer(host->slots->GetSlot(1)->UnsetPlayer());
	delete me_on_host;
	me_on_host = nullptr;
	Players(0);
	EXPECT_EQ(client->GetPlayer(), nullptr);
	ASSERT_EQ(state->players.size(), 1u);
	EXPECT_EQ((*state->players.begin())->GetPlayerName(), "Host");
}

// With the scripts' space on another thread, a slot's script update and the
// "player_join" announcements wait in its queue: a players list that rebuilds
// the slots, or the end of the connection, comes first and deletes the slots
// they were made for. The queued work then finds no slot and does nothing.
TEST_F(ClientTest, QueuedSlotWorkNeverRunsOnAGoneSlot) {
	const auto updates = world.Record(&world.game, "player_update");
	Players(1);
	GameState(1);
	for (const bool end_connection : { false, true }) {
		SCOPED_TRACE(end_connection ? "connection ends" : "list with 0");
		Packet flags(Packet::PT_FLAGS_UPDATE);
		flags.num1 = 1;
		flags.num2 = end_connection ? Slot::PF_GAME_INITIALIZED : Slot::PF_READY;
		world.net.PushPacket(0, flags);
		if (end_connection) {
			world.OnGameThread([&]() { client->Disconnect("done"); });
		} else {
			// Twice: the second also deletes the slots that the first one's
			// announcements were made from.
			Packet players(Packet::PT_PLAYERS);
			players.str = Server::PublicSlotsForm(host->slots);
			world.net.PushPacket(0, players);
			world.net.PushPacket(0, players);
		}
		world.PumpOnGameThread(state);
		world.Collect();
		world.Drain();
		EXPECT_TRUE(updates->empty());
	}
	EXPECT_TRUE(Closed());
	EXPECT_EQ(state->slots->GetCount(), 0u);
	EXPECT_EQ(joins->size(), 6u);
}

TEST_F(ClientTest, ASeatNumberThatIsNotOursEndsTheConnection) {
	Players(2);
	EXPECT_EQ(world.CountLog("Network protocol error: slot index mismatch"), 1u);
	EXPECT_TRUE(Closed());
	EXPECT_EQ(client->GetSlotNum(), 0u);
}

TEST_F(ClientTest, GameStateChangesTriggerOnceEach) {
	std::vector<int> changes;
	client->m_on_game_state_change = [&](Connection::game_state_t game_state) { changes.push_back(game_state); };
	GameState(1);
	GameState(1);
	GameState(0x103);
	EXPECT_EQ(client->GetGameState(), Connection::GS_RUNNING);
	EXPECT_EQ(changes, (std::vector<int>{ 1, 3 }));
	EXPECT_EQ(*game_states, (std::vector<std::string>{ "state=lobby", "state=running" }));
}

TEST_F(ClientTest, GlobalSettingsFollowTheGameState) {
	// Settings before any game state.
	Settings();
	EXPECT_EQ(world.CountLog("Network protocol error: unexpected global settings update for this state"), 1u);
	EXPECT_TRUE(Closed());
}

TEST_F(ClientTest, SettingsInTheLobbyRunTheOpenCallbackOnceAndNotWhileTheHostIsReady) {
	// Open on an open connection fails, but keeps the callback for later.
	const auto again = world.Try("conn.open(() => { conn.trigger('opened'); });", client);
	EXPECT_EQ(again.error_class, "OSKGameError");
	EXPECT_EQ(again.reason, "Connection already active");
	const auto opened = world.Record(client, "opened");
	Players(1);
	GameState(1);
	Settings();
	Settings();
	EXPECT_EQ(opened->size(), 1u);
	EXPECT_FALSE(Closed());
	host->slots->GetSlot(0)->SetPlayerFlags(Slot::PF_READY);
	Players(0);
	Settings();
	EXPECT_EQ(world.CountLog("Network protocol error: host updated settings while ready"), 1u);
	EXPECT_TRUE(Closed());
}

TEST_F(ClientTest, SecondSettingsOnceTheGameRunsIsRefused) {
	Players(1);
	GameState(3);
	Settings();
	EXPECT_FALSE(Closed());
	Settings();
	EXPECT_EQ(world.CountLog("Network protocol error: duplicate global settings update"), 1u);
	EXPECT_TRUE(Closed());
}

// Once the game is under way its seats stay, since its units and bases
// belong to them: a players list updates them in place, and one that
// changes their number ends the connection, as does a host that takes the
// game back to the lobby.
TEST_F(ClientTest, TheSeatsOfAGameUnderWayStay) {
	Players(1);
	GameState(Connection::GS_LOBBY);
	GameState(Connection::GS_RUNNING);
	const auto seat = state->slots->GetSlot(1)->Finder();
	Players(0);
	EXPECT_NE(seat(), nullptr);
	EXPECT_EQ(client->GetPlayer(), state->slots->GetSlot(1)->GetPlayer());
	EXPECT_FALSE(Closed());
	host->slots->Resize(4);
	Players(0);
	EXPECT_EQ(world.CountLog("Network protocol error: slot count mismatch ( 4 != 3 )"), 1u);
	EXPECT_TRUE(Closed());
}

TEST_F(ClientTest, TheHostNeverTakesTheGameBack) {
	GameState(Connection::GS_RUNNING);
	GameState(Connection::GS_LOBBY);
	EXPECT_EQ(world.CountLog("Network protocol error: invalid game state change ( 3 -> 1 )"), 1u);
	EXPECT_TRUE(Closed());
	EXPECT_EQ(*game_states, std::vector<std::string>{ "state=running" });
}

TEST_F(ClientTest, SlotAndFlagsUpdatesAreBoundedAndFollowTheReadyRules) {
	Players(1);
	GameState(1);
	std::vector<std::string> flag_hooks;
	client->m_on_flags_update = [&](size_t slot_num, Slot*, uint8_t before, uint8_t after) {
		flag_hooks.push_back(std::to_string(slot_num) + ":" + std::to_string(before) + ">" + std::to_string(after));
	};
	Packet flags(Packet::PT_FLAGS_UPDATE);
	flags.num1 = 0;
	flags.num2 = Slot::PF_READY;
	FromHost(flags);
	EXPECT_EQ(state->slots->GetSlot(0)->GetPlayerFlags(), 1);

	// The host is ready: it may not change a seat without a player.
	Packet open_seat(Packet::PT_SLOT_UPDATE);
	open_seat.num = 2;
	open_seat.str = Server::PublicSlotForm(host->slots->GetSlot(2));
	FromHost(open_seat);
	EXPECT_EQ(world.CountLog("Network protocol error: host updated slot while ready"), 1u);
	EXPECT_EQ(flag_hooks, std::vector<std::string>{ "0:0>1" });
}

// The host reports every seat's flags; of our own seat it changes only the
// ready flag, since the game's flags of our seat are what our game did. A
// value with a bit that is no flag ends the connection.
TEST_F(ClientTest, TheHostSetsOnlyTheFlagsItMaySet) {
	struct Case {
		size_t seat;
		int64_t game_state;
		uint8_t held;
		int64_t sent;
		int64_t taken;
	};
	const int64_t refused = -1;
	const Case cases[] = {
		{ 0, Connection::GS_LOBBY, 0, Slot::PF_ALL, Slot::PF_ALL },
		{ 0, Connection::GS_RUNNING, Slot::PF_ALL, Slot::PF_GAME_SYNCED, Slot::PF_GAME_SYNCED },
		{ 1, Connection::GS_LOBBY, Slot::PF_READY, 0, 0 },
		{ 1, Connection::GS_LOBBY, 0, Slot::PF_ALL, Slot::PF_READY },
		{ 1, Connection::GS_LOBBY, Slot::PF_GAME_INITIALIZED, Slot::PF_READY, Slot::PF_READY | Slot::PF_GAME_INITIALIZED },
		{ 1, Connection::GS_RUNNING, Slot::PF_READY | Slot::PF_GAME_SYNCED, 0, Slot::PF_GAME_SYNCED },
		{ 1, Connection::GS_RUNNING, 0, Slot::PF_ALL, Slot::PF_READY },
		{ 0, Connection::GS_LOBBY, 0, 0x101, refused },
		{ 0, Connection::GS_RUNNING, 0, 16, refused },
		{ 1, Connection::GS_LOBBY, 0, -2, refused },
	};
	for (const bool as_slot : { false, true }) {
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(as_slot ? "slot" : "flags") + " update of seat " + std::to_string(c.seat) +
				" in state " + std::to_string(c.game_state) + ", held " + std::to_string(c.held) + ", sent " +
				std::to_string(c.sent));
			test::ConnectionWorld fresh;
			auto* own = fresh.NewState("Me");
			auto* me = fresh.Open<Client>(own);
			fresh.Execute("conn.open();", me);
			fresh.Pump(own);
			Packet players(Packet::PT_PLAYERS);
			players.num = 1;
			players.str = Server::PublicSlotsForm(host->slots);
			Packet game_state(Packet::PT_GAME_STATE);
			game_state.num1 = c.game_state;
			fresh.net.PushPacket(0, players);
			fresh.net.PushPacket(0, game_state);
			fresh.Pump(own);
			ASSERT_EQ(me->GetSlotNum(), 1u);
			auto* seat = own->slots->GetSlot(c.seat);
			seat->SetPlayerFlags(c.held);
			if (as_slot) {
				types::Buffer form;
				form.WriteInt(Slot::SS_PLAYER);
				form.WriteString(seat->GetPlayer()->Serialize().ToString());
				form.WriteInt(c.sent);
				const std::string full = Server::PublicSlotForm(seat);
				types::Buffer rest(full);
				rest.ReadInt();
				rest.ReadString();
				rest.ReadInt();
				Packet update(Packet::PT_SLOT_UPDATE);
				update.num = static_cast<int64_t>(c.seat);
				update.str = form.ToString() + full.substr(rest.GetReadPosition());
				fresh.net.PushPacket(0, update);
			}
			else {
				Packet update(Packet::PT_FLAGS_UPDATE);
				update.num1 = static_cast<int64_t>(c.seat);
				update.num2 = c.sent;
				fresh.net.PushPacket(0, update);
			}
			fresh.Pump(own);
			const std::vector<std::string> errors = fresh.LoggedAfter("Network protocol error: ");
			if (c.taken == refused) {
				EXPECT_EQ(errors, std::vector<std::string>{ "invalid player flags: " + std::to_string(c.sent) });
				EXPECT_EQ(fresh.CountLog("Connection closed"), 1u);
			}
			else {
				// In the lobby a ready player's seat changes only as its ready
				// flag is cleared.
				const bool still_ready = as_slot && c.game_state == Connection::GS_LOBBY && c.held & Slot::PF_READY &&
					c.taken & Slot::PF_READY;
				EXPECT_EQ(errors, still_ready ? std::vector<std::string>{ "player updated slot while ready" }
											  : std::vector<std::string>{});
				EXPECT_EQ(seat->GetPlayerFlags(), c.taken);
			}
		}
	}
}

TEST_F(ClientTest, SlotIndexOutsideTheSlotsEndsTheConnection) {
	const int64_t bad[] = { 3, -1, INT64_MIN };
	Players(1);
	for (int64_t index : bad) {
		Packet flags(Packet::PT_FLAGS_UPDATE);
		flags.num1 = index;
		world.net.PushPacket(0, flags);
		Packet slot(Packet::PT_SLOT_UPDATE);
		slot.num = index;
		world.net.PushPacket(0, slot);
	}
	world.Pump(state);
	EXPECT_GE(world.CountLog("Network protocol error: slot index mismatch"), 1u);
	EXPECT_TRUE(Closed());
}

TEST_F(ClientTest, KickEndsTheConnectionWithTheHostsReason) {
	std::vector<std::string> errors;
	bool lost = false;
	client->m_on_error = [&](const std::string& text) {
		errors.push_back(text);
		return true;
	};
	client->m_on_disconnect = [&]() { lost = true; };
	Packet kick(Packet::PT_KICK);
	kick.str = "go away";
	FromHost(kick);
	EXPECT_TRUE(Closed());
	EXPECT_TRUE(lost);
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=go away" });
	EXPECT_EQ(errors, std::vector<std::string>{ "go away" });
	EXPECT_EQ(world.CountLog("Disconnecting (reason: go away)"), 1u);
}

TEST_F(ClientTest, LostHostAndUnknownThingsFromIt) {
	for (int kind : { 0, 2, 3, 4, 7, 9, 14, 16, 20 }) {
		world.net.PushPacket(0, Packet(static_cast<uint8_t>(kind)));
	}
	world.net.PushType(0, network::Event::ET_PACKET);
	world.net.PushType(0, static_cast<network::Event::event_type_t>(3));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("WARNING: invalid packet type from server: 16"), 1u);
	EXPECT_EQ(world.CountLog("WARNING: invalid event type from server: 3"), 1u);
	EXPECT_FALSE(Closed());
	world.net.PushType(0, network::Event::ET_DISCONNECT);
	world.Pump(state);
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=Connection to server lost." });
}

// The client's game on the connection, seated by the host: its
// initialisation installs the game's callbacks, and what the host then sends
// decides whether it gets a world.
class ClientGameTest : public ClientTest {
protected:
	void SetUp() override {
		ClientTest::SetUp();
		Players(1);
		world.game.Start();
		state->SetGame(&world.game);
		world.game.SetState(state);
	}
	void TearDown() override { world.game.Stop(); }

	// What the host sends while the game runs: the game thread's steps poll
	// the connection, and handle a failure in the same step.
	void ToGame(const Packet& packet) {
		world.net.PushPacket(0, packet);
		Steps();
	}
	void Steps() {
		for (int i = 0; i < 4; i++) {
			world.Run([&]() { world.net.Iterate(); });
			world.game.Iterate();
		}
	}

	game::backend::MT_Response Answer(game::backend::Game::mt_id_t id) {
		for (int i = 0; i < 20; i++) {
			world.game.Iterate();
			auto response = world.game.MT_GetResponse(id);
			if (response.result != game::backend::R_NONE) {
				return response;
			}
		}
		return {};
	}
	void Init() {
		auto response = Answer(world.game.MT_Init());
		EXPECT_EQ(response.result, game::backend::R_SUCCESS);
		EXPECT_EQ(response.data.slot_num, 1u);
		world.game.DestroyResponse(response);
	}
	// What the game answers for its map data once it is no longer pending.
	std::string MapDataError() {
		for (int i = 0; i < 20; i++) {
			auto response = Answer(world.game.MT_GetMapData());
			if (response.result == game::backend::R_ERROR) {
				const std::string text = *response.data.error_text;
				world.game.DestroyResponse(response);
				return text;
			}
			world.game.DestroyResponse(response);
		}
		return "(no error)";
	}
};

// A host state other than initialising or running, once the client's game
// waits for the world, breaks the protocol: the connection ends, and the game
// fails as for any connection lost before it runs.
TEST_F(ClientGameTest, AHostStateThatBringsNoWorldEndsTheGame) {
	Init();
	EXPECT_EQ(client->GetGameState(), Connection::GS_NONE);
	Packet lobby(Packet::PT_GAME_STATE);
	lobby.num1 = Connection::GS_LOBBY;
	ToGame(lobby);
	EXPECT_EQ(world.CountLog("Network protocol error: unexpected game state: 1"), 1u);
	EXPECT_TRUE(Closed());
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=Network protocol error" });
	EXPECT_EQ(MapDataError(), "Lost connection to server");
	EXPECT_FALSE(world.game.IsStarted());
}

// A downloaded world that cannot be read ends the connection with that
// reason, and the game fails as for any connection lost before it runs.
TEST_F(ClientGameTest, AnUnreadableWorldEndsTheGame) {
	GameState(Connection::GS_RUNNING);
	Init();
	Steps();
	const auto sent = world.net.KindsTo(0);
	ASSERT_FALSE(sent.empty());
	EXPECT_EQ(sent.back(), Packet::PT_DOWNLOAD_REQUEST);
	Packet size(Packet::PT_DOWNLOAD_RESPONSE);
	size.num = 5;
	ToGame(size);
	Packet chunk(Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE);
	chunk.num1 = 0;
	chunk.num2 = 5;
	chunk.str = "abcde";
	ToGame(chunk);
	EXPECT_EQ(world.CountLog("WARNING: failed to unpack world snapshot (code=3)"), 1u);
	EXPECT_TRUE(Closed());
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=Snapshot format mismatch" });
	EXPECT_EQ(MapDataError(), "Lost connection to server");
	EXPECT_FALSE(world.game.IsStarted());
}

class ClientDownloadTest : public ClientTest {
protected:
	// In a world of its own, a client whose connection is open and which has
	// asked for the download; the host's answers are pushed to fresh.net.
	static Client* Downloading(test::ConnectionWorld& fresh, game::backend::State*& state,
		std::vector<std::string>** disconnects = nullptr) {
		state = fresh.NewState("Me");
		auto* conn = fresh.Open<Client>(state);
		if (disconnects) {
			*disconnects = fresh.Record(conn, "disconnect");
		}
		fresh.Execute("conn.open();", conn);
		fresh.Pump(state);
		conn->RequestDownload();
		return conn;
	}
	Packet Chunk(int64_t offset, int64_t size, const std::string& bytes) {
		Packet packet(Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE);
		packet.num1 = offset;
		packet.num2 = size;
		packet.str = bytes;
		return packet;
	}
	Packet Size(int64_t size) {
		Packet packet(Packet::PT_DOWNLOAD_RESPONSE);
		packet.num = size;
		return packet;
	}
	// The chunk requests sent so far, as "offset+size".
	std::vector<std::string> Requests() {
		std::vector<std::string> out;
		for (const auto& packet : world.net.SentTo(0)) {
			if (packet.type == Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST) {
				out.push_back(std::to_string(packet.num1) + "+" + std::to_string(packet.num2));
			}
		}
		return out;
	}
};

TEST_F(ClientDownloadTest, SnapshotArrivesInChunksWithProgress) {
	std::string snapshot(40000, '\0');
	for (size_t i = 0; i < snapshot.size(); i++) {
		snapshot[i] = static_cast<char>(i * 13);
	}
	std::vector<float> progress;
	std::string got;
	int completed = 0;
	client->m_on_download_progress = [&](float fraction) { progress.push_back(fraction); };
	client->m_on_download_complete = [&](const std::string& bytes) {
		got = bytes;
		completed++;
	};
	client->RequestDownload();
	world.Pump(state);
	EXPECT_EQ(world.net.KindsTo(0), std::vector<int>{ Packet::PT_DOWNLOAD_REQUEST });
	FromHost(Size(40000));
	FromHost(Chunk(0, 16384, snapshot.substr(0, 16384)));
	FromHost(Chunk(16384, 16384, snapshot.substr(16384, 16384)));
	FromHost(Chunk(32768, 7232, snapshot.substr(32768)));
	EXPECT_EQ(Requests(), (std::vector<std::string>{ "0+16384", "16384+16384", "32768+7232" }));
	EXPECT_EQ(progress, (std::vector<float>{ 0.0f, 16384.0f / 40000.0f }));
	EXPECT_EQ(completed, 1);
	EXPECT_EQ(got, snapshot);

	// A late chunk after the end.
	FromHost(Chunk(32768, 7232, snapshot.substr(32768)));
	EXPECT_EQ(world.CountLog("Network protocol error: chunk received while not downloading"), 1u);
	EXPECT_TRUE(Closed());
}

TEST_F(ClientDownloadTest, ASmallSnapshotIsOneChunkWithoutProgress) {
	int progress = 0;
	std::string got;
	client->m_on_download_progress = [&](float) { progress++; };
	client->m_on_download_complete = [&](const std::string& bytes) { got = bytes; };
	client->RequestDownload();
	FromHost(Size(5));
	FromHost(Chunk(0, 5, "abcde"));
	EXPECT_EQ(Requests(), std::vector<std::string>{ "0+5" });
	EXPECT_EQ(got, "abcde");
	EXPECT_EQ(progress, 0);
}

TEST_F(ClientDownloadTest, ChunksThatDoNotFitEndTheConnection) {
	struct Case {
		int64_t announced;
		std::vector<Packet> chunks;
		std::string error;
	};
	const std::string full(16384, 'x');
	const Case cases[] = {
		{ 40000, { Chunk(32768, 16384, full) }, "chunk overflow ( 32768 + 16384 >= 40000 )" },
		{ 40000, { Chunk(0, 16384, full), Chunk(0, 16384, full) }, "inconsistent chunk offset ( 0 != 16384 )" },
		{ 40000, { Chunk(0, 100, std::string(100, 'x')) }, "inconsistent map chunk size ( " },
		{ 40000, { Chunk(0, 16384, "short") }, "inconsistent chunk data size ( 5 != 16384 )" },
		{ 40000, { Chunk(0, -1, "") }, "chunk overflow ( 0 + 18446744073709551615 >= 40000 )" },
		{ -5, {}, "invalid download size ( -5 )" },
		{ int64_t(1) << 40, {}, "invalid download size ( 1099511627776 )" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error);
		test::ConnectionWorld fresh;
		game::backend::State* own = nullptr;
		Downloading(fresh, own);
		fresh.net.PushPacket(0, Size(c.announced));
		for (const auto& chunk : c.chunks) {
			fresh.net.PushPacket(0, chunk);
		}
		fresh.Pump(own);
		EXPECT_EQ(fresh.CountLog("Network protocol error: " + c.error), 1u);
		EXPECT_EQ(fresh.CountLog("Connection closed"), 1u);
	}
}

// A size past what a world takes ends the connection before any buffer is
// taken, and the reason says why; the largest size taken is reserved whole.
TEST_F(ClientDownloadTest, AnOversizedSnapshotIsRefusedBeforeItsBufferIsTaken) {
	const auto reasons = world.Record(client, "disconnect");
	client->RequestDownload();
	FromHost(Size(static_cast<int64_t>(Client::MAX_SNAPSHOT_SIZE) + 1));
	EXPECT_EQ(world.CountLog("Allocating download buffer"), 0u);
	EXPECT_TRUE(Closed());
	EXPECT_EQ(*reasons, std::vector<std::string>{ "reason=World snapshot too large (268435457 bytes, at most "
												  "268435456)" });

	test::ConnectionWorld fresh;
	game::backend::State* own = nullptr;
	Downloading(fresh, own);
	fresh.net.PushPacket(0, Size(static_cast<int64_t>(Client::MAX_SNAPSHOT_SIZE)));
	fresh.Pump(own);
	EXPECT_EQ(fresh.CountLog("Allocating download buffer (268435456 bytes)"), 1u);
	EXPECT_EQ(fresh.CountLog("Connection closed"), 0u);
}

TEST_F(ClientDownloadTest, ResponsesWithoutARequestOrWithNothing) {
	FromHost(Size(10));
	EXPECT_EQ(world.CountLog("Network protocol error: download response received while not downloading"), 1u);

	test::ConnectionWorld fresh;
	game::backend::State* own = nullptr;
	std::vector<std::string>* reasons = nullptr;
	Downloading(fresh, own, &reasons);
	fresh.net.PushPacket(0, Size(0));
	fresh.Pump(own);
	EXPECT_EQ(*reasons, std::vector<std::string>{ "reason=No download response received from server" });
}

}  // namespace
