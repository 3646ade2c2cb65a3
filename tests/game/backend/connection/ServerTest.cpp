#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConnectionWorld.h"
#include "game/backend/Player.h"
#include "game/backend/base/SpriteRender.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/faction/FactionManager.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"

namespace {

using game::backend::Player;
using game::backend::connection::Connection;
using game::backend::connection::Server;
using game::backend::slot::Slot;
using test::Packet;

Packet Auth(const std::string& tvid, const std::string& name) {
	Packet packet(Packet::PT_AUTH);
	packet.vec = { tvid, name };
	return packet;
}

Packet Flags(uint8_t flags) {
	Packet packet(Packet::PT_UPDATE_FLAGS);
	packet.num2 = flags;
	return packet;
}

// A host that listens, with its seat set up.
class ServerTest : public ::testing::Test {
protected:
	void SetUp() override {
		state = world.NewState("Host");
		server = world.Open<Server>(state);
		joins = world.Record(server, "player_join");
		leaves = world.Record(server, "player_leave");
		world.Execute("conn.open();", server);
		world.Pump(state);
		world.net.PushType(0, network::Event::ET_LISTEN);
		world.Pump(state);
	}

	// Connects and authenticates a client; its address is 10.0.0.<cid>.
	void Join(uint32_t cid, const std::string& tvid, const std::string& name) {
		const std::string address = "10.0.0." + std::to_string(cid);
		world.net.PushType(cid, network::Event::ET_CLIENT_CONNECT, address);
		world.net.PushPacket(cid, Auth(tvid, name), address);
		world.Pump(state);
	}
	void Leave(uint32_t cid) {
		world.net.PushType(cid, network::Event::ET_CLIENT_DISCONNECT, "10.0.0." + std::to_string(cid));
		world.Pump(state);
	}
	Slot* SlotAt(size_t index) { return state->slots->GetSlot(index); }
	bool Kicked(uint32_t cid, const std::string& reason) {
		for (const auto& packet : world.net.SentTo(cid)) {
			if (packet.type == Packet::PT_KICK && packet.str == reason) {
				return std::count(world.net.dropped.begin(), world.net.dropped.end(), cid) > 0;
			}
		}
		return false;
	}

