// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets. The decoder's: well-formed
// datagrams of every PDU type (0xA0 to 0xA4, 0xA6, 0xA7) in SNMPv1 and
// SNMPv2c, with bindings of every value tag. The client engine's (--engine):
// a request of each kind and the replies an agent gives it, in the input
// layout of engine_fuzzer.cpp. The SNMPv3 views' (--v3, v3_seeds.cpp):
// datagrams with every v3 field, and ScopedPDUs alone. The trap receiver's
// (--trapd): series of notifications, SNMPv1 to SNMPv3, repeated informs
// and datagrams it must refuse, in the input layout of trapd_fuzzer.cpp.
// The bytes are put together here, apart from the library's encoders, so
// that the seeds do not inherit their faults.
//
//   make_corpus [--engine | --v3 | --trapd] DIR          writes the seeds into DIR
//   make_corpus --check [--engine | --v3 | --trapd] DIR  checks that DIR holds exactly these seeds

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/wire.h"
#include "v3_seeds.h"

namespace {

namespace fs = std::filesystem;
namespace w = quillow::wire;
using w::Bytes;

// Copies a brace list of byte literals into Bytes, so short hand-written encodings can be passed
// wherever the wire helpers take Bytes.
Bytes bytes(std::initializer_list<std::uint8_t> list) { return Bytes(list); }

// One test value: a tag that becomes part of a seed's file name, the encoded object identifier it
// is bound to, and the encoded value with its own type tag.
struct Value {
    const char* tag;
    Bytes name;
    Bytes value;
};

// One value of every tag the decoder knows, and of the tags it turns into
// Opaque (NULL and the SNMPv2 exceptions).
std::vector<Value> everyValue() {
    // The order of this list is the order of bindings in every message built from everyBinding, so
    // reordering or adding an entry changes the bytes of several seeds, and --check then reports
    // them as differing until the corpus is written again.
    return {
        {"02-integer", w::oid({1, 3, 6, 1, 2, 1, 1, 7, 0}), w::integer(-129)},
        {"04-string", w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-switch rack 7")},
        {"06-oid", w::oid({1, 3, 6, 1, 2, 1, 1, 2, 0}), w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10})},
        {"40-ipaddress", w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1, 192, 168, 2, 1}),
         w::element(0x40, bytes({0xC0, 0xA8, 0x02, 0x01}))},
        {"41-counter", w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}), w::element(0x41, w::unsignedContent(0xFFFFFFFFu))},
        {"42-gauge", w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 5, 1}), w::element(0x42, w::unsignedContent(1000000000))},
        {"43-timeticks", w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, w::unsignedContent(0x80000000u))},
        // An opaque-wrapped float, as agents send them.
        {"44-opaque", w::oid({1, 3, 6, 1, 4, 1, 2021, 100, 1}),
         w::element(0x44, bytes({0x9F, 0x78, 0x04, 0x3F, 0x80, 0x00, 0x00}))},
        {"46-counter64", w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1}),
         w::element(0x46, w::unsignedContent(0xFFFFFFFFFFFFFFFFull))},
        {"05-null", w::oid({1, 3, 6, 1, 2, 1, 1, 4, 0}), bytes({0x05, 0x00})},
        {"80-nosuchobject", w::oid({1, 3, 6, 1, 2, 1, 99, 1, 0}), bytes({0x80, 0x00})},
        {"81-nosuchinstance", w::oid({1, 3, 6, 1, 2, 1, 1, 9, 1, 2, 9}), bytes({0x81, 0x00})},
        {"82-endofmibview", w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), bytes({0x82, 0x00})},
    };
}

// Pairs each of everyValue's names with its value as one varbind, keeping everyValue's order.
std::vector<Bytes> everyBinding() {
    std::vector<Bytes> bindings;
    for (const Value& v : everyValue()) bindings.push_back(w::varbind(v.name, v.value));
    return bindings;
}

std::vector<Bytes> requestBindings() {
    // NULL is the value each object asked for carries in the Get and GetNext seeds.
    const Bytes null = bytes({0x05, 0x00});
    return {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), null),
            w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), null),
            w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1}), null)};
}

