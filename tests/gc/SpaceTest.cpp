#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "gc/GC.h"
#include "gc/Object.h"
#include "gc/Reachable.h"
#include "gc/Space.h"
#include "support/NullGraphics.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TORVIN_GC_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TORVIN_GC_SANITIZED 1
#endif
#endif
#if TORVIN_GC_SANITIZED
// g++ ships the sanitizers' runtime without this header.
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif
#endif

namespace {

// Knows whether the sweep runs under the frame lock.
class FrameLockGraphics : public test::NullGraphics {
public:
	void WithRenderLock(const std::function<void()>& f) override {
		NullGraphics::WithRenderLock([&]() {
			inside = true;
			f();
			inside = false;
		});
	}
	std::atomic<bool> inside{ false };
};

struct Tracker {
	std::atomic<int> alive{ 0 };
	std::atomic<int> deleted_outside_lock{ 0 };
	std::vector<std::string> deleted;
	std::mutex mutex;
	FrameLockGraphics* graphics = nullptr;
};

class Node : public gc::Object {
public:
	// A leaf from its construction on when leaf is set, as script values are.
	Node(gc::Space* space, Tracker* tracker, const std::string& name = "", bool leaf = false)
		: gc::Object(space, leaf), m_tracker(tracker), m_name(name) {
		m_tracker->alive++;
	}
	~Node() override {
		m_tracker->alive--;
		if (m_tracker->graphics && !m_tracker->graphics->inside) {
			m_tracker->deleted_outside_lock++;
		}
		std::lock_guard guard(m_tracker->mutex);
		m_tracker->deleted.push_back(m_name);
	}
	void GetReachableObjects(gc::Reachable& reachable) override {
		gc::Object::GetReachableObjects(reachable);
		for (auto* child : children) {
			reachable.Visit(child);
		}
	}
	std::vector<gc::Object*> children;

private:
	Tracker* m_tracker;
	std::string m_name;
};

// Stands for the script engine: outside every space, root of its own.
class Owner : public gc::Object {
public:
	Owner()
		: gc::Object(nullptr) {}
	void GetReachableObjects(gc::Reachable& reachable) override {
		gc::Object::GetReachableObjects(reachable);
		for (auto* child : children) {
			reachable.Visit(child);
		}
	}
	std::vector<gc::Object*> children;
};

// A node that tells the collector it refers to nothing.
class Leaf : public Node {
public:
	Leaf(gc::Space* space, Tracker* tracker, const std::string& name)
		: Node(space, tracker, name) {
		SetLeaf();
	}
};

// A node holding a payload of the given size beyond its block, which it can
// change as script values do.
class Blob : public Node {
public:
	Blob(gc::Space* space, Tracker* tracker, const std::string& name, size_t bytes)
		: Node(space, tracker, name) {
		Resize(bytes);
	}
	void Resize(size_t bytes) { ChargeTo(m_charged, bytes); }
	size_t GetChargedBytes() const override { return m_charged; }

private:
	size_t m_charged = 0;
};

class Failing : public gc::Object {
public:
	explicit Failing(gc::Space* space, bool leaf = false)
		: gc::Object(space, leaf) {
		throw std::runtime_error("constructor failed");
	}
};

class SpaceTest : public ::testing::Test {
protected:
	SpaceTest() {
		m_engine = std::make_unique<Engine>(
			nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &m_graphics, nullptr,
			nullptr, nullptr);
		m_engine->AddLogListener(this, [this](const std::string& line) {
			std::lock_guard guard(m_log_mutex);
			m_log.push_back(line);
		});
		m_tracker.graphics = &m_graphics;
		m_space = std::make_unique<gc::Space>(&m_owner);
		m_space->SetOwnerThread(std::this_thread::get_id());
	}
	~SpaceTest() override {
		m_owner.children.clear();
		m_space.reset();
		m_engine->RemoveLogListener(this);
	}

	Node* MakeNode(const std::string& name) {
		Node* node = nullptr;
		m_space->Accumulate(nullptr, [&]() { node = new Node(m_space.get(), &m_tracker, name); });
		return node;
	}
	std::vector<std::string> Deleted() {
		std::lock_guard guard(m_tracker.mutex);
		auto result = m_tracker.deleted;
		std::sort(result.begin(), result.end());
		return result;
	}
	std::vector<std::string> Log() {
		std::lock_guard guard(m_log_mutex);
		return m_log;
	}