	test::ConnectionWorld world;
	game::backend::State* state = nullptr;
	Server* server = nullptr;
	std::vector<std::string>* joins = nullptr;
	std::vector<std::string>* leaves = nullptr;
};

TEST_F(ServerTest, ListeningSeatsTheHostInTheFirstOfSevenSlots) {
	EXPECT_EQ(server->GetGameState(), Connection::GS_LOBBY);
	ASSERT_EQ(state->slots->GetCount(), 7u);
	Slot* host = SlotAt(0);
	EXPECT_EQ(host->GetState(), Slot::SS_PLAYER);
	EXPECT_EQ(host->GetCid(), 0);
	ASSERT_NE(host->GetPlayer(), nullptr);
	EXPECT_EQ(host->GetPlayer(), server->GetPlayer());
	EXPECT_EQ(host->GetPlayer()->GetPlayerName(), "Host");
	EXPECT_FALSE(host->GetPlayer()->IsConnected());
	EXPECT_EQ(host->GetLinkedTVID(), state->settings.local.account.GetTVID());
	for (size_t i = 1; i < 7; i++) {
		EXPECT_EQ(SlotAt(i)->GetState(), Slot::SS_OPEN) << i;
	}
	EXPECT_EQ(*joins, std::vector<std::string>{ "player=Host" });
	EXPECT_EQ(state->GetCIDSlots().at(0), 0u);
}

TEST_F(ServerTest, JoinExchangeInOrderAndTheOthersAreTold) {
	Join(1, "tvid-one-0123456789", "Alice");
	EXPECT_EQ(world.net.KindsTo(1), (std::vector<int>{ Packet::PT_REQUEST_AUTH, Packet::PT_PLAYERS,
										 Packet::PT_GAME_STATE, Packet::PT_GLOBAL_SETTINGS }));
	const auto to_alice = world.net.SentTo(1);
	EXPECT_EQ(to_alice[1].num, 1);
	EXPECT_EQ(to_alice[2].num1, Connection::GS_LOBBY);
	EXPECT_EQ(SlotAt(1)->GetState(), Slot::SS_PLAYER);
	EXPECT_EQ(SlotAt(1)->GetCid(), 1);
	EXPECT_EQ(SlotAt(1)->GetRemoteAddress(), "10.0.0.1");
	EXPECT_TRUE(SlotAt(1)->GetPlayer()->IsConnected());
	EXPECT_EQ(SlotAt(1)->GetPlayer()->GetRole(), Player::PR_CLIENT);
	EXPECT_EQ(SlotAt(1)->GetLinkedTVID(), "tvid-one-0123456789");

	Join(2, "tvid-two-0123456789", "Bob");
	const auto told = world.net.SentTo(1);
	ASSERT_EQ(told.size(), 5u);
	EXPECT_EQ(told[4].type, Packet::PT_SLOT_UPDATE);
	EXPECT_EQ(told[4].num, 2);
	EXPECT_EQ(world.net.SentTo(2)[1].num, 2);
	// Nothing the server sends to every client goes to the host.
	EXPECT_TRUE(world.net.SentTo(0).empty());
	EXPECT_EQ(*joins, (std::vector<std::string>{ "player=Host", "player=Alice", "player=Bob" }));
}

TEST_F(ServerTest, SeatCredentialsNeverLeaveTheHost) {
	Join(1, "tvid-one-0123456789", "Alice");
	Join(2, "tvid-two-0123456789", "Bob");
	std::string wire;
	for (const auto& it : world.net.sent) {
		wire += it.second.Serialize().ToString();
	}
	for (const std::string& tvid : { state->settings.local.account.GetTVID(), std::string("tvid-one-0123456789"),
			 std::string("tvid-two-0123456789") }) {
		EXPECT_EQ(wire.find(tvid), std::string::npos);
	}
	// Nor are they logged whole.
	for (const auto& line : world.Log()) {
		EXPECT_EQ(line.find("tvid-one-0123456789"), std::string::npos) << line;
	}
	// The public form reads back as a slot like the full one, with no tvid.
	Slot copy(1, nullptr);
	types::Buffer form(Server::PublicSlotForm(SlotAt(1)));
	copy.Unserialize(form);
	EXPECT_EQ(copy.GetState(), Slot::SS_PLAYER);
	EXPECT_EQ(copy.GetPlayer()->GetPlayerName(), "Alice");
	EXPECT_EQ(copy.GetLinkedTVID(), "");
	delete copy.UnsetPlayer();
}

TEST_F(ServerTest, RefusedAuthentications) {
	// Empty texts: dropped, without a kick packet.
	world.net.PushType(1, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
	world.net.PushPacket(1, Auth("", "Alice"));
	world.net.PushType(2, network::Event::ET_CLIENT_CONNECT, "10.0.0.2");
	world.net.PushPacket(2, Auth("tvid-2", ""));
	world.Pump(state);
	EXPECT_EQ(world.net.KindsTo(1), std::vector<int>{ Packet::PT_REQUEST_AUTH });
	EXPECT_EQ(world.net.KindsTo(2), std::vector<int>{ Packet::PT_REQUEST_AUTH });
	EXPECT_EQ(world.net.dropped, (std::vector<uint32_t>{ 1, 2 }));
	EXPECT_EQ(world.CountLog("Authentication from cid 1 failed, disconnecting"), 1u);

	// A seated cid authenticating again.
	Join(3, "tvid-3", "Carol");
	world.net.PushPacket(3, Auth("tvid-other", "Mallory"));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Duplicate authentication from cid 3, disconnecting"), 1u);
	EXPECT_EQ(SlotAt(1)->GetPlayer()->GetPlayerName(), "Carol");

	// The tvid of a connected player.
	Join(4, "tvid-3", "Carol again");
	EXPECT_TRUE(Kicked(4, "You are already connected"));
	EXPECT_EQ(SlotAt(1)->GetCid(), 3);

	// Five more fill the lobby; the next one is turned away.
	for (uint32_t cid = 5; cid < 10; cid++) {
		Join(cid, "tvid-" + std::to_string(cid), "P" + std::to_string(cid));
	}
	EXPECT_EQ(SlotAt(6)->GetCid(), 9);
	Join(10, "tvid-10", "Late");
	EXPECT_TRUE(Kicked(10, "Server is full!"));
	EXPECT_EQ(state->GetCIDSlots().count(10), 0u);
}

TEST_F(ServerTest, ClosedSlotIsNeverOfferedAndTheHostsTvidIsAStranger) {
	SlotAt(1)->SetCloseAfterClear();
	Join(1, "tvid-1", "A");
	Leave(1);
	EXPECT_EQ(SlotAt(1)->GetState(), Slot::SS_CLOSED);
	Join(2, state->settings.local.account.GetTVID(), "Impostor");
	EXPECT_EQ(state->GetCIDSlots().at(2), 2u);
	EXPECT_EQ(SlotAt(0)->GetCid(), 0);
	EXPECT_EQ(SlotAt(0)->GetPlayer()->GetPlayerName(), "Host");
}

TEST_F(ServerTest, BannedAddressIsKickedBeforeTheGreeting) {
	Join(1, "tvid-1", "A");
	server->BanFromSlot(1, "bye");
	world.Pump(state);
	EXPECT_TRUE(Kicked(1, "bye"));
	Leave(1);
	EXPECT_EQ(SlotAt(1)->GetState(), Slot::SS_CLOSED);
	world.net.PushType(2, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
	world.Pump(state);
	EXPECT_TRUE(Kicked(2, "You are banned"));
	EXPECT_EQ(world.net.KindsTo(2), std::vector<int>{ Packet::PT_KICK });
}

TEST_F(ServerTest, LobbyArrivalsAndDeparturesClearEveryReadyFlag) {
	Join(1, "tvid-1", "A");
	SlotAt(0)->SetPlayerFlags(Slot::PF_READY);
	world.net.PushPacket(1, Flags(Slot::PF_READY));
	world.Pump(state);
	ASSERT_TRUE(SlotAt(1)->HasPlayerFlag(Slot::PF_READY));
	world.net.sent.clear();

	Join(2, "tvid-2", "B");
	EXPECT_FALSE(SlotAt(0)->HasPlayerFlag(Slot::PF_READY));
	EXPECT_FALSE(SlotAt(1)->HasPlayerFlag(Slot::PF_READY));
	// Cid 1 hears of both cleared flags; the newcomer was not seated yet.
	int flag_updates = 0;
	for (const auto& packet : world.net.SentTo(1)) {
		flag_updates += packet.type == Packet::PT_FLAGS_UPDATE;
	}
	EXPECT_EQ(flag_updates, 2);
	EXPECT_EQ(world.net.KindsTo(2)[1], Packet::PT_PLAYERS);

	world.net.PushPacket(2, Flags(Slot::PF_READY));
	world.Pump(state);
	Leave(1);
	EXPECT_FALSE(SlotAt(2)->HasPlayerFlag(Slot::PF_READY));
	EXPECT_EQ(SlotAt(1)->GetState(), Slot::SS_OPEN);
	EXPECT_EQ(SlotAt(1)->GetLinkedTVID(), "");
	EXPECT_EQ(*leaves, std::vector<std::string>{ "player=A" });
	EXPECT_EQ(state->GetCIDSlots().count(1), 0u);
}

TEST_F(ServerTest, SlotAndFlagsUpdatesComeOnlyFromTheSendersSeat) {
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	std::vector<std::string> flag_hooks;
	server->m_on_flags_update = [&](size_t slot_num, Slot*, uint8_t before, uint8_t after) {
		flag_hooks.push_back(std::to_string(slot_num) + ":" + std::to_string(before) + ">" + std::to_string(after));
	};
	world.net.sent.clear();
	world.net.PushPacket(2, Flags(Slot::PF_READY));
	world.Pump(state);
	EXPECT_EQ(SlotAt(2)->GetPlayerFlags(), Slot::PF_READY);
	EXPECT_EQ(flag_hooks, std::vector<std::string>{ "2:0>1" });
	ASSERT_EQ(world.net.KindsTo(1), std::vector<int>{ Packet::PT_FLAGS_UPDATE });
	EXPECT_EQ(world.net.SentTo(1)[0].num1, 2);
	EXPECT_EQ(world.net.SentTo(1)[0].num2, Slot::PF_READY);
	EXPECT_TRUE(world.net.SentTo(2).empty());

	// A slot update keeps the seat's tvid, whatever the client's form holds.
	Packet update(Packet::PT_UPDATE_SLOT);
	update.str = Server::PublicSlotForm(SlotAt(1));
	world.net.PushPacket(1, update);
	world.Pump(state);
	EXPECT_EQ(SlotAt(1)->GetLinkedTVID(), "tvid-1");
	EXPECT_EQ(world.net.SentTo(2).back().type, Packet::PT_SLOT_UPDATE);
	EXPECT_EQ(world.net.SentTo(2).back().num, 1);

	// An unseated cid, and a form that gives the seat up.
	world.net.PushType(7, network::Event::ET_CLIENT_CONNECT, "10.0.0.7");
	world.net.PushPacket(7, Flags(1));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 7): slot index mismatch"), 1u);
	EXPECT_TRUE(Kicked(7, "Network protocol error"));

	Packet give_up(Packet::PT_UPDATE_SLOT);
	give_up.str = Server::PublicSlotForm(SlotAt(3));
	world.net.PushPacket(2, give_up);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 2): slot state mismatch"), 1u);
	EXPECT_EQ(SlotAt(2)->GetState(), Slot::SS_PLAYER);

	// A client's player may not make itself the host.
	Join(8, "tvid-8", "C");
	Packet claims_host(Packet::PT_UPDATE_SLOT);
	claims_host.str = Server::PublicSlotForm(SlotAt(0));
	world.net.PushPacket(8, claims_host);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 8): slot player role mismatch"), 1u);
	EXPECT_EQ(state->slots->GetSlot(state->GetCIDSlots().at(8))->GetPlayer()->GetRole(), Player::PR_CLIENT);
	EXPECT_EQ(state->slots->GetSlot(state->GetCIDSlots().at(8))->GetPlayer()->GetPlayerName(), "C");
}

