// SPDX-License-Identifier: MIT
// The SNMPv3 message with the user-based security model, as it is read: two
// views, plain structs of numbers and byte spans that point into the
// caller's bytes, each filled by one bounded forward pass that allocates
// nothing. A datagram is read before anything in it is believed, so every
// tag is checked exactly, every length against its container, and every
// number against its range and its encoded form; one fault refuses all.
//
//   V3MessageView     the whole datagram: header, USM parameters, msgData
//   ScopedPduView     a ScopedPDU (plaintext msgData, or what the caller
//                     decrypted): context and the PDU element
//   decodeV3Pdu       the ScopedPDU's PDU as an SnmpMessage of version 3
//
// Encryption and MACs are the caller's: the view says where the
// authentication parameters lie so that they can be zeroed and verified,
// and hands over the ciphertext as it came.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "../ber/tags.h"
#include "../ber/span.h"
#include "message.h"

namespace quillow {

constexpr std::int32_t kSnmpVersion3 = 3;
// The user-based security model, the only one this library speaks.
constexpr std::int32_t kUsmSecurityModel = 3;

// The bits of msgFlags. Privacy without authentication is refused, read or
// written; the other five bits pass as they are.
constexpr std::uint8_t kV3FlagAuth = 0x01;
constexpr std::uint8_t kV3FlagPriv = 0x02;
constexpr std::uint8_t kV3FlagReportable = 0x04;

// The bounds of the fields, read or written. The two parameter strings
// have none in the protocol; these lie far beyond the longest MAC (48
// bytes) and salt (8 bytes) in use.
constexpr std::size_t kMaxEngineIdSize = 32;
constexpr std::size_t kMaxUserNameSize = 32;
constexpr std::size_t kMaxContextNameSize = 255;
constexpr std::size_t kMaxAuthParametersSize = 64;
constexpr std::size_t kMaxPrivParametersSize = 64;
constexpr std::int32_t kMinV3MaxSize = 484;

// The PDUs an SNMPv3 message may carry: those of SNMPv2, the Report among
// them (0xA0 to 0xA3, 0xA5 to 0xA8); the SNMPv1 Trap is not one.
inline bool isV3PduType(std::uint8_t tag) { return tag >= kTagGetRequest && tag <= kTagReport && tag != kTagTrap; }

// Every field of a v3 datagram. The spans point into the datagram, which
// must outlive the view.
struct V3MessageView {
    std::int32_t msgId = 0;
    std::int32_t maxSize = 0;
    std::uint8_t flags = 0;
    ByteSpan engineId;
    std::int32_t engineBoots = 0;
    std::int32_t engineTime = 0;
    ByteSpan userName;
    // The MAC as it came, and where it lies in the datagram: the caller
    // zeroes those bytes in a copy to compute the MAC it verifies.
    ByteSpan authParameters;
    std::size_t authParametersOffset = 0;
    ByteSpan privParameters;
    // Set when msgData is an encryptedPDU, as the privacy flag says it must
    // be. msgData is then the ciphertext (the OCTET STRING's content);
    // otherwise it is the ScopedPDU element whole, tag and length included,
    // for decodeScopedPdu.
    bool encrypted = false;
    ByteSpan msgData;
};

// Fills the view from a v3 datagram: the outer SEQUENCE and nothing after
// it; msgVersion 3; msgGlobalData (msgID 0 to 2147483647, msgMaxSize 484 to
// 2147483647, msgFlags of exactly one octet, msgSecurityModel 3); the USM
// parameters inside their OCTET STRING (engine ID and user name of up to 32
// bytes, boots and time 0 to 2147483647); msgData a SEQUENCE without the
// privacy flag, an OCTET STRING with it. False when anything is amiss, and
// the view is then not to be used.
QUILLOW_API bool decodeV3Message(const std::uint8_t* bytes, std::size_t size, V3MessageView& view);

// What may follow a ScopedPDU within the bytes given for it. A block
// cipher's plaintext runs to the end of its last block, so up to 15 bytes
// of padding (less than AES's block) may follow the ScopedPDU there.
enum class ScopedPduEnd { Exact, BlockPadding };

// A ScopedPDU's fields. The spans point into the bytes it was read from.
struct ScopedPduView {
    ByteSpan contextEngineId;
    ByteSpan contextName;
    // The PDU element whole (tag, length and content) and its tag: one of
    // the SNMPv2 PDUs, 0xA0 to 0xA3 or 0xA5 to 0xA8.
    std::uint8_t pduType = 0;
    ByteSpan pdu;
    // The three INTEGERs every such PDU starts with (non-repeaters and
    // max-repetitions stand in the error fields of a GetBulk), read so that
    // a reply is matched before anything is allocated for it. The
    // request-id is any 32-bit number; the others are 0 to 2147483647.
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    // Where the request-id's content bytes lie within the bytes given.
    ByteRange requestIdBytes;
    // The binding list element whole, which fills the rest of the PDU.
    ByteSpan bindings;
};

// Fills the view from a ScopedPDU: a SEQUENCE of contextEngineID (up to 32
// bytes), contextName (up to 255) and the PDU, whose header INTEGERs and
// binding list are checked as the view describes; the bindings themselves
// are decodeV3Pdu's to read. False when anything is amiss.
QUILLOW_API bool decodeScopedPdu(const std::uint8_t* bytes, std::size_t size, ScopedPduView& view,
                                 ScopedPduEnd end = ScopedPduEnd::Exact);

// The ScopedPDU's PDU as a new message of version 3 without a community,
// its PDU and bindings read as MessageParser reads those of SNMPv1 and
// SNMPv2c, so that the same accessors (the notification view among them)
// serve every version. Null when the PDU has no class here (GetBulk), when
// its bytes do not read whole, and when an allocation fails: never half a
// message. The message holds copies; the bytes may go once it is made.
QUILLOW_API std::unique_ptr<SnmpMessage> decodeV3Pdu(const ScopedPduView& scoped);

}  // namespace quillow
