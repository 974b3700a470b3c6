// SPDX-License-Identifier: MIT
#include "set_value.h"

#include <cstdint>
#include <limits>
#include <new>

#include "../values/counter64.h"
#include "../values/numbers.h"
#include "../values/oid.h"
#include "../values/strings.h"

namespace quillow {
namespace client {

namespace {

// A whole decimal number: digits only, with one '-' first where allowed,
// within [low, high].
bool readNumber(const std::string& text, bool signedAllowed, std::int64_t low, std::uint64_t high,
                std::uint64_t& magnitude, bool& negative) {
    std::size_t at = 0;
    negative = signedAllowed && !text.empty() && text[0] == '-';
    if (negative) at = 1;
    if (at == text.size()) return false;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (negative ? value > static_cast<std::uint64_t>(-(low + 1)) + 1 : value > high) return false;
    magnitude = value;
    return true;
}

// Four dotted numbers of 0 to 255 each: the library's lenient reading would
// turn a typing error into another address.
bool isDottedAddress(const std::string& text) {
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != '.')) return false;
        const std::size_t start = at;
        unsigned number = 0;
        while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9') {
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        }
        if (at == start || number > 255) return false;
    }
    return at == text.size();
}

SnmpValue* makeNumber(const SetValue& value, bool& fits) {
    std::uint64_t n = 0;
    bool negative = false;
    fits = false;
    switch (value.type) {
        case ValueType::Integer:
            if (!readNumber(value.value, true, -2147483648LL, 2147483647u, n, negative)) return nullptr;
            fits = true;
            return new (std::nothrow) SnmpInteger(negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n))
                                                           : static_cast<std::int32_t>(n));
        case ValueType::Counter:
        case ValueType::Gauge:
        case ValueType::TimeTicks: {
            if (!readNumber(value.value, false, 0, 4294967295u, n, negative)) return nullptr;
            fits = true;
            const auto v = static_cast<std::uint32_t>(n);
            if (value.type == ValueType::Counter) return new (std::nothrow) SnmpCounter(v);
            if (value.type == ValueType::Gauge) return new (std::nothrow) SnmpGauge(v);
            return new (std::nothrow) SnmpTimeTicks(v);
        }
        default:
            if (!readNumber(value.value, false, 0, std::numeric_limits<std::uint64_t>::max(), n, negative)) {
                return nullptr;
            }
            fits = true;
            return new (std::nothrow) SnmpCounter64(n);
    }
}

}  // namespace

SnmpValue* makeSetValue(const SetValue& value, bool& outOfMemory) {
    outOfMemory = false;
    SnmpValue* made = nullptr;
    switch (value.type) {
        case ValueType::OctetString:
            // The content is the text's bytes; a NUL in them would cut it.
            if (value.value.size() > 0xFFFF || value.value.find('\0') != std::string::npos) return nullptr;
            made = new (std::nothrow) SnmpOctetString(value.value.c_str());
            break;
        case ValueType::ObjectIdentifier: {
            if (value.value.find('\0') != std::string::npos || SnmpOid::contentSizeOf(value.value.c_str()) == 0) {
                return nullptr;
            }
            made = new (std::nothrow) SnmpOid(value.value.c_str());
            // A good text gives content; none means its room was not there.
            if (made != nullptr && made->getContentLength() == 0) {
                delete made;
                made = nullptr;
            }
            break;
        }
        case ValueType::IpAddress:
            if (!isDottedAddress(value.value)) return nullptr;
            made = new (std::nothrow) SnmpIpAddress(value.value.c_str());
            break;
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
