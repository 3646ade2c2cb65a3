#pragma once

// The garbage collector's invariant.
//
// Every object created in a space is, from the end of its constructor until the
// space deletes it, on exactly one of the space's two lists: "accumulated" while
// the accumulation that created it is still running, "objects" once it has
// ended. Objects are created, and collected objects are changed, only by the
// thread that runs an accumulation of the space; an accumulation holds
// accumulated_objects_mutex and reachable_objects_mutex from start to end, and
// only one runs at a time (nested ones on the same thread join the outer one).
// A collection holds accumulations_queue_mutex and reachable_objects_mutex, so it
// never overlaps an accumulation: it sees a complete object graph, marks what
// the owner and the roots of queued work reach, and deletes exactly the objects
// on "objects" that were not marked, under the renderer's frame lock. Nothing on
// "accumulated" is ever deleted, so work may hold new objects in local
// variables until it ends; from then on they must be reachable from the owner
// (or a queued root), or the next collection deletes them. The accumulated list
// is empty whenever no accumulation runs, and no object is deleted by anyone
// but its space (an object whose constructor failed unregisters itself). It is
// kept as two lists, each newest first: objects made as leaves (which refer to
// no other collected object, see Object) and all others.
//
// Inside an accumulation, work that knows every object it still holds may
// free what it made since a watermark (CollectSince): an object made after
// the watermark is deleted when neither the owner, a queued root, an object
// made before the watermark, an object of an earlier accumulation that the
// running one stored into, nor one of the roots the caller names reaches it.
// Everything older stays, so code further out that holds objects in local
// variables keeps them, and what it stored into them since; a watermark's
// own object is never deleted by it.
//
// Space::CheckInvariant verifies the list part of this; debug builds run it at
// every collection and refuse to create an object outside an accumulation.
//
// Lock order, outermost first: accumulations_queue_mutex,
// accumulated_objects_mutex, reachable_objects_mutex, accumulations_mutex,
// objects_mutex, queued_roots_mutex, the renderer's frame lock. The
// collector's own mutex comes before all of them. Code holding the frame lock
// must never start an accumulation or process the queue.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "common/Class.h"
#include "common/Mutex.h"

namespace gc {

class Object;
class Reachable;

// A heap of collected objects with one root, its owner (a script engine). Work
// that creates or changes its objects runs inside an accumulation: at once on
// the owner thread, queued until the owner's next step from any other thread.
class Space : public common::Class {
	TORVIN_CLASS(common::Class, "Space")

public:
	struct accumulation_t {
		std::function<void()> f;
		Object* root;  // kept reachable while the entry waits; may be null
		std::function<void()> on_done;  // may be empty
	};

	// A point in the running accumulation: what was made after it.
	struct watermark_t {
		Object* head;
		Object* leaf_head;
		size_t count;
		size_t made;  // objects made in accumulations before it
		size_t bytes_made;  // and bytes
		size_t bytes;  // what the objects held then (see GetBytes)
	};

	explicit Space(Object* owner);
	Space(const Space&) = delete;
	Space& operator=(const Space&) = delete;
	~Space() override;

	// The root the space was made for.
	Object* GetOwner() const { return m_owner; }

	// Set once, right after construction, by the engine that owns the space.
	void SetOwnerThread(std::thread::id thread_id);
	// Whether Accumulate runs work at once on the calling thread.
	bool IsOwnerThread() const { return m_owner_thread.load() == std::this_thread::get_id(); }

	// On the owner thread: runs f, then on_done. Elsewhere: queues both and
	// returns at once. An exception from f skips on_done and passes on.
	void Accumulate(
		Object* root, const std::function<void()>& f, const std::function<void()>& on_done = {},
		bool unused_flag = false);
	// Runs f on the calling thread, on any thread, once no accumulation runs
	// elsewhere, and keeps others out until it returns; nested in one of
	// this thread it just runs. For native work that changes or deletes what
	// script objects wrap, which must not happen while a script reads them.
	// It holds the queue as well (the queue's lock comes first), so work f
	// queues for the owner waits behind it, and neither the owner's step nor
	// a collection runs meanwhile.
	void RunExclusive(const std::function<void()>& f);
	// The same without waiting: false, with f not run, while an accumulation,
	// a collection or other exclusive work holds the space. For work that
	// holds a lock that scripts take inside the space (the game's random
	// generator during map work), which must never wait for the space.
	bool TryRunExclusive(const std::function<void()>& f);
	// Runs the queued work on the calling (owner) thread: every f in order, then
	// every on_done. Entries leave the queue before they run, so an error in
	// one entry never runs the others twice; entries after it stay queued.
	void ProcessPendingAccumulations();
	// One mark and sweep; true when something was deleted.
	bool Collect();
	// Hook for temporaries a caller no longer needs; collection decides.
	void Release(Object*) {}