// A client's form of its seat as a client of its own making would send it:
// its player under any name, with a faction record of its own, and whatever
// tvid and production choices it likes.
std::string ClientsForm(const std::string& name, const std::string& faction_id, const std::string& level,
	uint8_t flags) {
	game::backend::faction::Faction faction(faction_id, "Forged " + faction_id);
	types::Buffer form;
	form.WriteInt(Slot::SS_PLAYER);
	form.WriteString(Player(name, Player::PR_CLIENT, faction_id.empty() ? nullptr : &faction, level)
						 .Serialize()
						 .ToString());
	form.WriteInt(flags);
	form.WriteString("tvid-of-someone-else");
	form.WriteInt(1);
	form.WriteString("FREE_LUNCH");
	game::backend::base::production::Custom("FREE_LUNCH", game::backend::base::sprite_render_t(), "Free", "", "")
		.Serialize(form);
	return form.ToString();
}

// From a client's slot update the host takes the faction (its own object of
// that id) and the difficulty level while in the lobby, and the flags; the
// rest of its record of the seat stays.
TEST_F(ServerTest, ASlotUpdateTakesOnlyWhatAPlayerChoosesInTheLobby) {
	for (const char* id : { "gaians", "hive" }) {
		state->GetFM()->Add(new game::backend::faction::Faction(id, id));
	}
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	world.net.sent.clear();
	const auto update = [&](const std::string& form) {
		Packet packet(Packet::PT_UPDATE_SLOT);
		packet.str = form;
		world.net.PushPacket(1, packet);
		world.Pump(state);
	};
	update(ClientsForm("Mallory", "gaians", "Thinker", Slot::PF_READY));
	Player* player = SlotAt(1)->GetPlayer();
	EXPECT_EQ(player->GetPlayerName(), "A");
	EXPECT_EQ(player->GetRole(), Player::PR_CLIENT);
	EXPECT_EQ(player->GetFaction(), state->GetFM()->Get("gaians"));
	EXPECT_EQ(player->GetDifficultyLevel(), "Thinker");
	EXPECT_TRUE(SlotAt(1)->HasPlayerFlag(Slot::PF_READY));
	EXPECT_EQ(SlotAt(1)->GetLinkedTVID(), "tvid-1");
	EXPECT_TRUE(SlotAt(1)->GetProductionChoices().empty());
	// The others learn the host's record.
	ASSERT_EQ(world.net.KindsTo(2), std::vector<int>{ Packet::PT_SLOT_UPDATE });
	Slot told(1, nullptr);
	types::Buffer told_form(world.net.SentTo(2)[0].str);
	told.Unserialize(told_form);
	EXPECT_EQ(told.GetPlayer()->GetPlayerName(), "A");
	EXPECT_EQ(told.GetPlayer()->GetFaction()->name, "gaians");
	EXPECT_TRUE(told.GetProductionChoices().empty());
	delete told.UnsetPlayer();

	// A level the rules do not know leaves the level; no faction is no faction.
	update(ClientsForm("A", "", "Overlord", 0));
	EXPECT_EQ(player->GetFaction(), nullptr);
	EXPECT_EQ(player->GetDifficultyLevel(), "Thinker");

	// A faction the host does not have is refused.
	Packet unknown(Packet::PT_UPDATE_SLOT);
	unknown.str = ClientsForm("B", "nobody", "Thinker", 0);
	world.net.PushPacket(2, unknown);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 2): unknown faction: nobody"), 1u);
	EXPECT_TRUE(Kicked(2, "Network protocol error"));

	// Once the game has started, the seat's choices are made.
	update(ClientsForm("A", "hive", "Thinker", 0));
	server->SetGameState(Connection::GS_RUNNING);
	update(ClientsForm("A", "gaians", "Citizen", Slot::PF_GAME_SYNCED));
	EXPECT_EQ(player->GetFaction(), state->GetFM()->Get("hive"));
	EXPECT_EQ(player->GetDifficultyLevel(), "Thinker");
	EXPECT_TRUE(SlotAt(1)->HasPlayerFlag(Slot::PF_GAME_SYNCED));
	EXPECT_EQ(SlotAt(1)->GetCid(), 1);
}