// An SNMPv2 notification starts with sysUpTime.0 and snmpTrapOID.0.
std::vector<Bytes> notificationBindings() {
    std::vector<Bytes> bindings = {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::element(0x43, w::unsignedContent(4200))),
        w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
    };
    // The value bindings follow the two leading ones, so informs and v2 traps also carry one
    // binding of every tag.
    for (const Bytes& b : everyBinding()) bindings.push_back(b);
    return bindings;
}

// Seeds are keyed by file name; a std::map keeps them sorted and makes a repeated name overwrite
// the earlier entry instead of adding a file.
std::map<std::string, Bytes> seeds() {
    std::map<std::string, Bytes> all;
    const char* versions[] = {"v1", "v2c"};
    // Version 0 is SNMPv1 and 1 is SNMPv2c; the same number indexes the name prefix in versions.
    for (std::int64_t version = 0; version <= 1; ++version) {
        const std::string v = versions[version];
        // Request-id 0x1234 + version gives 0x1234 in the v1 seeds and 0x1235 in the v2c ones,
        // with error status and error index 0.
        const Bytes header = w::basicHeader(0x1234 + version, 0, 0);
        all[v + "-get-request.bin"] = w::message(version, "harbour", 0xA0, header, requestBindings());
        all[v + "-get-next-request.bin"] = w::message(version, "harbour", 0xA1, header, requestBindings());
        all[v + "-get-response.bin"] = w::message(version, "harbour", 0xA2, header, everyBinding());
        // The set request is the only seed here under the community "private".
        all[v + "-set-request.bin"] = w::message(version, "private", 0xA3, header, everyBinding());
        // The v1 trap layout is written under both versions, so the v2c file carries an 0xA4 PDU
        // in an SNMPv2c message.
        all[v + "-trap.bin"] = w::message(
            version, "harbour", 0xA4,
            w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}), bytes({0xC0, 0xA8, 0x02, 0x01}), 6, 17, 4200),
            everyBinding());
        // Informs and v2 traps are likewise written in SNMPv1 messages too.
        all[v + "-inform-request.bin"] = w::message(version, "harbour", 0xA6, header, notificationBindings());
        all[v + "-trap-v2.bin"] = w::message(version, "harbour", 0xA7, header, notificationBindings());
    }
    // Each value also goes alone in its own v2c response, giving one seed per tag, named for
    // example v2c-value-46-counter64.bin.
    for (const Value& value : everyValue()) {
        all[std::string("v2c-value-") + value.tag + ".bin"] =
            w::message(1, "harbour", 0xA2, w::basicHeader(123, 0, 0), {w::varbind(value.name, value.value)});
    }
    // Error status 2 with error index 1 names the only binding, whose value is NULL.
    all["v1-get-response-no-such-name.bin"] =
        w::message(0, "harbour", 0xA2, w::basicHeader(123, 2, 1),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 99, 0}), bytes({0x05, 0x00}))});
    // A response whose varbind list has no bindings at all.
    all["v1-get-response-empty-list.bin"] = w::message(0, "harbour", 0xA2, w::basicHeader(123, 0, 0), {});
    // The request-id is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int before negation; the 300-byte string needs a length of more than one byte, as BER gives
    // lengths above 127 the long form.
    all["v2c-get-response-long-lengths.bin"] =
        w::message(1, "harbour", 0xA2, w::basicHeader(-2147483647 - 1, 0, 0),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::element(0x04, Bytes(300, 'q'))),
                    w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 6, 1}),
                               w::element(0x04, bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})))});
    // A second v1 trap with other header fields: generic 3, specific 0, time stamp 99 and a single
    // INTEGER binding.
    all["v1-trap-link-up.bin"] =
        w::message(0, "harbour", 0xA4,
                   w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10}), bytes({0x0A, 0x00, 0x00, 0x01}), 3, 0, 99),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 2}), w::integer(2))});
    return all;
}

// The client engine's seeds: the request's choice byte, then each reply
// behind two bytes of length. "QUIL" stands for the request's request-id.
Bytes engineInput(std::uint8_t choice, const std::vector<Bytes>& replies) {
    // The choice byte comes first; engine_fuzzer reads it as data[0] and the replies from data +
    // 1.
    Bytes input = {choice};
    for (const Bytes& reply : replies) {
        // High byte first: a 300-byte reply is preceded by 0x01 and 0x2C, which nextReply reads
        // back as 0x01 << 8 | 0x2C = 300.
        input.push_back(static_cast<std::uint8_t>(reply.size() >> 8));
        input.push_back(static_cast<std::uint8_t>(reply.size() & 0xFF));
        input.insert(input.end(), reply.begin(), reply.end());
    }
    return input;
}

