// SPDX-License-Identifier: MIT
// The 32-bit numbers: INTEGER, Counter, Gauge and TimeTicks.
#pragma once

#include <quillow/export.h>

#include <cstdint>

#include "value.h"

namespace quillow {

// The shared base of the 32-bit numbers. It holds the value as a 32-bit
// pattern, which SnmpInteger reads as signed and the others as unsigned.
class QUILLOW_API SnmpNumber : public SnmpValue {
public:
    // Writes the length field and the content bytes, but no tag: each
    // concrete class writes its tag and then calls this.
    void encode(std::uint8_t*& out) const override;
    const char* toText() const override;

    // The value as its class reads it: -2147483648 to 2147483647 for
    // SnmpInteger, 0 to 4294967295 for the others.
    virtual std::int64_t getValue() const;

    // Stores the low 32 bits of the value and sets the content length to the
    // fewest bytes that hold it in two's complement: 1 to 4 for SnmpInteger;
    // 1 to 5 for the unsigned classes, which get a leading 0x00 when the top
    // bit of their first byte would be set (2147483648 goes out as
    // 00 80 00 00 00), so that every reader takes them as the positive
    // numbers they are. A text built earlier is discarded, so the text always
    // shows the current value.
    virtual void setValue(std::int64_t value);

    // Takes the element at the cursor (just after its tag) as the value's
    // new content, in place: the length field and the content, whose length
    // is kept as it came, so the number encodes again to the same length.
    // The decoding constructor is this on a new value.
    void read(DecodeCursor& cursor);

protected:
    SnmpNumber(std::uint8_t tag, const char* typeName, bool isSigned) : SnmpValue(tag, typeName), signed_(isSigned) {}

private:
    std::uint32_t bits_ = 0;
    bool signed_;
    // The text, kept inside the value: -2147483648 is the longest.
    mutable char digits_[12];
};

class QUILLOW_API SnmpInteger : public SnmpNumber {
public:
    explicit SnmpInteger(DecodeCursor& cursor);
    explicit SnmpInteger(std::int32_t value);
    ~SnmpInteger() override = default;
    void encode(std::uint8_t*& out) const override;
};

class QUILLOW_API SnmpCounter : public SnmpNumber {
public:
    explicit SnmpCounter(DecodeCursor& cursor);
    // A Counter made by a caller, as a SetRequest carries one.
    explicit SnmpCounter(std::uint32_t value);
    ~SnmpCounter() override = default;
    void encode(std::uint8_t*& out) const override;
};

class QUILLOW_API SnmpGauge : public SnmpNumber {
public:
    explicit SnmpGauge(DecodeCursor& cursor);
    explicit SnmpGauge(std::uint32_t value);
    ~SnmpGauge() override = default;
    void encode(std::uint8_t*& out) const override;
};

class QUILLOW_API SnmpTimeTicks : public SnmpNumber {
public:
    explicit SnmpTimeTicks(DecodeCursor& cursor);
    explicit SnmpTimeTicks(std::uint32_t value);
    ~SnmpTimeTicks() override = default;
    void encode(std::uint8_t*& out) const override;
};

}  // namespace quillow
