// SPDX-License-Identifier: MIT
// Every form of the global operator new and delete, over the injector.
// Included by exactly one source file of a program.
#pragma once

#include "alloc_injector.h"

using quillow::test::allocate;
using quillow::test::allocateAligned;
using quillow::test::orThrow;
using quillow::test::release;
using quillow::test::releaseAligned;

// Throwing forms pass true so that an armed injector adds them to throwingCalls, and orThrow turns
// a null from allocate into std::bad_alloc, whether the failure was injected or came from malloc.
void* operator new(std::size_t size) { return orThrow(allocate(size, true)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size, true)); }
// Nothrow forms return the null from an injected failure unchanged, so the caller sees the failure
// as a null pointer and no exception is thrown.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, false); }
// Every unaligned delete, sized or not, goes to release, which ignores null and lowers the live
// count; the size argument is not used because free needs none.
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

// An aligned request is still one call to allocate, of size plus alignment plus one pointer, so it
// counts once toward failAt, the same as a plain request.
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a, true)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a, true)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a, false);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a, false);
}
// Aligned deletes must use releaseAligned, which reads the malloc start stored in the word before
// the block; handing such a block to release would free an address malloc never returned.
void operator delete(void* block, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { releaseAligned(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { releaseAligned(block); }
