/*
 * Checks a registry that owns heap-allocated requests, from adding them under a counted id to
 * handing them out or deleting them. The request kinds defined here count their destructions in
 * one shared counter, which the fixture zeroes before each test, so a test can tell when a request
 * was deleted. A request is listed as pending until it is marked processed; then it can be taken
 * once by its id, and the taker owns it.
 */
#include <gtest/gtest.h>

#include "common/RRAware.h"

// Stand-ins for the renderer's request kinds, with the type numbers of the
// real ones.
namespace {

int g_deleted = 0;

class DataRequest : public rr::RR {
	TORVIN_CLASS(rr::RR, "DataRequest")

public:
	DataRequest()
		: rr::RR(rr::RR_GETDATA) {}
	~DataRequest() override { g_deleted++; }
	uint32_t data = 0;
};

class CaptureRequest : public rr::RR {
	TORVIN_CLASS(rr::RR, "CaptureRequest")

public:
	CaptureRequest()
		: rr::RR(rr::RR_CAPTURE) {}
	~CaptureRequest() override { g_deleted++; }
};

}  // namespace

// Maps the C++ type to the same number that its constructor passes to the base; the two must
// agree. The unnamed namespace is closed before this because a template can only be specialised in
// a namespace that encloses it.
template <>
struct rr::TypeOf<DataRequest> {
	static constexpr int value = rr::RR_GETDATA;
};
template <>
struct rr::TypeOf<CaptureRequest> {
	static constexpr int value = rr::RR_CAPTURE;
};

namespace {

class RRAwareTest : public ::testing::Test {
protected:
	void SetUp() override { g_deleted = 0; }
};

TEST_F(RRAwareTest, IdsCountFromZeroAcrossKinds) {
	common::RRAware registry;
	EXPECT_EQ(registry.RR_Add(new DataRequest()), 0u);
	EXPECT_EQ(registry.RR_Add(new CaptureRequest()), 1u);
	EXPECT_EQ(registry.RR_Add(new DataRequest()), 2u);
	registry.RR_Cancel(2);
	// Never reused.
	EXPECT_EQ(registry.RR_Add(new CaptureRequest()), 3u);
	EXPECT_EQ(rr::RR(rr::RR_GETDATA).GetNamespace(), "RR::");
}

TEST_F(RRAwareTest, PendingListsOnlyUnprocessedRequestsOfOneKind) {
	common::RRAware registry;
	auto* d1 = new DataRequest();
	auto* d2 = new DataRequest();
	auto* c1 = new CaptureRequest();
	registry.RR_Add(d1);
	registry.RR_Add(c1);
	registry.RR_Add(d2);
	EXPECT_TRUE(registry.RR_HasPending<DataRequest>());
	EXPECT_TRUE(registry.RR_HasPending<CaptureRequest>());

	auto data = registry.RR_GetPending<DataRequest>();
	ASSERT_EQ(data.size(), 2u);
	// Either order passes: callers must not count on getting requests in the order they were
	// added.
	EXPECT_TRUE((data[0] == d1 && data[1] == d2) || (data[0] == d2 && data[1] == d1));
	EXPECT_EQ(registry.RR_GetPending<CaptureRequest>(), std::vector<CaptureRequest*>{ c1 });

	d1->SetProcessed();
	EXPECT_EQ(registry.RR_GetPending<DataRequest>(), std::vector<DataRequest*>{ d2 });
	d2->SetProcessed();
	EXPECT_FALSE(registry.RR_HasPending<DataRequest>());
	EXPECT_TRUE(registry.RR_GetPending<DataRequest>().empty());
	EXPECT_TRUE(registry.RR_HasPending<CaptureRequest>());
	EXPECT_EQ(g_deleted, 0);
}

TEST_F(RRAwareTest, TakeReturnsAProcessedRequestOnce) {
	common::RRAware registry;
	auto* request = new DataRequest();
	const auto id = registry.RR_Add(request);

	EXPECT_EQ(registry.RR_TakeIfProcessed<DataRequest>(id), nullptr);
	EXPECT_EQ(registry.RR_GetCount(), 1u);

	request->data = 42;
	request->SetProcessed();
	// Asking for the wrong kind never hands out a wrongly typed pointer.
	EXPECT_EQ(registry.RR_TakeIfProcessed<CaptureRequest>(id), nullptr);
	DataRequest* taken = registry.RR_TakeIfProcessed<DataRequest>(id);
	ASSERT_EQ(taken, request);
	EXPECT_EQ(taken->data, 42u);
	EXPECT_EQ(registry.RR_TakeIfProcessed<DataRequest>(id), nullptr);
	EXPECT_EQ(registry.RR_TakeIfProcessed<DataRequest>(999), nullptr);
	EXPECT_EQ(registry.RR_GetCount(), 0u);
	// Taking removed the request from the registry, so the test has to delete it.
	delete taken;
	EXPECT_EQ(g_deleted, 1);
}

TEST_F(RRAwareTest, CancelAndDestructionDeleteThroughTheBase) {
	{
		common::RRAware registry;
		const auto a = registry.RR_Add(new DataRequest());
		const auto b = registry.RR_Add(new CaptureRequest());
		registry.RR_Add(new CaptureRequest());
		// The list has no fixed order, so this may or may not be the request with id b.
		registry.RR_GetPending<CaptureRequest>()[0]->SetProcessed();
		registry.RR_Cancel(a);
		EXPECT_EQ(g_deleted, 1);
		registry.RR_Cancel(b);  // processed or not
		EXPECT_EQ(g_deleted, 2);
		registry.RR_Cancel(a);  // unknown id: nothing
		registry.RR_Cancel(12345);
		EXPECT_EQ(g_deleted, 2);
		EXPECT_EQ(registry.RR_GetCount(), 1u);
	}
	// What is still registered goes with the registry.
	EXPECT_EQ(g_deleted, 3);
}

}  // namespace