TEST_F(ServerTest, AReadyPlayerChangesItsSlotOnlyWhileClearingReady) {
	Join(1, "tvid-1", "A");
	world.net.PushPacket(1, Flags(Slot::PF_READY));
	world.Pump(state);

	Packet keeps_ready(Packet::PT_UPDATE_SLOT);
	keeps_ready.str = Server::PublicSlotForm(SlotAt(1));
	SlotAt(1)->SetPlayerFlags(Slot::PF_READY);
	world.net.PushPacket(1, keeps_ready);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 1): slot update while ready"), 1u);
	EXPECT_TRUE(Kicked(1, "Network protocol error"));

	Join(2, "tvid-2", "B");
	world.net.PushPacket(2, Flags(Slot::PF_READY));
	world.Pump(state);
	SlotAt(2)->SetPlayerFlags(0);
	Packet clears_ready(Packet::PT_UPDATE_SLOT);
	clears_ready.str = Server::PublicSlotForm(SlotAt(2));
	SlotAt(2)->SetPlayerFlags(Slot::PF_READY);
	world.net.PushPacket(2, clears_ready);
	world.Pump(state);
	EXPECT_FALSE(SlotAt(2)->HasPlayerFlag(Slot::PF_READY));
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 2): slot update while ready"), 0u);
}

TEST_F(ServerTest, ChatReachesEveryClientAndTheHostsHook) {
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	std::vector<std::string> lines;
	server->m_on_message = [&](const std::string& line) { lines.push_back(line); };
	world.net.sent.clear();
	Packet chat(Packet::PT_MESSAGE);
	chat.str = "hello";
	world.net.PushPacket(2, chat);
	world.Pump(state);
	server->Message("welcome");
	world.Pump(state);
	EXPECT_EQ(lines, (std::vector<std::string>{ "<B> hello", "<Host> welcome" }));
	for (uint32_t cid : { 1u, 2u }) {
		const auto got = world.net.SentTo(cid);
		ASSERT_EQ(got.size(), 2u) << cid;
		EXPECT_EQ(got[0].str, "<B> hello");
		EXPECT_EQ(got[1].str, "<Host> welcome");
	}
	EXPECT_TRUE(world.net.SentTo(0).empty());
}

// A name or chat line longer than a player types is refused, and the
// refusal names the limit; one at the limit passes.
TEST_F(ServerTest, OverlongNamesAndChatLinesAreRefused) {
	Join(1, "tvid-1", std::string(Server::MAX_NAME_LENGTH + 1, 'n'));
	EXPECT_TRUE(Kicked(1, "Player name is too long (at most 24 bytes)"));
	EXPECT_EQ(state->GetCIDSlots().count(1), 0u);
	// Bytes are counted, as on every peer: 13 letters of two bytes are too
	// many.
	std::string accented;
	for (int i = 0; i < 13; i++) {
		accented += "\xc3\xa9";
	}
	Join(3, "tvid-3", accented);
	EXPECT_TRUE(Kicked(3, "Player name is too long (at most 24 bytes)"));
	EXPECT_EQ(world.CountLog("Player name from cid 3 is 26 bytes long, rejecting"), 1u);
	Join(2, "tvid-2", std::string(Server::MAX_NAME_LENGTH, 'n'));
	EXPECT_EQ(state->GetCIDSlots().at(2), 1u);

	std::vector<std::string> lines;
	server->m_on_message = [&](const std::string& line) { lines.push_back(line); };
	world.net.sent.clear();
	for (const size_t length : { Server::MAX_CHAT_LENGTH + 1, Server::MAX_CHAT_LENGTH }) {
		Packet chat(Packet::PT_MESSAGE);
		chat.str = std::string(length, 'c');
		world.net.PushPacket(2, chat);
	}
	world.Pump(state);
	const std::string shown = "<" + std::string(Server::MAX_NAME_LENGTH, 'n') + "> " + std::string(200, 'c');
	EXPECT_EQ(lines, std::vector<std::string>{ shown });
	const auto got = world.net.SentTo(2);
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].str, "Chat message is too long (at most 200 bytes)");
	EXPECT_EQ(got[1].str, shown);
	EXPECT_EQ(world.CountLog("Got chat message from 2 (201 bytes, refused)"), 1u);
	EXPECT_EQ(SlotAt(1)->GetCid(), 2);
}

TEST_F(ServerTest, AfterTheLobbyOnlyLinkedTvidsComeBackToTheirSeat) {
	Join(1, "tvid-1", "A");
	server->SetGameState(Connection::GS_RUNNING);
	world.Pump(state);
	EXPECT_EQ(world.net.SentTo(1).back().type, Packet::PT_GAME_STATE);
	EXPECT_EQ(world.net.SentTo(1).back().num1, Connection::GS_RUNNING);
	world.net.PushPacket(1, Flags(Slot::PF_GAME_SYNCED));
	world.Pump(state);

	Leave(1);
	Player* player = SlotAt(1)->GetPlayer();
	ASSERT_NE(player, nullptr);
	EXPECT_FALSE(player->IsConnected());
	EXPECT_EQ(SlotAt(1)->GetLinkedTVID(), "tvid-1");

	Join(2, "tvid-new", "Stranger");
	EXPECT_TRUE(Kicked(2, "You are not player of this game"));
	EXPECT_EQ(world.CountLog("is not part of the game, disconnecting"), 1u);

	Join(3, "tvid-1", "A");
	EXPECT_EQ(SlotAt(1)->GetPlayer(), player);
	EXPECT_EQ(SlotAt(1)->GetCid(), 3);
	EXPECT_EQ(SlotAt(1)->GetPlayerFlags(), 0);
	EXPECT_TRUE(player->IsConnected());
	EXPECT_EQ(world.net.SentTo(3)[1].num, 1);
	EXPECT_EQ(world.net.SentTo(3)[2].num1, Connection::GS_RUNNING);
}