	FrameLockGraphics m_graphics;
	std::unique_ptr<Engine> m_engine;
	Tracker m_tracker;
	Owner m_owner;
	std::unique_ptr<gc::Space> m_space;
	std::mutex m_log_mutex;
	std::vector<std::string> m_log;
};

TEST_F(SpaceTest, SweepsWhatTheOwnerNoLongerReachesUnderTheFrameLock) {
	Node *a = nullptr, *b = nullptr;
	m_space->Accumulate(nullptr, [&]() {
		a = new Node(m_space.get(), &m_tracker, "a");
		b = new Node(m_space.get(), &m_tracker, "b");
		a->children.push_back(b);
		b->children.push_back(a);  // a cycle that the owner reaches
		auto* c = new Node(m_space.get(), &m_tracker, "c");
		auto* d = new Node(m_space.get(), &m_tracker, "d");
		auto* e = new Node(m_space.get(), &m_tracker, "e");
		d->children.push_back(e);  // an unreachable cycle
		e->children.push_back(d);
		c->children.push_back(a);  // unreachable, though it reaches a
		m_owner.children.push_back(a);
	});
	EXPECT_EQ(m_space->GetObjectsCount(), 5u);

	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(Deleted(), (std::vector<std::string>{ "c", "d", "e" }));
	EXPECT_EQ(m_tracker.alive, 2);
	EXPECT_EQ(m_tracker.deleted_outside_lock, 0);
	EXPECT_EQ(m_space->GetObjectsCount(), 2u);

	// Survivors stay across further collections.
	EXPECT_FALSE(m_space->Collect());
	EXPECT_FALSE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 2);

	m_owner.children.clear();
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
	EXPECT_EQ(m_tracker.deleted_outside_lock, 0);
	EXPECT_EQ(m_space->GetObjectsCount(), 0u);
	m_space->CheckInvariant();
}

// A sanitizer sees what its own allocator hands out and takes back: under
// one, collected objects live there, so a collection's free of an object
// that another thread still uses is reported. A pooled block is no block of
// the sanitizer's.
TEST_F(SpaceTest, UnderASanitizerCollectedObjectsLiveOnItsHeap) {
#if TORVIN_GC_SANITIZED
	Node* node = MakeNode("watched");
	EXPECT_TRUE(__sanitizer_get_ownership(node));
	EXPECT_EQ(__sanitizer_get_allocated_size(node), sizeof(Node));
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
#else
	GTEST_SKIP() << "no sanitizer in this build";
#endif
}

TEST_F(SpaceTest, PersistedChildrenLiveAsLongAsTheirHolder) {
	Node* holder = MakeNode("holder");
	Node* kept = MakeNode("kept");
	m_owner.children.push_back(holder);
	holder->Persist(kept);
	holder->Persist(kept);
	EXPECT_TRUE(holder->IsPersisted(kept));
	EXPECT_FALSE(m_space->Collect());

	holder->Unpersist(kept);
	holder->Unpersist(kept);  // absent: no effect
	EXPECT_FALSE(holder->IsPersisted(kept));
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(Deleted(), std::vector<std::string>{ "kept" });
}

TEST_F(SpaceTest, LeavesAreMarkedAndKeepWhatTheyPersist) {
	Leaf* leaf = nullptr;
	Leaf* persisting = nullptr;
	m_space->Accumulate(nullptr, [&]() {
		leaf = new Leaf(m_space.get(), &m_tracker, "leaf");
		persisting = new Leaf(m_space.get(), &m_tracker, "persisting");
		persisting->Persist(new Node(m_space.get(), &m_tracker, "persisted"));
		new Leaf(m_space.get(), &m_tracker, "garbage");
	});
	Node* holder = MakeNode("holder");
	holder->children = { leaf, persisting };
	m_owner.children.push_back(holder);
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(Deleted(), std::vector<std::string>{ "garbage" });

	// The same inside an accumulation, for what it made since a watermark.
	m_space->SetRegionThreshold(1, false);
	m_space->Accumulate(nullptr, [&]() {
		const auto watermark = m_space->GetWatermark();
		auto* young = new Leaf(m_space.get(), &m_tracker, "young");
		young->Persist(new Node(m_space.get(), &m_tracker, "young persisted"));
		new Leaf(m_space.get(), &m_tracker, "young garbage");
		holder->children.push_back(young);
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 1u);
	});
	EXPECT_EQ(Deleted(), (std::vector<std::string>{ "garbage", "young garbage" }));
	EXPECT_EQ(m_tracker.alive, 6);
}

