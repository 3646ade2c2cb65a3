#pragma once

#include <cstddef>
#include <cstdint>

#include "common/Class.h"
#include "platform/Sanitizer.h"

// Sanitizers check blocks of the general heap only (a block the pool takes
// back is no free to them), so their builds keep collected objects there.
#define TORVIN_GC_PLAIN_HEAP TORVIN_SANITIZED

namespace gc {

class Space;
class Reachable;

// A garbage-collected object. It belongs to the space it was created in, which
// alone deletes it once marking no longer reaches it; an object made without a
// space (a script engine, the root of its own space) belongs to its creator.
class Object : public common::Class {
	TORVIN_CLASS(common::Class, "Object")

public:
	// Must run inside an accumulation of the space (see Space.h).
	explicit Object(Space* space);
	Object(const Object&) = delete;
	Object& operator=(const Object&) = delete;
	~Object() override;

#if !TORVIN_GC_PLAIN_HEAP
	// From the pool (see ObjectPool.h); the sanitizers watch the plain heap.
	static void* operator new(size_t size);
	static void operator delete(void* block, size_t size);
#endif

	// Persisted children stay reachable for as long as this object is.
	void Persist(Object* object);
	void Unpersist(Object* object);
	bool IsPersisted(Object* object) const;

	// Reports every collected object that this one keeps alive directly to
	// `reachable.Visit`; the marker walks each object once, without recursion.
	// Overrides call this first, then visit what they refer to.
	virtual void GetReachableObjects(Reachable& reachable);

	// The space this object belongs to (null for a root outside every space,
	// and once its space is gone).
	Space* GetSpace() const;

	// Called for every store of a collected object into this one (or a
	// change that makes this one reach another): an object made in an
	// earlier accumulation is remembered until the running one ends, so a
	// collection of a part of it (Space::CollectSince) keeps what the store
	// put there even when nothing but native code still holds this object.
	// Only the work of the space's accumulation stores.
	void Stored() {
		if (m_gc_old && !m_gc_remembered) [[unlikely]] {
			Remember();
		}
	}

	// What the object holds beyond its own block (texts, element and
	// property tables) as it last told its space (see ChargeTo): the space
	// paces its collections by bytes as well as objects.
	virtual size_t GetChargedBytes() const { return 0; }

protected:
	// For classes whose objects never refer to collected objects of their
	// own (plain values): marking then sets their mark and skips the walk,
	// which a large array of them would otherwise fill the marking stack for.
	// Persisted children are still visited. Made as a leaf, an object is also
	// kept apart while its accumulation runs, so collecting a part of it
	// never walks the older leaves; SetLeaf (for a constructor) skips that.
	Object(Space* space, bool leaf);
	void SetLeaf() { m_gc_leaf = true; }

	// Tells the space that the object now holds `now` bytes beyond its block
	// where it held `charged` before, and keeps `now` in `charged`, which the
	// class returns from GetChargedBytes. Only where the object may change
	// (inside an accumulation of its space).
	void ChargeTo(size_t& charged, size_t now);

private:
	friend class Space;
	friend class Reachable;

	// Schedules every leaf of the space that has persisted children.
	static void VisitPersistingLeaves(uint16_t space_index, Reachable& reachable);
	[[gnu::noinline]] void Remember();

	// Intrusive link in the space's list of accumulated or collectable objects,
	// so registering an object never allocates.
	Object* m_gc_next = nullptr;
	// The rest fits one word with a derived class's first two bytes, so a
	// script integer takes five words: the space is its number in the table
	// of spaces (0 for none), and mark numbers are reused once all are
	// taken (see Space::AdvanceMark).
	uint16_t m_gc_mark = 0;
	uint16_t m_gc_space_index;
	// One byte with the leaf flag, which never changes after construction;
	// only the space's own work writes the others: whether the accumulation
	// that made the object ended, and whether the running one remembers it.
	bool m_gc_linked : 1 = false;
	bool m_gc_leaf : 1 = false;
	bool m_gc_old : 1 = false;
	bool m_gc_remembered : 1 = false;
	// Whether the object has persisted children: few have, so they are kept
	// aside (see Object.cpp) and the others do not carry a pointer for them.
	// Written from any thread, so a byte of its own.
	bool m_gc_persists = false;
};

}  // namespace gc
