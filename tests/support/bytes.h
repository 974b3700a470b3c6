// SPDX-License-Identifier: MIT
// Bytes as the tests write and compare them: hexadecimal text as it travels
// on the wire, and blocks of exactly the bytes under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ber/cursor.h"

namespace quillow {

class SnmpMessage;

namespace test {

using Bytes = std::vector<std::uint8_t>;

// "30 0C 06 08" -> {0x30, 0x0C, 0x06, 0x08}. Blanks, line breaks and commas
// between bytes are ignored; any other character, or an odd number of
// digits, is a fault of the test and stops the program with a message.
Bytes hex(const std::string& text);

// {0x30, 0x0C} -> "30 0C".
std::string toHex(const Bytes& bytes);

// Bytes held in a heap block of exactly their size, which is how every
// decoding test hands bytes to the code under test: a read of even one byte
// beyond them is then outside the block, where AddressSanitizer sees it. (A
// vector may hold more room than its size, which hides such a read.)
class ExactBytes {
public:
    explicit ExactBytes(const Bytes& bytes);
    explicit ExactBytes(const std::string& hexText) : ExactBytes(hex(hexText)) {}
    explicit ExactBytes(const char* hexText) : ExactBytes(hex(hexText)) {}
    // The first `count` of the bytes only.
    ExactBytes(const Bytes& bytes, std::size_t count);

    const std::uint8_t* data() const { return block_.get(); }
    std::size_t size() const { return size_; }
    DecodeCursor cursor() const { return DecodeCursor(block_.get(), size_); }
    // The message the decoder makes of the bytes, or null.
    std::unique_ptr<SnmpMessage> parse() const;

private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> block_;
};

// Encodes an element into a buffer of exactly its encodedSize, and tells
// through `written` how far the encoder really moved its cursor.
template <typename Element>
Bytes encodeExactly(const Element& element, std::size_t* written = nullptr) {
    Bytes bytes(element.encodedSize(), 0);
    std::uint8_t* cursor = bytes.data();
    element.encode(cursor);
    if (written != nullptr) *written = static_cast<std::size_t>(cursor - bytes.data());
    return bytes;
}

}  // namespace test
}  // namespace quillow
