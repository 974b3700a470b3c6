// SPDX-License-Identifier: MIT
// The base of everything that encodes itself: values, variable bindings,
// their list, PDUs and messages.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace quillow {

class QUILLOW_API BerElement {
public:
    BerElement() = default;
    BerElement(const BerElement&) = delete;
    BerElement& operator=(const BerElement&) = delete;
    virtual ~BerElement() = default;

    // Every element takes its memory through these: from the general
    // allocator, or while a message is decoded from that message's arena
    // (arena.h). Either way it is created with new and deleted with delete
    // as any object is.
    // They stand out of line, so that the arena stays the library's own
    // business and no program built on the headers depends on it.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    static void operator delete(void*, void*) noexcept {}

    // Writes the element at the output cursor and moves the cursor past it.
    // The caller guarantees room for the element's encoded size.
    virtual void encode(std::uint8_t*& out) const = 0;
};

// Two's-complement reading of a 32-bit pattern, without relying on how the
// compiler converts out-of-range values.
inline std::int32_t toSigned32(std::uint32_t bits) {
    return bits <= 0x7FFFFFFFu ? static_cast<std::int32_t>(bits)
                               : static_cast<std::int32_t>(static_cast<std::int64_t>(bits) - 0x100000000LL);
}

}  // namespace quillow
