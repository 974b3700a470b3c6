// SPDX-License-Identifier: MIT
#include "value.h"

#include <cstring>
#include <new>

namespace quillow {

namespace {
constexpr std::uint32_t kMaxContentLength = 0xFFFF;
}

void SnmpValue::readLength(DecodeCursor& cursor) {
    // Dropped first, so a text built from the old content is never returned for the new one.
    forgetText();
    // Set to zero before any early return, so a bad length leaves the value empty.
    contentLength_ = 0;
    const std::uint32_t length = berReadLength(cursor);
    if (cursor.bad()) return;
    if (length > kMaxContentLength || length > cursor.remaining()) {
        cursor.markBad();
        return;
    }
    // The cast is exact, since length is at most 0xFFFF here.
    contentLength_ = static_cast<std::uint16_t>(length);
}

std::uint8_t* ContentBytes::reserve(std::size_t n) {
    // inline_ has kInlineSize + 1 bytes, so the terminator at index n fits even for n = 16.
    // Dropping the heap buffer makes data() point back at inline_.
    if (n <= kInlineSize) {
        heap_.reset();
        inline_[n] = 0;
        return inline_;
    }
    // Asks for one byte more than n, for the zero byte that follows the content.
    heap_.reset(new (std::nothrow) std::uint8_t[n + 1]);
    if (heap_ != nullptr) heap_[n] = 0;
    return heap_.get();
}

void SnmpValue::takeContent(DecodeCursor& cursor, ContentBytes& content) {
    const std::size_t n = contentLength_;
    const std::uint8_t* bytes = cursor.take(n);
    if (bytes == nullptr) {
        contentLength_ = 0;
        return;
    }
    copyContent(bytes, n, content);
    // copyContent sets the length to 0 when reserve fails, so a mismatch here means the allocation
    // failed; a content of 0 bytes never mismatches.
    if (contentLength_ != n) cursor.markBad();
}

void SnmpValue::copyContent(const std::uint8_t* bytes, std::size_t n, ContentBytes& content) {
    std::uint8_t* room = content.reserve(n);
    if (room == nullptr) {
        contentLength_ = 0;
        return;
    }
    if (n > 0) std::memcpy(room, bytes, n);
    contentLength_ = static_cast<std::uint16_t>(n);
}

void SnmpValue::encodeBytes(std::uint8_t*& out, const std::uint8_t* content) const {
    *out++ = tag_;
    // The caller must have room for encodedSize() bytes at out: the tag, the length field and the
    // content.
    berWriteLength(out, contentLength_);
    if (contentLength_ > 0) {
        std::memcpy(out, content, contentLength_);
        out += contentLength_;
    }
}

std::unique_ptr<std::uint8_t[]> SnmpValue::encodeToBuffer() const {
    const std::size_t size = encodedSize();
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]);
    if (buffer == nullptr) return nullptr;
    std::uint8_t* cursor = buffer.get();
    encode(cursor);
    return buffer;
}

char* SnmpValue::textRoom(std::size_t length, char* inside, std::size_t insideSize) const {
    // Strictly below insideSize, since the terminator needs one more character: an inside room of
    // 16 holds at most 15.
    if (length < insideSize) return inside;
    // Replaces, and so frees, any buffer kept for an earlier text.
    textBuffer_.reset(new (std::nothrow) char[length + 1]);
    return textBuffer_.get();
}

}  // namespace quillow
