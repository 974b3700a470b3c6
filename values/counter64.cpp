// SPDX-License-Identifier: MIT
#include "counter64.h"

namespace quillow {

void SnmpNumber64::read(DecodeCursor& cursor) {
    readLength(cursor);
    value_ = 0;
    const std::uint8_t* bytes = cursor.take(contentLength_);
    if (bytes == nullptr) {
        contentLength_ = 0;
        return;
    }
    // Only the last eight bytes count, so the nine-byte form of values from
    // 2^63 up reads correctly.
    for (std::size_t i = 0; i < contentLength_; ++i) value_ = (value_ << 8) | bytes[i];
}

void SnmpNumber64::encode(std::uint8_t*& out) const {
    const std::size_t n = contentLength_;
    berWriteLength(out, contentLength_);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t shift = 8 * (n - 1 - i);
        *out++ = static_cast<std::uint8_t>(shift >= 64 ? 0 : value_ >> shift);
    }
}

const char* SnmpNumber64::toText() const {
    if (keptText() != nullptr) return keptText();
    *writeDecimal(digits_, value_) = '\0';
    return keepText(digits_);
}

void SnmpNumber64::setValue(std::uint64_t value) {
    value_ = value;
    std::uint16_t n = 1;
    while (n < 8 && (value >> (8 * n)) != 0) ++n;
    // A leading 0x00 keeps a top bit that is set from reading as a sign.
    if (((value >> (8 * (n - 1))) & 0x80u) != 0) ++n;
    contentLength_ = n;
    forgetText();
}

SnmpCounter64::SnmpCounter64(DecodeCursor& cursor) : SnmpNumber64(kTagCounter64, "Counter64") { read(cursor); }
SnmpCounter64::SnmpCounter64(std::uint64_t value) : SnmpNumber64(kTagCounter64, "Counter64") { setValue(value); }

void SnmpCounter64::encode(std::uint8_t*& out) const {
    *out++ = kTagCounter64;
    SnmpNumber64::encode(out);
}

}  // namespace quillow
