// SPDX-License-Identifier: MIT
// Why an SNMPv3 engine sent a Report: under the user-based security model
// its first binding names one of the usmStats counters, with the counter's
// value. Discovery rests on one of them (an unknown engine ID), time
// synchronisation on another (a message outside the time window).
#pragma once

#include <quillow/export.h>

#include "message.h"

namespace quillow {

constexpr const char* kUsmStatsUnsupportedSecLevels = "1.3.6.1.6.3.15.1.1.1.0";
constexpr const char* kUsmStatsNotInTimeWindows = "1.3.6.1.6.3.15.1.1.2.0";
constexpr const char* kUsmStatsUnknownUserNames = "1.3.6.1.6.3.15.1.1.3.0";
constexpr const char* kUsmStatsUnknownEngineIds = "1.3.6.1.6.3.15.1.1.4.0";
constexpr const char* kUsmStatsWrongDigests = "1.3.6.1.6.3.15.1.1.5.0";
constexpr const char* kUsmStatsDecryptionErrors = "1.3.6.1.6.3.15.1.1.6.0";

// The counters by the arc that tells them apart; Other for any other
// identifier.
enum class UsmStat {
    Other = 0,
    UnsupportedSecLevels = 1,
    NotInTimeWindows = 2,
    UnknownUserNames = 3,
    UnknownEngineIds = 4,
    WrongDigests = 5,
    DecryptionErrors = 6,
};

// The counter's dotted identifier; null for Other.
QUILLOW_API const char* usmStatOid(UsmStat stat);

// The counter that the message's first binding names. Other when it names
// any other identifier, when there is no binding, and when the message's
// PDU is not a Report.
QUILLOW_API UsmStat reportedUsmStat(const SnmpMessage& report);

}  // namespace quillow