// The game announces a player who has the world to everyone, with the
// player's faction, once per join: a player whose synced flag goes and comes
// back has not joined again; one that leaves and returns has.
TEST_F(ServerTest, AJoinIsAnnouncedOncePerSeating) {
	auto* faction = new game::backend::faction::Faction("gaians", "Gaians");
	state->GetFM()->Add(faction);
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	SlotAt(1)->GetPlayer()->SetFaction(faction);
	world.game.InstallConnectionCallbacks(server);
	EXPECT_EQ(server->GetGameState(), Connection::GS_INITIALIZING);
	server->SetGameState(Connection::GS_RUNNING);
	world.Pump(state);
	const auto announcements = [&](uint32_t cid) {
		std::vector<std::string> texts;
		for (const auto& packet : world.net.SentTo(cid)) {
			if (packet.type == Packet::PT_MESSAGE) {
				texts.push_back(packet.str);
			}
		}
		return texts;
	};
	for (const uint8_t flags : { Slot::PF_GAME_SYNCED, uint8_t(0), Slot::PF_GAME_SYNCED, uint8_t(0),
			 Slot::PF_GAME_SYNCED }) {
		world.net.PushPacket(1, Flags(flags));
		world.Pump(state);
	}
	const std::vector<std::string> once = { "A (Gaians) joined the game." };
	EXPECT_EQ(announcements(1), once);
	EXPECT_EQ(announcements(2), once);
	EXPECT_EQ(world.CountLog("> A (Gaians) joined the game."), 1u);
	Leave(1);
	Join(3, "tvid-1", "A");
	world.net.PushPacket(3, Flags(Slot::PF_GAME_SYNCED));
	world.Pump(state);
	EXPECT_EQ(announcements(3), once);
	EXPECT_EQ(announcements(2), (std::vector<std::string>{ once[0], once[0] }));
	// A player without a faction is announced by name.
	world.net.PushPacket(2, Flags(Slot::PF_GAME_SYNCED));
	world.Pump(state);
	EXPECT_EQ(announcements(3), (std::vector<std::string>{ once[0], "B joined the game." }));
}

// Downloads asked for within one game step share one snapshot: a client
// repeating its request cannot make the host build the world again and
// again. The next step builds a fresh one.
// One download at a time per client: the request makes the host send the
// world, its facility events and the catch-up, so a request while the
// client's download runs ends the connection. Once the download is done the
// client may ask again.
TEST_F(ServerTest, AClientHasOneDownloadAtATime) {
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	int produced = 0;
	int listed = 0;
	server->m_on_download_request = [&]() {
		produced++;
		return std::string(20000, static_cast<char>('a' + produced));
	};
	server->m_on_download_events = [&]() {
		listed++;
		return std::vector<std::string>{ "facility one", "facility two" };
	};
	server->m_on_download_catch_up = []() {
		return std::make_shared<const std::vector<std::string>>(std::vector<std::string>{ "catch up" });
	};
	world.net.sent.clear();
	for (int i = 0; i < 50; i++) {
		world.net.PushPacket(1, Packet(Packet::PT_DOWNLOAD_REQUEST));
	}
	world.net.PushPacket(2, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state);
	// Both downloads of the step share one snapshot; client 1 got its world
	// once, then was sent off at its second request.
	EXPECT_EQ(produced, 1);
	EXPECT_EQ(listed, 2);
	EXPECT_EQ(world.net.KindsTo(1), (std::vector<int>{ Packet::PT_GAME_EVENTS, Packet::PT_GAME_EVENTS,
										  Packet::PT_DOWNLOAD_RESPONSE, Packet::PT_GAME_EVENTS, Packet::PT_KICK }));
	EXPECT_TRUE(Kicked(1, "Network protocol error"));
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 1): download already in progress"), 1u);

	// The other reads its download to the end, then asks again and gets a
	// new one.
	Packet chunk(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
	chunk.num1 = 0;
	chunk.num2 = 16384;
	world.net.PushPacket(2, chunk);
	world.Pump(state);
	EXPECT_EQ(world.net.SentTo(2).back().str, std::string(16384, 'b'));
	chunk.num1 = 16384;
	chunk.num2 = 20000 - 16384;
	world.net.PushPacket(2, chunk);
	world.Pump(state);
	EXPECT_EQ(world.net.SentTo(2).back().str, std::string(20000 - 16384, 'b'));
	world.net.PushPacket(2, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state);
	chunk.num1 = 0;
	chunk.num2 = 16384;
	world.net.PushPacket(2, chunk);
	world.Pump(state);
	EXPECT_FALSE(Kicked(2, "Network protocol error"));
	EXPECT_EQ(produced, 2);
	EXPECT_EQ(listed, 3);
	EXPECT_EQ(world.net.SentTo(2).back().str, std::string(16384, 'c'));
}