TEST_F(SpaceTest, LeavesMadeAsLeavesAreKeptApartAndCollectedAlike) {
	m_space->SetRegionThreshold(1, false);
	Node* holder = MakeNode("holder");
	m_owner.children.push_back(holder);
	m_space->Accumulate(nullptr, [&]() {
		auto* old_leaf = new Node(m_space.get(), &m_tracker, "old leaf", true);
		new Node(m_space.get(), &m_tracker, "old garbage leaf", true);
		EXPECT_THROW(new Failing(m_space.get(), true), std::runtime_error);
		const auto watermark = m_space->GetWatermark();
		// An older leaf that persists something only now keeps it, though the
		// older leaves themselves are not walked.
		old_leaf->Persist(new Node(m_space.get(), &m_tracker, "persisted by an old leaf"));
		holder->children.push_back(new Node(m_space.get(), &m_tracker, "young leaf", true));
		new Node(m_space.get(), &m_tracker, "young garbage leaf", true);
		new Node(m_space.get(), &m_tracker, "young garbage");
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 2u);
		EXPECT_NO_THROW(m_space->CheckInvariant());
		EXPECT_EQ(m_space->GetAccumulatedCount(), 4u);
	});
	EXPECT_EQ(Deleted(), (std::vector<std::string>{ "young garbage", "young garbage leaf" }));
	EXPECT_NO_THROW(m_space->CheckInvariant());
	EXPECT_EQ(m_space->GetObjectsCount(), 5u);
	// Once the accumulation ended, both kinds are collected by reachability.
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(Deleted(), (std::vector<std::string>{ "old garbage leaf", "old leaf", "persisted by an old leaf",
							 "young garbage", "young garbage leaf" }));
	EXPECT_EQ(m_tracker.alive, 2);
}

// A later accumulation (a timer, a handler) that drops the last way the
// owner reaches an older object while native code still holds it: what it
// stored into that object stays until it ends, as in the accumulation that
// made the object, and goes with it afterwards.
TEST_F(SpaceTest, WhatARunningAccumulationStoresIntoAnOlderObjectLivesUntilItEnds) {
	m_space->SetRegionThreshold(1, false);
	Node* held = MakeNode("held");
	m_owner.children = { held };
	for (const std::string round : { "first", "second" }) {
		m_space->Accumulate(nullptr, [&]() {
			m_owner.children.clear();
			const auto watermark = m_space->GetWatermark();
			held->children.push_back(new Node(m_space.get(), &m_tracker, round + " stored"));
			held->Stored();
			auto* young = new Node(m_space.get(), &m_tracker, round + " young holder");
			young->children.push_back(new Node(m_space.get(), &m_tracker, round + " young child"));
			young->Stored();
			EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 2u) << round;
			// Remembered once, for every collection until the end.
			held->children.push_back(new Node(m_space.get(), &m_tracker, round + " stored later"));
			held->Stored();
			EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 0u) << round;
			m_owner.children = { held };
		});
	}
	EXPECT_EQ(m_tracker.alive, 5);
	EXPECT_FALSE(m_space->Collect());
	m_owner.children.clear();
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
}

TEST_F(SpaceTest, AnObjectLeftUnvisitedForARoundOfAllMarkNumbersIsWalkedAgain) {
	Node* holder = MakeNode("holder");
	m_owner.children.push_back(holder);
	EXPECT_FALSE(m_space->Collect());
	// Only this test holds it now: regions are collected around it, and it is
	// neither swept nor visited while the mark numbers go round once.
	m_owner.children.clear();
	m_space->SetRegionThreshold(1, false);
	m_space->Accumulate(nullptr, [&]() {
		for (int i = 0; i < UINT16_MAX - 1; i++) {
			m_space->CollectSince(m_space->GetWatermark(), nullptr);
		}
		m_owner.children.push_back(holder);
		const auto watermark = m_space->GetWatermark();
		holder->children.push_back(new Node(m_space.get(), &m_tracker, "child"));
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 0u);
	});
	EXPECT_EQ(m_tracker.alive, 2);
	EXPECT_FALSE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 2);
}

