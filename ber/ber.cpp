// SPDX-License-Identifier: MIT
#include "ber.h"

namespace quillow {

// Folds the n bytes in most significant first; past four bytes the earlier ones shift out of 32
// bits. For example, bytes 01 02 give 258.
std::uint32_t berReadUnsigned(DecodeCursor& cursor, std::size_t n) {
    if (n == 0) return 0;
    const std::uint8_t* bytes = cursor.take(n);
    if (bytes == nullptr) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

std::uint32_t berReadSubidentifier(DecodeCursor& cursor) {
    // Find the last byte first, so that an unfinished subidentifier reads
    // nothing at all.
    std::size_t count = 0;
    for (;;) {
        // A peek past the end (-1) means the last byte never came, so nothing is consumed.
        const int byte = cursor.peek(count);
        if (byte < 0) {
            cursor.markBad();
            return 0;
        }
        ++count;
        if ((byte & 0x80) == 0) break;
    }
    // This take cannot fail, since all count bytes were just peeked.
    const std::uint8_t* bytes = cursor.take(count);
    std::uint32_t value = 0;
    // For example, 0x86 0x48 gives (6 << 7) | 0x48 = 840.
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 7) | (bytes[i] & 0x7Fu);
    }
    return value;
}

std::size_t berSubidentifierSize(std::uint32_t v) {
    std::size_t groups = 1;
    // Each 7 bits past the first group add one: 127 takes one byte, 128 takes two.
    while (v >= 0x80u) {
        v >>= 7;
        ++groups;
    }
    return groups;
}

std::size_t berWriteSubidentifier(std::uint8_t* at, std::uint32_t v) {
    const std::size_t groups = berSubidentifierSize(v);
    for (std::size_t i = 0; i < groups; ++i) {
        const std::size_t shift = 7 * (groups - 1 - i);
        std::uint8_t byte = static_cast<std::uint8_t>((v >> shift) & 0x7Fu);
        // Every group except the last carries the continuation bit, as berReadSubidentifier
        // expects.
        if (i + 1 < groups) byte = static_cast<std::uint8_t>(byte | 0x80u);
        at[i] = byte;
    }
    return groups;
}

}  // namespace quillow
