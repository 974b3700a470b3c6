// SPDX-License-Identifier: MIT
#include "oid.h"

#include <cstring>
#include <new>

#include "decimal.h"
#include "dotted.h"

namespace quillow {

namespace {

// The first subidentifier for the pair X.Y, or false when the pair has no
// faithful encoding.
bool firstSubidentifier(std::uint32_t x, std::uint32_t y, std::uint32_t& out) {
    if (x > 2) return false;
    if (x < 2 && y > 39) return false;
    const std::uint64_t combined = 40ull * x + y;
    if (combined > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(combined);
    return true;
}

// The most bytes one subidentifier takes: 32 bits in groups of seven.
constexpr std::size_t kMaxSubidentifierSize = 5;

// Ten digits and a separator bound the text of every content byte (the
// first subidentifier's "2." and its digits included).
constexpr std::size_t kMaxTextPerContentByte = 11;

// Writes the arcs of the content in decimal joined by '.', without a
// terminator, and returns the end. Each subidentifier is read the way
// berReadSubidentifier reads it (only the low 32 bits of a longer one
// remain), and one that the content leaves unfinished is not written.
char* writeArcs(char* out, const std::uint8_t* bytes, std::size_t n) {
    std::uint32_t sub = 0;
    bool firstArc = true;
    for (std::size_t i = 0; i < n; ++i) {
        sub = (sub << 7) | (bytes[i] & 0x7Fu);
        if ((bytes[i] & 0x80u) != 0) continue;
        if (firstArc) {
            const std::uint32_t x = sub < 40 ? 0 : sub < 80 ? 1 : 2;
            *out++ = static_cast<char>('0' + x);
            *out++ = '.';
            out = writeDecimal(out, sub - 40 * x);
            firstArc = false;
        } else {
            *out++ = '.';
            out = writeDecimal(out, sub);
        }
        sub = 0;
    }
    return out;
}

}  // namespace

SnmpOid::SnmpOid(DecodeCursor& cursor) : SnmpValue(kTagObjectIdentifier, "OID") { read(cursor); }

void SnmpOid::read(DecodeCursor& cursor) {
    readLength(cursor);
    takeContent(cursor, content_);
}

std::size_t SnmpOid::contentSizeOf(const char* text) {
    DottedArcs parts(text);
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t first = 0;
    if (!parts.next(x) || !parts.next(y) || !firstSubidentifier(x, y, first)) return 0;
    std::size_t size = berSubidentifierSize(first);
    std::uint32_t arc = 0;
    while (parts.next(arc)) {
        size += berSubidentifierSize(arc);
        if (size > kMaxTextContent) return 0;
    }
    return parts.valid() ? size : 0;
}

SnmpOid::SnmpOid(const char* text) : SnmpValue(kTagObjectIdentifier, "OID") {
    DottedArcs parts(text);
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t first = 0;
    if (!parts.next(x) || !parts.next(y) || !firstSubidentifier(x, y, first)) return;
    // The text is read once, into the largest content it may give and one
    // subidentifier more: checking and sizing it on a pass of its own cost
    // as much again.
    std::uint8_t written[kMaxTextContent + kMaxSubidentifierSize];
    std::size_t used = berWriteSubidentifier(written, first);
    std::uint32_t arc = 0;
    while (parts.next(arc)) {
        used += berWriteSubidentifier(written + used, arc);
        if (used > kMaxTextContent) return;
    }
    if (!parts.valid()) return;
    copyContent(written, used, content_);
}

void SnmpOid::encode(std::uint8_t*& out) const { encodeBytes(out, content_.data()); }

const char* SnmpOid::toText() const {
    if (keptText() != nullptr) return keptText();
    const std::size_t n = contentLength_;
    const std::uint8_t* bytes = content_.data();
    if (n > ContentBytes::kInlineSize) {
        char* room = textRoom(kMaxTextPerContentByte * n, nullptr, 0);
        if (room == nullptr) return nullptr;
        *writeArcs(room, bytes, n) = '\0';
        return keepText(room);
    }
    // A short content is written on the stack first, since only then is the
    // length known that says whether the text fits inside the value.
    char scratch[kMaxTextPerContentByte * ContentBytes::kInlineSize];
    const auto length = static_cast<std::size_t>(writeArcs(scratch, bytes, n) - scratch);
    char* room = textRoom(length, textInside_, sizeof textInside_);
    if (room == nullptr) return nullptr;
    std::memcpy(room, scratch, length);
    room[length] = '\0';
    return keepText(room);
}

}  // namespace quillow
