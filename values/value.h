// SPDX-License-Identifier: MIT
// SnmpValue: the common base of every typed SNMP value.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../ber/ber.h"
#include "../ber/element.h"

namespace quillow {

// The content bytes of a byte-string value. Short contents, which most
// community names, addresses and object identifiers are, live inside the
// value and cost no allocation of their own; longer ones get a buffer. A
// zero byte always follows the content, so that a printable string is its
// own text.
class QUILLOW_API ContentBytes {
public:
    static constexpr std::size_t kInlineSize = 16;

    ContentBytes() = default;
    ContentBytes(const ContentBytes&) = delete;
    ContentBytes& operator=(const ContentBytes&) = delete;

    const std::uint8_t* data() const { return heap_ != nullptr ? heap_.get() : inline_; }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }

    // Room for n bytes, replacing what was held, with the zero byte already
    // behind it; null when the buffer for a long content cannot be
    // allocated.
    std::uint8_t* reserve(std::size_t n);

private:
    std::uint8_t inline_[kInlineSize + 1] = {};
    std::unique_ptr<std::uint8_t[]> heap_;
};

class QUILLOW_API SnmpValue : public BerElement {
public:
    ~SnmpValue() override = default;

    // A buffer of exactly encodedSize() bytes holding the value's encoding;
    // null when the buffer cannot be allocated.
    virtual std::unique_ptr<std::uint8_t[]> encodeToBuffer() const;

    // The printable text form, built on the first call and kept by the value;
    // the caller never frees it. Null only when the text could not be
    // allocated, in which case the next call tries again.
    virtual const char* toText() const = 0;

    // Tag, length field and content: 1 + berLengthFieldSize(n) + n.
    std::size_t encodedSize() const { return berElementSize(contentLength_); }

    std::uint16_t getContentLength() const { return contentLength_; }
    // The tag the value encodes with.
    std::uint8_t getTag() const { return tag_; }
    // The tag the value arrived with on the wire: the same as getTag(), but
    // for a value the decoder made an SnmpOpaque of (NULL, the SNMPv2
    // exceptions noSuchObject, noSuchInstance and endOfMibView at 0x80 to
    // 0x82, and every tag without a class of its own), whose getTag()
    // answers 0x44.
    std::uint8_t getReceivedTag() const { return receivedTag_; }
    const char* getTypeName() const { return typeName_; }

protected:
    SnmpValue(std::uint8_t tag, const char* typeName) : tag_(tag), receivedTag_(tag), typeName_(typeName) {}

    // Reads the length field of an element whose tag the caller has
    // consumed, leaves the cursor on the first content byte, and forgets the
    // text of any content read before. A length that promises more bytes
    // than remain, or more than the 16-bit content length can carry, marks
    // the cursor bad and leaves the content empty. Every class's read(), and
    // so its decoding constructor, starts here.
    void readLength(DecodeCursor& cursor);

    // Copies contentLength_ bytes from the cursor into the content. When the
    // room cannot be allocated the cursor is marked bad and the content is
    // left empty, so the value never claims bytes it does not hold.
    void takeContent(DecodeCursor& cursor, ContentBytes& content);

    // Copies n bytes into the content and sets the content length, or leaves
    // the content empty when the room cannot be allocated.
    void copyContent(const std::uint8_t* bytes, std::size_t n, ContentBytes& content);

    // Writes tag, length field and the content bytes.
    void encodeBytes(std::uint8_t*& out, const std::uint8_t* content) const;

    // The kept text, or null while none has been built.
    const char* keptText() const { return text_; }

    // Drops the kept text, so that the next toText() builds it afresh from
    // the current content.
    void forgetText() const {
        text_ = nullptr;
        textBuffer_.reset();
    }

    // Room for a text of `length` characters and its terminator: `inside`,
    // a room of `insideSize` characters within the value itself, when the
    // text fits there (as the texts of most values do, so that making them
    // allocates nothing), or else a buffer that the value keeps; null when
    // that buffer cannot be allocated.
    char* textRoom(std::size_t length, char* inside, std::size_t insideSize) const;

    // Takes the text as the kept text and returns it. It lives in a room
    // from textRoom() or in the value's content, so it lasts until the
    // content changes, which forgets it.
    const char* keepText(const char* text) const {
        text_ = text;
        return text;
    }

    std::uint16_t contentLength_ = 0;
    std::uint8_t tag_;
    std::uint8_t receivedTag_;
    const char* typeName_;

private:
    mutable const char* text_ = nullptr;
    mutable std::unique_ptr<char[]> textBuffer_;
};

}  // namespace quillow
