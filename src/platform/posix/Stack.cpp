#include "platform/Stack.h"

#include <pthread.h>

#include <cstdint>

namespace platform {

namespace {

// The lowest address of the calling thread's stack; UINTPTR_MAX until asked,
// 0 where the system does not tell.
thread_local uintptr_t t_lowest = UINTPTR_MAX;

uintptr_t Lowest() {
	uintptr_t lowest = 0;
	pthread_attr_t attributes;
	if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
		void* address = nullptr;
		size_t size = 0;
		if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
			lowest = reinterpret_cast<uintptr_t>(address);
		}
		pthread_attr_destroy(&attributes);
	}
	return lowest;
}

}  // namespace

size_t StackLeft() {
	if (t_lowest == UINTPTR_MAX) {
		t_lowest = Lowest();
	}
	// The frame address is the real stack's also where a sanitizer keeps
	// locals elsewhere.
	const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
	if (t_lowest == 0) {
		return SIZE_MAX;
	}
	return here > t_lowest ? here - t_lowest : 0;
}

}  // namespace platform
