// SPDX-License-Identifier: MIT
// The allocation-failure injector shared by the in-process failure test and
// the preloaded one that runs whole programs: counts the allocations made
// while it is armed and fails the n-th one (only that one, or that one and
// every one after it). A program that uses it includes
// alloc_injector_operators.h exactly once, which puts every form of the
// global operator new and delete on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace quillow {
namespace test {

struct Injector {
    bool armed = false;
    bool persistent = false;
    std::size_t failAt = 0;
    std::size_t seen = 0;
    bool metFailure = false;
    // The library allocates with new (std::nothrow) only; a throwing form
    // reached while armed is a fault of its own.
    std::size_t throwingCalls = 0;
    // Blocks handed out and not yet returned, over the whole program.
    long live = 0;
};

inline Injector injector;

inline void arm(std::size_t failAt, bool persistent) {
    injector.failAt = failAt;
    injector.persistent = persistent;
    injector.seen = 0;
    injector.metFailure = false;
    injector.throwingCalls = 0;
    injector.armed = true;
}

inline void disarm() { injector.armed = false; }

// Stops and resumes counting within an armed run, for test code that plays
// another party (an agent answering) in the middle of the operation.
inline void suspend() { injector.armed = false; }
inline void resume() { injector.armed = true; }

// Whether the allocation now asked for is to fail; counts it.
inline bool failsNow(bool throwing) {
    if (!injector.armed) return false;
    if (throwing) ++injector.throwingCalls;
    ++injector.seen;
    if (injector.seen == injector.failAt || (injector.persistent && injector.seen > injector.failAt)) {
        injector.metFailure = true;
        return true;
    }
    return false;
}

inline void* allocate(std::size_t size, bool throwing) {
    if (failsNow(throwing)) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++injector.live;
    return block;
}

// Every block of the replaced operator new comes from malloc, so free is
// its match; GCC cannot see that through the replaced operators once they
// are inlined, and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
inline void release(void* block) {
    if (block == nullptr) return;
    --injector.live;
    std::free(block);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Over-aligned blocks are carved out of a larger one, with the start of that
// one kept just before the block (not every C library has aligned_alloc).
inline void* allocateAligned(std::size_t size, std::align_val_t alignment, bool throwing) {
    const std::size_t a = static_cast<std::size_t>(alignment);
    void* raw = allocate(size + a + sizeof(void*), throwing);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    void* block = reinterpret_cast<void*>((start + a - 1) / a * a);
    static_cast<void**>(block)[-1] = raw;
    return block;
}

// The start is found through the address as a number: GCC, which sees the
// block only as the object made in it, would take the word before it for a
// read out of that object's bounds and warn.
inline void releaseAligned(void* block) {
    if (block == nullptr) return;
    release(*reinterpret_cast<void**>(reinterpret_cast<std::uintptr_t>(block) - sizeof(void*)));
}

inline void* orThrow(void* block) {
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace test
}  // namespace quillow
