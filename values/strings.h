// SPDX-License-Identifier: MIT
// The byte-string values: OCTET STRING, IpAddress and Opaque.
#pragma once

#include <quillow/export.h>

#include <cstdint>
#include <memory>

#include "value.h"

namespace quillow {

class QUILLOW_API SnmpOctetString : public SnmpValue {
public:
    explicit SnmpOctetString(DecodeCursor& cursor);
    // The bytes of the text without its terminator. A text longer than
    // 65535 bytes, which the 16-bit content length cannot carry, is cut to
    // its first 65535 bytes, so that the length on the wire always matches
    // the content.
    explicit SnmpOctetString(const char* text);
    ~SnmpOctetString() override = default;

    void encode(std::uint8_t*& out) const override;
    // The content as it is when every byte is printable, tab, line feed or
    // carriage return (a single NUL at the very end allowed); otherwise every
    // byte as two lowercase hexadecimal digits.
    const char* toText() const override;

    const std::uint8_t* getContent() const { return content_.data(); }
    bool isBinary() const { return isBinary_; }

    // Takes the element at the cursor (just after its tag) as the new
    // content, in place; the decoding constructor is this on a new value.
    void read(DecodeCursor& cursor);

private:
    // Set by toText(): whether the text is the bytes in hexadecimal.
    mutable bool isBinary_ = false;
    ContentBytes content_;
    // Room inside the value for the hexadecimal text of up to seven bytes,
    // a hardware address among them; a printable content is its own text.
    mutable char textInside_[16];
};

class QUILLOW_API SnmpIpAddress : public SnmpValue {
public:
    // Any content length is accepted from the wire.
    explicit SnmpIpAddress(DecodeCursor& cursor);
    // Four bytes from dotted decimal text, the first part first. Parts that
    // are missing give 0 bytes, and parts beyond the fourth are ignored.
    explicit SnmpIpAddress(const char* text);
    ~SnmpIpAddress() override = default;

    void encode(std::uint8_t*& out) const override;
    // Every content byte in decimal, joined by '.'.
    const char* toText() const override;

    const std::uint8_t* getContent() const { return content_.data(); }
    // Takes the element at the cursor (just after its tag) as the new
    // content, in place.
    void read(DecodeCursor& cursor);

private:
    ContentBytes content_;
    // Room inside the value for the text of a four-byte address.
    mutable char textInside_[16];
};

// Opaque, and the value of every received tag that has no class of its own
// (NULL and the SNMPv2 exceptions among them); it always encodes with 0x44.
class QUILLOW_API SnmpOpaque : public SnmpValue {
public:
    // The caller has consumed the tag, which the value keeps as its
    // received tag (getReceivedTag).
    explicit SnmpOpaque(DecodeCursor& cursor, std::uint8_t receivedTag = kTagOpaque);
    ~SnmpOpaque() override = default;

    void encode(std::uint8_t*& out) const override;
    // One character a byte: printable bytes stand for themselves, every other
    // byte becomes a space.
    const char* toText() const override;

    const std::uint8_t* getContent() const { return content_.data(); }
    // Takes the element at the cursor (just after its tag) as the new
    // content, in place.
    void read(DecodeCursor& cursor);

private:
    ContentBytes content_;
};

// Whether an OCTET STRING's text is its bytes in hexadecimal: some byte is
// neither printable nor tab, line feed or carriage return (a single NUL at
// the very end excepted). Otherwise the text is the bytes themselves, up to
// that NUL.
QUILLOW_API bool isShownInHex(const std::uint8_t* bytes, std::size_t n);

// The type name that the companion programs print beside a value's text: the
// value's own type name, but "HexString" for an OCTET STRING whose text is its
// bytes in hexadecimal. A hardware address (00 16 c7 02 6e c1) and the text
// "0016c7026ec1" have the same text; their type names tell them apart. Makes
// the value's text if it has none yet; "String" when that fails.
QUILLOW_API const char* displayTypeName(const SnmpValue& value);
// The same for a string whose text is made.
inline const char* displayTypeName(const SnmpOctetString& string) {
    return string.isBinary() ? "HexString" : string.getTypeName();
}

}  // namespace quillow
