#pragma once

// 1 in a build with the address or the thread sanitizer, else 0: such builds
// keep larger frames and check only blocks of the general heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TORVIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TORVIN_SANITIZED 1
#endif
#endif
#ifndef TORVIN_SANITIZED
#define TORVIN_SANITIZED 0
#endif
