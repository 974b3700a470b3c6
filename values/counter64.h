// SPDX-License-Identifier: MIT
// Counter64: the SNMPv2 64-bit counter.
#pragma once

#include <quillow/export.h>

#include <cstdint>

#include "decimal.h"
#include "value.h"

namespace quillow {

class QUILLOW_API SnmpNumber64 : public SnmpValue {
public:
    // Writes the length field and the content bytes, but no tag.
    void encode(std::uint8_t*& out) const override;
    const char* toText() const override;

    virtual std::uint64_t getValue() const { return value_; }
    // Stores the value in the fewest bytes that hold it as a non-negative
    // two's-complement number, 1 to 9 (a leading 0x00 when the top bit of the
    // first byte would be set), and discards a text built earlier.
    virtual void setValue(std::uint64_t value);

    // Takes the element at the cursor (just after its tag) as the new
    // content, in place, keeping the content length as it came.
    void read(DecodeCursor& cursor);

protected:
    SnmpNumber64(std::uint8_t tag, const char* typeName) : SnmpValue(tag, typeName) {}

private:
    std::uint64_t value_ = 0;
    // The text, kept inside the value.
    mutable char digits_[kMaxDecimalDigits + 1];
};

class QUILLOW_API SnmpCounter64 : public SnmpNumber64 {
public:
    explicit SnmpCounter64(DecodeCursor& cursor);
    // A Counter64 made by a caller, as a SetRequest carries one.
    explicit SnmpCounter64(std::uint64_t value);
    ~SnmpCounter64() override = default;
    void encode(std::uint8_t*& out) const override;
};

}  // namespace quillow