std::map<std::string, Bytes> engineSeeds() {
    // These follow engine_fuzzer's bits: kGetNext 2 gives (2 >> 1) & 3 = 1, GetNext; kWalk 6 gives
    // 3, Walk; kGet is 0, so kGet without kV2c means an SNMPv1 Get.
    enum : std::uint8_t { kV2c = 1, kGet = 0, kGetNext = 2, kGetBulk = 4, kWalk = 6, kTaking = 8 };
    // The request-id element holds the four bytes of "QUIL", which nextReply overwrites with the
    // request-id of the request in flight.
    const Bytes id = w::element(0x02, bytes({'Q', 'U', 'I', 'L'}));
    const auto reply = [&id](std::int64_t version, std::int64_t status, std::int64_t index,
                             const std::vector<Bytes>& bindings) {
        return w::message(version, "harbour", 0xA2, w::concat({id, w::integer(status), w::integer(index)}), bindings);
    };
    // An object under the system group, 1.3.6.1.2.1.1.object.instance; system(5, 0) is
    // 1.3.6.1.2.1.1.5.0, the second object requestFor asks for.
    const auto system = [](std::uint32_t object, std::uint32_t instance) {
        return w::oid({1, 3, 6, 1, 2, 1, 1, object, instance});
    };
    const Bytes descr = w::varbind(system(1, 0), w::octets("core-switch rack 7"));
    const Bytes name = w::varbind(system(5, 0), w::octets("core-7"));
    const Bytes uptime = w::varbind(system(3, 0), w::element(0x43, w::unsignedContent(0x80000000u)));
    const Bytes services = w::varbind(system(7, 0), w::integer(72));
    // 1.3.6.1.2.1.2.1.0 lies outside the fuzzer's walk root 1.3.6.1.2.1.1.
    const Bytes outside = w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0}), w::integer(2));

    std::map<std::string, Bytes> all;
    all["v1-get.bin"] = engineInput(kGet, {reply(0, 0, 0, {descr, name})});
    // Error status 2 with error index 2 names the second binding, whose value is NULL.
    all["v1-get-no-such-name.bin"] =
        engineInput(kGet, {reply(0, 2, 2, {descr, w::varbind(system(5, 0), bytes({0x05, 0x00}))})});
    // Three bindings answer a Get of two objects; 0x80 and 0x81 are exception tags with empty
    // content, between them a Counter64 at its largest.
    all["v2c-get-exceptions.bin"] = engineInput(
        kV2c | kGet, {reply(1, 0, 0,
                            {w::varbind(system(1, 0), bytes({0x80, 0x00})),
                             w::varbind(system(5, 0), w::element(0x46, w::unsignedContent(0xFFFFFFFFFFFFFFFFull))),
                             w::varbind(system(9, 0), bytes({0x81, 0x00}))})});
    // Before the real reply: one with another request-id, one of the other
    // version, one cut short and one the decoder refuses.
    const Bytes real = reply(1, 0, 0, {descr, name});
    // The first stray has a fixed request-id with no "QUIL" in it, so the fuzzer leaves it as
    // written.
    all["v2c-get-strays.bin"] =
        engineInput(kV2c | kGet, {w::message(1, "harbour", 0xA2, w::basicHeader(0x01020304, 0, 0), {descr, name}),
                                  reply(0, 0, 0, {descr, name}), Bytes(real.begin(), real.end() - 3),
                                  bytes({0x30, 0x03, 0x02, 0x01}), real});
    // The first binding's value is itself an object identifier, system(9, 1).
    all["v1-get-next.bin"] =
        engineInput(kGetNext, {reply(0, 0, 0, {w::varbind(system(2, 0), system(9, 1)), services})});
    // requestFor asks for one non-repeater and three repetitions; the reply gives five bindings,
    // ending in one outside the root and an endOfMibView.
    all["v2c-get-bulk.bin"] =
        engineInput(kV2c | kGetBulk,
                    {reply(1, 0, 0, {name, services, uptime, outside, w::varbind(system(9, 1), bytes({0x82, 0x00}))})});
    // One object per reply, as an SNMPv1 walk steps, and last a reply with error status 2 at index
    // 1.
    all["v1-walk.bin"] = engineInput(kWalk, {reply(0, 0, 0, {descr}), reply(0, 0, 0, {uptime}),
                                             reply(0, 0, 0, {services}), reply(0, 2, 1, {services})});
    all["v2c-walk.bin"] =
        engineInput(kV2c | kWalk, {reply(1, 0, 0, {descr, uptime, name}), reply(1, 0, 0, {services, outside})});
    // kTaking sets bit 3, so the fuzzer calls takeBindings after each of these three replies.
    all["v2c-walk-taken-as-it-goes.bin"] =
        engineInput(kV2c | kWalk | kTaking, {reply(1, 0, 0, {descr, uptime}), reply(1, 0, 0, {name, services}),
                                             reply(1, 0, 0, {w::varbind(system(9, 1), bytes({0x82, 0x00}))})});
    // The endOfMibView is named by the same object, descr's, that the first binding already named.
    all["v2c-walk-end-of-mib-view.bin"] =
        engineInput(kV2c | kWalk, {reply(1, 0, 0, {descr, w::varbind(system(1, 0), bytes({0x82, 0x00}))})});
    // The second reply steps back from 1.3.6.1.2.1.1.5.0 to 1.3.6.1.2.1.1.3.0, an order
    // checkResult refuses in a walk's result.
    all["v2c-walk-loop.bin"] = engineInput(kV2c | kWalk, {reply(1, 0, 0, {name}), reply(1, 0, 0, {uptime})});

    // SNMPv3: the probe answered by a Report that names the agent's engine,
    // then the request answered. With kAuthPriv the target encrypts and
    // signs each reply whose flags ask for it.
    enum : std::uint8_t { kV3 = 0x10, kAuthPriv = 0x20 };
    // One engine ID shared by the Report and every reply, so each sealed reply is keyed for the
    // same engine ID.
    const Bytes engine = bytes({0x80, 0x00, 0x1F, 0x88, 0x04, 'f', 'u', 'z', 'z'});
    const auto v3 = [&id, &engine](std::uint8_t flags, std::uint8_t pduTag, std::int64_t boots, std::int64_t time,
                                   const std::vector<Bytes>& bindings) {
        // The bindings are concatenated into the content of the varbind list's SEQUENCE.
        Bytes list;
        for (const Bytes& b : bindings) list.insert(list.end(), b.begin(), b.end());
        w::V3Fields f;
        // The msgID is "QUIL" as well as the PDU's request-id, so the fuzzer's substitution fills
        // both with the msgID the engine sent.
        f.msgId = bytes({'Q', 'U', 'I', 'L'});
        f.flags = flags;
        f.engineId = engine;
        f.boots = boots;
        f.time = time;
        f.user = "fuzz";
        // Flag bit 0 reserves 12 bytes of authentication parameters and bit 1 an 8-byte salt, the
        // same sizes v3Reply in engine_fuzzer gives; seal there signs or encrypts only when the
        // field sizes match.
        f.macLength = (flags & 1) != 0 ? 12 : 0;
        f.saltLength = (flags & 2) != 0 ? 8 : 0;
        f.scopedPdu = w::scopedPdu(
            engine, "", w::element(pduTag, w::concat({id, w::integer(0), w::integer(0), w::element(0x30, list)})));
        return w::v3Message(f);
    };
    // A Report binding under 1.3.6.1.6.3.15.1.1.which.0 with a Counter value of 1.
    const auto stat = [](std::uint32_t which) {
        return w::varbind(w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, which, 0}), w::element(0x41, w::unsignedContent(1)));
    };
    // The answer to the discovery probe: a Report with flags 0, boots 3 and time 400, reused as
    // the first reply of every v3 seed.
    const Bytes discovered = v3(0, 0xA8, 3, 400, {stat(4)});
    all["v3-get.bin"] = engineInput(kV3 | kGet, {discovered, v3(0, 0xA2, 3, 401, {descr, name})});
    all["v3-walk.bin"] = engineInput(
        kV3 | kWalk, {discovered, v3(0, 0xA2, 3, 401, {descr, uptime}), v3(0, 0xA2, 3, 402, {services, outside})});
    all["v3-unknown-user.bin"] = engineInput(kV3 | kGet, {discovered, v3(0, 0xA8, 3, 401, {stat(3)})});
    // Flags 3 ask for authentication and privacy, so with kAuthPriv set the fuzzer encrypts and
    // signs this reply.
    all["v3-authpriv-get.bin"] = engineInput(kV3 | kAuthPriv | kGet, {discovered, v3(3, 0xA2, 3, 401, {descr, name})});
    // A signed Report at boots 4, time 9 comes before the real reply at boots 4, time 10.
    all["v3-authpriv-time-window.bin"] = engineInput(
        kV3 | kAuthPriv | kGet, {discovered, v3(1, 0xA8, 4, 9, {stat(2)}), v3(3, 0xA2, 4, 10, {descr, name})});
    // The middle reply's flags 1 ask for authentication only, so it goes signed but with its PDU
    // in the clear.
    all["v3-authpriv-walk.bin"] =
        engineInput(kV3 | kAuthPriv | kWalk, {discovered, v3(3, 0xA2, 3, 401, {descr, uptime}),
                                              v3(1, 0xA2, 3, 401, {name}), v3(3, 0xA2, 3, 402, {outside})});
    return all;
}

