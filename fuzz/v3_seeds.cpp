// SPDX-License-Identifier: MIT
#include "v3_seeds.h"

#include <cstdint>

namespace quillow {
namespace seeds {

namespace {

namespace w = wire;
using w::Bytes;

// Every seed that names an engine uses this one identifier, so the discovery probe, the reports
// and the requests all address the same engine.
const Bytes kEngineId = {0x80, 0x00, 0x7E, 0xD9, 0x04, 'q', 'u', 'i', 'l', 'l', 'o', 'w'};

// Builds a ScopedPDU from this engine's ID, the context name as an OCTET STRING, and a PDU whose
// error-status and error-index are both zero.
Bytes scoped(std::uint8_t tag, std::int64_t requestId, const std::vector<Bytes>& bindings,
             const std::string& context = "") {
    return w::scopedPdu(w::element(0x04, kEngineId), w::octets(context),
                        w::pdu(tag, w::basicHeader(requestId, 0, 0), bindings));
}

// An authNoPriv message from "harbour" to the engine above, its MAC in place.
w::V3Parts authenticated(std::int64_t msgId, const Bytes& msgData) {
    w::V3Parts parts;
    parts.msgId = w::integer(msgId);
    parts.maxSize = w::integer(1500);
    // Sets 0x05, the auth and reportable bits of msgFlags without the privacy bit, which matches
    // msgData being a plain ScopedPDU rather than an OCTET STRING.
    parts.flags = w::element(0x04, {0x05});
    parts.engineId = w::element(0x04, kEngineId);
    parts.engineBoots = w::integer(3);
    parts.engineTime = w::integer(123456);
    parts.userName = w::octets("harbour");
    // Twelve bytes is the HMAC-96 MAC length; the fuzzer zeroes them before comparing, so the 0xA7
    // filler never has to survive encoding.
    parts.authParameters = w::element(0x04, Bytes(12, 0xA7));
    parts.msgData = msgData;
    return parts;
}

// The same with privacy: a salt, and msgData an OCTET STRING.
w::V3Parts encrypted(const Bytes& ciphertext) {
    // Wraps the ciphertext in an OCTET STRING (tag 0x04), which is what the privacy flag demands
    // of msgData.
    w::V3Parts parts = authenticated(0x01000007, w::element(0x04, ciphertext));
    parts.flags = w::element(0x04, {0x07});
    // A 16-byte MAC gives the encrypted seeds a different MAC length from the authNoPriv ones.
    parts.authParameters = w::element(0x04, Bytes(16, 0x5B));
    // Eight bytes, the salt length used by the DES and AES privacy protocols.
    parts.privParameters = w::element(0x04, {0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x09});
    return parts;
}

// A notification whose values all have classes of their own, so that the
// library writes its PDU back byte for byte (NULL and the exceptions come
// back as Opaque).
std::vector<Bytes> typedNotification() {
    // The types cover TimeTicks (0x43), an OID, a negative INTEGER, an OCTET STRING, Counter32
    // (0x41), Gauge32 (0x42), Counter64 (0x46), IpAddress (0x40) and Opaque (0x44), each at a
    // boundary value such as 0x80000000 or all-ones.
    return {
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 0x80000000u)),
        w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 4, 1, 32473, 2, 3, 0, 17})),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 7}), w::integer(-129)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}), w::octets("ge-0/0/7")),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 7}), w::unsignedNumber(0x41, 0xFFFFFFFFu)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 5, 7}), w::unsignedNumber(0x42, 1000000000)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 7}), w::unsignedNumber(0x46, 0xFFFFFFFFFFFFFFFFull)),
        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 4, 20, 1, 1}), w::element(0x40, {0xC0, 0x00, 0x02, 0x01})),
        w::varbind(w::oid({1, 3, 6, 1, 4, 1, 2021, 100, 1}), w::element(0x44, {0x9F, 0x78, 0x04, 0x3F, 0x80, 0, 0})),
    };
}

// A Report (0xA8) with flags zero, leaving msgId, maxSize, userName and the security parameters at
// V3Parts' defaults; counter picks the usmStats arc, e.g. 4 gives 1.3.6.1.6.3.15.1.1.4.0.
Bytes report(std::uint32_t counter) {
    w::V3Parts parts;
    parts.flags = w::element(0x04, {0x00});
    parts.engineId = w::element(0x04, kEngineId);
    parts.engineBoots = w::integer(3);
    parts.engineTime = w::integer(123456);
    parts.msgData = scoped(0xA8, 0x2A3B4C5D,
                           {w::varbind(w::oid({1, 3, 6, 1, 6, 3, 15, 1, 1, counter, 0}), w::unsignedNumber(0x41, 7))});
    return w::v3Message(parts);
}

}  // namespace

