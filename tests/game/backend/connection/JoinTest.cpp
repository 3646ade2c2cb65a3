/*
 * Drives joining, chat, snapshot download, kick and loss of the host end to end over loopback TCP.
 * A test triggers something on one side and then pumps both transports and both game states until
 * the effect shows on the other, because neither state moves on its own here. Events, hooks and
 * log lines gathered in the process are then compared with the expected lists. A test has to point
 * `opened` at a record of the client's event before it calls Join, which waits on that list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Player.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "network/simpletcp/SimpleTCP.h"
#include "support/PortLock.h"

namespace {

using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using game::backend::slot::Slot;

// A host and a joining player in one process, each with its own transport
// on real sockets and its own game state.
class JoinTest : public ::testing::Test {
protected:
	void SetUp() override {
		// The port is fixed, so two test processes running at once would compete for it. Without
		// the lock the test is skipped, not failed.
		if (!m_lock.Acquire()) {
			GTEST_SKIP() << "the lock of TCP port 4888 could not be taken";
		}
		host_net.Start();
		client_net.Start();
		host = world.NewState("Host");
		guest = world.NewState("Guest");
		guest->settings.local.remote_address = "127.0.0.1";
		server = world.Open<Server>(host, &host_net);
		client = world.Open<Client>(guest, &client_net);
	}
	void TearDown() override {
		// GoogleTest runs TearDown even after a skip in SetUp. The host is still null then, and
		// nothing was started.
		if (!host) {
			return;
		}
		// Both close before their transports go.
		if (host->GetConnection()) {
			// The plain pointers stay set after a connection has ended, so the state is asked
			// first whether it still has one.
			server->Disconnect("");
		}
		if (guest->GetConnection()) {
			client->Disconnect("");
		}
		// The result is not checked: after five seconds the transports are stopped even if a side
		// still holds its connection.
		PumpUntil([&]() { return !host->GetConnection() && !guest->GetConnection(); });
		client_net.Stop();
		host_net.Stop();
	}

	// Runs both sides until the condition holds; false after the time given.
	bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(5)) {
		const auto deadline = std::chrono::steady_clock::now() + limit;
		// The condition is tested before the deadline, so one that already holds returns without a
		// round, and one met in the last round still counts.
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline) {
				return false;
			}
			world.Run([&]() {
				host_net.Iterate();
				client_net.Iterate();
				host->Iterate();
				guest->Iterate();
			});
			// Leaves the sockets time to deliver instead of spinning.
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}

	// Opens the host, then the client; true once the client is seated and
	// has the settings.
	bool Join() {
		// The host has to reach the lobby before the client opens, or there would be no listener
		// to connect to.
		world.Execute("conn.open();", server);
		if (!PumpUntil([&]() { return server->GetGameState() == Connection::GS_LOBBY; })) {
			return false;
		}
		// The script's callback raises the event that fills `opened`, which ends the wait below.
		world.Execute("conn.open(() => { conn.trigger('opened'); });", client);
		return PumpUntil([&]() { return !opened->empty(); });
	}

	// Members are destroyed in reverse order: the world goes before the transports whose addresses
	// its connections were given, and the lock goes last, so the port stays claimed until then.
	test::PortLock m_lock;
	network::simpletcp::SimpleTCP host_net;
	network::simpletcp::SimpleTCP client_net;
	test::ConnectionWorld world;
	game::backend::State* host = nullptr;
	game::backend::State* guest = nullptr;
	Server* server = nullptr;
	Client* client = nullptr;
	std::vector<std::string>* opened = nullptr;
};

TEST_F(JoinTest, ClientIsSeatedAndMirrorsTheLobby) {
	// Recording starts before Join, so events raised during the handshake are caught too.
	opened = world.Record(client, "opened");
	const auto joins = world.Record(client, "player_join");
	const auto states = world.Record(client, "game_state");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	// Slot 0 is the host's, so the first player to join gets slot 1.
	EXPECT_EQ(client->GetSlotNum(), 1u);
	ASSERT_NE(client->GetPlayer(), nullptr);
	EXPECT_EQ(client->GetPlayer()->GetPlayerName(), "Guest");
	EXPECT_EQ(client->GetGameState(), Connection::GS_LOBBY);
	ASSERT_EQ(guest->slots->GetCount(), 7u);
	EXPECT_EQ(guest->slots->GetSlot(0)->GetPlayer()->GetPlayerName(), "Host");
	// The host keeps the seat's credential; the client's copy has none.
	EXPECT_EQ(host->slots->GetSlot(1)->GetLinkedTVID(), guest->settings.local.account.GetTVID());
	EXPECT_EQ(guest->slots->GetSlot(0)->GetLinkedTVID(), "");
	EXPECT_EQ(guest->slots->GetSlot(1)->GetLinkedTVID(), "");
	EXPECT_EQ(*joins, (std::vector<std::string>{ "player=Host", "player=Guest" }));
	EXPECT_EQ(*states, std::vector<std::string>{ "state=lobby" });
	EXPECT_EQ(host->slots->GetSlot(1)->GetRemoteAddress(), "127.0.0.1");

	// Flags both ways: the client's ready flag reaches the host, the host's
	// reaches the client.
	guest->slots->GetSlot(1)->SetPlayerFlags(Slot::PF_READY);
	// Setting the flag changed only the guest's own copy of the slot; this call passes it on to
	// the host.
	client->UpdateSlot(1, guest->slots->GetSlot(1), true);
	ASSERT_TRUE(PumpUntil([&]() { return host->slots->GetSlot(1)->HasPlayerFlag(Slot::PF_READY); }));
	host->slots->GetSlot(0)->SetPlayerFlags(Slot::PF_READY);
	server->UpdateSlot(0, host->slots->GetSlot(0), true);
	ASSERT_TRUE(PumpUntil([&]() { return guest->slots->GetSlot(0)->HasPlayerFlag(Slot::PF_READY); }));
}

TEST_F(JoinTest, ChatAndGlobalMessages) {
	opened = world.Record(client, "opened");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	std::vector<std::string> at_host;
	std::vector<std::string> at_client;
	server->m_on_message = [&](const std::string& line) { at_host.push_back(line); };
	client->m_on_message = [&](const std::string& line) { at_client.push_back(line); };
	client->Message("hi all");
	// Waiting for each line before sending the next keeps the order at both ends fixed.
	ASSERT_TRUE(PumpUntil([&]() { return at_client.size() == 1; }));
	server->GlobalMessage("Guest (Gaians) joined the game.");
	ASSERT_TRUE(PumpUntil([&]() { return at_client.size() == 2; }));
	// The chat line carries its sender's name, while a global message arrives as given.
	EXPECT_EQ(at_host, (std::vector<std::string>{ "<Guest> hi all", "Guest (Gaians) joined the game." }));
	EXPECT_EQ(at_client, at_host);
}

TEST_F(JoinTest, SnapshotDownloadOverTheWire) {
	opened = world.Record(client, "opened");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	std::string snapshot(100000, '\0');
	for (size_t i = 0; i < snapshot.size(); i++) {
		// The shifted index changes the pattern from one 256-byte block to the next: bytes 0 to 2
		// are 0, 31, 62 and bytes 256 to 258 are 1, 30, 63. Neighbouring chunks therefore differ,
		// and swapping them would show.
		snapshot[i] = static_cast<char>((i * 31) ^ (i >> 8));
	}
	server->m_on_download_request = [&]() { return snapshot; };
	// The client's hooks can still be set after this, since the change reaches the client only
	// once both sides are pumped.
	server->SetGameState(Connection::GS_RUNNING);
	std::string got;
	std::vector<float> progress;
	client->m_on_game_state_change = [&](Connection::game_state_t state) {
		if (state == Connection::GS_RUNNING) {
			client->RequestDownload();
		}
	};
	// Chunks hold 16384 bytes, so the seventh has 100000 - 6 * 16384 = 1696.
	client->m_on_download_progress = [&](float fraction) { progress.push_back(fraction); };
	client->m_on_download_complete = [&](const std::string& bytes) { got = bytes; };
	ASSERT_TRUE(PumpUntil([&]() { return !got.empty(); }));
	EXPECT_EQ(got, snapshot);
	// 100000 bytes are six full chunks and a short one: six reports.
	EXPECT_EQ(progress.size(), 6u);
	EXPECT_EQ(world.CountLog("Snapshot was sent successfully to 1, cleaning up"), 1u);
}

TEST_F(JoinTest, KickReachesTheClientAsTheDisconnectReason) {
	opened = world.Record(client, "opened");
	const auto reasons = world.Record(client, "disconnect");
	const auto leaves = world.Record(server, "player_leave");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	server->Kick(1, "see you");
	// Each side notices the end of the connection in its own iteration, so both are waited for.
	ASSERT_TRUE(PumpUntil([&]() { return !guest->GetConnection() && !leaves->empty(); }));
	EXPECT_EQ(*reasons, std::vector<std::string>{ "reason=see you" });
	EXPECT_EQ(*leaves, std::vector<std::string>{ "player=Guest" });
	// A seat left in the lobby opens again; after the game has started it would stay linked to its
	// player.
	EXPECT_EQ(host->slots->GetSlot(1)->GetState(), Slot::SS_OPEN);
	// The client's state forgot the game with its connection.
	EXPECT_EQ(guest->slots->GetCount(), 0u);
	EXPECT_TRUE(guest->players.empty());
}

TEST_F(JoinTest, LostHostEndsTheClient) {
	opened = world.Record(client, "opened");
	const auto reasons = world.Record(client, "disconnect");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	server->Disconnect("");
	ASSERT_TRUE(PumpUntil([&]() { return !guest->GetConnection(); }));
	// No kick text came from the host, so the client reports its own.
	EXPECT_EQ(*reasons, std::vector<std::string>{ "reason=Connection to server lost." });
}

}  // namespace

namespace {

// A catch-up larger than the transport holds for a peer that has not read it
// yet (its kernel buffers included): the host sends it as the client reads,
// and the client gets it whole and in order, then the snapshot.
TEST_F(JoinTest, ACatchUpLargerThanTheTransportHoldsArrivesWhole) {
	opened = world.Record(client, "opened");
	ASSERT_TRUE(Join()) << "the host could not listen on port 4888";
	const std::string snapshot(100000, 's');
	auto parts = std::make_shared<std::vector<std::string>>();
	// Each part is exactly 16384 bytes, so the product is the total so far. The extra 8 MiB, 512
	// parts, is there to exceed what kernel buffers take.
	for (size_t i = 0; parts->size() * 16384 <= network::simpletcp::SimpleTCP::MAX_PENDING_OUTPUT + (8 << 20); i++) {
		std::string part = "part " + std::to_string(i) + " ";
		// The fill letter repeats every 26 parts; the number in front keeps parts such as 0 and 26
		// distinct.
		part.resize(16384, static_cast<char>('a' + i % 26));
		parts->push_back(part);
	}
	server->m_on_download_request = [&]() { return snapshot; };
	server->m_on_download_catch_up = [&]() { return parts; };
	server->SetGameState(Connection::GS_RUNNING);
	std::string got;
	client->m_on_game_state_change = [&](Connection::game_state_t state) {
		if (state == Connection::GS_RUNNING) {
			client->RequestDownload();
		}
	};
	client->m_on_download_complete = [&](const std::string& bytes) { got = bytes; };
	// A lost connection also ends the wait, so that failure shows at once and not after the full
	// minute.
	ASSERT_TRUE(PumpUntil([&]() { return !got.empty() || !guest->GetConnection(); }, std::chrono::seconds(60)));
	// Checked ahead of the connection itself, so a close caused by too much pending output is
	// named in the results.
	EXPECT_EQ(world.CountLog("bytes wait to be sent, closing connection"), 0u);
	ASSERT_NE(guest->GetConnection(), nullptr);
	EXPECT_EQ(got, snapshot);
	// The chunks came behind the catch-up: it is all there.
	const std::vector<std::string> kept = world.game.GetEventsAfterSnapshot();
	// Has to stop the test on a mismatch, because the loop indexes `parts` by the positions in
	// `kept`.
	ASSERT_EQ(kept.size(), parts->size());
	for (size_t i = 0; i < kept.size(); i++) {
		ASSERT_EQ(kept[i], (*parts)[i]) << i;
	}
}

}  // namespace
