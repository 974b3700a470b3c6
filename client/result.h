// SPDX-License-Identifier: MIT
// What the client engine hands back for each request: a Result with its
// status and the bindings read.
#pragma once

#include <quillow/export.h>

#include <cstdint>
#include <string>
#include <vector>

#include "request.h"

namespace quillow {
namespace client {

enum class Status : std::uint8_t {
    Ok,                // answered with error-status 0 (bindings may still be exceptions)
    AgentError,        // answered with a non-zero error-status: see errorStatus, errorIndex
    Timeout,           // no reply came after every retry
    Unresolved,        // the target's host did not resolve
    InvalidTarget,     // the target text is none of the forms above
    InvalidOid,        // an identifier text the library refuses, or none given
    InvalidValue,      // a Set value that does not fit its type
    InvalidRequest,    // GetBulk on SNMPv1, a walk with other than one root, ...
    InvalidTimeout,    // a timeout of 0
    InvalidWindow,     // the engine was made with a window of 0
    CommunityTooLong,  // a community over 255 bytes
    AgentLoop,         // a walk met an identifier that does not increase
    SendFailed,        // the platform refused the datagram, or no socket could be made
    OutOfMemory,       // a part of the request or of its result could not be allocated
    // SNMPv3.
    InvalidSecurity,           // settings that cannot be used: no user, a pass phrase under 8 bytes, a key
                               // of the wrong length, a level without the protocols it needs
    UnknownEngineId,           // the agent did not know the engine ID, even after it was learned again
    UnknownUserName,           // the agent knows no such user
    UnsupportedSecurityLevel,  // the user has no such level at the agent
    WrongDigest,               // the agent found the MAC wrong: another authentication key or pass phrase
    DecryptionError,           // the agent could not decrypt: another privacy key or pass phrase
    NotInTimeWindow,           // still outside the time window after the agent's time was learned again
    AgentReport,               // the agent answered with another Report; bindings hold what it named
                               // (a walk's, the objects walked before it)
};
// The status's name: "ok", "agentError", "timeout", "unresolved", ...
QUILLOW_API const char* statusName(Status status);

// The name of an SNMP error-status: "noError", "tooBig", "noSuchName",
// "badValue", "readOnly", "genErr", ..., "inconsistentName"; "error-N" for
// a number without a name.
QUILLOW_API std::string errorStatusName(std::int32_t errorStatus);

// What stands in a binding's value place instead of a value: the SNMPv2
// exceptions, and two marks of the engine's own for an object of a Get or
// GetNext that the reply did not answer: OtherObject, a Get's binding whose
// reply named another object than the one asked in its place (or no object
// identifier at all), and Missing, an object the reply left out.
enum class Exception : std::uint8_t { None, NoSuchObject, NoSuchInstance, EndOfMibView, OtherObject, Missing };
// "noSuchObject", "noSuchInstance", "endOfMibView", "otherObject",
// "missing"; "" for None.
QUILLOW_API const char* exceptionName(Exception exception);

struct Binding {
    std::string oid;
    // The library's type name ("Integer", "String", "OID", "IpAddress",
    // "Counter", "Gauge", "TimeTick", "Counter64", "Opaque"), with
    // "HexString" for a string whose text is its bytes in hexadecimal (see
    // displayTypeName); "" for OtherObject and Missing.
    const char* typeName = "";
    // The value's text, exactly as the quillow tool prints it.
    std::string text;
    // The tag the value arrived with; 0 for OtherObject and Missing.
    std::uint8_t tag = 0;
    Exception exception = Exception::None;
};

using RequestHandle = std::uint64_t;

struct Result {
    RequestHandle handle = 0;
    std::uint64_t userData = 0;
    std::string target;
    Operation operation = Operation::Get;
    Status status = Status::Ok;
    // With AgentError: the agent's error-status, and its error-index
    // counted in the whole request (a Get or GetNext sent as several
    // requests has the index of the object among all those asked).
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    // A Get's and a GetNext's: one binding for each identifier asked, in
    // the order asked (a Get's binding is named by the identifier asked);
    // with AgentError, those read before the error. Others:
    // in the order the agent gave them; for a walk, every object in order
    // (also the ones read before a timeout or a loop ended it), less those
    // taken with Engine::takeBindings while it ran.
    std::vector<Binding> bindings;
};

}  // namespace client
}  // namespace quillow