// Only the bytes decide here: the object counts never reach their threshold.
TEST_F(SpaceTest, RegionsAreWorthCollectingOnceTheirBytesGrowByWhatTheyKeep) {
	constexpr size_t MIB = 1024 * 1024;
	m_space->SetRegionThreshold(1000000);
	m_space->SetByteThreshold(MIB);
	Node* holder = MakeNode("holder");
	m_owner.children.push_back(holder);
	m_space->Accumulate(nullptr, [&]() {
		const size_t before = m_space->GetBytes();
		const auto watermark = m_space->GetWatermark();
		// A few large values: worth collecting, though they are few.
		auto* kept = new Blob(m_space.get(), &m_tracker, "kept", 3 * MIB);
		holder->children.push_back(kept);
		EXPECT_TRUE(m_space->IsWorthCollecting(watermark));
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 0u);
		// What the region keeps must be matched before the next one: a large
		// live value is not walked again for every small one made beside it.
		new Blob(m_space.get(), &m_tracker, "garbage", 2 * MIB);
		EXPECT_FALSE(m_space->IsWorthCollecting(watermark));
		auto* growing = new Blob(m_space.get(), &m_tracker, "growing", 0);
		holder->children.push_back(growing);
		growing->Resize(MIB + 1);
		EXPECT_TRUE(m_space->IsWorthCollecting(watermark));
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 1u);
		EXPECT_EQ(Deleted(), std::vector<std::string>{ "garbage" });
		// What a deleted object held is taken off again.
		EXPECT_EQ(m_space->GetBytes() - before, 4 * MIB + 1 + 2 * gc::Space::OBJECT_BYTES);
		// An inner region that made little frees little: it is not worth
		// collecting for what the outer one made, which stays the outer's.
		new Blob(m_space.get(), &m_tracker, "outer garbage", 5 * MIB);
		const auto inner = m_space->GetWatermark();
		new Blob(m_space.get(), &m_tracker, "inner garbage", 1000);
		EXPECT_FALSE(m_space->IsWorthCollecting(inner));
		EXPECT_TRUE(m_space->IsWorthCollecting(watermark));
		EXPECT_EQ(m_space->CollectSince(watermark, nullptr), 2u);
		// A shrinking value gives its bytes back.
		growing->Resize(0);
		EXPECT_EQ(m_space->GetBytes() - before, 3 * MIB + 2 * gc::Space::OBJECT_BYTES);
	});
	EXPECT_EQ(m_tracker.alive, 3);
}

TEST_F(SpaceTest, RegionsThatKeepWhatTheyMakeWaitForAsMuchMakingAsTheyWalk) {
	m_space->SetRegionThreshold(100);
	Node* holder = MakeNode("holder");
	m_owner.children.push_back(holder);
	m_space->Accumulate(nullptr, [&]() {
		const auto make = [&](size_t count, bool kept) {
			for (size_t i = 0; i < count; i++) {
				auto* node = new Node(m_space.get(), &m_tracker);
				if (kept) {
					holder->children.push_back(node);
				}
			}
		};
		const auto kept = m_space->GetWatermark();
		make(1000, true);
		ASSERT_TRUE(m_space->IsWorthCollecting(kept));
		EXPECT_EQ(m_space->CollectSince(kept, nullptr), 0u);
		// It walked what it kept and what the owner reaches, some two
		// thousand objects, and freed nothing: a sixteenth of that made is
		// not enough to call for the next one.
		const auto garbage = m_space->GetWatermark();
		make(1000, false);
		EXPECT_FALSE(m_space->IsWorthCollecting(garbage));
		make(1500, false);
		ASSERT_TRUE(m_space->IsWorthCollecting(garbage));
		EXPECT_EQ(m_space->CollectSince(garbage, nullptr), 2500u);
		// One that freed most of its region is followed closely again.
		const auto more = m_space->GetWatermark();
		make(300, false);
		EXPECT_TRUE(m_space->IsWorthCollecting(more));
	});
	EXPECT_EQ(m_tracker.alive, 1301);
}

