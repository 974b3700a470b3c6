// SPDX-License-Identifier: MIT
// BER primitives: length fields, tags, big-endian content and base-128
// subidentifiers. Writers trust the caller for room (every encoder sizes its
// buffer from encodedSize first); readers go through a DecodeCursor and never
// read past its end.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>

#include "cursor.h"
#include "tags.h"

namespace quillow {

// The one-byte forms of lengths and tags, which nearly every element of a
// message has, are handled first; the long forms in detail::. Those are
// defined here too, not in the library: a user's program that calls
// berWriteLength compiles them as its own, so the shared library need not
// export them.
namespace detail {

// The length in 0x80 + k and k bytes, most significant first, k the fewest
// bytes (1 to 4) that hold it.
inline void berWriteLongLength(std::uint8_t*& out, std::uint32_t length) {
    const std::size_t k = length <= 0xFFu ? 1 : length <= 0xFFFFu ? 2 : length <= 0xFFFFFFu ? 3 : 4;
    *out++ = static_cast<std::uint8_t>(0x80u + k);
    for (std::size_t i = k; i > 0; --i) {
        *out++ = static_cast<std::uint8_t>(length >> (8 * (i - 1)));
    }
}

// The first byte, already read, has bit 7 set: it counts the length bytes
// that follow.
inline std::uint32_t berReadLongLength(DecodeCursor& cursor, std::uint8_t first) {
    const std::size_t k = first & 0x7Fu;
    if (k == 0) {
        cursor.markBad();
        return 0;
    }
    const std::uint8_t* bytes = cursor.take(k);
    if (bytes == nullptr) return 0;
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < k; ++i) {
        length = (length << 8) | bytes[i];
    }
    return length;
}

// The first byte, already read, has bit 7 set: the tag runs on to the first
// byte below 0x80.
inline std::uint32_t berReadLongTag(DecodeCursor& cursor, std::uint8_t first) {
    for (;;) {
        const std::uint8_t next = cursor.readByte();
        if (cursor.bad()) return 0;
        if (next < 0x80u) return first;
    }
}

}  // namespace detail

// Writes a definite length field: one byte up to 126, else 0x80 + k and the
// length in k bytes, most significant first. 127 takes the long form.
inline void berWriteLength(std::uint8_t*& out, std::uint32_t length) {
    if (length <= 126) {
        *out++ = static_cast<std::uint8_t>(length);
        return;
    }
    detail::berWriteLongLength(out, length);
}

// The number of bytes berWriteLength writes for the length: 1 to 5.
inline std::size_t berLengthFieldSize(std::uint32_t length) {
    if (length <= 126) return 1;
    if (length <= 0xFFu) return 2;
    if (length <= 0xFFFFu) return 3;
    if (length <= 0xFFFFFFu) return 4;
    return 5;
}

// The encoded size of an element with the given content length: tag, length
// field and content. Every element is sized by this one rule.
inline std::size_t berElementSize(std::size_t contentLength) {
    return 1 + berLengthFieldSize(static_cast<std::uint32_t>(contentLength)) + contentLength;
}

// Reads a length field in either form. The indefinite form (0x80) has no
// place in an SNMP message, whose elements are always definite: it marks the
// cursor bad and yields 0, so the decoder refuses the datagram instead of
// reading everything after it out of step. With more than four length bytes
// only the last four count.
inline std::uint32_t berReadLength(DecodeCursor& cursor) {
    const std::uint8_t first = cursor.readByte();
    if (cursor.bad()) return 0;
    if ((first & 0x80u) == 0) return first;
    return detail::berReadLongLength(cursor, first);
}

// Reads a tag. A byte below 0x80 is the whole tag. A first byte with bit 7
// set is consumed together with the bytes that follow, up to and including
// the first byte below 0x80, and the result is that first byte: it carries the
// class bits and never equals one of the universal or application tags that
// callers compare with.
inline std::uint32_t berReadTag(DecodeCursor& cursor) {
    const std::uint8_t first = cursor.readByte();
    if (cursor.bad()) return 0;
    if (first < 0x80u) return first;
    return detail::berReadLongTag(cursor, first);
}

// Reads n content bytes as an unsigned big-endian number; with more than four
// bytes only the last four count. A count of 0 gives 0 and reads nothing.
QUILLOW_API std::uint32_t berReadUnsigned(DecodeCursor& cursor, std::size_t n);

// Reads one base-128 subidentifier, up to and including the byte whose bit 7
// is clear. With more than five groups only the low 32 bits remain. A
// subidentifier that is not finished before the end yields 0, consumes
// nothing further and marks the cursor bad.
QUILLOW_API std::uint32_t berReadSubidentifier(DecodeCursor& cursor);

// Writes v as a base-128 subidentifier at the position and tells how many
// bytes it wrote: 1 to 5.
QUILLOW_API std::size_t berWriteSubidentifier(std::uint8_t* at, std::uint32_t v);

// The number of bytes berWriteSubidentifier writes for v.
QUILLOW_API std::size_t berSubidentifierSize(std::uint32_t v);

}  // namespace quillow
