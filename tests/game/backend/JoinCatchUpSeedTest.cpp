// The seeds of the join catch-up's fuzz target are what the host writes
// today (seats with their values and choices, producing bases, bases and
// tiles with script state), so a change of the format shows here first. The
// target's base manager knows one facility, "A". With TORVIN_WRITE_SEEDS=1 in
// the environment the test writes them instead.
#include <gtest/gtest.h>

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

	const test::seeds_t seeds = {
		{ "empty-file", "" },
		{ "nothing", nothing },
		{ "huge-counts", huge.ToString() },
		{ "one-seat-value", CatchUp(Seat(0, "", 0)) },
		{ "seat-out-of-range", CatchUp(Seat(9, "", 0)) },
		{ "two-choices", CatchUp(Seat(1, choices, 2)) },
		// The facility as a form the host let go of: the target read no
		// snapshot, so it knows no such form.
		{ "choice-of-a-retired-form", CatchUp(Seat(1, Choice(build_a, 1), 1)) },
		{ "unknown-base", unknown_base.ToString() },
	};
	test::ExpectSeeds("JoinCatchUp", seeds);
}

}  // namespace
