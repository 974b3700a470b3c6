// SPDX-License-Identifier: MIT
// The names of statuses, error-statuses and exceptions, as the programs print
// them.
#include <cstddef>

#include "result.h"

namespace quillow {
namespace client {

// Maps each Status to the lower-camel name that result.h documents; the switch has no default, so
// a value outside the listed enumerators falls through to the return below.
const char* statusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::AgentError: return "agentError";
        case Status::Timeout: return "timeout";
        case Status::Unresolved: return "unresolved";
        case Status::InvalidTarget: return "invalidTarget";
        case Status::InvalidOid: return "invalidOid";
        case Status::InvalidValue: return "invalidValue";
        case Status::InvalidRequest: return "invalidRequest";
        case Status::InvalidTimeout: return "invalidTimeout";
        case Status::InvalidWindow: return "invalidWindow";
        case Status::CommunityTooLong: return "communityTooLong";
        case Status::AgentLoop: return "agentLoop";
        case Status::SendFailed: return "sendFailed";
        case Status::OutOfMemory: return "outOfMemory";
        case Status::InvalidSecurity: return "invalidSecurity";
        case Status::UnknownEngineId: return "unknownEngineID";
        case Status::UnknownUserName: return "unknownUserName";
        case Status::UnsupportedSecurityLevel: return "unsupportedSecurityLevel";
        case Status::WrongDigest: return "wrongDigest";
        case Status::DecryptionError: return "decryptionError";
        case Status::NotInTimeWindow: return "notInTimeWindow";
        case Status::AgentReport: return "agentReport";
    }
    // Reached only when status holds none of the listed enumerators, for example a number cast to
    // Status.
    return "unknown";
}

std::string errorStatusName(std::int32_t errorStatus) {
    // Indexed by error-status number: 0 is "noError" and 18 is "inconsistentName", 19 names in
    // all, so the position of each text is its SNMP error-status value.
    static const char* const kNames[] = {
        "noError",
        "tooBig",
        "noSuchName",
        "badValue",
        "readOnly",
        "genErr",
        "noAccess",
        "wrongType",
        "wrongLength",
        "wrongEncoding",
        "wrongValue",
        "noCreation",
        "inconsistentValue",
        "resourceUnavailable",
        "commitFailed",
        "undoFailed",
        "authorizationError",
        "notWritable",
        "inconsistentName",
    };
    // The cast is done only after the sign check, so a negative number never wraps into a large
    // index. For example, 5 gives "genErr", while 19 gives "error-19" and -1 gives "error--1".
    if (errorStatus >= 0 && static_cast<std::size_t>(errorStatus) < sizeof kNames / sizeof kNames[0]) {
        return kNames[errorStatus];
    }
    return "error-" + std::to_string(errorStatus);
}

const char* exceptionName(Exception exception) {
    switch (exception) {
        case Exception::NoSuchObject: return "noSuchObject";
        case Exception::NoSuchInstance: return "noSuchInstance";
        case Exception::EndOfMibView: return "endOfMibView";
        case Exception::OtherObject: return "otherObject";
        case Exception::Missing: return "missing";
        // None breaks out to the empty text, the same text a value outside the enumerators gets.
        case Exception::None: break;
    }
    return "";
}

}  // namespace client
}  // namespace quillow
