// SPDX-License-Identifier: MIT
#include "support/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quillow {
namespace test {

namespace {

// Prints the text and aborts, so a malformed literal stops the test at once.
[[noreturn]] void badHex(const std::string& text, const char* why) {
    std::fprintf(stderr, "test bytes: %s in \"%s\"\n", why, text.c_str());
    std::abort();
}

// The digit's value, or -1 for anything else.
int digitOf(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Bytes hex(const std::string& text) {
    Bytes bytes;
    // -1 means no half byte is waiting.
    int high = -1;
    for (char c : text) {
        const int digit = digitOf(c);
        if (digit < 0) {
            // Separators are skipped even between a byte's two digits: "3 0" still gives 0x30.
            if (c == ' ' || c == ',' || c == '\n' || c == '\t' || c == '\r') continue;
            badHex(text, "not a hexadecimal digit");
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) badHex(text, "an odd number of digits");
    return bytes;
}

// Uppercase, one space between bytes; empty input gives an empty string.
std::string toHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// The block is always exactly size_ bytes, even zero; the copy is skipped for empty input, whose
// data() need not point anywhere.
ExactBytes::ExactBytes(const Bytes& bytes) : size_(bytes.size()), block_(new std::uint8_t[bytes.size()]) {
    if (size_ > 0) std::memcpy(block_.get(), bytes.data(), size_);
}

ExactBytes::ExactBytes(const Bytes& bytes, std::size_t count)
    : ExactBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count))) {}

}  // namespace test
}  // namespace quillow
