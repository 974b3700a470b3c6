// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include "support/wire.h"

namespace quillow {
namespace bench {

namespace {

namespace w = wire;

// Wraps the bindings in a version-0 message with PDU tag 0xA2, request-id kRequestId and both zero
// header fields, as every fixture reply built here expects.
Bytes response(const std::vector<Bytes>& bindings) {
    return w::message(0, kCommunity, 0xA2, w::basicHeader(kRequestId, 0, 0), bindings);
}

// Cycles through the enumerators in declaration order, so this relies on kValueKinds matching
// their count; index 9 gives 9 % 8 = 1, OctetString.
ValueKind kindAt(std::size_t index) { return static_cast<ValueKind>(index % kValueKinds); }

// The value of the binding at a 0-based position of a mixed reply: its
// element, its tag and its text.
struct MixedValue {
    Bytes element;
    // The same tag byte the element is written with, so a decoder's reported type can be compared
    // against it.
    std::uint8_t tag;
    std::string text;
};

MixedValue mixedValue(std::size_t index) {
    const auto i = static_cast<std::uint32_t>(index);
    switch (kindAt(index)) {
        case ValueKind::Integer: {
            // Spans negative and positive values: index 0 gives -100000, index 16 gives 16 * 7919
            // - 100000 = 26704.
            const std::int64_t v = static_cast<std::int64_t>(i) * 7919 - 100000;
            return {w::integer(v), 0x02, std::to_string(v)};
        }
        case ValueKind::OctetString: {
            const std::string s = "port-" + std::to_string(i) + " uplink";
            return {w::octets(s), 0x04, s};
        }
        case ValueKind::Oid:
            return {w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, i + 1}), 0x06,
                    "1.3.6.1.2.1.2.2.1.1." + std::to_string(i + 1)};
        case ValueKind::IpAddress:
            // Only the low two bytes of the position are used, in both the element and its text;
            // index 260 gives 10.0.1.4.
            return {w::element(0x40, {10, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}), 0x40,
                    "10.0." + std::to_string((i >> 8) & 0xFF) + "." + std::to_string(i & 0xFF)};
        case ValueKind::Counter:
            // Stays within 32 unsigned bits for any realistic position; index 4 gives 3999999996.
            return {w::unsignedNumber(0x41, 4000000000u - i), 0x41, std::to_string(4000000000u - i)};
        case ValueKind::Gauge: return {w::unsignedNumber(0x42, 1000000000u + i), 0x42, std::to_string(1000000000u + i)};
        case ValueKind::TimeTicks:
            return {w::unsignedNumber(0x43, 123456u + 100u * i), 0x43, std::to_string(123456u + 100u * i)};
        case ValueKind::Counter64: {
            // Exceeds 32 bits, so the full 64-bit width is exercised; index 7 adds 7 to the base.
            const std::uint64_t v = 0x0123456789ABCDEFull + i;
            return {w::unsignedNumber(0x46, v), 0x46, std::to_string(v)};
        }
    }
    // Reached only if kindAt returns something outside the enumerators, which the modulo prevents;
    // the result has an empty element, tag 0 and empty text.
    return {};
}

}  // namespace

const Bytes& getRequest40() {
    // Built once on first call, and every later call returns the same bytes.
    static const Bytes bytes = w::toolRequest(kCommunity, kRequestId, {1, 3, 6, 1, 2, 1, 1, 1, 0});
    return bytes;
}

const Received& getResponse41() {
    static const Received reply{
        response({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 100))}),
        0,
        0xA2,
        {0x43},
        {"100"}};
    return reply;
}

Received mixedResponse(std::size_t bindings) {
    Received reply;
    reply.pduTag = 0xA2;
    std::vector<Bytes> list;
    for (std::size_t i = 0; i < bindings; ++i) {
        // The column is the kind plus one and the row the position plus one: index 9 is named
        // 1.3.6.1.2.1.2.2.1.2.10.
        const auto column = static_cast<std::uint32_t>(i % kValueKinds) + 1;
        const auto row = static_cast<std::uint32_t>(i) + 1;
        MixedValue value = mixedValue(i);
        list.push_back(w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, column, row}), value.element));
        reply.tags.push_back(value.tag);
        reply.texts.push_back(value.text);
    }
    // Encoded only after the loop, so the whole list goes into one message; version keeps its
    // default of 0.
    reply.bytes = response(list);
    return reply;
}

Received octetStringResponse(std::size_t length) {
    std::string content;
    // Repeats a to z, so a length of 30 ends with "abcd"; every byte is printable, so the expected
    // text is the content itself.
    for (std::size_t i = 0; i < length; ++i) content += static_cast<char>('a' + i % 26);
    return {
        response({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets(content))}), 0, 0xA2, {0x04}, {content}};
}

// Version 1 with tag 0xA7; the expected tags and texts follow the five bindings in order.
const Received& trapV2Of5() {
    static const Received trap{
        w::message(1, kCommunity, 0xA7, w::basicHeader(kRequestId, 0, 0),
                   {
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200)),
                       w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 3}), w::integer(3)),
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 7, 3}), w::integer(1)),
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 8, 3}), w::integer(1)),
                   }),
        1,
        0xA7,
        {0x43, 0x06, 0x02, 0x02, 0x02},
        {"4200", "1.3.6.1.6.3.1.1.5.4", "3", "1", "1"}};
    return trap;
}

const std::vector<ValueSample>& valueSamples() {
    // Built once; each entry is a complete value element, not a binding.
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
