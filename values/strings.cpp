// SPDX-License-Identifier: MIT
#include "strings.h"

#include <cstring>
#include <new>

#include "decimal.h"
#include "dotted.h"

namespace quillow {

namespace {

// The largest content a 16-bit content length can carry.
constexpr std::size_t kMaxContentLength = 0xFFFF;

// One unsigned compare: bytes below 0x20 wrap round to above 0x5E.
bool isPrintable(std::uint8_t byte) { return static_cast<std::uint8_t>(byte - 0x20u) <= 0x5Eu; }

}  // namespace

SnmpOctetString::SnmpOctetString(DecodeCursor& cursor) : SnmpValue(kTagOctetString, "String") { read(cursor); }

void SnmpOctetString::read(DecodeCursor& cursor) {
    readLength(cursor);
    // Cleared after readLength, so isBinary() reports a plain string until toText() looks at the
    // new content.
    isBinary_ = false;
    takeContent(cursor, content_);
}

SnmpOctetString::SnmpOctetString(const char* text) : SnmpValue(kTagOctetString, "String") {
    // A null text leaves the content empty, with length 0.
    if (text == nullptr) return;
    std::size_t length = std::strlen(text);
    if (length > kMaxContentLength) length = kMaxContentLength;
    copyContent(reinterpret_cast<const std::uint8_t*>(text), length, content_);
}

void SnmpOctetString::encode(std::uint8_t*& out) const { encodeBytes(out, content_.data()); }

const char* SnmpOctetString::toText() const {
    if (keptText() != nullptr) return keptText();
    const std::size_t n = contentLength_;
    const std::uint8_t* bytes = content_.data();
    // Set before either return, so displayTypeName can read it once toText has run. When a kept
    // text is returned early, it keeps the value that the earlier call set.
    isBinary_ = isShownInHex(bytes, n);
    // The content is followed by a zero byte, so a printable one is its own
    // text.
    if (!isBinary_) return keepText(reinterpret_cast<const char*>(bytes));
    // Two hexadecimal digits a byte: a content of up to seven bytes needs at most 14 characters
    // plus the terminator, which fit the 16 inside, and a longer one gets a buffer. A byte 0xc7
    // becomes "c7".
    char* text = textRoom(2 * n, textInside_, sizeof textInside_);
    if (text == nullptr) return nullptr;
    static const char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < n; ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    text[2 * n] = '\0';
    return keepText(text);
}

bool isShownInHex(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t byte = bytes[i];
        // Printable bytes are nearly all there are, so they are asked first.
        if (isPrintable(byte) || byte == 0x09 || byte == 0x0A || byte == 0x0D) continue;
        // Any other byte means hex, except a NUL that is the very last byte: "ab\0" is shown as
        // "ab", while "a\0b" goes to hex.
        return !(i + 1 == n && byte == 0x00);
    }
    return false;
}

SnmpIpAddress::SnmpIpAddress(DecodeCursor& cursor) : SnmpValue(kTagIpAddress, "IpAddress") { read(cursor); }

void SnmpIpAddress::read(DecodeCursor& cursor) {
    readLength(cursor);
    takeContent(cursor, content_);
}

SnmpIpAddress::SnmpIpAddress(const char* text) : SnmpValue(kTagIpAddress, "IpAddress") {
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    DottedParts parts(text);
    std::uint32_t part = 0;
    for (std::size_t i = 0; i < 4 && parts.next(part); ++i) {
        // Only the low byte of each part is kept, so a part of 300 gives 44.
        bytes[i] = static_cast<std::uint8_t>(part & 0xFFu);
    }
    copyContent(bytes, 4, content_);
}

void SnmpIpAddress::encode(std::uint8_t*& out) const { encodeBytes(out, content_.data()); }

const char* SnmpIpAddress::toText() const {
    if (keptText() != nullptr) return keptText();
    const std::size_t n = contentLength_;
    // Three digits a byte and the separators between them bound the text.
    char* text = textRoom(n == 0 ? 0 : 4 * n - 1, textInside_, sizeof textInside_);
    if (text == nullptr) return nullptr;
    const std::uint8_t* bytes = content_.data();
    char* at = text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) *at++ = '.';
        at = writeDecimal(at, static_cast<std::uint32_t>(bytes[i]));
    }
    *at = '\0';
    return keepText(text);
}

SnmpOpaque::SnmpOpaque(DecodeCursor& cursor, std::uint8_t receivedTag) : SnmpValue(kTagOpaque, "Opaque") {
    // tag_ stays kTagOpaque from the base constructor, so the value encodes as Opaque whatever tag
    // arrived.
    receivedTag_ = receivedTag;
    read(cursor);
}

void SnmpOpaque::read(DecodeCursor& cursor) {
    readLength(cursor);
    takeContent(cursor, content_);
}

void SnmpOpaque::encode(std::uint8_t*& out) const { encodeBytes(out, content_.data()); }

const char* SnmpOpaque::toText() const {
    if (keptText() != nullptr) return keptText();
    const std::size_t n = contentLength_;
    const std::uint8_t* bytes = content_.data();
    // A content that is all printable, the empty one of NULL and the
    // exceptions among them, is its own text.
    std::size_t i = 0;
    while (i < n && isPrintable(bytes[i])) ++i;
    // The zero byte that ContentBytes keeps behind the content ends the text, so an empty content
    // gives "".
    if (i == n) return keepText(reinterpret_cast<const char*>(bytes));
    // No room is offered inside, so every content that is not all printable gets a buffer of n + 1
    // characters.
    char* text = textRoom(n, nullptr, 0);
    if (text == nullptr) return nullptr;
    // Tab, line feed, carriage return and NUL all become spaces here, unlike in an OCTET STRING's
    // text.
    for (i = 0; i < n; ++i) text[i] = isPrintable(bytes[i]) ? static_cast<char>(bytes[i]) : ' ';
    text[n] = '\0';
    return keepText(text);
}

const char* displayTypeName(const SnmpValue& value) {
    // Only an OCTET STRING can show as HexString; every other value answers its own type name.
    const auto* string = dynamic_cast<const SnmpOctetString*>(&value);
    if (string == nullptr) return value.getTypeName();
    // toText() is called so that it sets isBinary_, and then the SnmpOctetString overload picks
    // the name. When the text cannot be made, the plain type name is returned.
    return string->toText() != nullptr ? displayTypeName(*string) : value.getTypeName();
}

}  // namespace quillow
