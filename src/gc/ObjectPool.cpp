#include "gc/ObjectPool.h"

#include "gc/Object.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace gc {

namespace {

constexpr size_t CLASSES = ObjectPool::MAX_SIZE / ObjectPool::GRANULE;
// Slabs are aligned to their size and hold blocks of one size: a block's
// slab is its address rounded down.
constexpr size_t SLAB_BYTES = ObjectPool::SLAB_BYTES;
constexpr size_t ARENA_BYTES = 32 * SLAB_BYTES;
// Blocks a thread frees into slabs it does not allocate from wait in a list
// of the thread's until there are this many, then go back to their slabs
// under one lock.
constexpr size_t PENDING_LIMIT = 256;

struct node_t {
	node_t* next;
};

// At the start of every slab. Apart from the thread that holds the slab,
// everything here is read and changed under the lock of its size class.
struct slab_t {
	// Blocks given back to the slab and not yet taken by its holder.
	node_t* free;
	size_t free_count;
	// The part of the slab never handed out, while no thread holds it.
	char* fresh;
	char* fresh_end;
	// In the class's list of slabs with blocks to take.
	slab_t* next;
	slab_t* prev;
	bool listed;
	// A thread allocates from it: it has its blocks and its fresh part.
	bool held;
};
// The first block begins here, so a block whose size is a multiple of 16 is
// aligned to 16.
constexpr size_t HEADER_BYTES = (sizeof(slab_t) + 15) / 16 * 16;

slab_t* SlabOf(void* block) {
	return reinterpret_cast<slab_t*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t(SLAB_BYTES) - 1));
}

struct class_t {
	std::mutex mutex;
	// Slabs that no thread holds and that have blocks to hand out, the ones
	// given blocks back most recently first.
	slab_t* partial = nullptr;
};

struct shared_t {
	class_t classes[CLASSES];
	std::mutex slabs_mutex;
	// The part of the newest block that no slab took yet.
	char* arena = nullptr;
	char* arena_end = nullptr;
	// Kept so the blocks stay reachable for a leak checker; never freed.
	std::vector<void*> arenas;
};

shared_t& Shared() {
	// Never destroyed: objects may still be freed during static destruction.
	static shared_t* shared = new shared_t();
	return *shared;
}

size_t ClassOf(size_t size) {
	return (size + ObjectPool::GRANULE - 1) / ObjectPool::GRANULE - 1;
}

size_t BlockOf(size_t index) {
	return (index + 1) * ObjectPool::GRANULE;
}

void Link(class_t& klass, slab_t* slab) {
	slab->prev = nullptr;
	slab->next = klass.partial;
	if (klass.partial) {
		klass.partial->prev = slab;
	}
	klass.partial = slab;
	slab->listed = true;
}

void Unlink(class_t& klass, slab_t* slab) {
	if (slab->prev) {
		slab->prev->next = slab->next;
	}
	else {
		klass.partial = slab->next;
	}
	if (slab->next) {
		slab->next->prev = slab->prev;
	}
	slab->listed = false;
}

// Under the class's lock: the slab has blocks to hand out again.
void ListIfFree(class_t& klass, slab_t* slab) {
	if (!slab->held && !slab->listed && (slab->free || slab->fresh != slab->fresh_end)) {
		Link(klass, slab);
	}
}

slab_t* NewSlab(size_t index) {
	auto& shared = Shared();
	void* memory = nullptr;
	{
		std::lock_guard guard(shared.slabs_mutex);
		if (shared.arena == shared.arena_end) {
			// Slabs are cut from larger blocks: a block of the general heap
			// aligned to a slab's size costs pages of its own besides, for
			// every slab. Only what a slab hands out is ever touched.
			shared.arena = static_cast<char*>(::operator new(ARENA_BYTES, std::align_val_t(SLAB_BYTES)));
			shared.arena_end = shared.arena + ARENA_BYTES;
			shared.arenas.push_back(shared.arena);
		}
		memory = shared.arena;
		shared.arena += SLAB_BYTES;
	}
	auto* slab = new (memory) slab_t{};
	const size_t block = BlockOf(index);
	char* base = static_cast<char*>(memory);
	slab->fresh = base + HEADER_BYTES;
	slab->fresh_end = slab->fresh + (SLAB_BYTES - HEADER_BYTES) / block * block;
	return slab;
}

// What a thread allocates from, per size: the slab it holds with the blocks
// it took of it, and the blocks it freed into other slabs. Trivially
// destructible, so it can still be used after its thread's thread-local
// objects were destroyed; the flusher empties it before that.
struct class_cache_t {
	slab_t* slab;
	node_t* local;
	char* fresh;
	char* fresh_end;
	node_t* pending;
	size_t pending_count;
};
struct cache_t {
	class_cache_t classes[CLASSES];
	bool armed;  // the flusher is registered for this thread
	bool gone;  // and has run
};
thread_local cache_t t_cache = {};

void Push(node_t*& list, void* block) {
	auto* node = static_cast<node_t*>(block);
	node->next = list;
	list = node;
}

