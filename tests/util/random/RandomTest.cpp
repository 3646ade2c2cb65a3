#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "util/random/MersenneTwister.h"
#include "util/random/Random.h"

namespace {

using util::random::Random;
using util::random::state_t;

// From a state {v, 0, 0, 0} the next output is v and the one after is
// rotl(v, 17), which lets a test choose what a draw sees.
Random WithNextOutput(uint32_t v) {
	Random r(1);
	r.SetState({ v, 0, 0, 0 });
	return r;
}

state_t StateAfterSteps(state_t start, int steps) {
	Random r(1);
	r.SetState(start);
	for (int i = 0; i < steps; i++) {
		r.Next();
	}
	return r.GetState();
}

std::vector<int> Iota(int n) {
	std::vector<int> v(n);
	std::iota(v.begin(), v.end(), 0);
	return v;
}

TEST(RandomTest, SeedOneGivesItsStateAndOutputs) {
	Random r(1);
	EXPECT_EQ(r.GetStateString(), "2457529638:320841987:1963630008:2794910341");
	EXPECT_EQ(r.Next(), 2723230452u);
	EXPECT_EQ(r.Next(), 519702369u);
	EXPECT_EQ(r.Next(), 858478259u);

	r.SetSeed(1);
	EXPECT_EQ(r.GetStateString(), "2457529638:320841987:1963630008:2794910341");
}

TEST(RandomTest, StepFromAGivenState) {
	Random r(5);
	r.SetState({ 1, 2, 3, 4 });
	EXPECT_EQ(r.GetStateString(), "1:2:3:4");
	EXPECT_EQ(r.Next(), 4026925059u);
	EXPECT_EQ(r.GetState(), (state_t{ 393218, 7, 4026531845u, 4026925059u }));
	EXPECT_EQ(r.GetStateString(), "393218:7:4026531845:4026925059");
}

TEST(RandomTest, SeedZero) {
	// SetSeed(0) really seeds with 0.
	Random a(7);
	Random b(8);
	a.SetSeed(0);
	b.SetSeed(0);
	EXPECT_EQ(a.GetState(), b.GetState());

	// The constructor draws a seed instead; its logged state reproduces the run.
	Random c(0);
	Random d(0);
	EXPECT_NE(c.GetState(), d.GetState());
	const std::string text = c.GetStateString();
	std::vector<uint32_t> draws;
	for (int i = 0; i < 8; i++) {
		draws.push_back(c.GetUInt(0, 1000));
	}
	d.SetState(Random::ParseState(text));
	for (int i = 0; i < 8; i++) {
		EXPECT_EQ(d.GetUInt(0, 1000), draws[i]);
	}
}

TEST(RandomTest, LogsEveryStateChange) {
	test::LogCapture log;
	Random r(1);
	const std::string prefix = "<Util::Random::#" + std::to_string(r.GetObjectId()) + "> State set to ";
	EXPECT_TRUE(log.Contains(prefix + "2457529638:320841987:1963630008:2794910341"));
	r.SetState({ 1, 2, 3, 4 });
	EXPECT_TRUE(log.Contains(prefix + "1:2:3:4"));
	r.SetSeed(1);
	EXPECT_EQ(log.Lines().size(), 3u);
	r.Next();
	r.GetStateString();
	EXPECT_EQ(log.Lines().size(), 3u);
	EXPECT_EQ(r.GetNamespace(), "Util::Random::");
	EXPECT_EQ(r.GetClassName(), "Random");
}

TEST(RandomTest, GetUInt) {
	Random r(1);
	r.SetState({ 1, 2, 3, 4 });
	EXPECT_EQ(r.GetUInt(7, 7), 7u);
	EXPECT_EQ(r.GetStateString(), "393218:7:4026531845:4026925059");

	EXPECT_EQ(WithNextOutput(4294967295u).GetUInt(0, 4294967294u), 0u);
	EXPECT_EQ(WithNextOutput(4294967294u).GetUInt(0, 4294967294u), 4294967294u);
	EXPECT_EQ(WithNextOutput(25).GetUInt(10, 19), 15u);
	// max < min wraps: the width is 12 and the result wraps past 2^32.
	EXPECT_EQ(WithNextOutput(7).GetUInt(4294967290u, 5), 1u);

	// The full range (a width of 0) returns the output itself.
	EXPECT_EQ(WithNextOutput(4294967295u).GetUInt(0, 4294967295u), 4294967295u);
	EXPECT_EQ(WithNextOutput(123456789u).GetUInt(0, 4294967295u), 123456789u);
	EXPECT_EQ(WithNextOutput(10).GetUInt(5, 4), 15u);
}

TEST(RandomTest, GetInt64) {
	Random r(1);
	r.SetState({ 1, 2, 3, 4 });
	EXPECT_EQ(r.GetInt64(5, 5), 5);
	EXPECT_EQ(r.GetState(), StateAfterSteps({ 1, 2, 3, 4 }, 2));

	// The first output is the high half: 3 then rotl(3, 17) = 393216.
	EXPECT_EQ(WithNextOutput(3).GetInt64(0, INT64_MAX), 3ll * 4294967296ll + 393216);
	// 4294967295 becomes 0 in both halves.
	EXPECT_EQ(WithNextOutput(4294967295u).GetInt64(0, INT64_MAX), 0);
	// A negative 64-bit value is used by its magnitude.
	EXPECT_EQ(WithNextOutput(4294967294u).GetInt64(-50, 50), -7);
	EXPECT_EQ(WithNextOutput(4294967294u).GetInt64(0, 999), 369);
}

TEST(RandomTest, GetInt64KeepsTheMostNegativeValueInRange) {
	// This state's outputs are 2^31 and 4294967295: the value is -2^63, whose
	// magnitude does not exist, so its remainder is negative.
	const state_t most_negative{ 2147483648u, 0, 0, 167699672u };
	Random r(1);
	r.SetState(most_negative);
	EXPECT_EQ(r.Next(), 2147483648u);
	EXPECT_EQ(r.Next(), 4294967295u);

	r.SetState(most_negative);
	// 2^63 mod 10 = 8: the remainder -8 is moved up by the width to 2.
	EXPECT_EQ(r.GetInt64(0, 9), 2);
	r.SetState(most_negative);
	// 2^63 mod 11 = 8: -8 + 11 = 3 above min.
	EXPECT_EQ(r.GetInt64(-5, 5), -2);
	// Ranges outside the contract give some value rather than a fault.
	r.SetState(most_negative);
	r.GetInt64(INT64_MIN, INT64_MAX);
	r.SetState(most_negative);
	EXPECT_EQ(r.GetInt64(10, 8), 10);
	r.SetState(most_negative);
	r.GetInt64(INT64_MAX, INT64_MIN);
}

TEST(RandomTest, GetFloat) {
	EXPECT_EQ(WithNextOutput(4294967168u).GetFloat(0.0f, 1.0f), 1.0f);
	EXPECT_EQ(WithNextOutput(4294967295u).GetFloat(0.0f, 1.0f), 1.0f);
	EXPECT_EQ(WithNextOutput(4294967167u).GetFloat(0.0f, 1.0f), 0.99999994f);
	EXPECT_EQ(WithNextOutput(0).GetFloat(-2.0f, 3.0f), -2.0f);
	EXPECT_EQ(WithNextOutput(2147483648u).GetFloat(-1.0f, 3.0f), 1.0f);
	// 16777217 rounds to 16777216 (ties to even) before scaling.
	EXPECT_EQ(WithNextOutput(16777217u).GetFloat(0.0f, 4294967296.0f), 16777216.0f);
	// The width is rounded to single precision before it scales: 0.1f - (-0.2f)
	// in float, not in double.
	const float width = 0.1f - -0.2f;
	EXPECT_EQ(WithNextOutput(3000000000u).GetFloat(-0.2f, 0.1f), (3000000000.0f * 0x1p-32f) * width + -0.2f);
}

TEST(RandomTest, GetBoolAndChance) {
	EXPECT_TRUE(WithNextOutput(5).GetBool());
	EXPECT_FALSE(WithNextOutput(6).GetBool());
	EXPECT_TRUE(WithNextOutput(6).Chance(3));
	EXPECT_FALSE(WithNextOutput(7).Chance(3));
	EXPECT_TRUE(WithNextOutput(4294967295u).Chance(1));

	// Chance(0) is never true and still takes its step.
	for (uint32_t v : { 0u, 1u, 4294967295u }) {
		Random r = WithNextOutput(v);
		EXPECT_FALSE(r.Chance(0));
		EXPECT_EQ(r.GetState(), StateAfterSteps({ v, 0, 0, 0 }, 1));
	}
}

TEST(RandomTest, ShuffleExamples) {
	Random r(1);
	r.SetState({ 1, 2, 3, 4 });
	std::vector<int> ten = Iota(10);
	r.Shuffle(ten);
	EXPECT_EQ(ten, (std::vector<int>{ 9, 6, 5, 2, 1, 0, 3, 7, 8, 4 }));
	EXPECT_EQ(r.GetStateString(), "393218:7:4026531845:4026925059");

	r.SetState({ 1, 2, 3, 4 });
	std::vector<int> seven = Iota(7);
	r.Shuffle(seven);
	EXPECT_EQ(seven, (std::vector<int>{ 5, 3, 6, 2, 4, 1, 0 }));
	EXPECT_EQ(r.GetStateString(), "393218:7:4026531845:4026925059");
}

TEST(RandomTest, ShuffleOfTinyLists) {
	const state_t after_one = StateAfterSteps({ 1, 2, 3, 4 }, 1);
	Random r(1);

	r.SetState({ 1, 2, 3, 4 });
	std::vector<int> empty;
	r.Shuffle(empty);
	EXPECT_TRUE(empty.empty());
	EXPECT_EQ(r.GetState(), after_one);

	r.SetState({ 1, 2, 3, 4 });
	std::vector<int> one{ 42 };
	r.Shuffle(one);
	EXPECT_EQ(one, std::vector<int>{ 42 });
	EXPECT_EQ(r.GetState(), after_one);

	// Two items: one U(0, 1), which is the top bit of the engine's first output;
	// 0 swaps them.
	int swapped = 0;
	for (uint32_t seed = 1; seed <= 64; seed++) {
		Random g(seed);
		Random copy(seed);
		const uint32_t engine_seed = copy.Next() % 0xffffffffu;
		std::vector<char> two{ 'a', 'b' };
		g.Shuffle(two);
		const bool expect_swap = (util::random::MersenneTwister(engine_seed).Next() >> 31) == 0;
		EXPECT_EQ(two, expect_swap ? (std::vector<char>{ 'b', 'a' }) : (std::vector<char>{ 'a', 'b' })) << seed;
		swapped += expect_swap;
	}
	EXPECT_GT(swapped, 0);
	EXPECT_LT(swapped, 64);
}

TEST(RandomTest, ShuffleOfLargeListsIsAPermutation) {
	// Past 65535 items every item takes a draw of its own.
	for (int n : { 65535, 65536, 70001 }) {
		Random r(99);
		std::vector<int> items = Iota(n);
		r.Shuffle(items);
		EXPECT_NE(items, Iota(n));
		std::vector<int> sorted = items;
		std::sort(sorted.begin(), sorted.end());
		EXPECT_EQ(sorted, Iota(n));
	}
}

TEST(MersenneTwisterTest, MatchesTheStandardEngine) {
	// The C++ standard fixes the 10000th output of the default-seeded engine.
	util::random::MersenneTwister mt(5489);
	uint32_t v = 0;
	for (int i = 0; i < 10000; i++) {
		v = mt.Next();
	}
	EXPECT_EQ(v, 4123659995u);
}

#if defined(__GLIBCXX__)
// The shuffle must permute exactly like this standard library's; where it is the
// library in use, compare against it directly, across both of its procedures.
TEST(MersenneTwisterTest, ShuffleAgreesWithTheStandardLibrary) {
	std::vector<size_t> sizes;
	for (size_t n = 0; n <= 300; n++) {
		sizes.push_back(n);
	}
	for (size_t n : { 1000, 65534, 65535, 65536, 65537, 100000 }) {
		sizes.push_back(n);
	}
	uint32_t seed = 1;
	for (size_t n : sizes) {
		seed = seed * 747796405u + 2891336453u;
		Random r(1);
		r.SetState({ seed, seed ^ 0x5bd1e995u, 3, 4 });
		Random copy(1);
		copy.SetState(r.GetState());
		std::vector<uint32_t> ours(n);
		std::iota(ours.begin(), ours.end(), 0u);
		std::vector<uint32_t> theirs = ours;
		r.Shuffle(ours);
		std::mt19937 engine(copy.Next() % 0xffffffffu);
		std::shuffle(theirs.begin(), theirs.end(), engine);
		ASSERT_EQ(ours, theirs) << n;
	}

	// Draws beyond one engine output.
	util::random::MersenneTwister mt(77);
	std::mt19937 engine(77);
	const uint64_t highs[] = { 4294967295u, 4294967296u, uint64_t{ 1 } << 40, UINT64_MAX };
	for (uint64_t high : highs) {
		std::uniform_int_distribution<uint64_t> dist(0, high);
		for (int i = 0; i < 50; i++) {
			ASSERT_EQ(mt.Uniform(high), dist(engine)) << high;
		}
	}
}
#endif

TEST(RandomTest, ParseState) {
	EXPECT_EQ(Random::ParseState("1:2:3:4"), (state_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Random::ParseState("1:2:3:4:5"), (state_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Random::ParseState(" 1:\t2:\n3: 4"), (state_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Random::ParseState("4294967295:0:00012:4294967295"), (state_t{ 4294967295u, 0, 12, 4294967295u }));
	// A minus negates modulo 2^32; whatever follows a number's digits is ignored.
	EXPECT_EQ(Random::ParseState("-1:+2:-0:7x"), (state_t{ 4294967295u, 2, 0, 7 }));
	EXPECT_EQ(Random::ParseState("1abc:2 3:3:4 5"), (state_t{ 1, 2, 3, 4 }));
	EXPECT_EQ(Random::ParseState("2457529638:320841987:1963630008:2794910341"),
		(state_t{ 2457529638u, 320841987u, 1963630008u, 2794910341u }));
	EXPECT_EQ(Random::ParseState(std::string("1:2:3:4\0" "9", 9)), (state_t{ 1, 2, 3, 4 }));

	for (const char* text : { "", "1:2:3", "1:2:3:", "1::3:4", ":2:3:4", "x:2:3:4", "1:2:3:4294967296",
			 "4294967296:1:2:3", "-4294967296:1:2:3", "99999999999999999999999:1:2:3", "1:2:3:x", "1:2:3: ",
			 "- 1:2:3:4", "+:2:3:4", "--1:2:3:4", "1;2;3;4", "1 2 3 4" }) {
		try {
			Random::ParseState(text);
			ADD_FAILURE() << "accepted \"" << text << "\"";
		} catch (const std::runtime_error& e) {
			EXPECT_STREQ(e.what(), "Invalid state format") << text;
		}
	}
}

TEST(RandomTest, StateTextRoundTrips) {
	Random r(1);
	for (const state_t& s : { state_t{ 0, 0, 0, 0 }, state_t{ 4294967295u, 1, 10, 100 } }) {
		r.SetState(s);
		EXPECT_EQ(r.GetState(), s);
		EXPECT_EQ(Random::ParseState(r.GetStateString()), s);
	}
	r.SetState({ 0, 0, 0, 0 });
	EXPECT_EQ(r.GetStateString(), "0:0:0:0");
}

}  // namespace
