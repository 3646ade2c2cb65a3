#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Player.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"

namespace {

using game::backend::connection::Client;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using test::Packet;

class ConnectionTest : public ::testing::Test {
protected:
	void SetUp() override {
		state = world.NewState("Me");
		client = world.Open<Client>(state);
		connects = world.Record(client, "connect");
		errors = world.Record(client, "error");
		disconnects = world.Record(client, "disconnect");
	}

	// Unlinks the client while its disconnect is pending and collects it;
	// the module answers after a while, on its own thread.
	void LetGoWhileDisconnecting() {
		client->Disconnect("");
		state->DetachConnection();
		std::thread answering([&]() {
			std::this_thread::sleep_for(std::chrono::milliseconds(30));
			world.net.Iterate();
		});
		world.Collect();
		answering.join();
	}

	test::ConnectionWorld world;
	game::backend::State* state = nullptr;
	Client* client = nullptr;
	std::vector<std::string>* connects = nullptr;
	std::vector<std::string>* errors = nullptr;
	std::vector<std::string>* disconnects = nullptr;
};

TEST_F(ConnectionTest, OpenSendsOneConnectRequest) {
	bool hooked = false;
	client->m_on_connect = [&]() { hooked = true; };
	world.Execute("conn.open(); conn.open();", client);
	world.Pump(state);
	EXPECT_EQ(world.net.connects, 1);
	EXPECT_TRUE(client->IsConnected());
	EXPECT_TRUE(hooked);
	EXPECT_EQ(connects->size(), 1u);
	EXPECT_EQ(world.CountLog("Connecting..."), 1u);
	EXPECT_EQ(world.CountLog("Connection open"), 1u);
	EXPECT_TRUE(client->IsClient());
	EXPECT_FALSE(client->IsServer());
}

// The scripts open again while the poll takes the connect's answer (here
// where the poll reports it, before the connection counts as open): still
// one connect request.
// Scripts call open() again and again on their thread while the game thread
// polls the connect's answer: the poll runs as exclusive work of the space,
// so no call lands in the middle of it, and one connect goes out.
TEST_F(ConnectionTest, AnOpenWhileTheConnectIsAnsweredSendsNoSecond) {
	world.Execute("conn.open();", client);
	std::atomic<bool> polled{ false };
	std::thread game_thread([&]() {
		for (int i = 0; i < 200 && !client->IsConnected(); i++) {
			world.net.Iterate();
			state->Iterate();
			std::this_thread::yield();
		}
		polled = true;
	});
	std::vector<std::string> refusals;
	while (!polled.load()) {
		const auto outcome = world.Try("conn.open();", client);
		if (!outcome.reason.empty() && (refusals.empty() || refusals.back() != outcome.reason)) {
			refusals.push_back(outcome.reason);
		}
		world.Drain();
	}
	game_thread.join();
	world.Drain();
	EXPECT_TRUE(client->IsConnected());
	EXPECT_EQ(world.net.connects, 1);
	EXPECT_EQ(world.CountLog("Connecting..."), 1u);
	// Once open, a call is refused, never a second connect.
	for (const auto& reason : refusals) {
		EXPECT_EQ(reason, "Connection already active");
	}
}

TEST_F(ConnectionTest, FirstReasonWinsAndReachesTheScripts) {
	world.Execute("conn.open();", client);
	world.Pump(state);
	client->Disconnect("a");
	client->Disconnect("b");
	world.Pump(state);
	EXPECT_EQ(world.net.disconnects, 1);
	EXPECT_EQ(world.CountLog("Disconnecting (reason: a)"), 1u);
	EXPECT_EQ(world.CountLog("Disconnecting (reason: b)"), 0u);
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=a" });
	// The finished connection was dropped by the game state.
	EXPECT_EQ(state->GetConnection(), nullptr);
	EXPECT_EQ(client->GetGameState(), Connection::GS_NONE);
}

TEST_F(ConnectionTest, CloseWithoutAReason) {
	world.Execute("conn.open();", client);
	world.Pump(state);
	world.Execute("conn.close();", client);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("> Disconnecting"), 1u);
	EXPECT_EQ(*disconnects, std::vector<std::string>{ "reason=" });
}

