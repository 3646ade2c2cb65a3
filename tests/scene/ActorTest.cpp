/*
 * Checks what an actor keeps about itself and how it reports visible changes to the cache it is
 * attached to. The link has two sides, the child's parent pointer and the cache's list of
 * children, and both must change together. Changes show up as steps of the cache's update counter
 * and climb from an inner cache to the outer one, so most cache tests work by counting steps.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

#include "scene/actor/Actor.h"
#include "scene/actor/Cache.h"
#include "types/Buffer.h"

namespace {

using scene::actor::Actor;
using scene::actor::Cache;

// Adds nothing of its own, so whatever the tests see comes from Actor.
class PlainActor : public Actor {
public:
	explicit PlainActor(actor_type_t type = TYPE_MESH, const std::string& name = "plain")
		: Actor(type, name) {}
};

// Lets a test put the counter where it wraps.
class TestCache : public Cache {
public:
	explicit TestCache(const std::string& name = "cache")
		: Cache(name) {}
	// Writes the counter directly, since reaching the wrap through Update() would take nearly 2^64
	// calls.
	void SetCounter(uint64_t value) { m_update_counter = value; }
};

TEST(ActorTest, NamesTypeAndFlags) {
	PlainActor actor(Actor::TYPE_MESH, "Panel");
	EXPECT_EQ(actor.GetLocalName(), "Panel");
	EXPECT_EQ(actor.GetNamespace(), "Entity::Actor::");
	EXPECT_EQ(actor.GetType(), Actor::TYPE_MESH);
	EXPECT_EQ(actor.GetRenderFlags(), 0u);
	EXPECT_EQ(actor.GetScene(), nullptr);
	EXPECT_EQ(actor.GetGraphicsObject(), nullptr);

	actor.SetRenderFlags(Actor::RF_IGNORE_CAMERA | Actor::RF_IGNORE_LIGHTING);
	actor.SetAreaLimits({ -1, 1, 0 }, { 1, -1, 0 });
	// Setting area limits adds the bit 0x10 to the two flags already there: 0x06 | 0x10 = 0x16.
	// Unsetting them clears that bit alone and leaves 0x06.
	EXPECT_EQ(actor.GetRenderFlags(), 0x16u);
	EXPECT_EQ(actor.GetAreaLimits().min, types::Vec3(-1, 1, 0));
	EXPECT_EQ(actor.GetAreaLimits().max, types::Vec3(1, -1, 0));
	actor.UnsetAreaLimits();
	EXPECT_EQ(actor.GetRenderFlags(), 0x06u);
	actor.SetRenderFlags(0x26);
	EXPECT_EQ(actor.GetRenderFlags(), 0x26u);
}

TEST(ActorTest, SerialisesWithItsTypeAndRefusesAnother) {
	PlainActor a;
	a.SetPosition({ 1, 2, 3 });
	a.SetAngle({ 0.1f, 0.2f, 0.3f });
	auto buffer = a.Serialize();
	PlainActor b;
	b.Unserialize(buffer);
	EXPECT_EQ(b.GetPosition(), a.GetPosition());
	EXPECT_EQ(b.GetMatrix(), a.GetMatrix());

	PlainActor text(Actor::TYPE_TEXT);
	// A fresh buffer, as the first one has already been read by b.
	auto again = a.Serialize();
	try {
		text.Unserialize(again);
		FAIL() << "no exception";
	}
	catch (const std::runtime_error& e) {
		EXPECT_STREQ(e.what(), "loaded actor of wrong type ( 2 != 4 )");
	}
}

TEST(CacheTest, CounterWrapsToOneAndNeverReachesTheTop) {
	TestCache cache;
	EXPECT_EQ(cache.GetType(), Actor::TYPE_CACHE);
	EXPECT_EQ(cache.GetUpdateCounter(), 0u);
	cache.Update();
	EXPECT_EQ(cache.GetUpdateCounter(), 1u);
	// From max - 2 one update gives max - 1, and the next goes to 1, skipping both max and 0. So 0
	// remains the mark of a cache that was never updated.
	cache.SetCounter(std::numeric_limits<uint64_t>::max() - 2);
	cache.Update();
	EXPECT_EQ(cache.GetUpdateCounter(), std::numeric_limits<uint64_t>::max() - 1);
	cache.Update();
	EXPECT_EQ(cache.GetUpdateCounter(), 1u);
}

TEST(CacheTest, VisibleChangesOfChildrenReachTheCache) {
	TestCache cache;
	PlainActor child;
	child.SetCacheParent(&cache);
	EXPECT_EQ(child.GetCacheParent(), &cache);
	EXPECT_EQ(cache.GetChildren(), (Cache::children_t{ &child }));
	// Attaching a child counts as a change in itself, so the counter starts this test at 1.
	EXPECT_EQ(cache.GetUpdateCounter(), 1u);

	child.SetCacheParent(&cache);  // the same parent: nothing
	child.Show();  // already visible: nothing
	EXPECT_EQ(cache.GetUpdateCounter(), 1u);
	child.Hide();
	// Only a real change of visibility counts: the second Hide() adds nothing, and the counter
	// goes from 1 to 2.
	child.Hide();
	EXPECT_EQ(cache.GetUpdateCounter(), 2u);
	child.Show();
	EXPECT_EQ(cache.GetUpdateCounter(), 3u);
	child.UpdateCache();
	EXPECT_EQ(cache.GetUpdateCounter(), 4u);

	child.SetCacheParent(nullptr);
	EXPECT_TRUE(cache.GetChildren().empty());
	// Leaving changes what the cache shows, so it counts once more. After that the child has no
	// parent to tell, and hiding it has no effect here.
	EXPECT_EQ(cache.GetUpdateCounter(), 5u);
	child.Hide();
	EXPECT_EQ(cache.GetUpdateCounter(), 5u);
}

TEST(CacheTest, NestedCachesPassChangesUpwards) {
	TestCache outer("outer"), inner("inner");
	PlainActor child;
	inner.SetCacheParent(&outer);
	child.SetCacheParent(&inner);
	// Read after both links are made, so that only the step caused by Hide() is measured. The
	// inner cache is at 2 by then: one for attaching, one for hiding.
	const uint64_t before = outer.GetUpdateCounter();
	child.Hide();
	EXPECT_EQ(inner.GetUpdateCounter(), 2u);
	EXPECT_EQ(outer.GetUpdateCounter(), before + 1);

	// Moving a child between caches changes both.
	TestCache other("other");
	child.SetCacheParent(&other);
	EXPECT_TRUE(inner.GetChildren().empty());
	EXPECT_EQ(other.GetChildren(), (Cache::children_t{ &child }));
	child.SetCacheParent(nullptr);
	inner.SetCacheParent(nullptr);
}

TEST(CacheTest, CacheCyclesAreRefusedAndChangeNothing) {
	TestCache outer("outer"), inner("inner");
	inner.SetCacheParent(&outer);
	const uint64_t outer_before = outer.GetUpdateCounter();
	const uint64_t inner_before = inner.GetUpdateCounter();
	EXPECT_THROW(outer.SetCacheParent(&outer), std::invalid_argument);
	// The inner cache already sits below the outer one, so this would close a loop in which a
	// change climbs without end. The refusal has to come before any link or counter is touched, as
	// the checks below require.
	EXPECT_THROW(outer.SetCacheParent(&inner), std::invalid_argument);
	EXPECT_EQ(outer.GetCacheParent(), nullptr);
	EXPECT_TRUE(inner.GetChildren().empty());
	EXPECT_EQ(outer.GetUpdateCounter(), outer_before);
	EXPECT_EQ(inner.GetUpdateCounter(), inner_before);
	// A change still travels up once.
	inner.Hide();
	// A cache is an actor too, so hiding it is a visible change for its own parent.
	EXPECT_EQ(outer.GetUpdateCounter(), outer_before + 1);
	inner.SetCacheParent(nullptr);
}

TEST(CacheTest, DestructionOnEitherSideLeavesNoLink) {
	auto child = std::make_unique<PlainActor>();
	auto second = std::make_unique<PlainActor>();
	{
		TestCache cache;
		child->SetCacheParent(&cache);
		second->SetCacheParent(&cache);
		const uint64_t before = cache.GetUpdateCounter();
		// The cache holds plain pointers, so a child has to remove itself when destroyed or the
		// list would keep a dangling one. It counts as one change, like detaching.
		second.reset();  // a destroyed child leaves its cache
		EXPECT_EQ(cache.GetChildren(), (Cache::children_t{ child.get() }));
		EXPECT_EQ(cache.GetUpdateCounter(), before + 1);
	}
	// A destroyed cache detaches its children.
	EXPECT_EQ(child->GetCacheParent(), nullptr);
}

TEST(CacheTest, CacheCoordsWriteZWithoutAnUpdate) {
	TestCache cache;
	Cache::coords_t top_left, bottom_right;
	cache.GetCacheCoords(top_left, bottom_right);
	EXPECT_EQ(top_left, Cache::coords_t(0, 0));
	EXPECT_EQ(bottom_right, Cache::coords_t(0, 0));
	const types::Matrix44 matrix = cache.GetMatrix();
	cache.SetCacheCoords({ 10, 20 }, { 110, 220 }, 0.5f);
	cache.GetCacheCoords(top_left, bottom_right);
	EXPECT_EQ(top_left, Cache::coords_t(10, 20));
	EXPECT_EQ(bottom_right, Cache::coords_t(110, 220));
	EXPECT_EQ(cache.GetPositionZ(), 0.5f);
	// The new z is readable at once, but the matrix is not rebuilt and the counter stays at 0.
	// Storing coordinates must not make the cache look changed.
	EXPECT_EQ(cache.GetMatrix(), matrix);
	EXPECT_EQ(cache.GetUpdateCounter(), 0u);
}

}  // namespace
