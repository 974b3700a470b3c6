// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include "support/wire.h"

namespace quillow {
namespace bench {

namespace {

namespace w = wire;

Bytes response(const std::vector<Bytes>& bindings) {
    return w::message(0, kCommunity, 0xA2, w::basicHeader(kRequestId, 0, 0), bindings);
}

Bytes mixedValue(std::size_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    switch (kindAt(index)) {
        case ValueKind::Integer: return w::integer(static_cast<std::int64_t>(i) * 7919 - 100000);
        case ValueKind::OctetString: return w::octets("port-" + std::to_string(i) + " uplink");
        case ValueKind::Oid: return w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, i + 1});
        case ValueKind::IpAddress:
            return w::element(0x40, {10, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
        case ValueKind::Counter: return w::unsignedNumber(0x41, 4000000000u - i);
        case ValueKind::Gauge: return w::unsignedNumber(0x42, 1000000000u + i);
        case ValueKind::TimeTicks: return w::unsignedNumber(0x43, 123456u + 100u * i);
        case ValueKind::Counter64: return w::unsignedNumber(0x46, 0x0123456789ABCDEFull + i);
    }
    return {};
}

}  // namespace

const Bytes& getRequest40() {
    static const Bytes bytes = w::toolRequest(kCommunity, kRequestId, {1, 3, 6, 1, 2, 1, 1, 1, 0});
    return bytes;
}

const Bytes& getResponse41() {
    static const Bytes bytes = response({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 100))});
    return bytes;
}

ValueKind kindAt(std::size_t index) { return static_cast<ValueKind>(index % kValueKinds); }

std::uint8_t tagOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Integer: return 0x02;
        case ValueKind::OctetString: return 0x04;
        case ValueKind::Oid: return 0x06;
        case ValueKind::IpAddress: return 0x40;
        case ValueKind::Counter: return 0x41;
        case ValueKind::Gauge: return 0x42;
        case ValueKind::TimeTicks: return 0x43;
        case ValueKind::Counter64: return 0x46;
    }
    return 0;
}

Bytes mixedResponse(std::size_t bindings) {
    std::vector<Bytes> list;
    for (std::size_t i = 0; i < bindings; ++i) {
        const auto column = static_cast<std::uint32_t>(i % kValueKinds) + 1;
        const auto row = static_cast<std::uint32_t>(i) + 1;
        list.push_back(w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, column, row}), mixedValue(i)));
    }
    return response(list);
}

Bytes octetStringResponse(std::size_t length) {
    std::string content;
    for (std::size_t i = 0; i < length; ++i) content += static_cast<char>('a' + i % 26);
    return response({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets(content))});
}

const std::vector<ValueSample>& valueSamples() {
    static const std::vector<ValueSample> samples{
        {"Integer", w::integer(-1234567)},
        {"Counter", w::unsignedNumber(0x41, 4000000000u)},
        {"Gauge", w::unsignedNumber(0x42, 1000000000u)},
        {"TimeTicks", w::unsignedNumber(0x43, 8640000u)},
        {"Counter64", w::unsignedNumber(0x46, 18446744073709551615ull)},
        {"OctetString", w::octets("Linux core-switch 6.1.0 #1 SMP x86_64")},
        {"OctetStringHex", w::element(0x04, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},
        {"IpAddress", w::element(0x40, {192, 168, 2, 1})},
        {"Oid", w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1001})},
        {"Opaque", w::element(0x44, {0x9F, 0x78, 0x04, 0x42, 0xF6, 0x00, 0x00})},
    };
    return samples;
}

}  // namespace bench
}  // namespace quillow