TEST_F(ConnectionTest, CloseOfANeverOpenedConnectionFinishesQuietly) {
	bool hooked = false;
	client->m_on_disconnect = [&]() { hooked = true; };
	world.Execute("conn.close('x');", client);
	bool finished = false;
	for (int i = 0; i < 4 && !finished; i++) {
		world.Run([&]() {
			world.net.Iterate();
			finished = client->IterateAndMaybeDelete(true);
		});
	}
	EXPECT_TRUE(finished);
	EXPECT_TRUE(disconnects->empty());
	EXPECT_FALSE(hooked);
}

TEST_F(ConnectionTest, FailedConnectGoesToTheErrorHookOrTheScripts) {
	world.net.connect_answer = { network::R_ERROR, "refused", {} };
	world.Execute("conn.open();", client);
	world.Pump(state);
	EXPECT_EQ(*errors, std::vector<std::string>{ "message=refused" });
	EXPECT_EQ(world.CountLog("Connection error: refused"), 1u);
	EXPECT_EQ(state->GetConnection(), nullptr);

	auto* second = world.Open<Client>(state);
	const auto second_errors = world.Record(second, "error");
	std::vector<std::string> handled;
	second->m_on_error = [&](const std::string& text) {
		handled.push_back(text);
		return true;
	};
	world.Execute("conn.open();", second);
	bool finished = false;
	for (int i = 0; i < 3 && !finished; i++) {
		world.Run([&]() {
			world.net.Iterate();
			finished = second->IterateAndMaybeDelete(true);
		});
	}
	EXPECT_TRUE(finished);
	EXPECT_EQ(handled, std::vector<std::string>{ "refused" });
	EXPECT_TRUE(second_errors->empty());
}