	// Only on the thread that runs the accumulation.
	watermark_t GetWatermark() const {
		return { m_accumulated_head, m_accumulated_leaf_head, m_accumulated_count, m_accumulated_made, m_bytes_made, m_bytes };
	}
	// Whether enough was made since the watermark to be worth a CollectSince:
	// at least the threshold; when the region holds what the last one kept,
	// since then at least as many as that, so a growing live region is not
	// walked again and again (a region begun after it holds nothing it kept);
	// and a sixteenth of what the last one cost, so collecting costs a bounded
	// share of making while garbage waits for little, unless the region
	// outweighs what else a collection walks (the older objects and what the
	// owner reached last time), so the leftovers of nested regions (a deep
	// recursion's) cannot pile up for their inner ones to walk.
	//
	//
	// Or, whatever the counts, once what the objects hold (see
	// Object::GetChargedBytes) has grown since the watermark by at least the
	// byte threshold, what the region kept at its last collection, and the
	// bytes of what that collection visited: large values made in a long run
	// are freed before they pile up, so its peak follows what it keeps, and
	// collecting costs a bounded share of making.
	bool IsWorthCollecting(const watermark_t& watermark) const {
		if (m_accumulated_made == watermark.made && m_bytes == watermark.bytes) {
			// Nothing made since, so nothing to free.
			return false;
		}
		// Collections that find little garbage wait for as much making as
		// they walk: where most of what is made stays reachable, each object
		// made then costs at most about one visit, and the garbage waiting
		// meanwhile is at most about what is kept.
		const size_t pace = m_region_yield_low ? 1 : 16;
		const size_t bytes_due = std::max(
			{ m_byte_threshold, KeptSince(watermark), m_region_work * OBJECT_BYTES / (m_region_yield_low ? 1 : 2) });
		if (GrownSince(watermark) >= bytes_due) {
			return true;
		}
		const size_t region = m_accumulated_count - watermark.count;
		if (region < m_region_threshold) {
			return false;
		}
		if (!m_region_bounded_by_live) {
			return true;
		}
		const size_t made = m_accumulated_made - m_made_at_collection;
		if (watermark.made < m_made_at_collection && made < m_region_kept) {
			return false;
		}
		return made >= m_region_work / pace || 2 * region >= m_accumulated_count + m_region_owner_work;
	}
	// Deletes what was made since the watermark and is not reached (see
	// above); roots reports the caller's own objects to Reachable::Visit.
	// Returns how many objects were deleted.
	size_t CollectSince(const watermark_t& watermark, const std::function<void(Reachable&)>& roots);
	// At least this many objects made since a watermark before
	// IsWorthCollecting says yes, and what the last one kept unless told
	// otherwise; tests take every chance with 1 and false.
	void SetRegionThreshold(size_t threshold, bool bounded_by_live = true) {
		m_region_threshold = threshold;
		m_region_bounded_by_live = bounded_by_live;
	}
	// How much what the objects hold must grow in a region before
	// IsWorthCollecting says yes for that alone.
	void SetByteThreshold(size_t bytes) { m_byte_threshold = bytes; }
	// What the objects hold: a share for each object's block and what each
	// charged.
	size_t GetBytes() const { return m_bytes; }
	// The share of an object's block.
	static constexpr size_t OBJECT_BYTES = 48;

	// The space with this number (see Object), or null.
	static Space* FromIndex(uint16_t index) { return s_spaces[index].load(std::memory_order_relaxed); }

	size_t GetObjectsCount();
	size_t GetAccumulatedCount();
	size_t GetQueuedCount();
	// Whether the calling thread is inside an accumulation of this space.
	// Takes no lock: stores call it under locks of their own.
	bool IsAccumulating() const;

	// Throws std::logic_error describing the first broken rule.
	void CheckInvariant();

private:
	friend class Object;
	friend class Reachable;

