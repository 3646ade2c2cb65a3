/*
 * Checks that a request owns the heap data its pointers refer to: copying or assigning one
 * duplicates that data, moving one hands it over, and types without such data leave their fields
 * alone. The tests fill the part of request.data that belongs to the type, make a second request
 * from the first, then compare pointers and contents. Freeing is left to the destructors, so the
 * test bodies delete no request data themselves. The last test covers the simpler BackendRequest,
 * whose copy has to carry its type and animation id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/BackendRequest.h"
#include "game/FrontendRequest.h"
#include "game/backend/faction/Faction.h"

namespace {

using game::FrontendRequest;

TEST(FrontendRequestTest, NewRequestHasEveryFieldZero) {
	const FrontendRequest request(FrontendRequest::FR_UNIT_SPAWN);
	EXPECT_EQ(request.type, FrontendRequest::FR_UNIT_SPAWN);
	EXPECT_EQ(request.data.unit_spawn.unit_id, 0u);
	EXPECT_EQ(request.data.unit_spawn.unitdef_id, nullptr);
	EXPECT_EQ(request.data.unit_spawn.morale_string, nullptr);
	EXPECT_EQ(request.data.unit_spawn.render_coords, types::Vec3());
	EXPECT_EQ(request.data.unit_spawn.health, 0.0f);
}

// Under AddressSanitizer, a shared pointer shows as a double free and a
// missed deletion as a leak.
TEST(FrontendRequestTest, CopiesOwnDeepCopiesOfOwnedFields) {
	FrontendRequest error(FrontendRequest::FR_ERROR);
	error.data.error.what = new std::string("Script error: x");
	{
		// The inner scope destroys the copy while error is still alive; reading the string through
		// error afterwards shows that the copy gave up its own string and not this one.
		const FrontendRequest copy(error);
		ASSERT_NE(copy.data.error.what, error.data.error.what);
		EXPECT_EQ(*copy.data.error.what, "Script error: x");
		// No stacktrace was assigned, so the copy has to carry null over as null instead of
		// dereferencing it.
		EXPECT_EQ(copy.data.error.stacktrace, nullptr);
	}
	EXPECT_EQ(*error.data.error.what, "Script error: x");

	FrontendRequest update(FrontendRequest::FR_BASE_UPDATE);
	update.data.base_update.base_id = 7;
	update.data.base_update.faction_id = new std::string("gaians");
	update.data.base_update.name = new std::string("Landing");
	update.data.base_update.pops = new FrontendRequest::pops_t{ { "worker", 2 }, { "talent", 1 } };
	FrontendRequest copy(FrontendRequest::FR_NONE);
	// Assignment has to replace FR_NONE together with the data, and leave two separate sets of
	// strings and pops, since both requests are destroyed at the end of the test.
	copy = update;
	EXPECT_EQ(copy.data.base_update.base_id, 7u);
	ASSERT_NE(copy.data.base_update.pops, update.data.base_update.pops);
	EXPECT_EQ(copy.data.base_update.pops->at(1).popdef_id, "talent");
	EXPECT_EQ(*copy.data.base_update.name, "Landing");
	EXPECT_NE(copy.data.base_update.faction_id, update.data.base_update.faction_id);
}

// The request holds copies of the factions, so a faction the game removes
// while the request waits leaves nothing dangling in it.
TEST(FrontendRequestTest, FactionListHoldsCopiesOfTheFactions) {
	auto faction = std::make_unique<game::backend::faction::Faction>("hive", "Human Hive");
	faction->faction_flags = game::backend::faction::Faction::FF_PROGENITOR;
	FrontendRequest request(FrontendRequest::FR_FACTION_DEFINE);
	request.data.faction_define.factions = new FrontendRequest::factions_t{ *faction };
	// With the original gone before the request is copied, the name and flags checked below can
	// only come from the list's own element.
	faction.reset();
	const FrontendRequest copy(request);
	ASSERT_NE(copy.data.faction_define.factions, request.data.faction_define.factions);
	ASSERT_EQ(copy.data.faction_define.factions->size(), 1u);
	EXPECT_EQ(copy.data.faction_define.factions->at(0).name, "Human Hive");
	EXPECT_EQ(copy.data.faction_define.factions->at(0).faction_flags, game::backend::faction::Faction::FF_PROGENITOR);
}

TEST(FrontendRequestTest, TypesWithoutOwnedDataFreeNothing) {
	for (const uint32_t type : { 0u, 4u, 5u, 11u, 12u, 29u, 32u, 33u, 1000u }) {
		SCOPED_TRACE(type);
		FrontendRequest request(static_cast<FrontendRequest::request_type_t>(type));
		// A pointer-shaped value in the first field must not be freed.
		request.data.tile_select.tile_x = 0x1234;
		const FrontendRequest copy(request);
		EXPECT_EQ(copy.data.tile_select.tile_x, 0x1234u);
	}
}

TEST(FrontendRequestTest, MovedRequestsKeepTheirDataInAVector) {
	std::vector<FrontendRequest> queue;
	for (int i = 0; i < 20; i++) {
		FrontendRequest request(FrontendRequest::FR_LOADER_TEXT);
		request.data.loader_text.text = new std::string("step " + std::to_string(i));
		// The local request is destroyed at the end of each pass, so the move must leave it with
		// no claim to the string. Growth of the vector also relocates earlier elements, which is
		// why the oldest, step 0, and the newest, step 19, are both read afterwards.
		queue.push_back(std::move(request));
	}
	EXPECT_EQ(*queue.front().data.loader_text.text, "step 0");
	EXPECT_EQ(*queue.back().data.loader_text.text, "step 19");
}

TEST(BackendRequestTest, NewAndCopied) {
	game::BackendRequest request(game::BackendRequest::BR_ANIMATION_FINISHED);
	EXPECT_EQ(request.running_animation_id, 0u);
	request.running_animation_id = 42;
	const game::BackendRequest copy(request);
	EXPECT_EQ(copy.type, game::BackendRequest::BR_ANIMATION_FINISHED);
	EXPECT_EQ(copy.running_animation_id, 42u);
}

}  // namespace