// A client sets its own seat's flags: whether it is ready, and the game's
// two once the lobby is left; what else it sends of them leaves them as the
// host holds them, by a flags update or a slot update alike. A value with a
// bit that is no flag ends the client.
TEST_F(ServerTest, AClientSetsOnlyTheFlagsItsSeatMaySet) {
	struct Case {
		Connection::game_state_t game_state;
		uint8_t held;
		int64_t sent;
		int64_t taken;
	};
	const int64_t refused = -1;
	const Case cases[] = {
		{ Connection::GS_LOBBY, 0, Slot::PF_READY, Slot::PF_READY },
		{ Connection::GS_LOBBY, Slot::PF_READY, 0, 0 },
		{ Connection::GS_LOBBY, 0, Slot::PF_ALL, Slot::PF_READY },
		{ Connection::GS_LOBBY, Slot::PF_READY, Slot::PF_GAME_SYNCED, 0 },
		{ Connection::GS_LOBBY, Slot::PF_GAME_INITIALIZED, Slot::PF_READY, Slot::PF_READY | Slot::PF_GAME_INITIALIZED },
		{ Connection::GS_RUNNING, Slot::PF_READY, Slot::PF_GAME_INITIALIZED, Slot::PF_GAME_INITIALIZED },
		{ Connection::GS_RUNNING, 0, Slot::PF_ALL, Slot::PF_ALL },
		{ Connection::GS_INITIALIZING, Slot::PF_ALL, Slot::PF_READY, Slot::PF_READY },
		{ Connection::GS_LOBBY, 0, 8, refused },
		{ Connection::GS_LOBBY, 0, 0x101, refused },
		{ Connection::GS_RUNNING, 0, 0x80, refused },
		{ Connection::GS_RUNNING, 0, -1, refused },
	};
	for (const bool as_slot : { false, true }) {
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(as_slot ? "slot" : "flags") + " update in state " +
				std::to_string(c.game_state) + ", held " + std::to_string(c.held) + ", sent " + std::to_string(c.sent));
			test::ConnectionWorld fresh;
			auto* own = fresh.NewState("Host");
			auto* host = fresh.Open<Server>(own);
			fresh.Execute("conn.open();", host);
			fresh.Pump(own);
			fresh.net.PushType(0, network::Event::ET_LISTEN);
			fresh.Pump(own);
			fresh.net.PushType(1, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
			fresh.net.PushPacket(1, Auth("tvid-1", "A"), "10.0.0.1");
			fresh.Pump(own);
			auto* seat = own->slots->GetSlot(1);
			ASSERT_EQ(seat->GetCid(), 1);
			host->SetGameState(c.game_state);
			seat->SetPlayerFlags(c.held);
			if (as_slot) {
				// The client's form of its seat with the flags it sends.
				types::Buffer form;
				form.WriteInt(Slot::SS_PLAYER);
				form.WriteString(seat->GetPlayer()->Serialize().ToString());
				form.WriteInt(c.sent);
				const std::string full = seat->Serialize().ToString();
				types::Buffer rest(full);
				rest.ReadInt();
				rest.ReadString();
				rest.ReadInt();
				Packet update(Packet::PT_UPDATE_SLOT);
				update.str = form.ToString() + full.substr(rest.GetReadPosition());
				fresh.net.PushPacket(1, update);
			}
			else {
				Packet update(Packet::PT_UPDATE_FLAGS);
				update.num2 = c.sent;
				fresh.net.PushPacket(1, update);
			}
			fresh.Pump(own);
			const std::vector<std::string> errors = fresh.LoggedAfter("Network protocol error (cid: 1): ");
			if (c.taken == refused) {
				EXPECT_EQ(errors, std::vector<std::string>{ "invalid player flags: " + std::to_string(c.sent) });
				EXPECT_EQ(seat->GetPlayerFlags(), c.held);
			}
			else {
				// A ready player's slot update must clear its ready flag.
				const bool still_ready = as_slot && c.held & Slot::PF_READY && c.taken & Slot::PF_READY;
				EXPECT_EQ(errors, still_ready ? std::vector<std::string>{ "slot update while ready" }
											  : std::vector<std::string>{});
				EXPECT_EQ(seat->GetPlayerFlags(), c.taken);
			}
		}
	}
}

// What a download makes the host send (the events ahead of the snapshot, its
// size, the catch-up) goes out as the client's socket takes it, about a
// megabyte at a time, never all at once; what the host sends the client
// meanwhile comes after it, and a kick goes ahead of whatever still waits.
TEST_F(ServerTest, WhatADownloadSendsGoesOutAsTheClientReads) {
	Join(1, "tvid-1", "A");
	Join(2, "tvid-2", "B");
	server->m_on_download_request = []() { return std::string(100, 's'); };
	server->m_on_download_events = []() { return std::vector<std::string>{ "facility" }; };
	auto catch_up = std::make_shared<std::vector<std::string>>();
	for (int i = 0; i < 200; i++) {
		catch_up->push_back(std::string(16384, static_cast<char>('a' + i % 26)));
	}
	server->m_on_download_catch_up = [&]() { return catch_up; };
	world.net.sent.clear();
	world.net.PushPacket(1, Packet(Packet::PT_DOWNLOAD_REQUEST));
	const size_t whole = 1 + 1 + catch_up->size() + 1;
	const size_t at_once = Server::MAX_UNSENT_BYTES / 16384 + 2;
	size_t rounds = 0;
	size_t before = 0;
	bool told = false;
	while (world.net.SentTo(1).size() < whole && rounds < 100) {
		world.Pump(state, 1);
		rounds++;
		const size_t now = world.net.SentTo(1).size();
		EXPECT_LE(now - before, at_once) << "round " << rounds;
		before = now;
		if (!told && world.CountLog("Got download request from 1") > 0) {
			server->GlobalMessage("hello");
			told = true;
		}
	}
	EXPECT_GE(rounds, catch_up->size() / at_once);
	const auto sent = world.net.SentTo(1);
	ASSERT_EQ(sent.size(), whole);
	EXPECT_EQ(sent[0].type, Packet::PT_GAME_EVENTS);
	EXPECT_EQ(sent[1].type, Packet::PT_DOWNLOAD_RESPONSE);
	for (size_t i = 0; i < catch_up->size(); i++) {
		ASSERT_EQ(sent[2 + i].type, Packet::PT_GAME_EVENTS) << i;
		types::Buffer outer(sent[2 + i].str);
		ASSERT_EQ(outer.ReadString(), (*catch_up)[i]) << i;
	}
	EXPECT_EQ(sent.back().type, Packet::PT_MESSAGE);
	EXPECT_EQ(sent.back().str, "hello");

	// Client 2's download goes out in part; a kick reaches it at once, and
	// what waited is dropped.
	world.net.PushPacket(2, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state, 3);
	const size_t to_second = world.net.SentTo(2).size();
	ASSERT_LT(to_second, whole);
	server->Kick(2, "bye");
	world.Pump(state);
	const auto second = world.net.SentTo(2);
	// What was asked of the transport already goes first.
	EXPECT_LE(second.size(), to_second + at_once + 1);
	EXPECT_EQ(second.back().type, Packet::PT_KICK);
	EXPECT_TRUE(Kicked(2, "bye"));

	// A client that reads nothing while more than the transport holds for a
	// peer comes for it behind its download is let go.
	Join(3, "tvid-3", "C");
	world.net.PushPacket(3, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state, 3);
	ASSERT_LT(world.net.SentTo(3).size(), whole);
	for (int i = 0; i < 15; i++) {
		server->GlobalMessage(std::string(1 << 20, 'm'));
	}
	EXPECT_EQ(world.CountLog("bytes wait for it, disconnecting"), 0u);
	server->GlobalMessage(std::string(1 << 20, 'm'));
	server->GlobalMessage(std::string(1 << 20, 'm'));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("bytes wait for it, disconnecting"), 1u);
	ASSERT_FALSE(world.net.dropped.empty());
	EXPECT_EQ(world.net.dropped.back(), 3u);
}

