// SPDX-License-Identifier: MIT
// What became of the datagrams a receiver read, by reason. Every datagram
// read is counted once as received and then once more: as accepted, as an
// SNMPv3 discovery probe answered, or as dropped for exactly one reason; an
// accepted notification can still
// be dropped later on its way out (a full queue, a handler limit), and that
// is counted under its own reason too. Several threads count and read at
// once: the receiver, the writer, a signal's report.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quillow {
namespace trapd {

struct Counters {
    std::atomic<std::uint64_t> received{0};
    // Decoded, authorised and new: handed on.
    std::atomic<std::uint64_t> accepted{0};
    // Responses sent to informs (a repeated inform is acknowledged again).
    std::atomic<std::uint64_t> acknowledged{0};
    // Dropped before being handed on.
    std::atomic<std::uint64_t> notAuthorised{0};
    std::atomic<std::uint64_t> undecodable{0};
    // A message this receiver does not take: another PDU than a
    // notification, a PDU of the wrong version, or a version unknown.
    std::atomic<std::uint64_t> unsupported{0};
    // An inform seen already, acknowledged again and reported once.
    std::atomic<std::uint64_t> duplicate{0};
    // Memory ran out while handling it.
    std::atomic<std::uint64_t> noMemory{0};
    // SNMPv3 messages the user-based security model refuses, by the
    // usmStats counter each stands for: an engine ID that is neither the
    // receiver's nor configured for the user, a user not configured, a
    // level other than the user's, a MAC that does not verify, a time
    // outside the window, ciphertext that does not decrypt.
    std::atomic<std::uint64_t> unknownEngine{0};
    std::atomic<std::uint64_t> unknownUser{0};
    std::atomic<std::uint64_t> unsupportedLevel{0};
    std::atomic<std::uint64_t> wrongDigest{0};
    std::atomic<std::uint64_t> notInTimeWindow{0};
    std::atomic<std::uint64_t> decryptionError{0};
    // Accepted, then dropped on the way out.
    std::atomic<std::uint64_t> queueFull{0};
    std::atomic<std::uint64_t> handlerLimit{0};
    // Lines written by the program, and lines its output refused.
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> writeFailed{0};
    // An acknowledgement that could not be sent.
    std::atomic<std::uint64_t> acknowledgementFailed{0};
    // SNMPv3 discovery probes, each answered with a Report that tells the
    // receiver's engine ID, boots and time.
    std::atomic<std::uint64_t> discovery{0};
    // Reports sent: to probes, and to refused messages whose sender waits.
    std::atomic<std::uint64_t> reports{0};
};

inline void count(std::atomic<std::uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }
inline std::uint64_t read(const std::atomic<std::uint64_t>& counter) { return counter.load(std::memory_order_relaxed); }

// "received 10, accepted 7, acknowledged 2, dropped: not-authorised 1, ...;
// discovery 0, reports 0; written 7, write-failed 0" (every reason, zeros
// too, so that a script finds each one by name).
std::string summary(const Counters& counters);

}  // namespace trapd
}  // namespace quillow