// The trap receiver's seeds: the choices byte (see trapd_fuzzer.cpp), then
// each datagram behind two bytes of length.
std::map<std::string, Bytes> trapdSeeds() {
    // Here TimeTicks is built with unsignedNumber rather than element and unsignedContent as in
    // the other seed sets.
    const Bytes uptime = w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200));
    const Bytes trapOid = w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4}));
    const Bytes ifIndex = w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 7}), w::integer(7));
    const Bytes missing = w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}), bytes({0x81, 0x00}));
    auto v2 = [&](std::uint8_t tag, const std::string& community, std::int64_t id) {
        return w::message(1, community, tag, w::basicHeader(id, 0, 0), {uptime, trapOid, ifIndex, missing});
    };
    // An SNMPv1 trap whose only string value holds a newline.
    const Bytes v1 =
        w::message(0, "harbour", 0xA4,
                   w::trapHeader(w::oid({1, 3, 6, 1, 4, 1, 32473, 2, 3}), bytes({192, 168, 2, 1}), 6, 17, 987654),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core\n7"))});
    // A hand-written byte sequence, sent whole as one datagram in refused-and-unsupported.bin.
    const Bytes v3Header = bytes({0x30, 0x11, 0x02, 0x01, 0x03, 0x30, 0x0C, 0x02, 0x02, 0x12, 0x34,
                                  0x02, 0x02, 0x05, 0xDC, 0x04, 0x01, 0x04, 0x02, 0x01, 0x03});
    // SNMPv3, with the fuzzer's users and engines (see trapd_fuzzer.cpp),
    // MACs and salts left as zeros and msgData in the clear: with bit 1 of
    // the choices the fuzzer seals them.
    const Bytes own = bytes({0x80, 0x00, 0x7E, 0xD9, 0x04, 'f', 'u', 'z', 'z', '-', 'o', 'w', 'n'});
    const Bytes sender = bytes({0x80, 0x00, 0x7E, 0xD9, 0x04, 'f', 'u', 'z', 'z', '-', 's', 'e', 'n', 'd', 'e', 'r'});
    // Every v3 notification carries the same four bindings in a ScopedPDU for context "ctx", under
    // a context engine ID that differs from both own and sender.
    auto scoped = [&](std::uint8_t tag, std::int64_t id) {
        return w::scopedPdu(bytes({0x80, 0x00, 0x7E, 0xD9, 0x04, 'o', 'r', 'i', 'g'}), "ctx",
                            w::pdu(tag, w::basicHeader(id, 0, 0), {uptime, trapOid, ifIndex, missing}));
    };
    // macLength and saltLength default to 12 and 8; seeds that pass other sizes give a field of
    // the wrong size.
    auto v3 = [&](const std::string& user, std::uint8_t flags, const Bytes& engine, std::int64_t boots,
                  std::int64_t time, std::int64_t msgId, std::uint8_t tag, std::size_t macLength = 12,
                  std::size_t saltLength = 8) {
        w::V3Fields f;
        // The same msgId number becomes both the message's msgID and, through scoped, the PDU's
        // request-id.
        f.msgId = w::signedContent(msgId);
        f.flags = flags;
        f.engineId = engine;
        f.boots = boots;
        f.time = time;
        f.user = user;
        // The sizes count only when the flags ask for authentication (bit 0) or privacy (bit 1);
        // otherwise the fields are empty.
        f.macLength = (flags & 1) != 0 ? macLength : 0;
        f.saltLength = (flags & 2) != 0 ? saltLength : 0;
        f.scopedPdu = scoped(tag, msgId);
        // DES takes whole blocks, padded after the ScopedPDU.
        if ((flags & 2) != 0 && user == "fz-des") f.scopedPdu.resize((f.scopedPdu.size() + 7) / 8 * 8, 0);
        return w::v3Message(f);
    };
    // A message of default V3Parts, sent first as the discovery probe.
    const Bytes probe = w::v3Message(w::V3Parts());
    std::map<std::string, Bytes> all;
    // The probe comes before three informs at descending security levels, all to the receiver's
    // own engine ID.
    all["v3-discovery-then-informs.bin"] =
        engineInput(0x02, {probe, v3("fz-sha", 0x07, own, 1, 0, 11, 0xA6), v3("fz-md5", 0x05, own, 1, 0, 12, 0xA6),
                           v3("fz-none", 0x04, own, 0, 0, 13, 0xA6)});
    all["v3-traps-of-every-level.bin"] =
        engineInput(0x02, {v3("fz-none", 0x00, sender, 0, 0, 21, 0xA7), v3("fz-md5", 0x01, sender, 9, 500, 22, 0xA7),
                           v3("fz-sha", 0x03, sender, 9, 501, 23, 0xA7), v3("fz-sha", 0x03, own, 1, 0, 24, 0xA7)});
    // The same inform twice with msgId 31, then a third with msgId 32 at time 2.
    all["v3-inform-repeated.bin"] =
        engineInput(0x7E, {v3("fz-des", 0x07, own, 1, 0, 31, 0xA6), v3("fz-des", 0x07, own, 1, 0, 31, 0xA6),
                           v3("fz-des", 0x07, own, 1, 2, 32, 0xA6)});
    // Each datagram varies one thing from the others: a user used nowhere else here, another
    // engine ID, other boots values, a 16-byte MAC field, a GetRequest tag 0xA0, or a 7-byte salt.
    all["v3-refused.bin"] =
        engineInput(0x02, {v3("fz-who", 0x05, own, 1, 0, 41, 0xA6),
                           v3("fz-md5", 0x01, bytes({0x80, 0, 0, 0, 1, 2, 3, 4}), 1, 0, 42, 0xA7),
                           v3("fz-sha", 0x05, own, 1, 0, 43, 0xA6), v3("fz-md5", 0x05, own, 2, 0, 44, 0xA6),
                           v3("fz-md5", 0x05, own, 0, 0, 45, 0xA6), v3("fz-md5", 0x05, own, 1, 0, 46, 0xA6, 16),
                           v3("fz-des", 0x07, sender, 1, 0, 47, 0xA6), v3("fz-md5", 0x05, own, 1, 0, 48, 0xA0),
                           v3("fz-sha", 0x07, own, 1, 0, 49, 0xA6, 12, 7)});
    // Choice byte 0x00 leaves bit 1 clear, so this inform goes with zero MAC and salt and its
    // msgData in the clear although its flags ask for both.
    all["v3-unsealed.bin"] = engineInput(0x00, {v3("fz-sha", 0x07, own, 1, 0, 51, 0xA6)});
    all["v2c-trap.bin"] = engineInput(0x02, {v2(0xA7, "harbour", 1)});
    all["v1-trap.bin"] = engineInput(0x02, {v1});
    // Five identical informs, all with request-id 7.
    all["inform-twice-then-after-the-window.bin"] =
        engineInput(0x7C, {v2(0xA6, "harbour", 7), v2(0xA6, "harbour", 7), v2(0xA6, "harbour", 7),
                           v2(0xA6, "harbour", 7), v2(0xA6, "harbour", 7)});
    // Request-ids 1 to 5, then 1 again after four others.
    all["informs-beyond-the-filter.bin"] =
        engineInput(0x02, {v2(0xA6, "harbour", 1), v2(0xA6, "harbour", 2), v2(0xA6, "harbour", 3),
                           v2(0xA6, "harbour", 4), v2(0xA6, "harbour", 5), v2(0xA6, "harbour", 1)});
    // Both notifications carry an empty community.
    all["empty-community.bin"] = engineInput(0x03, {v2(0xA6, "", 9), v2(0xA7, "", 9)});
    // A community other than "harbour", the bare v3 bytes, a response tag 0xA2, and a v2 trap tag
    // inside an SNMPv1 message.
    all["refused-and-unsupported.bin"] =
        engineInput(0x02, {v2(0xA7, "public", 1), v3Header, v2(0xA2, "harbour", 1),
                           w::message(0, "harbour", 0xA7, w::basicHeader(1, 0, 0), {uptime, trapOid})});
    return all;
}

