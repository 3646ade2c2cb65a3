// Seats: states, flags, the seat and list forms, and hostile lists.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "game/backend/Player.h"
#include "game/backend/base/SpriteRender.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/slot/Slot.h"
#include "game/backend/slot/Slots.h"
#include "types/Buffer.h"

namespace {

using game::backend::Player;
using game::backend::slot::Slot;
using game::backend::slot::Slots;

TEST(SlotTest, SeatStatesFollowPlayersAndCloseAfterClear) {
	Slot slot(0, nullptr);
	EXPECT_EQ(slot.GetState(), Slot::SS_OPEN);
	EXPECT_EQ(slot.GetPlayerFlags(), 0);

	Player first("A", Player::PR_HOST, nullptr, "");
	Player second("B", Player::PR_CLIENT, nullptr, "");
	slot.SetPlayer(&first, 7, "10.0.0.7");
	// Flags are set between the two SetPlayer calls so that the second call has something to
	// clear.
	slot.SetPlayerFlags(Slot::PF_READY | Slot::PF_GAME_SYNCED);
	// A taken seat keeps its player; cid and address change, flags clear.
	slot.SetPlayer(&second, 9, "10.0.0.9");
	EXPECT_EQ(slot.GetPlayer(), &first);
	EXPECT_EQ(second.GetSlot(), nullptr);
	EXPECT_EQ(slot.GetCid(), 9);
	EXPECT_EQ(slot.GetRemoteAddress(), "10.0.0.9");
	EXPECT_EQ(slot.GetPlayerFlags(), 0);

	// The request waits until the seat is emptied: UnsetPlayer hands back the player, then leaves
	// the seat closed instead of open, with cid and address reset.
	slot.SetCloseAfterClear();
	EXPECT_EQ(slot.UnsetPlayer(), &first);
	EXPECT_EQ(first.GetSlot(), nullptr);
	EXPECT_EQ(slot.GetState(), Slot::SS_CLOSED);
	EXPECT_EQ(slot.GetCid(), 0);
	EXPECT_EQ(slot.GetRemoteAddress(), "");

	// A closed seat still accepts a player. The close request was used up by the first
	// UnsetPlayer, so emptying the seat this time leaves it open.
	slot.SetPlayer(&second, 1, "");
	EXPECT_EQ(second.GetSlot(), &slot);
	slot.UnsetPlayer();
	EXPECT_EQ(slot.GetState(), Slot::SS_OPEN);
}

// The state owns the players, the list its slots: a slot that goes leaves
// its player without a pointer to it.
TEST(SlotTest, AGoneSlotLeavesItsPlayerUnseated) {
	// The player is declared outside the block so that it outlives the list and can be inspected
	// after the list is destroyed.
	Player player("A", Player::PR_CLIENT, nullptr, "");
	{
		Slots slots(nullptr);
		slots.Resize(3);
		slots.GetSlot(2)->SetPlayer(&player, 4, "");
		ASSERT_EQ(player.GetSlot(), slots.GetSlot(2));
		slots.Clear();
		EXPECT_EQ(player.GetSlot(), nullptr);
		// Only the pointer is dropped. The index is kept, so the player still reports seat 2 after
		// that slot is gone.
		EXPECT_EQ(player.GetSlotIndex(), 2u);
		slots.Resize(1);
		// The player is left seated on purpose: the end of the block destroys the list, and the
		// destructor has to unseat the player just as Clear did.
		slots.GetSlot(0)->SetPlayer(&player, 4, "");
	}
	EXPECT_EQ(player.GetSlot(), nullptr);
}

TEST(SlotTest, FlagsAndValues) {
	Slot slot(0, nullptr);
	slot.SetPlayerFlag(Slot::PF_READY);
	slot.SetPlayerFlag(Slot::PF_GAME_INITIALIZED);
	// A mask matches when at least one of its bits is set: ready is set and game synced is not,
	// yet the pair gives true. To require several flags, a caller has to test each one.
	EXPECT_TRUE(slot.HasPlayerFlag(Slot::PF_READY | Slot::PF_GAME_SYNCED));
	EXPECT_FALSE(slot.HasPlayerFlag(Slot::PF_GAME_SYNCED));
	slot.UnsetPlayerFlag(Slot::PF_READY);
	EXPECT_EQ(slot.GetPlayerFlags(), Slot::PF_GAME_INITIALIZED);

	// A key that was never stored reads as 0.0. AddValue starts from that and returns the new
	// total, so 10 and then -10 give 10.0 and 0.0.
	EXPECT_EQ(slot.GetValue("energy"), 0.0);
	EXPECT_EQ(slot.AddValue("energy", 10), 10.0);
	EXPECT_EQ(slot.AddValue("energy", -10), 0.0);
	EXPECT_EQ(slot.AddValue("other", 2.5), 2.5);
}

// The items are the state, the linked identifier and the number of production choices. An open
// seat writes no player and no flags, so the reader must look at the state before it knows what
// follows.
TEST(SlotTest, OpenSeatFormHasThreeItems) {
	Slot slot(2, nullptr);
	slot.SetLinkedTVID("0123456789abcdef");
	types::Buffer expected;
	expected.WriteInt(Slot::SS_OPEN);
	expected.WriteString("0123456789abcdef");
	expected.WriteInt(0);
	EXPECT_EQ(slot.Serialize().ToString(), expected.ToString());
}

TEST(SlotTest, TakenSeatFormRoundTripsIntoANewOrExistingPlayer) {
	Slot host_slot(1, nullptr);
	Player player("Deirdre", Player::PR_CLIENT, nullptr, "talent");
	host_slot.SetPlayer(&player, 3, "1.2.3.4");
	host_slot.SetPlayerFlag(Slot::PF_READY);

	// A taken seat puts the nested player form and the flags between the state and the linked
	// identifier. The cid and the remote address are not written, so the other side does not learn
	// them.
	types::Buffer expected;
	expected.WriteInt(Slot::SS_PLAYER);
	expected.WriteString(player.Serialize().ToString());
	expected.WriteInt(Slot::PF_READY);
	expected.WriteString("");
	expected.WriteInt(0);
	const std::string form = host_slot.Serialize().ToString();
	ASSERT_EQ(form, expected.ToString());

	Slot client_slot(1, nullptr);
	types::Buffer buf(form);
	client_slot.Unserialize(buf);
	// The reading slot had no player, so it created one on the heap. The slot does not own it,
	// which is why the test deletes it at the end.
	Player* learned = client_slot.GetPlayer();
	ASSERT_NE(learned, nullptr);
	EXPECT_EQ(learned->GetPlayerName(), "Deirdre");
	EXPECT_EQ(learned->GetSlot(), &client_slot);
	EXPECT_EQ(learned->GetSlotIndex(), 1u);
	EXPECT_EQ(client_slot.GetPlayerFlags(), Slot::PF_READY);

	// A later form is read into the same player.
	player.SetDifficultyLevel("librarian");
	types::Buffer again(host_slot.Serialize().ToString());
	client_slot.Unserialize(again);
	// The object is updated in place, so pointers to the player held elsewhere stay valid across
	// later forms.
	EXPECT_EQ(client_slot.GetPlayer(), learned);
	EXPECT_EQ(learned->GetDifficultyLevel(), "librarian");

	// A form without a player lets the seat's player go.
	types::Buffer open(Slot(1, nullptr).Serialize().ToString());
	client_slot.Unserialize(open);
	EXPECT_EQ(client_slot.GetPlayer(), nullptr);
	EXPECT_EQ(learned->GetSlot(), nullptr);
	delete learned;
}

// A player joining a game under way reads the seats before it has the world
// their choices name: a seat's list of choices that names a facility or unit
// this side does not know is left out whole (the join's catch-up brings it,
// in the host's order), while one it knows whole is taken. A list still has
// to read.
TEST(SlotTest, ChoicesNamingWhatThisSideLacksAreLeftOutWhole) {
	// Each choice is its key followed directly by the items of its definition, with no nested
	// string around them. A reader that skips a choice therefore still has to read through all its
	// items to find the next one.
	const auto form = [](bool with_facility) {
		types::Buffer buf;
		buf.WriteInt(Slot::SS_OPEN);
		buf.WriteString("");
		buf.WriteInt(with_facility ? 2 : 1);
		buf.WriteString("STOCK");
		game::backend::base::production::Custom("STOCK", game::backend::base::sprite_render_t(), "Stock", "", "")
			.Serialize(buf);
		if (with_facility) {
			buf.WriteString("TANKS");
			buf.WriteString("TANKS");
			buf.WriteInt(game::backend::base::production::Production::PT_FACILITY);
			buf.WriteString("");
			buf.WriteString("");
			buf.WriteString("RECYCLING_TANKS");
		}
		return buf.ToString();
	};
	Slot slot(1, nullptr);
	types::Buffer lacking(form(true));
	slot.Unserialize(lacking);
	// STOCK is dropped along with TANKS, since a partly taken list would differ from the host's.
	// Nothing is left in the buffer, so whatever followed the list could still be read in step.
	EXPECT_TRUE(slot.GetProductionChoices().empty());
	EXPECT_EQ(lacking.GetRemaining(), 0u);
	types::Buffer known(form(false));
	slot.Unserialize(known);
	EXPECT_NE(slot.FindProductionChoice("STOCK"), nullptr);
	// The catch-up's reading of the same list refuses what it cannot know.
	types::Buffer strict(form(true));
	// State and linked identifier are taken off first, because ReadProductionChoices starts at the
	// count.
	strict.ReadInt();
	strict.ReadString();
	Slot other(1, nullptr);
	EXPECT_THROW(other.ReadProductionChoices(strict), std::runtime_error);
}

TEST(SlotTest, HostileSeatFormsAreRefused) {
	// Flags are written only for a taken seat; with another state the flags argument has no effect
	// on the form.
	const auto form = [](int64_t state, int64_t flags) {
		types::Buffer buf;
		buf.WriteInt(state);
		if (state == Slot::SS_PLAYER) {
			buf.WriteString(Player("x", Player::PR_CLIENT, nullptr, "").Serialize().ToString());
			buf.WriteInt(flags);
		}
		buf.WriteString("");
		buf.WriteInt(0);
		return buf.ToString();
	};
	// The first two pairs have a state outside the known ones. The last two are taken seats with
	// flags that do not fit in eight unsigned bits: 256 is one too large and -1 is negative.
	for (const auto& [state, flags] : { std::pair<int64_t, int64_t>{ 3, 0 }, { -1, 0 }, { 2, 256 }, { 2, -1 } }) {
		Slot slot(0, nullptr);
		types::Buffer buf(form(state, flags));
		EXPECT_THROW(slot.Unserialize(buf), std::runtime_error) << state << " " << flags;
		// When the flags are refused, the player item before them has already been read, so the
		// seat may hold a new player. Deleting a null pointer does nothing, which covers the other
		// pairs.
		delete slot.GetPlayer();
	}
}

TEST(SlotsTest, ResizeKeepsSlotsInPlace) {
	Slots slots(nullptr);
	slots.Resize(7);
	ASSERT_EQ(slots.GetCount(), 7u);
	Slot* first = slots.GetSlot(0);
	for (uint64_t i = 0; i < 7; i++) {
		EXPECT_EQ(slots.GetSlot(i)->GetIndex(), i);
	}
	// Shrinking removes slots from the end. Those that stay keep their address through shrinking
	// and growing, so a Slot pointer held by a player remains valid.
	slots.Resize(3);
	EXPECT_EQ(slots.GetCount(), 3u);
	// The first index past the end throws; it does not give a null pointer.
	EXPECT_THROW(slots.GetSlot(3), std::out_of_range);
	slots.Resize(9);
	EXPECT_EQ(slots.GetSlot(0), first);
	EXPECT_EQ(slots.GetSlot(8)->GetIndex(), 8u);
	slots.Clear();
	EXPECT_EQ(slots.GetCount(), 0u);
}

TEST(SlotsTest, ListFormRoundTripsAndHostileCountsAreRefused) {
	Slots host(nullptr);
	host.Resize(3);
	host.GetSlot(1)->SetLinkedTVID("abc");
	const std::string form = host.Serialize().ToString();

	types::Buffer expected;
	expected.WriteInt(3);
	for (uint64_t i = 0; i < 3; i++) {
		expected.WriteString(host.GetSlot(i)->Serialize().ToString());
	}
	EXPECT_EQ(form, expected.ToString());

	Slots client(nullptr);
	// The client starts with more slots than the form lists, so reading has to shrink the list to
	// three as well as fill it.
	client.Resize(5);
	types::Buffer buf(form);
	client.Unserialize(buf);
	EXPECT_EQ(client.GetCount(), 3u);
	EXPECT_EQ(client.GetSlot(1)->GetLinkedTVID(), "abc");

	// One seat follows each count. A count of 2 runs out of data at the second seat, and 2 to the
	// power of 40 has to be refused without trying to create that many slots.
	for (const int64_t count : { int64_t{ -1 }, int64_t{ 1 } << 40, int64_t{ 2 } }) {
		types::Buffer hostile;
		hostile.WriteInt(count);
		hostile.WriteString(host.GetSlot(0)->Serialize().ToString());
		EXPECT_THROW(client.Unserialize(hostile), std::runtime_error) << count;
	}
}

}  // namespace
