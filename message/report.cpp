// SPDX-License-Identifier: MIT
#include "report.h"

#include <cstring>

#include "../values/oid.h"

namespace quillow {

namespace {

// The content bytes of 1.3.6.1.6.3.15.1.1.N.0, with N in its place: the six
// counters differ in that one byte, so a name is told by one comparison.
constexpr std::uint8_t kUsmStatsContent[] = {0x2B, 0x06, 0x01, 0x06, 0x03, 0x0F, 0x01, 0x01, 0x00, 0x00};
constexpr std::size_t kCounterArc = 8;

}  // namespace

const char* usmStatOid(UsmStat stat) {
    switch (stat) {
        case UsmStat::UnsupportedSecLevels: return kUsmStatsUnsupportedSecLevels;
        case UsmStat::NotInTimeWindows: return kUsmStatsNotInTimeWindows;
        case UsmStat::UnknownUserNames: return kUsmStatsUnknownUserNames;
        case UsmStat::UnknownEngineIds: return kUsmStatsUnknownEngineIds;
        case UsmStat::WrongDigests: return kUsmStatsWrongDigests;
        case UsmStat::DecryptionErrors: return kUsmStatsDecryptionErrors;
        case UsmStat::Other: break;
    }
    return nullptr;
}

UsmStat reportedUsmStat(const SnmpMessage& report) {
    const Varbind* first = report.getPduType() == kTagReport ? report.getVarbinds()->getHead() : nullptr;
    const SnmpOid* name = first != nullptr ? dynamic_cast<const SnmpOid*>(first->getName()) : nullptr;
    if (name == nullptr || name->getContentLength() != sizeof kUsmStatsContent) return UsmStat::Other;
    const std::uint8_t* content = name->getContent();
    const std::uint8_t arc = content[kCounterArc];
    if (std::memcmp(content, kUsmStatsContent, kCounterArc) != 0 || arc < 1 || arc > 6 ||
        content[kCounterArc + 1] != 0x00) {
        return UsmStat::Other;
    }
    return static_cast<UsmStat>(arc);
}

}  // namespace quillow
