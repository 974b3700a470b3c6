// SPDX-License-Identifier: MIT
#include "oid.h"

#include <cstring>
#include <new>

#include "decimal.h"
#include "dotted.h"
#include "oid_content.h"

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
        char* room = textRoom(kMaxOidTextPerContentByte * n, nullptr, 0);
        if (room == nullptr) return nullptr;
        *writeOidText(room, bytes, n) = '\0';
        return keepText(room);
    }
    // A short content is written on the stack first, since only then is the
    // length known that says whether the text fits inside the value.
    char scratch[kMaxOidTextPerContentByte * ContentBytes::kInlineSize];
    const auto length = static_cast<std::size_t>(writeOidText(scratch, bytes, n) - scratch);
    char* room = textRoom(length, textInside_, sizeof textInside_);
    if (room == nullptr) return nullptr;
    std::memcpy(room, scratch, length);
    room[length] = '\0';
    return keepText(room);
}

// A subidentifier is written in groups of seven bits, the last group with
// bit 7 clear; the first split of a content into subidentifiers is done here
// alone, for the text and for the comparisons alike.
char* writeOidText(char* out, const std::uint8_t* bytes, std::size_t n) {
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

bool isWellFormedOid(const std::uint8_t* bytes, std::size_t n) {
    if (n == 0 || (bytes[n - 1] & 0x80u) != 0) return false;
    bool start = true;
    std::uint64_t sub = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (start && bytes[i] == 0x80u) return false;
        sub = (sub << 7) | (bytes[i] & 0x7Fu);
        if (sub > 0xFFFFFFFFull) return false;
        start = (bytes[i] & 0x80u) == 0;
        if (start) sub = 0;
    }
    return true;
}

namespace {

// The next subidentifier of well-formed content at `at`.
std::uint32_t nextSubidentifier(const std::uint8_t* bytes, std::size_t n, std::size_t& at) {
    std::uint32_t sub = 0;
    while (at < n) {
        const std::uint8_t byte = bytes[at++];
        sub = (sub << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) break;
    }
    return sub;
}

}  // namespace

int compareOids(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize) {
    std::size_t i = 0;
    std::size_t j = 0;
    // Equal bytes are equal subidentifiers up to where they part, so the
    // common beginning is passed over at the speed of a byte compare.
    while (i < aSize && j < bSize && a[i] == b[j]) {
        ++i;
        ++j;
    }
    // Back to the start of the subidentifier in which they part.
    while (i > 0 && (a[i - 1] & 0x80u) != 0) {
        --i;
        --j;
    }
    while (i < aSize && j < bSize) {
        const std::uint32_t x = nextSubidentifier(a, aSize, i);
        const std::uint32_t y = nextSubidentifier(b, bSize, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < aSize) return 1;
    return j < bSize ? -1 : 0;
}

bool isUnderOid(const std::uint8_t* root, std::size_t rootSize, const std::uint8_t* name, std::size_t nameSize) {
    if (nameSize <= rootSize) return false;
    for (std::size_t i = 0; i < rootSize; ++i) {
        if (root[i] != name[i]) return false;
    }
    return true;
}

}  // namespace quillow
