// SPDX-License-Identifier: MIT
#include "counters.h"

namespace quillow {
namespace trapd {

// Each counter is loaded on its own with a relaxed load. While other threads count, the figures
// are not one snapshot, and their totals need not add up exactly.
std::string summary(const Counters& c) {
    // Turns one counter into decimal text for the summary.
    auto n = [](const std::atomic<std::uint64_t>& counter) { return std::to_string(read(counter)); };
    return "received " + n(c.received) + ", accepted " + n(c.accepted) + ", acknowledged " + n(c.acknowledged) +
           ", dropped: not-authorised " + n(c.notAuthorised) + ", undecodable " + n(c.undecodable) + ", unsupported " +
           n(c.unsupported) + ", duplicate " + n(c.duplicate) + ", no-memory " + n(c.noMemory) + ", unknown-engine " +
           n(c.unknownEngine) + ", unknown-user " + n(c.unknownUser) + ", unsupported-level " + n(c.unsupportedLevel) +
           ", wrong-digest " + n(c.wrongDigest) + ", not-in-time-window " + n(c.notInTimeWindow) +
           ", decryption-error " + n(c.decryptionError) + ", queue-full " + n(c.queueFull) + ", handler-limit " +
           n(c.handlerLimit) + ", acknowledgement-failed " + n(c.acknowledgementFailed) + "; discovery " +
           n(c.discovery) + ", reports " + n(c.reports) + "; written " + n(c.written) + ", write-failed " +
           n(c.writeFailed);
}

}  // namespace trapd
}  // namespace quillow