// Maps each seed's file name to its bytes; the caller's Bindings supply the request, every-value
// and notification varbind lists.
std::map<std::string, Bytes> v3Seeds(const Bindings& b) {
    std::map<std::string, Bytes> all;
    all["v3-discovery-probe.bin"] = w::v3Message(w::V3Parts());
    all["v3-report-unknown-engine-id.bin"] = report(4);
    all["v3-report-not-in-time-window.bin"] = report(2);
    all["v3-get-request.bin"] = w::v3Message(authenticated(0x01000001, scoped(0xA0, 0x01000002, b.request)));
    all["v3-get-next-request.bin"] = w::v3Message(authenticated(0x01000003, scoped(0xA1, 0x01000004, b.request)));
    all["v3-get-bulk-request.bin"] = w::v3Message(
        authenticated(0x01000005, w::scopedPdu(w::element(0x04, kEngineId), w::octets(""),
                                               w::pdu(0xA5, w::basicHeader(0x01000006, 1, 25), b.request))));
    all["v3-get-response.bin"] = w::v3Message(authenticated(0x01000001, scoped(0xA2, 0x01000002, b.everyValue)));
    // The minimum 32-bit request-id is written as -2147483647 - 1 because 2147483648 alone does
    // not fit in an int literal.
    all["v3-set-request.bin"] = w::v3Message(authenticated(0x7FFFFFFF, scoped(0xA3, -2147483647 - 1, b.everyValue)));
    all["v3-trap.bin"] = w::v3Message(authenticated(77, scoped(0xA7, 78, typedNotification(), "bridge1")));
    all["v3-inform-request.bin"] = w::v3Message(authenticated(0, scoped(0xA6, -5, b.notification)));
    // The ciphertext starts with 0xC6 rather than the SEQUENCE tag 0x30, so it never reads as a
    // ScopedPDU and the fuzzer only checks that it is written back unchanged.
    all["v3-encrypted.bin"] = w::v3Message(encrypted(Bytes(48, 0xC6)));
    // A ciphertext that happens to read as a ScopedPDU with block padding,
    // so that the plaintext's view is reached from a datagram too.
    all["v3-encrypted-readable.bin"] =
        w::v3Message(encrypted(w::concat({scoped(0xA7, 9, typedNotification()), Bytes(5, 0x05)})));

    // Every field at the end of its range, and the long forms of lengths.
    w::V3Parts longest = authenticated(0x7FFFFFFF, scoped(0xA2, 0x7FFFFFFF, b.everyValue, std::string(255, 'c')));
    // Each integer is 0x7FFFFFFF, the top of the signed 32-bit range.
    longest.maxSize = w::integer(0x7FFFFFFF);
    // Every msgFlags bit except 0x02, the privacy bit, so msgData stays a plain ScopedPDU.
    longest.flags = w::element(0x04, {0xFD});
    longest.engineId = w::element(0x04, Bytes(32, 0xE1));
    longest.engineBoots = w::integer(0x7FFFFFFF);
    longest.engineTime = w::integer(0x7FFFFFFF);
    longest.userName = w::element(0x04, Bytes(32, 'u'));
    longest.authParameters = w::element(0x04, Bytes(48, 0x3C));
    longest.privParameters = w::element(0x04, Bytes(64, 0x00));
    all["v3-longest-fields.bin"] = w::v3Message(longest);
    w::V3Parts longForms = authenticated(0, scoped(0xA0, 1, b.request));
    // Length byte 0x84 says four length octets follow, holding 4; the content 01 00 00 09 is msgId
    // 0x01000009. This form fails the shortest-form test, so the fuzzer skips the exact-bytes
    // comparison but still checks the round trip.
    longForms.msgId = {0x02, 0x84, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x09};
    // 0x81 0x07 is the long form of length 7.
    longForms.userName = {0x04, 0x81, 0x07, 'h', 'a', 'r', 'b', 'o', 'u', 'r'};
    all["v3-long-form-lengths.bin"] = w::v3Message(longForms);

    // ScopedPDUs alone, as a caller's decryption leaves them.
    all["v3-scoped-response.bin"] = scoped(0xA2, 0x01000002, b.everyValue, "bridge1");
    all["v3-scoped-trap.bin"] = scoped(0xA6, 4242, typedNotification());
    // The trailing bytes after the ScopedPDU exercise the BlockPadding end that the fuzzer allows
    // for plaintext.
    all["v3-scoped-trap-padded.bin"] = w::concat({scoped(0xA7, 4242, typedNotification()), Bytes(7, 0x07)});
    return all;
}

}  // namespace seeds
}  // namespace quillow
