// Players: their form inside slot records and what a snapshot copies.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/Player.h"
#include "game/backend/faction/Faction.h"
#include "game/backend/slot/Slot.h"
#include "types/Buffer.h"

namespace {

using game::backend::Player;
using game::backend::faction::Faction;
using game::backend::slot::Slot;

// Pins the stored form of a player by building the expected buffer by hand, then reads forms back
// through the constructor and Unserialize. The fields run in a fixed order: name, role as an
// integer (2 for PR_HOST, 3 for PR_CLIENT), a flag for a faction, the faction's own form as a
// nested string if the flag is set, and the difficulty level. The other tests cover what lies
// outside the form, such as the slot link and the connected and turn flags, and check that a
// failed read leaves the name and role as they were.
TEST(PlayerTest, FormWithoutFactionIsExactAndReadsBack) {
	const Player player("Lal", Player::PR_HOST, nullptr, "citizen");
	types::Buffer expected;
	expected.WriteString("Lal");
	expected.WriteInt(2);
	expected.WriteBool(false);
	expected.WriteString("citizen");
	EXPECT_EQ(player.Serialize().ToString(), expected.ToString());

	Player read(player.Serialize());
	EXPECT_EQ(read.GetPlayerName(), "Lal");
	EXPECT_EQ(read.GetRole(), Player::PR_HOST);
	EXPECT_EQ(read.GetFaction(), nullptr);
	EXPECT_EQ(read.GetDifficultyLevel(), "citizen");
}

TEST(PlayerTest, FactionTravelsAsItsOwnFormAndArrivesAsANewObject) {
	Faction faction("hive", "Human Hive");
	const Player player("Yang", Player::PR_CLIENT, &faction, "talent");
	types::Buffer expected;
	expected.WriteString("Yang");
	expected.WriteInt(3);
	expected.WriteBool(true);
	expected.WriteString(faction.Serialize().ToString());
	expected.WriteString("talent");
	EXPECT_EQ(player.Serialize().ToString(), expected.ToString());

	Player read(player.Serialize());
	ASSERT_NE(read.GetFaction(), nullptr);
	// A pointer cannot travel in the form, so the reader builds its own Faction from the nested
	// string: same id, different address.
	EXPECT_NE(read.GetFaction(), &faction);
	EXPECT_EQ(read.GetFaction()->id, "hive");
	EXPECT_EQ(read.GetDisplayName(), "Yang (Human Hive)");

	// A snapshot of a player whose faction it owns has a faction of its own
	// that outlives the original.
	auto* original = new Player(player.Serialize());
	const Player snapshot(original);
	// Deleting first gives the checks below their meaning, since a snapshot that shared the
	// pointer would now read freed memory.
	delete original;
	ASSERT_NE(snapshot.GetFaction(), nullptr);
	EXPECT_EQ(snapshot.GetFaction()->name, "Human Hive");
}

TEST(PlayerTest, ReadingIntoAPlayerKeepsWhatTheFormLacks) {
	Faction faction("gaia", "Gaians");
	Slot slot(4, nullptr);
	Player player("Old", Player::PR_SINGLE, &faction, "citizen");
	slot.SetPlayer(&player, 0, "");
	player.Connect();
	player.CompleteTurn();

	const Player other("New", Player::PR_CLIENT, nullptr, "librarian");
	types::Buffer form = other.Serialize();
	// The form's faction flag is false, so the old faction pointer becomes null. That faction
	// lives on the stack here, so the read must drop the pointer without deleting it.
	player.Unserialize(form);
	EXPECT_EQ(player.GetPlayerName(), "New");
	EXPECT_EQ(player.GetRole(), Player::PR_CLIENT);
	EXPECT_EQ(player.GetFaction(), nullptr);
	EXPECT_EQ(player.GetDifficultyLevel(), "librarian");
	EXPECT_TRUE(player.IsConnected());
	EXPECT_TRUE(player.IsTurnCompleted());
	EXPECT_EQ(player.GetSlot(), &slot);
	EXPECT_EQ(player.GetSlotIndex(), 4u);
}

TEST(PlayerTest, HostileFormChangesNothing) {
	Player player("Keep", Player::PR_SINGLE, nullptr, "citizen");
	const std::string good = Player("X", Player::PR_HOST, nullptr, "y").Serialize().ToString();
	// Every cut of a valid form, and a faction item that is no faction.
	for (size_t cut = 0; cut < good.size(); cut++) {
		// The cuts run from the empty buffer to one byte short of the full form, all against the
		// same player, so a field changed by any of them would still show in the checks at the
		// end.
		types::Buffer buf(good.substr(0, cut));
		EXPECT_THROW(player.Unserialize(buf), std::runtime_error) << cut;
	}
	types::Buffer bad;
	bad.WriteString("X");
	bad.WriteInt(1);
	bad.WriteBool(true);
	// Name, role and flag are valid and come before this item, so a reader that assigned fields as
	// it went would already have replaced "Keep" when the faction fails.
	bad.WriteString("not a faction");
	bad.WriteString("y");
	EXPECT_THROW(player.Unserialize(bad), std::runtime_error);
	EXPECT_EQ(player.GetPlayerName(), "Keep");
	EXPECT_EQ(player.GetRole(), Player::PR_SINGLE);
}

TEST(PlayerTest, SlotIndexOutlivesTheLinkAndMasterFollowsTheRole) {
	Player player("P", Player::PR_CLIENT, nullptr, "");
	EXPECT_EQ(player.GetSlotIndex(), 0u);
	Slot slot(3, nullptr);
	player.SetSlot(&slot);
	// Clearing the link resets only the pointer; the index 3 recorded by the previous call stays.
	player.SetSlot(nullptr);
	EXPECT_EQ(player.GetSlot(), nullptr);
	EXPECT_EQ(player.GetSlotIndex(), 3u);

	// A snapshot of a seated player, which queued work may keep after the
	// seat has gone, finds the seat while it lives and then only its index.
	auto* seat = new Slot(4, nullptr);
	seat->SetPlayer(&player, 0, "");
	ASSERT_EQ(player.GetSlot(), seat);
	const Player snapshot(&player);
	EXPECT_EQ(snapshot.GetSlot(), seat);
	// The snapshot must notice the end of the slot by itself, as it is a separate object from the
	// seated player; a bare copied address would dangle here.
	delete seat;
	EXPECT_EQ(snapshot.GetSlot(), nullptr);
	EXPECT_EQ(snapshot.GetSlotIndex(), 4u);

	// The first element names std::pair so that the list's element type can be deduced; the bare
	// braces after it convert to that type.
	for (const auto& [role, master] :
		{ std::pair{ Player::PR_SINGLE, true }, { Player::PR_HOST, true }, { Player::PR_CLIENT, false } }) {
		EXPECT_EQ(Player("", role, nullptr, "").IsMaster(), master) << role;
	}
}

}  // namespace
