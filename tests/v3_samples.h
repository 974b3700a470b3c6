// SPDX-License-Identifier: MIT
// The SNMPv3 messages the tests know byte for byte, as they travel on the
// wire, and the fields they are made of.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "message/message.h"
#include "message/v3_encode.h"
#include "support/bytes.h"
#include "values/oid.h"

namespace quillow {
namespace test {

// The engine ID of a text form under enterprise 32473: "quillow".
inline const Bytes& sampleEngineId() {
    static const Bytes id = hex("80 00 7E D9 04 71 75 69 6C 6C 6F 77");
    return id;
}

inline ByteSpan spanOf(const Bytes& bytes) { return ByteSpan{bytes.data(), bytes.size()}; }
inline Bytes bytesOf(const ByteSpan& span) {
    return span.size == 0 ? Bytes() : Bytes(span.data, span.data + span.size);
}

// The discovery probe under msgID 0x12345678 and request-id 0x2A3B4C5D,
// maximum size 65507.
constexpr const char* kProbe =
    "30 3E, 02 01 03,"
    " 30 11, 02 04 12 34 56 78, 02 03 00 FF E3, 04 01 04, 02 01 03,"
    " 04 10, 30 0E, 04 00, 02 01 00, 02 01 00, 04 00, 04 00, 04 00,"
    " 30 14, 04 00, 04 00, A0 0E, 02 04 2A 3B 4C 5D, 02 01 00, 02 01 00, 30 00";

// An authNoPriv GetRequest for sysDescr.0 from "harbour" to the sample
// engine (boots 3, time 123456), msgID 0x01000001, request-id 0x01000002,
// maximum size 1500, a 12-byte MAC still zero.
constexpr const char* kAuthGet =
    "30 78, 02 01 03,"
    " 30 10, 02 04 01 00 00 01, 02 02 05 DC, 04 01 05, 02 01 03,"
    " 04 31, 30 2F, 04 0C 80 00 7E D9 04 71 75 69 6C 6C 6F 77, 02 01 03, 02 03 01 E2 40,"
    "   04 07 68 61 72 62 6F 75 72, 04 0C 00 00 00 00 00 00 00 00 00 00 00 00, 04 00,"
    " 30 2E, 04 0C 80 00 7E D9 04 71 75 69 6C 6C 6F 77, 04 00,"
    "   A0 1C, 02 04 01 00 00 02, 02 01 00, 02 01 00,"
    "     30 0E, 30 0C, 06 08 2B 06 01 02 01 01 01 00, 05 00";

// The sample engine's answer to the probe: a Report of
// usmStatsUnknownEngineIDs = 7, noAuthNoPriv, not reportable.
constexpr const char* kUnknownEngineReport =
    "30 69, 02 01 03,"
    " 30 11, 02 04 12 34 56 78, 02 03 00 FF E3, 04 01 00, 02 01 03,"
    " 04 1E, 30 1C, 04 0C 80 00 7E D9 04 71 75 69 6C 6C 6F 77, 02 01 03, 02 03 01 E2 40, 04 00, 04 00, 04 00,"
    " 30 31, 04 0C 80 00 7E D9 04 71 75 69 6C 6C 6F 77, 04 00,"
    "   A8 1F, 02 04 2A 3B 4C 5D, 02 01 00, 02 01 00,"
    "     30 11, 30 0F, 06 0A 2B 06 01 06 03 0F 01 01 04 00, 41 01 07";

// A message of version 3 with the given PDU, request-id and bindings to
// NULL, as a caller builds one to send.
inline std::unique_ptr<SnmpMessage> v3Pdu(std::uint32_t tag, std::int32_t requestId, const char* oid = nullptr) {
    std::unique_ptr<SnmpMessage> message(new SnmpMessage(tag, 3));
    // A GetBulk's class is made only on request.
    if (tag == kTagGetBulkRequest) message->setPdu(new GetBulkRequestPdu());
    message->setRequestId(requestId);
    if (oid != nullptr) message->addVarbind(makeVarbind(new SnmpOid(oid), nullptr));
    return message;
}

// The fields of kAuthGet, around a GetRequest the caller holds.
inline V3MessageFields authGetFields(const SnmpMessage& pdu) {
    V3MessageFields f;
    f.msgId = 0x01000001;
    f.maxSize = 1500;
    f.flags = kV3FlagAuth | kV3FlagReportable;
    f.engineId = spanOf(sampleEngineId());
    f.engineBoots = 3;
    f.engineTime = 123456;
    f.userName = textSpan("harbour");
    f.macLength = 12;
    f.scoped.contextEngineId = spanOf(sampleEngineId());
    f.scoped.pdu = &pdu;
    return f;
}

// The frame of kUnknownEngineReport: what the engine answers the probe with.
inline V3MessageFields reportFrame() {
    V3MessageFields f;
    f.msgId = 0x12345678;
    f.flags = kV3FlagReportable;
    f.engineId = spanOf(sampleEngineId());
    f.engineBoots = 3;
    f.engineTime = 123456;
    f.scoped.contextEngineId = spanOf(sampleEngineId());
    return f;
}

// Encodes into a buffer with a guard byte behind encodedSize, which must
// stay untouched.
inline Bytes encodeV3(const V3MessageFields& fields, V3Offsets* offsets = nullptr) {
    const std::size_t size = v3EncodedSize(fields);
    Bytes bytes(size + 1, 0xEE);
    const bool written = size > 0 && encodeV3Message(fields, bytes.data(), size, offsets);
    if (!written || bytes.back() != 0xEE) return Bytes();
    bytes.pop_back();
    return bytes;
}

}  // namespace test
}  // namespace quillow
