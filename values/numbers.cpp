// SPDX-License-Identifier: MIT
#include "numbers.h"

#include "decimal.h"

namespace quillow {

namespace {

// The smallest number of bytes, 1 to 4, whose two's-complement form holds
// the pattern read as signed: -128 to 127 in one byte, and so on.
std::uint16_t minimalSignedLength(std::uint32_t bits) {
    if (bits + 0x80u < 0x100u) return 1;
    if (bits + 0x8000u < 0x10000u) return 2;
    if (bits + 0x800000u < 0x1000000u) return 3;
    return 4;
}

// The fewest bytes that hold the value as a non-negative two's-complement
// number: its significant bytes, and one leading 0x00 when the top bit of the
// first would be set, so that a standard reader does not take it as negative.
// 1 to 5 bytes.
std::uint16_t minimalUnsignedLength(std::uint32_t value) {
    if (value < 0x80u) return 1;
    if (value < 0x8000u) return 2;
    if (value < 0x800000u) return 3;
    if (value < 0x80000000u) return 4;
    return 5;
}

}  // namespace

void SnmpNumber::read(DecodeCursor& cursor) {
    readLength(cursor);
    bits_ = 0;
    const std::size_t n = contentLength_;
    const std::uint8_t* bytes = cursor.take(n);
    if (bytes == nullptr) {
        contentLength_ = 0;
        return;
    }
    // Only the last four bytes count.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) bits = (bits << 8) | bytes[i];
    // Short signed content is sign-extended to the full pattern.
    if (signed_ && n >= 1 && n <= 3 && (bytes[0] & 0x80u) != 0) {
        bits |= ~((1u << (8 * n)) - 1u);
    }
    bits_ = bits;
}

void SnmpNumber::encode(std::uint8_t*& out) const {
    const std::size_t n = contentLength_;
    berWriteLength(out, contentLength_);
    const bool negative = signed_ && (bits_ & 0x80000000u) != 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t shift = 8 * (n - 1 - i);
        const std::uint32_t byte = shift >= 32 ? (negative ? 0xFFu : 0x00u) : bits_ >> shift;
        *out++ = static_cast<std::uint8_t>(byte);
    }
}

const char* SnmpNumber::toText() const {
    if (keptText() != nullptr) return keptText();
    char* end = signed_ ? writeSignedDecimal(digits_, bits_) : writeDecimal(digits_, bits_);
    *end = '\0';
    return keepText(digits_);
}

std::int64_t SnmpNumber::getValue() const {
    return signed_ ? static_cast<std::int64_t>(toSigned32(bits_)) : static_cast<std::int64_t>(bits_);
}

void SnmpNumber::setValue(std::int64_t value) {
    bits_ = static_cast<std::uint32_t>(value & 0xFFFFFFFF);
    contentLength_ = signed_ ? minimalSignedLength(bits_) : minimalUnsignedLength(bits_);
    forgetText();
}

SnmpInteger::SnmpInteger(DecodeCursor& cursor) : SnmpNumber(kTagInteger, "Integer", true) { read(cursor); }
SnmpInteger::SnmpInteger(std::int32_t value) : SnmpNumber(kTagInteger, "Integer", true) { setValue(value); }
void SnmpInteger::encode(std::uint8_t*& out) const {
    *out++ = kTagInteger;
    SnmpNumber::encode(out);
}

SnmpCounter::SnmpCounter(DecodeCursor& cursor) : SnmpNumber(kTagCounter, "Counter", false) { read(cursor); }
SnmpCounter::SnmpCounter(std::uint32_t value) : SnmpNumber(kTagCounter, "Counter", false) { setValue(value); }
void SnmpCounter::encode(std::uint8_t*& out) const {
    *out++ = kTagCounter;
    SnmpNumber::encode(out);
}

SnmpGauge::SnmpGauge(DecodeCursor& cursor) : SnmpNumber(kTagGauge, "Gauge", false) { read(cursor); }
SnmpGauge::SnmpGauge(std::uint32_t value) : SnmpNumber(kTagGauge, "Gauge", false) { setValue(value); }
void SnmpGauge::encode(std::uint8_t*& out) const {
    *out++ = kTagGauge;
    SnmpNumber::encode(out);
}

SnmpTimeTicks::SnmpTimeTicks(DecodeCursor& cursor) : SnmpNumber(kTagTimeTicks, "TimeTick", false) { read(cursor); }
SnmpTimeTicks::SnmpTimeTicks(std::uint32_t value) : SnmpNumber(kTagTimeTicks, "TimeTick", false) { setValue(value); }
void SnmpTimeTicks::encode(std::uint8_t*& out) const {
    *out++ = kTagTimeTicks;
    SnmpNumber::encode(out);
}

}  // namespace quillow
