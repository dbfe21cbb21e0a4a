#pragma once
// The bytes this process holds on its heap now, as the allocator counts them (glibc's, or
// the address sanitizer's, which replaces it): for tests that a cache keeps to its bound,
// seen from outside rather than through an accessor of the cache's own.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define JIB_HEAP_OF_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define JIB_HEAP_OF_SANITIZER 1
#endif
#endif
#if !defined(JIB_HEAP_OF_SANITIZER) && defined(__SANITIZE_THREAD__)
#define JIB_HEAP_OF_SANITIZER 1
#endif

#ifdef JIB_HEAP_OF_SANITIZER
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace testenv {

inline size_t heapBytes() {
#ifdef JIB_HEAP_OF_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace testenv
