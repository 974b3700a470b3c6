// SPDX-License-Identifier: MIT
// SNMPv3 datagrams of the engine: the discovery probe, a request under a
// user's security, and a reply opened (authenticated, decrypted) back into
// its ScopedPDU.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../message/v3.h"
#include "encoder.h"
#include "usm.h"

namespace quillow {
namespace client {

// The probe that asks an agent for its engine ID, boots and time.
Status encodeProbe(std::int32_t id, std::vector<std::uint8_t>& out);

// The request of the shape under the settings, for the agent as known:
// its engine ID, and its boots and time as advanced to `now`; encrypted and
// signed with `keys` as the level asks. `scratch` holds the plaintext
// while it is encrypted. Ok, InvalidValue, OutOfMemory, or InvalidSecurity
// when the settings cannot be written (a user name over 32 bytes).
Status encodeV3Request(RequestEncoder& encoder, const RequestShape& shape, std::int32_t id, const V3Settings& settings,
                       const Peer& peer, UsmKeys* keys, Clock::time_point now, std::vector<std::uint8_t>& out,
                       std::vector<std::uint8_t>& scratch);

// What opening a reply came to.
enum class Opened {
    Ok,               // `scoped` holds the reply's ScopedPDU, read in place
    Unauthenticated,  // a MAC that does not verify, or ciphertext that does not decrypt
    Malformed,        // not a ScopedPDU
};

// Opens the reply's msgData: its MAC verified with `keys` when it carries
// one, decrypted into `plain` when it is encrypted, and its ScopedPDU read.
Opened openV3Reply(const std::uint8_t* bytes, std::size_t size, const V3MessageView& view, UsmKeys* keys,
                   std::vector<std::uint8_t>& plain, ScopedPduView& scoped);

// Whether the names are equal as bytes.
inline bool sameBytes(const ByteSpan& span, const std::string& text) {
    return span.size == text.size() && (span.size == 0 || std::memcmp(span.data, text.data(), span.size) == 0);
}

}  // namespace client
}  // namespace quillow