// A connection must authenticate within 30 seconds, and at most 64 may wait
// at once, 8 of them from one address: the next is closed at once, before it
// is greeted.
TEST_F(ServerTest, ConnectionsThatDoNotAuthenticateAreBounded) {
	auto now = std::chrono::steady_clock::now();
	server->SetClock([&]() { return now; });
	world.net.PushType(1, network::Event::ET_CLIENT_CONNECT, "10.0.0.1");
	world.Pump(state);
	now += std::chrono::seconds(10);
	world.net.PushType(2, network::Event::ET_CLIENT_CONNECT, "10.0.0.2");
	world.Pump(state);
	now += std::chrono::seconds(19);
	world.Pump(state);
	EXPECT_TRUE(world.net.dropped.empty());
	now += std::chrono::seconds(1);
	world.Pump(state);
	EXPECT_TRUE(Kicked(1, "Authentication timed out"));
	EXPECT_EQ(world.CountLog("Client 1 did not authenticate within 30 seconds, disconnecting"), 1u);
	// The other authenticates in time and keeps its seat past the limit.
	world.net.PushPacket(2, Auth("tvid-2", "B"), "10.0.0.2");
	world.Pump(state);
	now += std::chrono::seconds(60);
	world.Pump(state);
	EXPECT_EQ(SlotAt(1)->GetCid(), 2);
	EXPECT_EQ(std::count(world.net.dropped.begin(), world.net.dropped.end(), 2u), 0);
	Leave(1);

	world.net.dropped.clear();
	world.ClearLog();
	for (uint32_t cid = 10; cid < 10 + Server::MAX_UNAUTHENTICATED + 1; cid++) {
		world.net.PushType(cid, network::Event::ET_CLIENT_CONNECT, "10.0.1." + std::to_string(cid % 10));
	}
	world.Pump(state);
	const uint32_t last = 10 + Server::MAX_UNAUTHENTICATED;
	EXPECT_EQ(world.net.dropped, std::vector<uint32_t>{ last });
	EXPECT_TRUE(world.net.SentTo(last).empty());
	EXPECT_EQ(world.CountLog("Too many connections waiting for authentication (64), closing cid " +
							 std::to_string(last)),
		1u);
	EXPECT_EQ(world.net.SentTo(10).size(), 1u);
	// One leaves: the next newcomer is greeted.
	Leave(10);
	world.net.PushType(last + 1, network::Event::ET_CLIENT_CONNECT, "10.0.1.0");
	world.Pump(state);
	EXPECT_EQ(world.net.KindsTo(last + 1), std::vector<int>{ Packet::PT_REQUEST_AUTH });

	// Nine from one address while others wait: the ninth is closed, and
	// another address is still greeted.
	world.net.dropped.clear();
	const uint32_t first = last + 2;
	for (uint32_t cid = first; cid < first + Server::MAX_UNAUTHENTICATED_PER_ADDRESS + 1; cid++) {
		Leave(cid - first + 11);
		world.net.PushType(cid, network::Event::ET_CLIENT_CONNECT, "10.0.2.2");
	}
	world.Pump(state);
	const uint32_t ninth = first + Server::MAX_UNAUTHENTICATED_PER_ADDRESS;
	EXPECT_EQ(world.net.dropped, std::vector<uint32_t>{ ninth });
	EXPECT_EQ(world.CountLog("Too many connections from 10.0.2.2 waiting for authentication (8), closing cid " +
							 std::to_string(ninth)),
		1u);
	world.net.PushType(ninth + 1, network::Event::ET_CLIENT_CONNECT, "10.0.2.3");
	world.Pump(state);
	EXPECT_EQ(world.net.KindsTo(ninth + 1), std::vector<int>{ Packet::PT_REQUEST_AUTH });
}

TEST_F(ServerTest, DownloadIsServedInOrderedChunks) {
	Join(1, "tvid-1", "A");
	std::string snapshot(40000, '\0');
	for (size_t i = 0; i < snapshot.size(); i++) {
		snapshot[i] = static_cast<char>(i * 7);
	}
	int produced = 0;
	server->m_on_download_request = [&]() {
		produced++;
		return snapshot;
	};
	const auto request = [&](int64_t offset, int64_t size) {
		Packet packet(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
		packet.num1 = offset;
		packet.num2 = size;
		world.net.sent.clear();
		world.net.PushPacket(1, packet);
		world.Pump(state);
		return world.net.SentTo(1);
	};
	world.net.sent.clear();
	world.net.PushPacket(1, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state);
	ASSERT_EQ(world.net.KindsTo(1), std::vector<int>{ Packet::PT_DOWNLOAD_RESPONSE });
	EXPECT_EQ(world.net.SentTo(1)[0].num, 40000);

	std::string joined;
	for (const auto& [offset, size] : std::vector<std::pair<int64_t, int64_t>>{ { 0, 16384 }, { 16384, 16384 },
			 { 32768, 7232 } }) {
		const auto got = request(offset, size);
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].type, Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE);
		EXPECT_EQ(got[0].num1, offset);
		EXPECT_EQ(got[0].num2, size);
		joined += got[0].str;
	}
	EXPECT_EQ(joined, snapshot);
	EXPECT_EQ(world.CountLog("Snapshot was sent successfully to 1, cleaning up"), 1u);
	EXPECT_EQ(request(0, 16384).back().type, Packet::PT_KICK);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 1): download not initialized"), 1u);
	EXPECT_EQ(produced, 1);
}

