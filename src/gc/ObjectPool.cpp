#include "gc/ObjectPool.h"

#include "gc/Object.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace gc {

namespace {

constexpr size_t CLASSES = ObjectPool::MAX_SIZE / ObjectPool::GRANULE;
// A thread's cache of one size hands its whole list to the shared lists once
// it holds more than this; lists move as a whole, so the shared lock is taken
// once per list and no block is touched on the way.
constexpr size_t CACHE_LIMIT = 2048;
// New blocks are cut from slabs of about this size.
constexpr size_t SLAB_BYTES = 64 * 1024;

struct node_t {
	node_t* next;
};

struct list_t {
	node_t* head = nullptr;
	node_t* tail = nullptr;  // valid while head is not null
	size_t count = 0;
};

struct shared_t {
	std::mutex mutex;
	std::vector<list_t> lists[CLASSES];
	// Kept so the slabs stay reachable for a leak checker; never freed.
	std::vector<void*> slabs;
};

shared_t& Shared() {
	// Never destroyed: objects may still be freed during static destruction.
	static shared_t* shared = new shared_t();
	return *shared;
}

size_t ClassOf(size_t size) {
	return (size + ObjectPool::GRANULE - 1) / ObjectPool::GRANULE - 1;
}

// Trivially destructible, so it can still be used after its thread's
// thread-local objects were destroyed; the flusher empties it before that.
struct cache_t {
	list_t lists[CLASSES];
	// The part of the newest slab of each size not handed out yet.
	char* fresh[CLASSES];
	char* fresh_end[CLASSES];
	bool armed;  // the flusher is registered for this thread
	bool gone;  // and has run
};
thread_local cache_t t_cache = {};

void GiveBack(list_t& list, size_t index) {
	if (!list.head) {
		return;
	}
	auto& shared = Shared();
	{
		std::lock_guard guard(shared.mutex);
		shared.lists[index].push_back(list);
	}
	list = list_t{};
}

// A list of free blocks of the class that some thread gave back, or an empty
// one.
list_t Take(size_t index) {
	auto& shared = Shared();
	std::lock_guard guard(shared.mutex);
	auto& lists = shared.lists[index];
	if (lists.empty()) {
		return {};
	}
	const list_t list = lists.back();
	lists.pop_back();
	return list;
}

// A new slab; its blocks are handed out in order, so no page of it is
// touched before an object needs it.
char* NewSlab(size_t bytes) {
	auto* slab = static_cast<char*>(::operator new(bytes));
	auto& shared = Shared();
	std::lock_guard guard(shared.mutex);
	shared.slabs.push_back(slab);
	return slab;
}

void* Pop(list_t& list) {
	node_t* node = list.head;
	list.head = node->next;
	list.count--;
	return node;
}

void Push(list_t& list, void* block) {
	auto* node = static_cast<node_t*>(block);
	node->next = list.head;
	if (!list.head) {
		list.tail = node;
	}
	list.head = node;
	list.count++;
}

struct Flusher {
	bool armed = false;
	~Flusher() {
		for (size_t i = 0; i < CLASSES; i++) {
			// What the thread's slab still had goes with the rest.
			const size_t block = (i + 1) * ObjectPool::GRANULE;
			for (char* fresh = t_cache.fresh[i]; fresh && fresh != t_cache.fresh_end[i]; fresh += block) {
				Push(t_cache.lists[i], fresh);
			}
			t_cache.fresh[i] = t_cache.fresh_end[i] = nullptr;
			GiveBack(t_cache.lists[i], i);
		}
		t_cache.gone = true;
	}
};
thread_local Flusher t_flusher;

void Arm(cache_t& cache) {
	if (!cache.armed) {
		// The first use constructs the flusher and registers its destructor.
		t_flusher.armed = true;
		cache.armed = true;
	}
}

}  // namespace

void* ObjectPool::Allocate(size_t size) {
	if (size == 0 || size > MAX_SIZE) {
		return ::operator new(size);
	}
	const size_t index = ClassOf(size);
	const size_t block = (index + 1) * GRANULE;
	cache_t& cache = t_cache;
	if (cache.gone) {
		// The thread is ending: from the shared lists, or the general heap
		// (which Free cannot tell apart, so the block joins the pool later).
		list_t list = Take(index);
		if (!list.head) {
			return NewSlab(block);
		}
		void* result = Pop(list);
		GiveBack(list, index);
		return result;
	}
	list_t& list = cache.lists[index];
	if (list.head) {
		return Pop(list);
	}
	Arm(cache);
	list = Take(index);
	if (list.head) {
		return Pop(list);
	}
	if (cache.fresh[index] == cache.fresh_end[index]) {
		const size_t count = SLAB_BYTES / block;
		cache.fresh[index] = NewSlab(count * block);
		cache.fresh_end[index] = cache.fresh[index] + count * block;
	}
	void* result = cache.fresh[index];
	cache.fresh[index] += block;
	return result;
}

void ObjectPool::Free(void* block, size_t size) {
	if (!block) {
		return;
	}
	if (size == 0 || size > MAX_SIZE) {
		::operator delete(block);
		return;
	}
	const size_t index = ClassOf(size);
	cache_t& cache = t_cache;
	if (cache.gone) {
		list_t list;
		Push(list, block);
		GiveBack(list, index);
		return;
	}
	Arm(cache);
	list_t& list = cache.lists[index];
	Push(list, block);
	if (list.count > CACHE_LIMIT) {
		GiveBack(list, index);
	}
}

#if !TORVIN_GC_PLAIN_HEAP
// Here, so the pool's fast path is part of them.
void* Object::operator new(size_t size) {
	return ObjectPool::Allocate(size);
}

void Object::operator delete(void* block, size_t size) {
	ObjectPool::Free(block, size);
}
#endif

size_t ObjectPool::GetSharedFreeCount(size_t size) {
	if (size == 0 || size > MAX_SIZE) {
		return 0;
	}
	auto& shared = Shared();
	std::lock_guard guard(shared.mutex);
	size_t count = 0;
	for (const auto& list : shared.lists[ClassOf(size)]) {
		count += list.count;
	}
	return count;
}

}  // namespace gc