// Under the class's lock: the blocks back to their slabs.
void GiveBack(class_t& klass, node_t* blocks) {
	while (blocks) {
		node_t* node = blocks;
		blocks = node->next;
		slab_t* slab = SlabOf(node);
		node->next = slab->free;
		slab->free = node;
		slab->free_count++;
		ListIfFree(klass, slab);
	}
}

// Under the class's lock: the thread no longer allocates from its slab.
void Release(class_t& klass, class_cache_t& cache) {
	slab_t* slab = cache.slab;
	if (!slab) {
		return;
	}
	slab->fresh = cache.fresh;
	slab->fresh_end = cache.fresh_end;
	slab->held = false;
	cache.slab = nullptr;
	cache.fresh = cache.fresh_end = nullptr;
	node_t* local = cache.local;
	cache.local = nullptr;
	GiveBack(klass, local);
	ListIfFree(klass, slab);
}

// Under the class's lock: the thread allocates from the slab from now on.
void Hold(class_cache_t& cache, slab_t* slab) {
	slab->held = true;
	cache.slab = slab;
	cache.local = slab->free;
	slab->free = nullptr;
	slab->free_count = 0;
	cache.fresh = slab->fresh;
	cache.fresh_end = slab->fresh_end;
	slab->fresh = slab->fresh_end = nullptr;
}

void Flush(size_t index, class_cache_t& cache) {
	class_t& klass = Shared().classes[index];
	std::lock_guard guard(klass.mutex);
	GiveBack(klass, cache.pending);
	cache.pending = nullptr;
	cache.pending_count = 0;
}

struct Flusher {
	bool armed = false;
	~Flusher() {
		for (size_t i = 0; i < CLASSES; i++) {
			class_cache_t& cache = t_cache.classes[i];
			class_t& klass = Shared().classes[i];
			std::lock_guard guard(klass.mutex);
			GiveBack(klass, cache.pending);
			cache.pending = nullptr;
			cache.pending_count = 0;
			Release(klass, cache);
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

// The slow path of a thread's allocation: the blocks given back to its slab
// meanwhile, else another slab with blocks to take, else a new one.
void* Refill(size_t index, class_cache_t& cache) {
	class_t& klass = Shared().classes[index];
	{
		std::lock_guard guard(klass.mutex);
		// What the thread freed itself first, before memory grows.
		GiveBack(klass, cache.pending);
		cache.pending = nullptr;
		cache.pending_count = 0;
		if (cache.slab && cache.slab->free) {
			cache.local = cache.slab->free;
			cache.slab->free = nullptr;
			cache.slab->free_count = 0;
		}
		else {
			Release(klass, cache);
			if (slab_t* slab = klass.partial) {
				Unlink(klass, slab);
				Hold(cache, slab);
			}
		}
	}
	if (!cache.slab) {
		slab_t* slab = NewSlab(index);
		std::lock_guard guard(klass.mutex);
		Hold(cache, slab);
	}
	if (node_t* node = cache.local) {
		cache.local = node->next;
		return node;
	}
	void* result = cache.fresh;
	cache.fresh += BlockOf(index);
	return result;
}

// For a thread whose thread-local objects are gone: every block through the
// class's lock.
void* AllocateShared(size_t index) {
	class_t& klass = Shared().classes[index];
	std::lock_guard guard(klass.mutex);
	slab_t* slab = klass.partial;
	if (!slab) {
		slab = NewSlab(index);
		Link(klass, slab);
	}
	void* result = nullptr;
	if (node_t* node = slab->free) {
		slab->free = node->next;
		slab->free_count--;
		result = node;
	}
	else {
		result = slab->fresh;
		slab->fresh += BlockOf(index);
	}
	if (!slab->free && slab->fresh == slab->fresh_end) {
		Unlink(klass, slab);
	}
	return result;
}

}  // namespace

void* ObjectPool::Allocate(size_t size) {
	if (size == 0 || size > MAX_SIZE) {
		return ::operator new(size);
	}
	const size_t index = ClassOf(size);
	cache_t& cache = t_cache;
	if (cache.gone) {
		return AllocateShared(index);
	}
	class_cache_t& own = cache.classes[index];
	if (node_t* node = own.local) {
		own.local = node->next;
		return node;
	}
	if (own.fresh != own.fresh_end) {
		void* result = own.fresh;
		own.fresh += BlockOf(index);
		return result;
	}
	Arm(cache);
	return Refill(index, own);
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
		class_t& klass = Shared().classes[index];
		std::lock_guard guard(klass.mutex);
		node_t* list = nullptr;
		Push(list, block);
		GiveBack(klass, list);
		return;
	}
	class_cache_t& own = cache.classes[index];
	if (own.slab && SlabOf(block) == own.slab) {
		// Next to what the thread allocates now: handed out again first.
		Push(own.local, block);
		return;
	}
	Arm(cache);
	Push(own.pending, block);
	if (++own.pending_count >= PENDING_LIMIT) {
		Flush(index, own);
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
	const size_t index = ClassOf(size);
	class_t& klass = Shared().classes[index];
	std::lock_guard guard(klass.mutex);
	size_t count = 0;
	for (const slab_t* slab = klass.partial; slab; slab = slab->next) {
		count += slab->free_count + static_cast<size_t>(slab->fresh_end - slab->fresh) / BlockOf(index);
	}
	return count;
}

}  // namespace gc