// The stream is opened in binary mode, so the bytes compare exactly with the seeds, with no
// newline translation.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Compares DIR with the expected seeds by file name alone, reporting each stranger, each differing
// file and each missing seed on stderr.
int check(const std::map<std::string, Bytes>& expected, const fs::path& dir) {
    int problems = 0;
    std::set<std::string> present;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        present.insert(name);
        const auto seed = expected.find(name);
        if (seed == expected.end()) {
            std::fprintf(stderr, "%s: not a seed this program writes\n", name.c_str());
            ++problems;
        } else if (readFile(entry.path()) != seed->second) {
            std::fprintf(stderr, "%s: differs from the seed this program writes\n", name.c_str());
            ++problems;
        }
    }
    // A second pass over the expected names catches the seeds the directory lacks, which the first
    // pass cannot see.
    for (const auto& seed : expected) {
        if (present.count(seed.first) == 0) {
            std::fprintf(stderr, "%s: missing\n", seed.first.c_str());
            ++problems;
        }
    }
    std::printf("%lu seeds checked, %d problems\n", static_cast<unsigned long>(expected.size()), problems);
    // Any problem gives exit status 1.
    return problems == 0 ? 0 : 1;
}

int write(const std::map<std::string, Bytes>& all, const fs::path& dir) {
    // Creates DIR and any missing parents.
    fs::create_directories(dir);
    for (const auto& seed : all) {
        // Each seed overwrites a file of its name; files in DIR that are not seeds stay, and a
        // later --check reports them.
        std::ofstream out(dir / seed.first, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.second.data()), static_cast<std::streamsize>(seed.second.size()));
        // Stops at the first file that cannot be written, leaving the seeds written before it in
        // place.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / seed.first).string().c_str());
            return 1;
        }
    }
    std::printf("%lu seeds written to %s\n", static_cast<unsigned long>(all.size()), dir.string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool checking = false;
    bool engine = false;
    bool v3 = false;
    bool trapd = false;
    int at = 1;
    // Options are read until the first argument that does not begin with '-'; an unknown option
    // also stops the loop and is then taken as DIR.
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "--check") == 0) {
            checking = true;
        } else if (std::strcmp(argv[at], "--engine") == 0) {
            engine = true;
        } else if (std::strcmp(argv[at], "--v3") == 0) {
            v3 = true;
        } else if (std::strcmp(argv[at], "--trapd") == 0) {
            trapd = true;
        } else {
            break;
        }
    }
    // Exactly one argument must remain: "make_corpus -x DIR" stops at "-x" with at = 1 and argc =
    // 3, so the usage is printed and the exit status is 2.
    if (at != argc - 1) {
        std::fprintf(stderr, "usage: %s [--check] [--engine | --v3 | --trapd] DIR\n", argv[0]);
        return 2;
    }
    // The decoder's binding lists are handed to v3Seeds so the v3 seeds carry the same bindings.
    const quillow::seeds::Bindings bindings{requestBindings(), everyBinding(), notificationBindings()};
    // If several set options are given, --trapd wins over --engine, which wins over --v3; with
    // none the decoder's seeds are chosen.
    const std::map<std::string, Bytes> all = trapd    ? trapdSeeds()
                                             : engine ? engineSeeds()
                                             : v3     ? quillow::seeds::v3Seeds(bindings)
                                                      : seeds();
    // --check combines with any set; DIR is the one argument left after the options.
    return checking ? check(all, argv[at]) : write(all, argv[at]);
}