TEST_F(SpaceTest, ObjectsOfARunningAccumulationWaitForItsEnd) {
	std::atomic<bool> collecting{ false };
	std::atomic<bool> collected{ false };
	std::atomic<bool> deleted_something{ false };
	std::thread collector;
	m_space->Accumulate(nullptr, [&]() {
		new Node(m_space.get(), &m_tracker, "temporary");  // referenced by nothing
		collector = std::thread([&]() {
			collecting = true;
			deleted_something = m_space->Collect();
			collected = true;
		});
		while (!collecting) {
			std::this_thread::yield();
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(collected);
		EXPECT_EQ(m_tracker.alive, 1);
		EXPECT_EQ(m_space->GetAccumulatedCount(), 1u);
	});
	collector.join();
	EXPECT_TRUE(deleted_something);
	EXPECT_EQ(m_tracker.alive, 0);
}

TEST_F(SpaceTest, NestedAccumulationRunsAtOnce) {
	std::vector<int> order;
	m_space->Accumulate(
		nullptr,
		[&]() {
			order.push_back(1);
			EXPECT_TRUE(m_space->IsAccumulating());
			m_space->Accumulate(
				nullptr,
				[&]() {
					order.push_back(2);
					new Node(m_space.get(), &m_tracker, "inner");
				},
				[&]() { order.push_back(3); });
			// Still held back: the outer accumulation has not ended.
			EXPECT_EQ(m_space->GetAccumulatedCount(), 1u);
			order.push_back(4);
		},
		[&]() { order.push_back(5); });
	EXPECT_EQ(order, (std::vector<int>{ 1, 2, 3, 4, 5 }));
	EXPECT_FALSE(m_space->IsAccumulating());
	EXPECT_EQ(m_space->GetObjectsCount(), 1u);
}

// Another thread that deletes what scripts read waits for the running
// accumulation, runs on its own thread and keeps the owner out until it is
// done; inside an accumulation of its own thread it runs at once.
TEST_F(SpaceTest, ExclusiveWorkWaitsForTheRunningAccumulationAndKeepsOthersOut) {
	std::vector<std::string> order;
	std::mutex order_mutex;
	const auto note = [&](const std::string& what) {
		std::lock_guard guard(order_mutex);
		order.push_back(what);
	};
	std::atomic<bool> started{ false };
	std::atomic<bool> inside{ false };
	std::atomic<bool> release{ false };
	std::thread other;
	m_space->Accumulate(nullptr, [&]() {
		note("script reads");
		other = std::thread([&]() {
			started = true;
			m_space->RunExclusive([&]() {
				note("native deletes");
				EXPECT_TRUE(m_space->IsAccumulating());
				inside = true;
				while (!release) {
					std::this_thread::yield();
				}
				m_space->RunExclusive([&]() { note("nested"); });
			});
		});
		while (!started) {
			std::this_thread::yield();
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(inside);
		note("script done");
	});
	while (!inside) {
		std::this_thread::yield();
	}
	std::atomic<bool> owner_ran{ false };
	std::thread owner([&]() {
		// Stands for the owner's next step, which must wait.
		m_space->RunExclusive([&]() { owner_ran = true; });
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_FALSE(owner_ran);
	release = true;
	other.join();
	owner.join();
	EXPECT_TRUE(owner_ran);
	EXPECT_EQ(order, (std::vector<std::string>{ "script reads", "script done", "native deletes", "nested" }));
	EXPECT_FALSE(m_space->IsAccumulating());
}

// Exclusive work on another thread may queue script work (a connection's
// handler events) while the owner starts its step and the collector its
// marking: each of them waits for it, none waits on the other.
TEST_F(SpaceTest, ExclusiveWorkQueuesWhileTheOwnerAndTheCollectorWait) {
	std::atomic<bool> finished{ false };
	std::thread watchdog([&]() {
		for (int i = 0; i < 300 && !finished; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		if (!finished) {
			std::fprintf(stderr, "deadlock: exclusive work queueing beside the owner's step\n");
			std::_Exit(1);
		}
	});
	std::vector<std::string> ran;
	std::thread before([&]() { m_space->Accumulate(nullptr, [&]() { ran.push_back("queued before"); }); });
	before.join();
	std::atomic<bool> inside{ false };
	std::atomic<bool> go{ false };
	std::thread native([&]() {
		m_space->RunExclusive([&]() {
			inside = true;
			while (!go) {
				std::this_thread::yield();
			}
			// The owner's step and the collection have begun to wait.
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			m_space->Accumulate(nullptr, [&]() { ran.push_back("queued by exclusive work"); });
		});
	});
	while (!inside) {
		std::this_thread::yield();
	}
	std::thread collector([&]() { m_space->Collect(); });
	go = true;
	m_space->ProcessPendingAccumulations();
	native.join();
	collector.join();
	m_space->ProcessPendingAccumulations();
	finished = true;
	watchdog.join();
	EXPECT_EQ(ran, (std::vector<std::string>{ "queued before", "queued by exclusive work" }));
	EXPECT_EQ(m_space->GetQueuedCount(), 0u);
}

TEST_F(SpaceTest, WorkFromAnotherThreadRunsOnTheOwnerInOrder) {
	const auto owner_thread = std::this_thread::get_id();
	std::vector<std::string> calls;
	Node* root = MakeNode("root");  // held only by the queued entry
	std::thread other([&]() {
		m_space->Accumulate(
			root,
			[&]() {
				EXPECT_EQ(std::this_thread::get_id(), owner_thread);
				calls.push_back("f1");
				m_owner.children.push_back(new Node(m_space.get(), &m_tracker, "made by f1"));
			},
			[&]() { calls.push_back("done1"); });
		m_space->Accumulate(nullptr, [&]() { calls.push_back("f2"); }, [&]() { calls.push_back("done2"); });
		m_space->Accumulate(nullptr, [&]() { calls.push_back("f3"); });
	});
	other.join();
	EXPECT_TRUE(calls.empty());
	EXPECT_EQ(m_space->GetQueuedCount(), 3u);

	EXPECT_FALSE(m_space->Collect());  // the waiting entry's root survives
	EXPECT_EQ(m_tracker.alive, 1);

	m_space->ProcessPendingAccumulations();
	EXPECT_EQ(calls, (std::vector<std::string>{ "f1", "f2", "f3", "done1", "done2" }));
	EXPECT_EQ(m_space->GetQueuedCount(), 0u);

	EXPECT_TRUE(m_space->Collect());  // the root was only held by the entry
	EXPECT_EQ(Deleted(), std::vector<std::string>{ "root" });
	EXPECT_EQ(m_tracker.alive, 1);
}

TEST_F(SpaceTest, AFailingQueuedEntryNeverRerunsTheOthers) {
	std::vector<std::string> calls;
	std::thread other([&]() {
		m_space->Accumulate(nullptr, [&]() { calls.push_back("a"); }, [&]() { calls.push_back("done a"); });
		m_space->Accumulate(
			nullptr,
			[&]() {
				calls.push_back("b");
				new Node(m_space.get(), &m_tracker, "made by b");
				throw std::runtime_error("b failed");
			},
			[&]() { calls.push_back("done b"); });
		m_space->Accumulate(nullptr, [&]() { calls.push_back("c"); }, [&]() { calls.push_back("done c"); });
	});
	other.join();

	EXPECT_THROW(m_space->ProcessPendingAccumulations(), std::runtime_error);
	EXPECT_EQ(calls, (std::vector<std::string>{ "a", "b", "done a", "done b" }));
	EXPECT_EQ(m_space->GetQueuedCount(), 1u);
	EXPECT_FALSE(m_space->IsAccumulating());
	m_space->CheckInvariant();

	calls.clear();
	m_space->ProcessPendingAccumulations();
	EXPECT_EQ(calls, (std::vector<std::string>{ "c", "done c" }));
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
}

TEST_F(SpaceTest, AnyExceptionLeavesTheBookkeepingClean) {
	bool done = false;
	EXPECT_THROW(m_space->Accumulate(
					 nullptr,
					 [&]() {
						 new Node(m_space.get(), &m_tracker, "orphan");
						 throw std::logic_error("not a script error");
					 },
					 [&]() { done = true; }),
				 std::logic_error);
	EXPECT_FALSE(done);
	EXPECT_FALSE(m_space->IsAccumulating());
	EXPECT_EQ(m_space->GetAccumulatedCount(), 0u);
	EXPECT_EQ(m_space->GetObjectsCount(), 1u);
	m_space->CheckInvariant();

	// The locks are free again, and the orphan goes with the next collection.
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
	EXPECT_NE(MakeNode("after"), nullptr);
}

TEST_F(SpaceTest, AFailedConstructorLeavesNoEntry) {
	m_space->Accumulate(nullptr, [&]() {
		auto* before = new Node(m_space.get(), &m_tracker, "before");
		EXPECT_THROW(new Failing(m_space.get()), std::runtime_error);
		EXPECT_EQ(m_space->GetAccumulatedCount(), 1u);
		m_owner.children.push_back(before);
	});
	m_space->CheckInvariant();
	EXPECT_EQ(m_space->GetObjectsCount(), 1u);
	EXPECT_FALSE(m_space->Collect());
}

#ifndef NDEBUG
TEST_F(SpaceTest, CreatingOutsideAnAccumulationIsRefusedInDebugBuilds) {
	EXPECT_THROW(new Node(m_space.get(), &m_tracker), std::logic_error);
	EXPECT_EQ(m_tracker.alive, 0);
	m_space->CheckInvariant();
}
#endif

TEST_F(SpaceTest, MarkingAVeryLongChainNeedsNoDeepStack) {
	const int length = 200000;
	m_space->Accumulate(nullptr, [&]() {
		Node* previous = new Node(m_space.get(), &m_tracker);
		m_owner.children.push_back(previous);
		for (int i = 1; i < length; i++) {
			auto* node = new Node(m_space.get(), &m_tracker);
			previous->children.push_back(node);
			previous = node;
		}
	});
	EXPECT_FALSE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, length);
	m_owner.children.clear();
	EXPECT_TRUE(m_space->Collect());
	EXPECT_EQ(m_tracker.alive, 0);
}

TEST_F(SpaceTest, DestroyingDeletesUnreachableObjectsSilently) {
	MakeNode("x");
	MakeNode("y");
	m_space.reset();
	EXPECT_EQ(m_tracker.alive, 0);
	EXPECT_TRUE(Log().empty());
}

TEST_F(SpaceTest, DestroyingWhileTheOwnerHoldsObjectsWarnsTenTimesAndLeavesThem) {
	Node* held = MakeNode("held");
	m_owner.children.push_back(held);
	MakeNode("loose");
	m_space.reset();
	EXPECT_EQ(Deleted(), std::vector<std::string>{ "loose" });
	const auto log = Log();
	ASSERT_EQ(log.size(), 10u);
	EXPECT_NE(log[0].find("<Space::#"), std::string::npos);
	EXPECT_NE(log[0].find("> WARNING: collect finished but objects still not empty"), std::string::npos);
	// The survivor no longer refers to the space and can go on its own.
	m_owner.children.clear();
	delete held;
	EXPECT_EQ(m_tracker.alive, 0);
}

TEST_F(SpaceTest, DestroyingRunsTheCallbacksOfWaitingWorkButNotTheWork) {
	std::vector<std::string> calls;
	std::thread other([&]() {
		m_space->Accumulate(nullptr, [&]() { calls.push_back("f"); }, [&]() { calls.push_back("done"); });
		m_space->Accumulate(nullptr, [&]() { calls.push_back("g"); });
	});
	other.join();
	m_space.reset();
	EXPECT_EQ(calls, std::vector<std::string>{ "done" });
}

TEST_F(SpaceTest, WithoutAnOwnerThreadEverythingIsQueued) {
	Owner owner;
	gc::Space space(&owner);
	bool ran = false;
	space.Accumulate(nullptr, [&]() { ran = true; });
	EXPECT_FALSE(ran);
	space.ProcessPendingAccumulations();
	EXPECT_TRUE(ran);
}

TEST_F(SpaceTest, CollectorRunsBesideTheOwnerThread) {
	gc::GC collector;
	collector.AddSpace(m_space.get());
	std::atomic<bool> stop{ false };
	std::thread gc_thread([&]() {
		while (!stop) {
			collector.Iterate();
		}
	});
	// The owner keeps replacing what it holds, so every collection finds some
	// garbage and some survivors.
	for (int round = 0; round < 3000; round++) {
		m_space->Accumulate(nullptr, [&]() {
			auto* a = new Node(m_space.get(), &m_tracker);
			auto* b = new Node(m_space.get(), &m_tracker);
			a->children.push_back(b);
			m_owner.children.assign(1, a);
			new Node(m_space.get(), &m_tracker);
		});
	}
	stop = true;
	gc_thread.join();
	collector.Iterate();
	EXPECT_EQ(m_tracker.alive, 2);
	EXPECT_EQ(m_tracker.deleted_outside_lock, 0);
	collector.RemoveSpace(m_space.get());
	m_space->CheckInvariant();
}

}  // namespace
