// SPDX-License-Identifier: MIT
// The SNMPv3 message as it is written, in one pass into one buffer of
// exactly its encoded size, as every encoder of the library writes.
//
// The MAC and the encryption are the caller's. The authentication
// parameters go out as a run of zeros of the MAC's length; the caller
// computes the MAC over the whole encoding and writes it there (offsets
// tell where). To send encrypted, the caller encodes the ScopedPDU alone
// (encodeScopedPdu), encrypts it, and hands the ciphertext back as msgData.
//
// Every number is written in its shortest form, which for the ids the
// engine gives out (0x01000000 to 0x7FFFFFFF) is always four content bytes:
// an encoding serves as a template whose msgID and request-id bytes are
// overwritten in place for the next request, their offsets told here.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "message.h"
#include "report.h"
#include "v3.h"

namespace quillow {

// The largest datagram UDP carries over IPv4: what an engine can receive.
constexpr std::int32_t kV3DefaultMaxSize = 65507;

// A ScopedPDU to write: the context, and the PDU and bindings of a message
// built as any other (its version and community are not written). Its PDU
// must be one a v3 message may carry: 0xA0 to 0xA3 or 0xA5 to 0xA8.
struct ScopedPduFields {
    ByteSpan contextEngineId;
    ByteSpan contextName;
    const SnmpMessage* pdu = nullptr;
};

// Every field of a v3 message to write, held to the bounds of v3.h. msgData
// is `scoped` without the privacy flag and `encryptedPdu` with it.
struct V3MessageFields {
    std::int32_t msgId = 0;
    std::int32_t maxSize = kV3DefaultMaxSize;
    std::uint8_t flags = 0;
    ByteSpan engineId;
    std::int32_t engineBoots = 0;
    std::int32_t engineTime = 0;
    ByteSpan userName;
    // The number of zero bytes written for the MAC.
    std::size_t macLength = 0;
    ByteSpan privParameters;
    ScopedPduFields scoped;
    ByteSpan encryptedPdu;
};

// Where the parts the caller fills in or changes lie in an encoding. The
// request-id is empty (length 0) when msgData is ciphertext.
struct V3Offsets {
    ByteRange msgId;
    ByteRange authParameters;
    ByteRange requestId;
};

// The encoded size of the message; 0 when its fields cannot be written: a
// number or a size out of its bounds, privacy without authentication, no
// PDU or one of a kind v3 does not carry, a span without bytes.
QUILLOW_API std::size_t v3EncodedSize(const V3MessageFields& fields);

// Writes the message into `out`, which holds `size` bytes: exactly
// v3EncodedSize(fields), or nothing is written and the answer is false.
QUILLOW_API bool encodeV3Message(const V3MessageFields& fields, std::uint8_t* out, std::size_t size,
                                 V3Offsets* offsets = nullptr);

// The ScopedPDU alone, the plaintext that the caller encrypts; `requestId`
// tells where the request-id's content lies within it.
QUILLOW_API std::size_t scopedPduEncodedSize(const ScopedPduFields& fields);
QUILLOW_API bool encodeScopedPdu(const ScopedPduFields& fields, std::uint8_t* out, std::size_t size,
                                 ByteRange* requestId = nullptr);

// The first message to an engine whose ID is not known yet: no engine ID,
// no user, noAuthNoPriv and reportable, and a GetRequest without bindings.
// The engine answers with a Report of usmStatsUnknownEngineIDs that carries
// its ID, boots and time. Empty when an id is out of range or memory runs
// out.
QUILLOW_API std::vector<std::uint8_t> encodeDiscoveryProbe(std::int32_t msgId, std::int32_t requestId,
                                                           V3Offsets* offsets = nullptr,
                                                           std::int32_t maxSize = kV3DefaultMaxSize);

// A Report naming the counter, with its value, under the header, USM and
// context of `frame` (whose own PDU and msgData are not used). A Report is
// never to be answered, so the reportable flag is cleared. It is written in
// the clear, so a frame with the privacy flag is refused: an encrypted one
// takes encodeScopedPdu and encodeV3Message. Empty when the fields cannot
// be written, for Other, or when memory runs out.
QUILLOW_API std::vector<std::uint8_t> encodeReport(const V3MessageFields& frame, std::int32_t requestId, UsmStat stat,
                                                   std::uint32_t count, V3Offsets* offsets = nullptr);

// The bytes of a text, without its terminator, as a span.
inline ByteSpan textSpan(const char* text) {
    ByteSpan span;
    if (text != nullptr) {
        span.data = reinterpret_cast<const std::uint8_t*>(text);
        span.size = std::strlen(text);
    }
    return span;
}

}  // namespace quillow
