/*
 * Checks how packets turn into bytes and back. A packet is written as a type item followed by the
 * items its type calls for, and a table of layouts here states which fields those are. The tests
 * write a packet, read the bytes through a Buffer, and compare both the raw items and the fields
 * of the packet read back. They also fix the exact bytes of a few packets, what happens to fields
 * a type does not use, and the errors for bad input. Items must be read in the order they were
 * written, since reading moves the buffer forward.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "types/Buffer.h"
#include "types/Packet.h"

namespace {

using types::Buffer;
using types::Packet;

// The characters are taken as unsigned char so that bytes above 127 do not become negative indices
// into digits.
std::string PacketHex(const std::string& s) {
	static const char digits[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : s) {
		if (!out.empty()) out += ' ';
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

// Fills every field with a distinct value that a new packet does not have, so a field sent by
// mistake or swapped with another shows up in the comparison.
Packet Filled(uint8_t type) {
	Packet p(type);
	p.num1 = 11;
	p.num2 = 22;
	p.boolean = true;
	p.num = 33;
	p.str = "text";
	p.str2 = "second";
	p.vec = { "tvid", "name" };
	return p;
}

// Sends the packet through its byte form into a fresh one. The remaining count must be 0, which
// proves that the reader takes as many bytes as the writer produced.
Packet RoundTrip(const Packet& p) {
	Buffer buf(p.Serialize().ToString());
	Packet back(Packet::PT_NONE);
	back.Unserialize(buf);
	EXPECT_EQ(buf.GetRemaining(), 0u);
	return back;
}

// The items each type carries after its type item, by tag ('I' Int, 'S'
// String, 'B' Bool), and the fields they come from.
struct Layout {
	uint8_t type;
	const char* items;
	const char* fields;
};

// The table must agree with both Serialize and Unserialize: a change to a packet's items needs a
// change here. Types 20, 25 and 255 carry nothing but the type item and are still accepted.
const Layout kLayouts[] = {
	{ 0, "", "" },
	{ 1, "", "" },
	{ 2, "SS", "vec" },
	{ 3, "", "" },
	{ 4, "", "" },
	{ 5, "IS", "num str" },
	{ 6, "S", "str" },
	{ 7, "S", "str" },
	{ 8, "IS", "num str" },
	{ 9, "I", "num2" },
	{ 10, "II", "num1 num2" },
	{ 11, "S", "str" },
	{ 12, "S", "str" },
	{ 13, "I", "num1" },
	{ 14, "", "" },
	{ 15, "I", "num" },
	{ 16, "II", "num1 num2" },
	{ 17, "IIS", "num1 num2 str" },
	{ 18, "S", "str" },
	{ 19, "SBS", "str boolean str2" },
	{ 20, "", "" },
	{ 25, "", "" },
	{ 255, "", "" },
};

// Spaces are put around both the list and the name so that only whole words match: num must not be
// found in num1, nor str in str2.
bool Uses(const Layout& layout, const std::string& field) {
	const std::string fields = std::string(" ") + layout.fields + " ";
	return fields.find(" " + field + " ") != std::string::npos;
}

TEST(PacketTest, EveryTypeCarriesExactlyItsItems) {
	for (const auto& layout : kLayouts) {
		SCOPED_TRACE(static_cast<int>(layout.type));
		const Packet sent = Filled(layout.type);
		Buffer buf(sent.Serialize().ToString());
		EXPECT_EQ(buf.ReadInt(), layout.type);
		// Each read consumes one item and throws if the tag differs, so the loop checks kinds and
		// order; the check after it catches extra items.
		for (const char* item = layout.items; *item; item++) {
			switch (*item) {
				case 'I': buf.ReadInt(); break;
				case 'S': buf.ReadString(); break;
				case 'B': buf.ReadBool(); break;
			}
		}
		EXPECT_EQ(buf.GetRemaining(), 0u);

		// Read into a fresh packet: used fields arrive, the others keep the
		// values of a new packet.
		const Packet got = RoundTrip(sent);
		EXPECT_EQ(got.type, layout.type);
		EXPECT_EQ(got.num1, Uses(layout, "num1") ? 11 : 0);
		EXPECT_EQ(got.num2, Uses(layout, "num2") ? 22 : 0);
		EXPECT_EQ(got.num, Uses(layout, "num") ? 33 : 0);
		EXPECT_EQ(got.boolean, Uses(layout, "boolean"));
		EXPECT_EQ(got.str, Uses(layout, "str") ? "text" : "");
		EXPECT_EQ(got.str2, Uses(layout, "str2") ? "second" : "");
		EXPECT_EQ(got.vec, Uses(layout, "vec") ? (std::vector<std::string>{ "tvid", "name" })
											   : std::vector<std::string>{});
	}
}

// An item is a tag byte, a four-byte length with the low byte first, the payload and one closing
// byte. In these cases the closing byte equals the exclusive-or of the payload: for the text e1 it
// is 0x65 ^ 0x31 = 0x54, and for an empty text 0.
TEST(PacketTest, ExactBytes) {
	EXPECT_EQ(PacketHex(Packet(Packet::PT_PING).Serialize().ToString()),
		"02 08 00 00 00 03 00 00 00 00 00 00 00 03");

	Packet flags(Packet::PT_FLAGS_UPDATE);
	flags.num1 = 2;
	flags.num2 = 0x81;
	EXPECT_EQ(PacketHex(flags.Serialize().ToString()),
		"02 08 00 00 00 0A 00 00 00 00 00 00 00 0A "
		"02 08 00 00 00 02 00 00 00 00 00 00 00 02 "
		"02 08 00 00 00 81 00 00 00 00 00 00 00 81");

	Packet auth(Packet::PT_AUTH);
	auth.vec = { "", "" };
	EXPECT_EQ(PacketHex(auth.Serialize().ToString()),
		"02 08 00 00 00 02 00 00 00 00 00 00 00 02 04 00 00 00 00 00 04 00 00 00 00 00");

	Packet event(Packet::PT_GAME_EVENT_RESPONSE);
	event.str = "e1";
	event.boolean = false;
	EXPECT_EQ(PacketHex(event.Serialize().ToString()),
		"02 08 00 00 00 13 00 00 00 00 00 00 00 13 04 02 00 00 00 65 31 54 01 01 00 00 00 00 00 "
		"04 00 00 00 00 00");
}

TEST(PacketTest, ValuesOfSingleTypes) {
	Packet auth(Packet::PT_AUTH);
	auth.vec = { "", "player" };
	Packet got_auth(Packet::PT_NONE);
	// The receiver starts with three entries and must end with two, so reading replaces the list
	// and does not append to it.
	got_auth.vec = { "old", "list", "longer" };
	Buffer auth_bytes(auth.Serialize().ToString());
	got_auth.Unserialize(auth_bytes);
	EXPECT_EQ(got_auth.vec, (std::vector<std::string>{ "", "player" }));

	// A list left short is sent as empty texts, never read past its end.
	Packet short_auth(Packet::PT_AUTH);
	short_auth.vec = { "only" };
	EXPECT_EQ(RoundTrip(short_auth).vec, (std::vector<std::string>{ "only", "" }));
	EXPECT_EQ(RoundTrip(Packet(Packet::PT_AUTH)).vec, (std::vector<std::string>{ "", "" }));

	Packet rejected(Packet::PT_GAME_EVENT_RESPONSE);
	rejected.str = "event-7";
	const Packet got = RoundTrip(rejected);
	EXPECT_EQ(got.str, "event-7");
	EXPECT_FALSE(got.boolean);
	EXPECT_EQ(got.str2, "");

	// The game state is one byte: only the low byte of the integer is kept.
	Packet state(Packet::PT_GAME_STATE);
	state.num1 = 2;
	EXPECT_EQ(RoundTrip(state).num1, 2);
	// 0x1203 keeps 0x03, which is 3; -1 has a low byte of 0xFF and comes back as 255, not as -1.
	state.num1 = 0x1203;
	EXPECT_EQ(RoundTrip(state).num1, 3);
	state.num1 = -1;
	EXPECT_EQ(RoundTrip(state).num1, 255);
	// Looking at the raw item shows that the cut is made while writing: the bytes already hold
	// 255.
	Buffer state_bytes(state.Serialize().ToString());
	state_bytes.ReadInt();
	EXPECT_EQ(state_bytes.ReadInt(), 255);

	Packet chunk(Packet::PT_DOWNLOAD_NEXT_CHUNK_RESPONSE);
	chunk.num1 = 32768;
	chunk.num2 = 7232;
	// The text consists of zero bytes only, so it arrives whole only if its length is carried and
	// not found by searching for a terminator.
	chunk.str = std::string(7232, '\0');
	const Packet got_chunk = RoundTrip(chunk);
	EXPECT_EQ(got_chunk.num1, 32768);
	EXPECT_EQ(got_chunk.num2, 7232);
	EXPECT_EQ(got_chunk.str, chunk.str);

	// Unused fields keep whatever the receiving packet held.
	Packet receiver(Packet::PT_NONE);
	receiver.str = "kept";
	Buffer pong(Packet(Packet::PT_PONG).Serialize().ToString());
	receiver.Unserialize(pong);
	EXPECT_EQ(receiver.type, Packet::PT_PONG);
	EXPECT_EQ(receiver.str, "kept");

	EXPECT_EQ(receiver.GetNamespace(), "Packet::");
	EXPECT_EQ(receiver.GetClassName(), "Packet");
}

TEST(PacketTest, BadInputIsRefused) {
	// Returns the message of the std::runtime_error that reading throws, or a marker when it
	// succeeds. Other exception types are not caught here and fail the test.
	const auto error_of = [](const std::string& bytes) -> std::string {
		Buffer buf(bytes);
		Packet p(Packet::PT_NONE);
		try {
			p.Unserialize(buf);
		} catch (const std::runtime_error& e) {
			return e.what();
		}
		return "(no error)";
	};
	// The type item is complete but the string item that should follow is absent, so the failure
	// comes while reading the next header.
	Buffer type_only;
	type_only.WriteInt(Packet::PT_SLOT_UPDATE);
	EXPECT_EQ(error_of(type_only.ToString()), "buffer ends prematurely (while reading header)");
	EXPECT_EQ(error_of(""), "buffer ends prematurely (while reading header)");

	Buffer wrong_item;
	wrong_item.WriteInt(Packet::PT_MESSAGE);
	wrong_item.WriteInt(5);
	// The message names the expected tag first: 4 for a string, against the 2 of the integer
	// found.
	EXPECT_EQ(error_of(wrong_item.ToString()), "unexpected type on buffer read ( 4 != 2 )");

	// A type outside the record's one byte is refused, not cut to its low byte.
	for (int64_t type : { int64_t(256), int64_t(258), int64_t(-1), INT64_MIN }) {
		// Cut to one byte, 256 would pass as type 0, 258 as type 2 and -1 as type 255, so the
		// range has to be checked on the full integer.
		Buffer buf;
		buf.WriteInt(type);
		EXPECT_EQ(error_of(buf.ToString()), "invalid packet type ( " + std::to_string(type) + " )");
	}

	// Items after the last expected one are ignored: a flags update with a
	// trailing empty text reads as slot and flags.
	Buffer trailing;
	trailing.WriteInt(Packet::PT_FLAGS_UPDATE);
	trailing.WriteInt(4);
	trailing.WriteInt(0x10);
	trailing.WriteString("");
	Buffer in(trailing.ToString());
	Packet p(Packet::PT_NONE);
	p.Unserialize(in);
	EXPECT_EQ(p.num1, 4);
	EXPECT_EQ(p.num2, 0x10);
	EXPECT_EQ(p.str, "");
}

}  // namespace
