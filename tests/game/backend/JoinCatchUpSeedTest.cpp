// The seeds of the join catch-up's fuzz target are what the host writes
// today (seats with their values and choices, producing bases, bases and
// tiles with script state), in parts as the target reads them, so a change
// of the format shows here first. The target's base manager knows one
// facility, "A". With TORVIN_WRITE_SEEDS=1 in the environment the test
// writes them instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "game/backend/base/FacilityDef.h"
#include "game/backend/base/SpriteRender.h"
#include "game/backend/base/production/Custom.h"
#include "game/backend/base/production/Facility.h"
#include "support/Seeds.h"
#include "types/Buffer.h"

namespace {

using game::backend::base::FacilityDef;
using game::backend::base::sprite_render_t;
namespace production = game::backend::base::production;

int64_t Bits(const double value) {
	int64_t bits;
	std::memcpy(&bits, &value, sizeof bits);
	return bits;
}

// One seat at the index, with an energy value and the choices as written.
std::string Seat(const int64_t index, const std::string& choices, const int64_t count) {
	types::Buffer buf;
	buf.WriteInt(1);
	buf.WriteInt(index);
	buf.WriteInt(1);
	buf.WriteString("ENERGY");
	buf.WriteInt(Bits(40.0));
	buf.WriteInt(count);
	return buf.ToString() + choices;
}

// The catch-up with the seat's bytes and nothing after: no producing base,
// no base or tile with script state.
std::string CatchUp(const std::string& seats) {
	types::Buffer rest;
	for (int i = 0; i < 3; i++) {
		rest.WriteInt(0);
	}
	return seats + rest.ToString();
}

// A part as the target reads it: the count of parts said to follow it (-128
// for a reset between games), its length in two bytes, little-endian, then
// its bytes.
std::string Part(const int8_t rest, const std::string& bytes) {
	std::string part(1, static_cast<char>(rest));
	part += static_cast<char>(bytes.size() & 0xff);
	part += static_cast<char>(bytes.size() >> 8);
	return part + bytes;
}

// The catch-up cut into that many parts in order, as the host sends it.
std::string Parts(const std::string& bytes, const size_t count) {
	std::string parts;
	const size_t size = (bytes.size() + count - 1) / count;
	for (size_t i = 0; i < count; i++) {
		parts += Part(static_cast<int8_t>(count - 1 - i), bytes.substr(std::min(i * size, bytes.size()), size));
	}
	return parts;
}

// A choice as the host writes it: its name, the reference to its form, then
// the choice itself.
std::string Choice(const production::Production& choice, const int64_t ref) {
	types::Buffer buf;
	buf.WriteString(choice.id);
	buf.WriteInt(ref);
	choice.Serialize(buf);
	return buf.ToString();
}

TEST(JoinCatchUpSeedTest, SeedsAreWhatTheWritersWrite) {
	types::Buffer none;
	none.WriteInt(0);
	const std::string nothing = CatchUp(none.ToString());

	auto a = std::make_shared<const FacilityDef>(
		"A", "Name A", "Kept", "build", 1, sprite_render_t{ "units.pcx", 0, 0, 10, 10 });
	const production::Facility build_a("BUILD_A", a, "", "build");
	const production::Custom party("PARTY", sprite_render_t{ "units.pcx", 0, 10, 10, 10 }, "Party", "", "play");
	const std::string choices = Choice(build_a, 0) + Choice(party, 0);

	types::Buffer huge;
	huge.WriteInt(int64_t{ 1 } << 40);
	huge.WriteInt(int64_t{ 1 } << 40);

	types::Buffer unknown_base;
	unknown_base.WriteInt(0);
	unknown_base.WriteInt(1);
	unknown_base.WriteInt(7);
	unknown_base.WriteString("STOCK");
	unknown_base.WriteInt(0);
	unknown_base.WriteInt(0);

	const std::string one_seat = CatchUp(Seat(0, "", 0));
	const test::seeds_t seeds = {
		{ "empty-file", "" },
		{ "nothing", Parts(nothing, 1) },
		{ "huge-counts", Parts(huge.ToString(), 1) },
		{ "one-seat-value", Parts(one_seat, 1) },
		{ "seat-out-of-range", Parts(CatchUp(Seat(9, "", 0)), 1) },
		{ "two-choices", Parts(CatchUp(Seat(1, choices, 2)), 1) },
		// The facility as a form the host let go of: the target read no
		// snapshot, so it knows no such form.
		{ "choice-of-a-retired-form", Parts(CatchUp(Seat(1, Choice(build_a, 1), 1)), 1) },
		{ "unknown-base", Parts(unknown_base.ToString(), 1) },
		{ "parts-in-order", Parts(one_seat, 3) },
		// The second of three parts is missing.
		{ "part-out-of-order", Parts(one_seat, 3).erase(3 + (one_seat.size() + 2) / 3, 3 + (one_seat.size() + 2) / 3) },
		{ "part-after-the-end", Parts(nothing, 1) + Parts(nothing, 1) + Part(3, "late") },
		{ "part-too-large", Part(1, std::string(16385, 'x')) + Parts(nothing, 1) },
		{ "reset-between-parts", Part(1, "junk") + Part(-128, "") + Parts(nothing, 2) },
		{ "negative-rest", Part(-1, one_seat) },
	};
	test::ExpectSeeds("JoinCatchUp", seeds);
}

}  // namespace