TEST_F(ServerTest, ChunkRequestsThatBreakTheOrderKickTheClient) {
	struct Case {
		std::vector<std::pair<int64_t, int64_t>> before;
		int64_t offset;
		int64_t size;
		std::string error;
	};
	const Case cases[] = {
		{ {}, 32768, 16384, "download offset overflow ( 32768 + 16384 >= 40000 )" },
		{ { { 0, 16384 } }, 0, 16384, "inconsistent download offset ( 0 != 16384 )" },
		{ {}, 0, 100, "inconsistent download size ( " },
		// Negative numbers are huge ones: they can neither wrap nor pass.
		{ {}, 0, -1, "download offset overflow ( 0 + 18446744073709551615 >= 40000 )" },
		{ {}, -16384, 16384, "download offset overflow ( 18446744073709535232 + 16384 >= 40000 )" },
	};
	uint32_t cid = 1;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.error);
		Join(cid, "tvid-" + std::to_string(cid), "P");
		server->m_on_download_request = [] { return std::string(40000, 'x'); };
		world.net.PushPacket(cid, Packet(Packet::PT_DOWNLOAD_REQUEST));
		for (const auto& [offset, size] : c.before) {
			Packet packet(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
			packet.num1 = offset;
			packet.num2 = size;
			world.net.PushPacket(cid, packet);
		}
		Packet packet(Packet::PT_DOWNLOAD_NEXT_CHUNK_REQUEST);
		packet.num1 = c.offset;
		packet.num2 = c.size;
		world.net.PushPacket(cid, packet);
		world.Pump(state);
		EXPECT_EQ(world.CountLog("Network protocol error (cid: " + std::to_string(cid) + "): " + c.error), 1u);
		EXPECT_TRUE(Kicked(cid, "Network protocol error"));
		Leave(cid);
		cid++;
	}
}

TEST_F(ServerTest, OnlySeatedClientsMayDownload) {
	server->m_on_download_request = [] { return std::string("world"); };
	world.net.PushType(3, network::Event::ET_CLIENT_CONNECT, "10.0.0.3");
	world.net.PushPacket(3, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 3): slot index mismatch"), 1u);
	EXPECT_TRUE(Kicked(3, "Network protocol error"));
	for (const auto& packet : world.net.SentTo(3)) {
		EXPECT_NE(packet.type, Packet::PT_DOWNLOAD_RESPONSE);
	}
}

TEST_F(ServerTest, DownloadWithoutAProducerAnswersSizeZero) {
	Join(1, "tvid-1", "A");
	world.net.sent.clear();
	world.net.PushPacket(1, Packet(Packet::PT_DOWNLOAD_REQUEST));
	world.Pump(state);
	ASSERT_EQ(world.net.SentTo(1).size(), 1u);
	EXPECT_EQ(world.net.SentTo(1)[0].num, 0);
	EXPECT_EQ(world.CountLog("WARNING: download requested but no download handler was set, sending empty header"), 1u);
}

TEST_F(ServerTest, AKickedClientsLaterEventsOfTheBatchAreIgnoredButItsDisconnect) {
	Join(5, "tvid-5", "E");
	world.net.sent.clear();
	world.net.PushType(5, network::Event::ET_ERROR, "", "bad frame");
	world.net.PushPacket(5, Flags(1));
	Packet chat(Packet::PT_MESSAGE);
	chat.str = "still here";
	world.net.PushPacket(5, chat);
	world.net.PushType(5, network::Event::ET_CLIENT_DISCONNECT, "10.0.0.5");
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 5): bad frame"), 1u);
	EXPECT_EQ(world.CountLog("Ignored event from cid 5"), 2u);
	EXPECT_EQ(world.CountLog("Client 5 disconnected"), 1u);
	EXPECT_EQ(SlotAt(1)->GetState(), Slot::SS_OPEN);
}

TEST_F(ServerTest, HostileBytesAndKindsNeverReachTheState) {
	Join(1, "tvid-1", "A");
	// Kinds a client may not send: logged, and the client stays.
	for (int kind : { 0, 1, 3, 5, 6, 8, 10, 11, 13, 15, 17, 19, 20, 200 }) {
		world.net.PushPacket(1, Packet(static_cast<uint8_t>(kind)));
	}
	world.Pump(state);
	EXPECT_EQ(world.CountLog("WARNING: invalid packet type from client 1 : 17"), 1u);
	EXPECT_EQ(world.CountLog("WARNING: invalid packet type from client 1 : 200"), 1u);
	EXPECT_EQ(SlotAt(1)->GetCid(), 1);

	// Bytes that do not read: the reading error is the detail.
	network::Event garbage;
	garbage.cid = 1;
	garbage.type = network::Event::ET_PACKET;
	types::Buffer short_buffer;
	short_buffer.WriteInt(Packet::PT_UPDATE_SLOT);
	garbage.data = short_buffer.ToString();
	world.net.Push(garbage);
	world.Pump(state);
	EXPECT_EQ(world.CountLog("Network protocol error (cid: 1): buffer ends prematurely (while reading header)"), 1u);

	Join(2, "tvid-2", "B");
	Packet bad_slot(Packet::PT_UPDATE_SLOT);
	bad_slot.str = "\x02\x08";
	world.net.PushPacket(2, bad_slot);
	world.net.PushType(2, static_cast<network::Event::event_type_t>(9));
	world.Pump(state);
	EXPECT_EQ(world.CountLog("WARNING: invalid event type from client 2 : 9"), 0u);
	EXPECT_TRUE(Kicked(2, "Network protocol error"));
	EXPECT_EQ(SlotAt(2)->GetState(), Slot::SS_PLAYER);
}

}  // namespace
