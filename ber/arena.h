// SPDX-License-Identifier: MIT
// One arena for the elements of one decoded message.
//
// A received message becomes some dozens of small objects: the message, its
// PDU, and every binding with its name and its value. Taking each from the
// general allocator and giving each back cost about half of a decode. While
// an ArenaScope lives, every element that its thread allocates with
// new (std::nothrow) is carved instead out of blocks that the scope's arena
// takes from the allocator: one for a reply of one binding, four for 200
// bindings. Each element stays an object of its own, owned and deleted as
// before; the arena counts the elements carved from it that are still alive
// and gives its blocks back when the last one is deleted, whenever and on
// whichever thread that is. So a binding taken out of a decoded message may
// outlive the message, and keeps the arena's blocks alive with it.
//
// Built with QUILLOW_POOL off, which the sanitizer and fuzzing builds always
// are, a scope does nothing and every element is allocated on its own, so
// that AddressSanitizer sees a use after free of any one of them.
#pragma once

#include <cstddef>

namespace quillow {

class Arena;

class ArenaScope {
public:
    // Nothing is allocated until the first element is.
    ArenaScope() noexcept;
    // Elements allocated from here on take memory of their own again (or
    // from the scope this one interrupted). The arena lives on as long as
    // any element carved from it does.
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

    // A new piece for an element of `size` bytes, or null when memory has
    // run out. For the elements' operator new.
    void* allocate(std::size_t size) noexcept;

private:
    // The first piece, a piece that needs a further block, and every piece
    // while the allocation-failure tests may refuse them.
    void* allocateRarely(std::size_t size) noexcept;

    Arena* arena_ = nullptr;
    ArenaScope* outer_;
};

namespace detail {

// The memory of every element (BerElement's operator new and delete): from
// the arena of the scope that is current on this thread, or else from the
// general allocator. Both forms of allocation answer pieces that
// releaseElement takes back, whatever their origin.
void* allocateElement(std::size_t size) noexcept;  // null when out of memory
void* allocateElementOrThrow(std::size_t size);    // std::bad_alloc then
void releaseElement(void* block) noexcept;

// For the allocation-failure tests: a function asked before every piece an
// arena hands out, which refuses the piece, as if memory had run out, by
// answering true. The tests fail each of the pieces in turn this way, as
// they fail every allocation from the general allocator; null (the start)
// asks nothing. It is set before any decoding starts, not while one runs.
void setArenaRefusal(bool (*refuses)());

}  // namespace detail
}  // namespace quillow
