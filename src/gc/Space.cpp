#include "gc/Space.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/Engine.h"
#include "gc/GC.h"
#include "gc/Object.h"
#include "gc/Reachable.h"
#include "graphics/Graphics.h"

namespace gc {

namespace {

// The numbers of the spaces that exist; a number is given again once its
// space is gone.
struct indices_t {
	std::mutex mutex;
	std::vector<uint16_t> free;
	uint32_t next = 1;
};

indices_t& Indices() {
	// Never destroyed: spaces may still go during static destruction.
	static auto* indices = new indices_t();
	return *indices;
}

uint16_t TakeIndex() {
	auto& indices = Indices();
	std::lock_guard guard(indices.mutex);
	if (!indices.free.empty()) {
		const uint16_t index = indices.free.back();
		indices.free.pop_back();
		return index;
	}
	if (indices.next > UINT16_MAX) {
		throw std::runtime_error("too many collector spaces at once");
	}
	return static_cast<uint16_t>(indices.next++);
}

void GiveBackIndex(uint16_t index) {
	auto& indices = Indices();
	std::lock_guard guard(indices.mutex);
	indices.free.push_back(index);
}

#ifndef NDEBUG
[[noreturn]] void Fatal(const char* text) {
	std::fprintf(stderr, "gc: %s\n", text);
	std::abort();
}
#endif

// Deletes a list of unlinked objects, out of any frame being drawn; next
// reads the link, which only the space may.
template <typename Next>
void DeleteGarbage(Object* garbage, Next next) {
	const auto sweep = [&garbage, &next]() {
		while (garbage) {
			Object* following = next(garbage);
			delete garbage;
			garbage = following;
		}
	};
	auto* graphics = g_engine ? g_engine->GetGraphics() : nullptr;
	if (graphics) {
		graphics->WithRenderLock(sweep);
	}
	else {
		// No renderer, so nothing to keep out of a frame.
		sweep();
	}
}

}  // namespace

std::atomic<Space*> Space::s_spaces[UINT16_MAX + 1] = {};

Space::Space(Object* owner)
	: m_owner(owner), m_index(TakeIndex()) {
	s_spaces[m_index].store(this, std::memory_order_relaxed);
	if (g_engine && g_engine->GetGC()) {
		g_engine->GetGC()->AddSpace(this);
	}
}

Space::~Space() {
	if (g_engine && g_engine->GetGC()) {
		g_engine->GetGC()->RemoveSpace(this);
	}

	// Waiting work never runs now, but whoever waits for it is told.
	std::vector<accumulation_t> queue;
	{
		std::lock_guard guard(m_accumulations_queue_mutex);
		queue.swap(m_accumulations_queue);
		std::lock_guard roots_guard(m_queued_roots_mutex);
		m_queued_roots.clear();
	}
	for (const auto& entry : queue) {
		if (entry.on_done) {
			entry.on_done();
		}
	}
	queue.clear();

	for (int pass = 0; pass < 10; pass++) {
		{
			std::lock_guard guard(m_objects_mutex);
			if (m_objects_count == 0) {
				break;
			}
		}
		{
			std::lock_guard guard(m_accumulations_mutex);
			if (!m_accumulating_threads.empty()) {
				Log("WARNING: space is destroying but still accumulating in " +
					std::to_string(m_accumulating_threads.size()) + " thread(s)");
			}
		}
		while (Collect()) {
		}
		std::lock_guard guard(m_objects_mutex);
		if (m_objects_count == 0) {
			break;
		}
		Log("WARNING: collect finished but objects still not empty");
	}

	// What the owner still reaches stays alive, but must not point back into a
	// space that is gone.
	for (Object** head : { &m_objects_head, &m_accumulated_head, &m_accumulated_leaf_head }) {
		for (Object* object = *head; object;) {
			Object* next = object->m_gc_next;
			object->m_gc_linked = false;
			object->m_gc_next = nullptr;
			object->m_gc_space_index = 0;
			object = next;
		}
		*head = nullptr;
	}
	m_accumulated_tail = m_accumulated_leaf_tail = nullptr;
	s_spaces[m_index].store(nullptr, std::memory_order_relaxed);
	GiveBackIndex(m_index);
}

void Space::AdvanceMark() {
	if (m_mark < UINT16_MAX) {
		m_mark++;
		return;
	}
	// The lists hold every object of the space; their locks are held or
	// their writers kept out by the caller's.
	for (Object* head : { m_objects_head, m_accumulated_head, m_accumulated_leaf_head }) {
		for (Object* object = head; object; object = object->m_gc_next) {
			object->m_gc_mark = 0;
		}
	}
	// 0 stays the mark of an object not visited yet.
	m_mark = 1;
}

void Space::SetOwnerThread(std::thread::id thread_id) {
	m_owner_thread.store(thread_id);
}

void Space::Accumulate(
	Object* root, const std::function<void()>& f, const std::function<void()>& on_done, bool) {
	if (IsOwnerThread()) {
		RunAccumulation(f);
		if (on_done) {
			on_done();
		}
		return;
	}
	std::unique_lock guard(m_accumulations_queue_mutex, std::defer_lock);
	if (m_queue_holder.load() != std::this_thread::get_id()) {
		guard.lock();
	}
	m_accumulations_queue.push_back({ f, root, on_done });
	if (root) {
		std::lock_guard roots_guard(m_queued_roots_mutex);
		m_queued_roots.insert(root);
	}
}

void Space::RunExclusive(const std::function<void()>& f) {
	const auto thread_id = std::this_thread::get_id();
	if (m_queue_holder.load() == thread_id || IsAccumulating()) {
		// What this thread holds keeps the others out already.
		f();
		return;
	}
	std::lock_guard queue_guard(m_accumulations_queue_mutex);
	m_queue_holder.store(thread_id);
	struct Release {
		Space* space;
		~Release() { space->m_queue_holder.store(std::thread::id()); }
	} release{ this };
	RunAccumulation(f);
}

bool Space::TryRunExclusive(const std::function<void()>& f) {
	const auto thread_id = std::this_thread::get_id();
	if (m_queue_holder.load() == thread_id || IsAccumulating()) {
		f();
		return true;
	}
	// In the order every other holder takes them, none waited for.
	std::unique_lock queue_guard(m_accumulations_queue_mutex, std::try_to_lock);
	if (!queue_guard.owns_lock()) {
		return false;
	}
	std::unique_lock accumulated_guard(m_accumulated_objects_mutex, std::try_to_lock);
	if (!accumulated_guard.owns_lock()) {
		return false;
	}
	std::unique_lock reachable_guard(m_reachable_objects_mutex, std::try_to_lock);
	if (!reachable_guard.owns_lock()) {
		return false;
	}
	m_queue_holder.store(thread_id);
	struct Release {
		Space* space;
		~Release() { space->m_queue_holder.store(std::thread::id()); }
	} release{ this };
	RunHeld(f);
	return true;
}

void Space::ProcessPendingAccumulations() {
	std::vector<accumulation_t> entries;
	size_t ran = 0;
	std::exception_ptr error;
	{
		// Held while the work runs: a collection marks the roots of entries
		// that wait, so none may run meanwhile.
		std::lock_guard guard(m_accumulations_queue_mutex);
		if (m_accumulations_queue.empty()) {
			return;
		}
		entries.swap(m_accumulations_queue);
		{
			std::lock_guard roots_guard(m_queued_roots_mutex);
			m_queued_roots.clear();
		}
		for (; ran < entries.size() && !error;) {
			const auto& f = entries[ran].f;
			ran++;
			try {
				RunAccumulation(f);
			}
			catch (...) {
				error = std::current_exception();
			}
		}
		// What did not run yet keeps its place, before anything queued later.
		{
			std::lock_guard roots_guard(m_queued_roots_mutex);
			for (size_t i = ran; i < entries.size(); i++) {
				if (entries[i].root) {
					m_queued_roots.insert(entries[i].root);
				}
			}
		}
		m_accumulations_queue.insert(
			m_accumulations_queue.begin(), std::make_move_iterator(entries.begin() + ran),
			std::make_move_iterator(entries.end()));
		entries.resize(ran);
	}
	// Outside the queue lock, so a callback may queue more work.
	for (const auto& entry : entries) {
		if (!entry.on_done) {
			continue;
		}
		try {
			entry.on_done();
		}
		catch (...) {
			if (!error) {
				error = std::current_exception();
			}
		}
	}
	if (error) {
		std::rethrow_exception(error);
	}
}

void Space::RunAccumulation(const std::function<void()>& f) {
	const auto thread_id = std::this_thread::get_id();
	bool nested;
	{
		std::lock_guard guard(m_accumulations_mutex);
		nested = IsAccumulatingThread(thread_id);
	}
	if (nested) {
		// The outer accumulation holds everything already.
		f();
		return;
	}
	std::lock_guard accumulated_guard(m_accumulated_objects_mutex);
	std::lock_guard reachable_guard(m_reachable_objects_mutex);
	RunHeld(f);
}

void Space::RunHeld(const std::function<void()>& f) {
	const auto thread_id = std::this_thread::get_id();
	{
		std::lock_guard guard(m_accumulations_mutex);
		m_accumulating_threads.push_back(thread_id);
	}
	m_accumulating_thread.store(thread_id, std::memory_order_relaxed);
	// Whatever leaves f, the bookkeeping ends the same way.
	struct Ending {
		Space* space;
		std::thread::id thread_id;
		~Ending() { space->EndAccumulation(thread_id); }
	} ending{ this, thread_id };
	f();
}

void Space::EndAccumulation(std::thread::id thread_id) {
	{
		std::lock_guard guard(m_accumulations_mutex);
		auto it = std::find(m_accumulating_threads.begin(), m_accumulating_threads.end(), thread_id);
		if (it != m_accumulating_threads.end()) {
			m_accumulating_threads.erase(it);
		}
	}
	m_accumulating_thread.store(std::thread::id(), std::memory_order_relaxed);
	ForgetRemembered();
	if (m_accumulated_count) {
		std::lock_guard guard(m_objects_mutex);
		for (auto [head, tail] : { std::pair{ &m_accumulated_head, &m_accumulated_tail },
				 std::pair{ &m_accumulated_leaf_head, &m_accumulated_leaf_tail } }) {
			if (*head) {
				// From now on a store into one of them is remembered.
				for (Object* object = *head; object; object = object->m_gc_next) {
					object->m_gc_old = true;
				}
				(*tail)->m_gc_next = m_objects_head;
				m_objects_head = *head;
				*head = *tail = nullptr;
			}
		}
		m_objects_count += m_accumulated_count;
		m_accumulated_count = 0;
	}
}

void Space::ForgetRemembered() {
	for (Object* object : m_remembered) {
		object->m_gc_remembered = false;
	}
	m_remembered.clear();
}

bool Space::IsAccumulatingThread(std::thread::id thread_id) const {
	return std::find(m_accumulating_threads.begin(), m_accumulating_threads.end(), thread_id) !=
		m_accumulating_threads.end();
}

bool Space::IsAccumulating() const {
	return m_accumulating_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void Space::RemoveAccumulated(Object* object) {
	// A failed constructor runs right after registering, so the object is at or
	// near the head of its list (the other one when SetLeaf ran before the
	// failure).
	const auto remove = [&](Object*& head, Object*& tail) {
		Object* previous = nullptr;
		for (Object* it = head; it; previous = it, it = it->m_gc_next) {
			if (it != object) {
				continue;
			}
			(previous ? previous->m_gc_next : head) = it->m_gc_next;
			if (tail == it) {
				tail = previous;
			}
			m_accumulated_count--;
			m_bytes -= std::min(m_bytes, OBJECT_BYTES);
			object->m_gc_linked = false;
			object->m_gc_next = nullptr;
			return true;
		}
		return false;
	};
	if (!remove(m_accumulated_head, m_accumulated_tail) && !remove(m_accumulated_leaf_head, m_accumulated_leaf_tail)) {
		RemoveCollectable(object);
	}
}

void Space::RemoveCollectable(Object* object) {
#ifndef NDEBUG
	Fatal("a collected object was deleted by someone other than its space");
#endif
	std::lock_guard guard(m_objects_mutex);
	Object* previous = nullptr;
	for (Object* it = m_objects_head; it; previous = it, it = it->m_gc_next) {
		if (it == object) {
			(previous ? previous->m_gc_next : m_objects_head) = it->m_gc_next;
			m_objects_count--;
			break;
		}
	}
	object->m_gc_linked = false;
	object->m_gc_next = nullptr;
}

bool Space::Collect() {
	std::lock_guard queue_guard(m_accumulations_queue_mutex);
	std::lock_guard reachable_guard(m_reachable_objects_mutex);
#ifndef NDEBUG
	CheckInvariant();
#endif

	AdvanceMark();
	Reachable reachable(m_index, m_mark);
	reachable.m_pending.swap(m_mark_stack);
	reachable.Visit(m_owner);
	for (const auto& entry : m_accumulations_queue) {
		reachable.Visit(entry.root);
	}
	reachable.Drain();
	reachable.m_pending.swap(m_mark_stack);

	std::lock_guard accumulations_guard(m_accumulations_mutex);
	std::lock_guard objects_guard(m_objects_mutex);

	// Unlink first, so the list is consistent whatever a destructor does.
	Object* garbage = nullptr;
	size_t garbage_count = 0;
	UnlinkUnmarked(&m_objects_head, nullptr, garbage, garbage_count);
	m_objects_count -= garbage_count;
	if (!garbage) {
		return false;
	}
	DeleteGarbage(garbage, [](Object* object) { return object->m_gc_next; });
	return true;
}


Object* Space::UnlinkUnmarked(Object** head, Object* end, Object*& garbage, size_t& garbage_count) {
	Object* last_kept = nullptr;
	for (Object** link = head; *link != end;) {
		Object* object = *link;
		if (object->m_gc_mark == m_mark) {
			last_kept = object;
			link = &object->m_gc_next;
			continue;
		}
		*link = object->m_gc_next;
		m_bytes -= std::min(m_bytes, OBJECT_BYTES + object->GetChargedBytes());
		object->m_gc_linked = false;
		object->m_gc_next = garbage;
		garbage = object;
		garbage_count++;
	}
	return last_kept;
}

size_t Space::CollectSince(const watermark_t& watermark, const std::function<void(Reachable&)>& roots) {
	// The accumulation holds the reachable and accumulated locks already.
	AdvanceMark();
	Reachable reachable(m_index, m_mark);
	reachable.m_pending.swap(m_mark_stack);
	reachable.Visit(m_owner);
	{
		// Not the queue's own lock, which comes before the ones held here.
		std::lock_guard guard(m_queued_roots_mutex);
		for (Object* root : m_queued_roots) {
			reachable.Visit(root);
		}
	}
	reachable.Drain();
	m_region_owner_work = reachable.m_visited;
	size_t walked = 0;
	for (Object* object = watermark.head; object; object = object->m_gc_next) {
		// One at a time: the older objects may be many, and most reach little
		// that is not marked already.
		walked++;
		reachable.Visit(object);
		reachable.Drain();
	}
	// Objects of earlier accumulations are never swept here either, but what
	// the running one stored into them may be all that keeps its objects: the
	// script may have dropped them while native code still holds them.
	for (Object* object : m_remembered) {
		walked++;
		reachable.Visit(object);
		reachable.Drain();
	}
	// Older objects are never swept here, so a leaf needs no mark unless it
	// persists something; few do, and a leaf only gets the first one after
	// it was made, so those are looked for apart.
	Object::VisitPersistingLeaves(m_index, reachable);
	if (roots) {
		roots(reachable);
	}
	reachable.Drain();
	reachable.m_pending.swap(m_mark_stack);
	m_made_at_collection = m_accumulated_made;

	// The region is the front of both accumulated lists, up to the watermark.
	Object* garbage = nullptr;
	size_t garbage_count = 0;
	const auto sweep = [&](Object** head, Object** tail, Object* end) {
		Object* last_kept = UnlinkUnmarked(head, end, garbage, garbage_count);
		if (!end) {
			*tail = last_kept;
		}
	};
	sweep(&m_accumulated_head, &m_accumulated_tail, watermark.head);
	sweep(&m_accumulated_leaf_head, &m_accumulated_leaf_tail, watermark.leaf_head);
	m_accumulated_count -= garbage_count;
	m_region_kept = m_accumulated_count - watermark.count;
	m_region_yield_low = garbage_count < m_region_kept;
	m_region_work = walked + reachable.m_visited + m_region_kept;
	{
		const size_t kept = m_bytes > watermark.bytes ? m_bytes - watermark.bytes : 0;
		region_bytes_t* record = nullptr;
		for (auto& it : m_region_bytes) {
			if (it.key == watermark.bytes_made) {
				record = &it;
			}
		}
		if (!record) {
			record = &m_region_bytes[m_region_bytes_next++ % std::size(m_region_bytes)];
			record->key = watermark.bytes_made;
		}
		record->kept = kept;
	}
	if (garbage) {
		DeleteGarbage(garbage, [](Object* object) { return object->m_gc_next; });
	}
	return garbage_count;
}

size_t Space::GetObjectsCount() {
	std::lock_guard guard(m_objects_mutex);
	return m_objects_count;
}

size_t Space::GetAccumulatedCount() {
	// Read by the accumulating thread itself or between accumulations.
	return m_accumulated_count;
}

size_t Space::GetQueuedCount() {
	std::lock_guard guard(m_accumulations_queue_mutex);
	return m_accumulations_queue.size();
}

void Space::CheckInvariant() {
	std::lock_guard accumulations_guard(m_accumulations_mutex);
	std::lock_guard objects_guard(m_objects_mutex);
	CheckInvariantLocked();
}

void Space::CheckInvariantLocked() const {
	const auto fail = [](const std::string& text) {
		throw std::logic_error("gc invariant broken: " + text);
	};
	// Returns the count and the last object.
	const auto walk = [&](const Object* head, size_t expected, const char* name) {
		size_t count = 0;
		const Object* last = nullptr;
		for (const Object* it = head; it; it = it->m_gc_next) {
			if (++count > expected) {
				fail(std::string(name) + " list is longer than its count");
			}
			if (it->m_gc_space_index != m_index) {
				fail(std::string(name) + " list holds an object of another space");
			}
			if (!it->m_gc_linked) {
				fail(std::string(name) + " list holds an unregistered object");
			}
			last = it;
		}
		return std::pair{ count, last };
	};
	if (walk(m_objects_head, m_objects_count, "objects").first != m_objects_count) {
		fail("objects list is shorter than its count");
	}
	const auto [count, last] = walk(m_accumulated_head, m_accumulated_count, "accumulated");
	const auto [leaf_count, leaf_last] =
		walk(m_accumulated_leaf_head, m_accumulated_count - count, "accumulated leaves");
	if (count + leaf_count != m_accumulated_count) {
		fail("accumulated list is shorter than its count");
	}
	if (last != m_accumulated_tail || leaf_last != m_accumulated_leaf_tail) {
		fail("accumulated list tail is wrong");
	}
	for (const Object* it = m_accumulated_leaf_head; it; it = it->m_gc_next) {
		if (!it->m_gc_leaf) {
			fail("accumulated leaves list holds an object that is no leaf");
		}
	}
	if (m_accumulating_threads.empty() && m_accumulated_count != 0) {
		fail("objects are left accumulated while no accumulation runs");
	}
}

}  // namespace gc
