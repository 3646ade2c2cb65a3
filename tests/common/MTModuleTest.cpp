/*
 * Drives the request queue of common::MTModule through its whole cycle: MT_CreateRequest hands out
 * an id, Iterate answers what is waiting through ProcessRequest, and MT_GetResponse gives the
 * answer out by id. The op of a Doubler request selects how the work behaves, and its flags and
 * counters let a test watch it from outside. Most cases run on one thread; the two that cancel or
 * abandon work in progress call Iterate on a second thread, which is why the shared members are
 * atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/MTModule.h"
#include "support/LogCapture.h"

namespace {

struct Request {
	int op = 0;
	int value = 0;
};
struct Response {
	int result = 0;  // 0: no answer yet
	int value = 0;
};

// op 1 doubles the value; op 2 waits for cancellation; op 3 answers the
// requests that arrived meanwhile before answering itself; op 4 only runs the
// hook; op 5 waits for release, whatever the cancel flag says.
class Doubler : public common::MTModule<Request, Response> {
public:
	std::string GetClassName() const override { return "Doubler"; }

	// Raised from inside ops 2 and 5. A test waits for it before it cancels, so that the request
	// is surely in progress and no longer waiting.
	std::atomic<bool> in_slow{ false };
	std::atomic<bool> saw_cancel{ false };
	std::atomic<bool> release{ false };
	std::atomic<int> destroyed_requests{ 0 };
	std::atomic<int> destroyed_responses{ 0 };
	// Runs on the thread that calls Iterate. It is not synchronized, so set it before the pass
	// starts.
	std::function<void()> during_nested;

protected:
	Response ProcessRequest(const Request& request, const std::atomic<bool>& canceled) override {
		switch (request.op) {
			case 2: {
				in_slow = true;
				// The deadline turns a cancel flag that never rises into a failed check on
				// saw_cancel instead of a test that hangs.
				const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
				while (!canceled.load() && std::chrono::steady_clock::now() < deadline) {
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				}
				saw_cancel = canceled.load();
				return { 2, 0 };
			}
			case 3: {
				if (during_nested) {
					during_nested();
				}
				// The hook ran first, so the request it created is already waiting when this
				// nested pass begins.
				ProcessRequests();
				// The nested pass must leave this request's cancel state alone.
				return { canceled.load() ? 2 : 1, request.value };
			}
			case 4: {
				if (during_nested) {
					during_nested();
				}
				return { 1, 0 };
			}
			case 5: {
				in_slow = true;
				// Unlike op 2 this wait has no deadline: the test must set release before it joins
				// the worker, or the join never returns.
				while (!release.load()) {
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				}
				saw_cancel = canceled.load();
				return { 1, request.value };
			}
			default: return { 1, request.value * 2 };
		}
	}
	void DestroyRequest(Request&) override { destroyed_requests++; }
	void DestroyResponse(Response&) override { destroyed_responses++; }
};

// A second instantiation with a plain int as its request, used to show that each module counts its
// ids from 1 on its own.
class OtherInstance : public common::MTModule<int, Response> {
public:
	std::string GetClassName() const override { return "OtherInstance"; }

protected:
	Response ProcessRequest(const int& v, const std::atomic<bool>&) override { return { 1, v }; }
	void DestroyRequest(int&) override {}
	void DestroyResponse(Response&) override {}
};

TEST(MTModuleTest, IdsStartAtOnePerInstanceAndResponsesAreFetchedOnce) {
	Doubler d;
	OtherInstance o;
	EXPECT_EQ(d.MT_CreateRequest({ 1, 21 }), 1u);
	EXPECT_EQ(o.MT_CreateRequest(5), 1u);
	EXPECT_EQ(d.MT_CreateRequest({ 1, 2 }), 2u);

	EXPECT_EQ(d.MT_GetResponse(1).result, 0);  // not processed yet
	d.Iterate();
	const Response r = d.MT_GetResponse(1);
	EXPECT_EQ(r.result, 1);
	EXPECT_EQ(r.value, 42);
	// The pass answered both requests, yet only one is destroyed so far: a request goes when its
	// response is fetched, not when it is processed.
	EXPECT_EQ(d.destroyed_requests.load(), 1);
	EXPECT_EQ(d.MT_GetResponse(1).result, 0);  // second fetch
	EXPECT_EQ(d.MT_GetResponse(99).result, 0);  // unknown id
	EXPECT_EQ(d.MT_GetResponse(2).value, 4);
}

TEST(MTModuleTest, CancelAnsweredOrUnknownLeavesThingsAlone) {
	Doubler d;
	const auto id = d.MT_CreateRequest({ 1, 3 });
	d.Iterate();
	// Cancelling after the answer is stored does not discard it, so 3 * 2 = 6 can still be
	// fetched.
	d.MT_Cancel(id);
	d.MT_Cancel(12345);
	EXPECT_EQ(d.MT_GetResponse(id).value, 6);
}

TEST(MTModuleTest, CancelWaitingRequestDropsIt) {
	Doubler d;
	const auto id = d.MT_CreateRequest({ 1, 3 });
	d.MT_Cancel(id);
	EXPECT_EQ(d.destroyed_requests.load(), 1);
	// ProcessRequest never ran, but a response is destroyed as well, so DestroyResponse has to
	// cope with one that was never filled in.
	EXPECT_EQ(d.destroyed_responses.load(), 1);
	d.Iterate();
	EXPECT_EQ(d.MT_GetResponse(id).result, 0);
}

TEST(MTModuleTest, CancelWhileInProgressRaisesTheFlagAndWaits) {
	test::LogCapture capture;
	Doubler d;
	const auto id = d.MT_CreateRequest({ 2, 0 });
	std::thread worker([&] { d.Iterate(); });
	while (!d.in_slow.load()) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	d.MT_Cancel(id);  // returns only after the worker stored the response
	// Can be read before the join, because op 2 sets the flag before it returns the response that
	// MT_Cancel waited for.
	EXPECT_TRUE(d.saw_cancel.load());
	EXPECT_EQ(d.MT_GetResponse(id).result, 0);
	EXPECT_EQ(d.destroyed_requests.load(), 1);
	EXPECT_EQ(d.destroyed_responses.load(), 1);
	worker.join();
	int waits = 0;
	for (const auto& line : capture.Lines()) {
		if (line.find("> Waiting for MT Request " + std::to_string(id) + " to finish") != std::string::npos) {
			waits++;
		}
	}
	// The wait is logged once, however long it lasts.
	EXPECT_EQ(waits, 1);
}

// The work may wait for what the canceller holds: abandoning returns at once,
// raises the flag, and the answer that comes later is destroyed unseen.
TEST(MTModuleTest, AbandonWhileInProgressRaisesTheFlagWithoutWaiting) {
	Doubler d;
	const auto id = d.MT_CreateRequest({ 5, 1 });
	std::thread worker([&] { d.Iterate(); });
	while (!d.in_slow.load()) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	d.MT_Abandon(id);
	// The worker is still inside op 5 and holds a reference to the request, so it must not be
	// destroyed before the work returns.
	EXPECT_EQ(d.destroyed_requests.load(), 0);
	d.release = true;
	worker.join();
	EXPECT_TRUE(d.saw_cancel.load());
	EXPECT_EQ(d.MT_GetResponse(id).result, 0);
	EXPECT_EQ(d.destroyed_requests.load(), 1);
	EXPECT_EQ(d.destroyed_responses.load(), 1);
	// A waiting one is dropped as a cancel drops it.
	const auto waiting = d.MT_CreateRequest({ 1, 3 });
	d.MT_Abandon(waiting);
	d.Iterate();
	EXPECT_EQ(d.MT_GetResponse(waiting).result, 0);
	EXPECT_EQ(d.destroyed_requests.load(), 2);
}

TEST(MTModuleTest, NestedProcessingAnswersNewRequestsAndKeepsOuterState) {
	Doubler d;
	uint64_t inner_id = 0;
	// The outer request carries 7 and the one made by the hook 10. The nested pass doubles the
	// inner one to 20, while op 3 returns its 7 unchanged, with result 1 because its own cancel
	// flag stayed down.
	d.during_nested = [&] { inner_id = d.MT_CreateRequest({ 1, 10 }); };
	const auto outer = d.MT_CreateRequest({ 3, 7 });
	d.Iterate();
	ASSERT_NE(inner_id, 0u);
	EXPECT_EQ(d.MT_GetResponse(inner_id).value, 20);
	const Response r = d.MT_GetResponse(outer);
	EXPECT_EQ(r.result, 1);
	EXPECT_EQ(r.value, 7);
}

TEST(MTModuleTest, RequestCreatedDuringAPassWaitsForTheNext) {
	Doubler d;
	uint64_t late = 0;
	d.during_nested = [&] { late = d.MT_CreateRequest({ 1, 8 }); };
	// Op 4 runs the hook without a nested pass, so the new request is left for the second Iterate,
	// which answers 8 * 2 = 16.
	d.MT_CreateRequest({ 4, 0 });
	d.Iterate();
	ASSERT_NE(late, 0u);
	EXPECT_EQ(d.MT_GetResponse(late).result, 0);
	d.Iterate();
	EXPECT_EQ(d.MT_GetResponse(late).value, 16);
}

TEST(MTModuleTest, StopDropsEverything) {
	Doubler d;
	const auto a = d.MT_CreateRequest({ 1, 1 });
	d.Iterate();
	const auto b = d.MT_CreateRequest({ 1, 2 });
	// One request is answered but not fetched and the other still waits. Stop destroys a request
	// and a response for each, hence 2 and 2, and neither id gives an answer afterwards.
	d.Stop();
	EXPECT_EQ(d.destroyed_requests.load(), 2);
	EXPECT_EQ(d.destroyed_responses.load(), 2);
	EXPECT_EQ(d.MT_GetResponse(a).result, 0);
	EXPECT_EQ(d.MT_GetResponse(b).result, 0);
}

}  // namespace