	void RunAccumulation(const std::function<void()>& f);
	// RunAccumulation's work once accumulated_objects_mutex and
	// reachable_objects_mutex are held by the caller.
	void RunHeld(const std::function<void()>& f);
	bool IsAccumulatingThread(std::thread::id thread_id) const;
	void AddAccumulated(Object* object);
	void RemoveAccumulated(Object* object);
	void RemoveCollectable(Object* object);
	void EndAccumulation(std::thread::id thread_id);
	// Forgets the objects the running accumulation remembered.
	void ForgetRemembered();
	void CheckInvariantLocked() const;
	// The next mark number; once all were used, every object's mark is
	// cleared, so no mark left from before can pass for a new one.
	void AdvanceMark();
	// Moves the objects from head up to end that lack the current mark onto
	// the garbage list, and takes what they held off the bytes; returns the
	// last one kept.
	Object* UnlinkUnmarked(Object** head, Object* end, Object*& garbage, size_t& garbage_count);
	// What the region's objects hold now beyond what they held at the last
	// collection of that region (a watermark taken when nothing was made
	// since another stands for the same region).
	size_t KeptSince(const watermark_t& watermark) const {
		for (const auto& record : m_region_bytes) {
			if (record.key == watermark.bytes_made) {
				return record.kept;
			}
		}
		return 0;
	}
	size_t GrownSince(const watermark_t& watermark) const {
		const size_t held = m_bytes > watermark.bytes ? m_bytes - watermark.bytes : 0;
		const size_t kept = KeptSince(watermark);
		return held > kept ? held - kept : 0;
	}

	// Indexed by the number objects carry; 0 stands for no space.
	static std::atomic<Space*> s_spaces[UINT16_MAX + 1];

	Object* const m_owner;
	const uint16_t m_index;

	std::recursive_mutex m_accumulations_mutex;
	// Almost always empty or the owner thread alone.
	std::vector<std::thread::id> m_accumulating_threads;
	// The thread whose accumulation runs, none between them: accumulations
	// exclude each other, so one thread at most. Only that thread can read
	// its own id here, so no order with other memory is needed.
	std::atomic<std::thread::id> m_accumulating_thread{};

	common::Mutex m_accumulated_objects_mutex;
	Object* m_accumulated_head = nullptr;
	Object* m_accumulated_tail = nullptr;
	// Leaves apart, so a region's older objects are walked without them.
	Object* m_accumulated_leaf_head = nullptr;
	Object* m_accumulated_leaf_tail = nullptr;
	// Of both lists.
	size_t m_accumulated_count = 0;

	common::Mutex m_objects_mutex;
	Object* m_objects_head = nullptr;
	size_t m_objects_count = 0;

	common::Mutex m_reachable_objects_mutex;
	uint16_t m_mark = 0;
	// The marking stack, kept between collections so a large live graph does
	// not grow a new one every time.
	std::vector<Object*> m_mark_stack;

	// None until set (a default id is no thread's); tests move it between
	// threads while others queue.
	std::atomic<std::thread::id> m_owner_thread{};

	size_t m_region_threshold = 4096;
	size_t m_region_kept = 0;
	// What the last CollectSince walked and visited, but for the garbage it
	// swept (which it paid for once), and the part of that for what the owner
	// and queued work reach.
	size_t m_region_work = 0;
	size_t m_region_owner_work = 0;
	// Objects made in accumulations so far, and that count at the last
	// CollectSince.
	size_t m_accumulated_made = 0;
	size_t m_made_at_collection = 0;
	bool m_region_bounded_by_live = true;
	// Whether the last CollectSince freed fewer objects than its region kept.
	bool m_region_yield_low = false;

	// The objects of earlier accumulations that the running one stored into
	// (see Object::Stored), each once; a CollectSince walks them as it walks
	// the running accumulation's older objects.
	std::vector<Object*> m_remembered;

	// Changed by accumulations and by collections, which exclude each other.
	size_t m_bytes = 0;
	size_t m_bytes_made = 0;
	size_t m_byte_threshold = 4 * 1024 * 1024;
	// What the last few regions collected held afterwards, by the bytes made
	// before their watermarks.
	struct region_bytes_t {
		size_t key = SIZE_MAX;
		size_t kept = 0;
	};
	region_bytes_t m_region_bytes[8];
	size_t m_region_bytes_next = 0;

	common::Mutex m_accumulations_queue_mutex;
	// The thread whose exclusive work holds the queue's lock: what it queues
	// does not lock again.
	std::atomic<std::thread::id> m_queue_holder{};
	std::vector<accumulation_t> m_accumulations_queue;
	// The roots of the entries that wait, for CollectSince; a leaf lock.
	common::Mutex m_queued_roots_mutex;
	std::unordered_multiset<Object*> m_queued_roots;
};

}  // namespace gc
