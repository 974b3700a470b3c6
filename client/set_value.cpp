// SPDX-License-Identifier: MIT
#include "set_value.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "../ber/ber.h"
#include "../ber/cursor.h"
#include "../values/counter64.h"
#include "../values/numbers.h"
#include "../values/oid.h"
#include "../values/strict.h"
#include "../values/strings.h"

namespace quillow {
namespace client {

namespace {

// A number of the type from its text, within the type's range; `fits`
// tells a text that is no such number from an allocation that failed.
SnmpValue* makeNumber(const SetValue& value, bool& fits) {
    fits = false;
    if (value.type == ValueType::Integer) {
        std::int64_t n = 0;
        if (!readSigned(value.value, -2147483648LL, 2147483647LL, n)) return nullptr;
        fits = true;
        return new (std::nothrow) SnmpInteger(static_cast<std::int32_t>(n));
    }
    std::uint64_t n = 0;
    const std::uint64_t high = value.type == ValueType::Counter64 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
    if (!readUnsigned(value.value, 0, high, n)) return nullptr;
    fits = true;
    const auto v = static_cast<std::uint32_t>(n);
    switch (value.type) {
        case ValueType::Counter: return new (std::nothrow) SnmpCounter(v);
        case ValueType::Gauge: return new (std::nothrow) SnmpGauge(v);
        case ValueType::TimeTicks: return new (std::nothrow) SnmpTimeTicks(v);
        default: return new (std::nothrow) SnmpCounter64(n);
    }
}

}  // namespace

SnmpValue* makeSetValue(const SetValue& value, bool& outOfMemory) {
    outOfMemory = false;
    SnmpValue* made = nullptr;
    switch (value.type) {
        case ValueType::OctetString: {
            // Any bytes, a NUL among them (a hardware address): read as the
            // length and content that the value decodes from.
            const std::size_t n = value.value.size();
            if (n > 0xFFFF) return nullptr;
            std::unique_ptr<std::uint8_t[]> element(new (std::nothrow) std::uint8_t[berElementSize(n)]);
            if (element == nullptr) break;
            std::uint8_t* out = element.get();
            berWriteLength(out, static_cast<std::uint32_t>(n));
            std::copy(value.value.begin(), value.value.end(), out);
            DecodeCursor cursor(element.get(), static_cast<std::size_t>(out - element.get()) + n);
            made = new (std::nothrow) SnmpOctetString(cursor);
            // A bad cursor means the content's room was not there.
            if (made != nullptr && cursor.bad()) {
                delete made;
                made = nullptr;
            }
            break;
        }
        case ValueType::ObjectIdentifier: {
            if (!isStrictOid(value.value)) return nullptr;
            made = new (std::nothrow) SnmpOid(value.value.c_str());
            // A good text gives content; none means its room was not there.
            if (made != nullptr && made->getContentLength() == 0) {
                delete made;
                made = nullptr;
            }
            break;
        }
        case ValueType::IpAddress: {
            // Strictly four numbers of 0 to 255: the library's lenient
            // reading would turn a typing error into another address.
            std::uint8_t address[4];
            if (!readIpv4(value.value, address)) return nullptr;
            made = new (std::nothrow) SnmpIpAddress(value.value.c_str());
            break;
        }
        default: {
            bool fits = false;
            made = makeNumber(value, fits);
            if (!fits) return nullptr;
            break;
        }
    }
    outOfMemory = made == nullptr;
    return made;
}

}  // namespace client
}  // namespace quillow