TEST_F(ConnectionTest, ScriptMethodsCheckTheirArguments) {
	struct Case {
		const char* source;
		const char* error_class;
		const char* reason;
	};
	const Case cases[] = {
		{ "conn.on('x');", "OSKInvalidCall", "Expected 2 arguments, found 1" },
		{ "conn.on(1, () => {});", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
		{ "conn.on('x', 5);", "OSKInvalidCall", "Argument 1 is expected to be Callable, found: Int" },
		{ "conn.off();", "OSKInvalidCall", "Expected 1 to 2 arguments, found 0" },
		{ "conn.off('x', 'y');", "OSKInvalidCall", "Argument 1 is expected to be Int, found: String" },
		{ "conn.trigger('x', 1);", "OSKInvalidCall", "Argument 1 is expected to be Object, found: Int" },
		{ "conn.open(1);", "OSKInvalidCall", "Argument 0 is expected to be Callable, found: Int" },
		{ "conn.open(() => {}, 2);", "OSKInvalidCall", "Expected 0 to 1 arguments, found 2" },
		{ "conn.close(1);", "OSKInvalidCall", "Argument 0 is expected to be String, found: Int" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.source);
		const auto outcome = world.Try(c.source, client);
		EXPECT_EQ(outcome.error_class, c.error_class);
		EXPECT_EQ(outcome.reason, c.reason);
	}
	EXPECT_EQ(world.net.connects, 0);
	const auto ok = world.Try(
		"let id = conn.on('ping', (e) => { return e.v; }); let r = conn.trigger('ping', { v: 7 });"
		"conn.off('ping', id); return r;",
		client);
	EXPECT_EQ(ok.value, "7");
}

TEST_F(ConnectionTest, ResetHandlersEmptiesEveryHook) {
	client->m_on_message = [](const std::string&) {};
	client->m_on_error = [](const std::string&) { return true; };
	client->m_on_download_complete = [](const std::string&) {};
	client->m_on_game_state_change = [](Connection::game_state_t) {};
	client->ResetHandlers();
	EXPECT_FALSE(client->m_on_message);
	EXPECT_FALSE(client->m_on_error);
	EXPECT_FALSE(client->m_on_download_complete);
	EXPECT_FALSE(client->m_on_game_state_change);
}

// The game installs its hooks while the transport may hold packets for a
// pending request: they reach the new hooks.
TEST_F(ConnectionTest, PacketsTakenBeforeResetHandlersReachTheNewHooks) {
	world.Execute("conn.open();", client);
	world.Pump(state);
	ASSERT_TRUE(client->IsConnected());
	// Two polls without the transport: the second leaves a request waiting.
	state->Iterate();
	state->Iterate();
	Packet message(Packet::PT_MESSAGE);
	message.str = "hello";
	world.net.PushPacket(0, message);
	world.net.Iterate();
	client->ResetHandlers();
	std::vector<std::string> messages;
	client->m_on_message = [&](const std::string& text) { messages.push_back(text); };
	world.Pump(state);
	EXPECT_EQ(messages, std::vector<std::string>{ "hello" });
}

TEST_F(ConnectionTest, DestructionWaitsForAPendingDisconnect) {
	world.Execute("conn.open();", client);
	world.Pump(state);
	LetGoWhileDisconnecting();
	EXPECT_EQ(world.CountLog("Connection closed"), 1u);
	EXPECT_EQ(world.CountLog("WARNING: connection destroyed while still disconnecting!"), 0u);

	// Nobody answers: about a second of polls, then the warning.
	auto* second = world.Open<Client>(state);
	world.Execute("conn.open();", second);
	world.Pump(state);
	second->Disconnect("");
	state->DetachConnection();
	const auto start = std::chrono::steady_clock::now();
	world.Collect();
	const auto waited = std::chrono::steady_clock::now() - start;
	EXPECT_EQ(world.CountLog("WARNING: connection destroyed while still disconnecting!"), 1u);
	EXPECT_GE(waited, std::chrono::milliseconds(900));
}

// The open() callback runs in the scripts' space: when that belongs to
// another thread the call waits in its queue, and a collection before it
// must not take the callback, nor may the callback run twice.
TEST_F(ConnectionTest, OpenCallbackOutlivesACollectionBeforeItsQueuedCall) {
	osk::Value* t = world.Execute("let t = { opened: 0 }; conn.open(() => { t.opened = t.opened + 1; }); return t;",
		client);
	world.Pump(state);
	ASSERT_TRUE(client->IsConnected());
	world.OnGameThread([&]() {
		client->OnOpen();
		client->OnOpen();
	});
	world.Collect();
	world.Drain();
	EXPECT_EQ(static_cast<osk::value::Object*>(t)->Get("opened")->ToString(), "1");
	// Released once it ran: nothing of it is left to run.
	world.Collect();
	world.OnGameThread([&]() { client->OnOpen(); });
	world.Drain();
	EXPECT_EQ(static_cast<osk::value::Object*>(t)->Get("opened")->ToString(), "1");
}

// A refusal that a queued task left for the game thread is not handled by a
// connection being destroyed: its sides are gone, and it serves nobody.
TEST_F(ConnectionTest, DestructionDropsRefusalsLeftByQueuedWork) {
	world.Execute("conn.open();", client);
	world.Pump(state);
	Packet garbage(Packet::PT_GAME_EVENTS);
	garbage.str = "not a buffer";
	world.net.PushPacket(0, garbage);
	world.PumpOnGameThread(state, 2);
	// The task fails and leaves its refusal; then the connection is let go
	// while its disconnect is pending.
	world.Drain();
	LetGoWhileDisconnecting();
	EXPECT_EQ(world.CountLog("Connection closed"), 1u);
	for (const auto& line : world.Log()) {
		EXPECT_EQ(line.find("Network protocol error"), std::string::npos) << line;
	}
}

TEST(ConnectionNamesTest, GameStateNames) {
	EXPECT_EQ(Connection::GetGameStateName(0), "none");
	EXPECT_EQ(Connection::GetGameStateName(1), "lobby");
	EXPECT_EQ(Connection::GetGameStateName(2), "initializing");
	EXPECT_EQ(Connection::GetGameStateName(3), "running");
	EXPECT_EQ(Connection::GetGameStateName(4), "unknown");
	EXPECT_EQ(Connection::WRAP_CLASS, "Connection");
	EXPECT_EQ(Server::READY_RESET_EVENTS, (std::unordered_set<std::string>{ "game_settings", "select_faction" }));
}

// The connection's events and the open callback reach the scripts as queued
// work that nothing waits for: a handler that fails, with a script error or
// with a native's std::runtime_error, is reported to the application's
// popup (no game view runs in the lobby), logged, and ends nothing, and the
// connection goes on. The work waits for the space's owner,
// as when the game thread polls.
TEST(ConnectionHandlersTest, FailingHandlersAreReportedAndEndNothing) {
	for (const bool native : { false, true }) {
		SCOPED_TRACE(native ? "native" : "script");
		test::ConnectionWorld world;
		world.game.Start();
		std::vector<std::string> called;
		const auto fail_on = [&](osk::Wrappable* target, const std::string& event) {
			if (!native) {
				world.Execute("conn.on('" + event + "', (e) => { throw Broken('" + event + "'); });", target);
				return;
			}
			world.Run([&]() {
				auto* handler = new osk::callable::Native(world.Space(), world.Context(),
					[&called, event](gc::Space*, osk::context::Context*, const osk::si_t&, osk::ExecutionPointer&,
						const std::vector<osk::Value*>&) -> osk::Value* {
						called.push_back(event);
						throw std::runtime_error(event);
					});
				osk::ExecutionPointer ep;
				target->On(world.Space(), world.Context(), osk::si_t(), ep, event, handler);
			});
		};
		// No game is set up in the lobby: no view will fetch its queue, and
		// every error goes to the application's popup, logged.
		const auto reported = [&]() {
			const auto id = world.game.MT_GetFrontendRequests();
			world.game.Iterate();
			auto response = world.game.MT_GetResponse(id);
			EXPECT_EQ(response.data.frontend_requests, nullptr);
			world.game.DestroyResponse(response);
			const auto texts = world.game.TakeErrorsForPopup();
			const auto log = world.Log();
			for (const auto& text : texts) {
				// A script error's stack trace is logged, beginning with its
				// first line; a native's error as it is shown.
				const std::string first_line = text.substr(0, text.find('\n'));
				const std::string logged =
					first_line.find("(Broken): ") != std::string::npos ? first_line.substr(14) : first_line;
				EXPECT_TRUE(std::any_of(log.begin(), log.end(),
					[&](const std::string& line) { return line.find(logged) != std::string::npos; }))
					<< logged;
			}
			return texts;
		};
		const auto step = [&](game::backend::State* state) {
			world.PumpOnGameThread(state);
			world.Drain();
		};

		// The host: its own join and the open callback as it listens, then a
		// player who comes and goes.
		auto* host = world.NewState("Host");
		auto* server = world.Open<Server>(host);
		fail_on(server, "player_join");
		fail_on(server, "player_leave");
		world.Execute("conn.open(() => { throw Broken('opened'); });", server);
		step(host);
		world.net.PushType(0, network::Event::ET_LISTEN);
		step(host);
		Packet auth(Packet::PT_AUTH);
		auth.vec = { "tvid-one-0123456789", "Alice" };
		world.net.PushType(1, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
		world.net.PushPacket(1, auth, "10.0.0.1");
		step(host);
		world.net.PushType(1, network::Event::ET_CLIENT_DISCONNECT, "10.0.0.1");
		step(host);
		auto texts = reported();
		EXPECT_EQ(texts.size(), 4u);
		EXPECT_EQ(host->slots->GetSlot(0)->GetPlayer()->GetPlayerName(), "Host");

		// A player: connected, told the host's game state, disconnected.
		auto* me = world.NewState("Me");
		auto* client = world.Open<Client>(me);
		for (const char* event : { "connect", "game_state", "disconnect" }) {
			fail_on(client, event);
		}
		world.Execute("conn.open();", client);
		step(me);
		EXPECT_TRUE(client->IsConnected());
		Packet game_state(Packet::PT_GAME_STATE);
		game_state.num1 = Connection::GS_LOBBY;
		world.net.PushPacket(0, game_state);
		step(me);
		EXPECT_EQ(client->GetGameState(), Connection::GS_LOBBY);
		client->Disconnect("bye");
		step(me);
		EXPECT_EQ(me->GetConnection(), nullptr);

		// A connect that fails.
		world.net.connect_answer = { network::R_ERROR, "refused", {} };
		auto* again = world.NewState("Again");
		auto* refused = world.Open<Client>(again);
		fail_on(refused, "error");
		world.Execute("conn.open();", refused);
		step(again);
		EXPECT_EQ(again->GetConnection(), nullptr);

		const auto later = reported();
		texts.insert(texts.end(), later.begin(), later.end());
		const std::vector<std::string> events = { "player_join", "player_join", "player_leave", "connect",
			"game_state", "disconnect", "error" };
		if (native) {
			EXPECT_EQ(called, events);
		}
		std::vector<std::string> expected = events;
		expected.push_back("opened");
		ASSERT_EQ(texts.size(), expected.size());
		// Each report ends its first line with what failed: the event, or
		// the callback.
		for (const auto& text : texts) {
			EXPECT_EQ(text.rfind("Script error: ", 0), 0u) << text;
			const std::string line = text.substr(0, text.find('\n'));
			const auto it = std::find_if(expected.begin(), expected.end(), [&](const std::string& name) {
				return line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
			});
			ASSERT_NE(it, expected.end()) << text;
			expected.erase(it);
		}
		world.game.Stop();
	}
}

}  // namespace
