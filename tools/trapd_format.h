// SPDX-License-Identifier: MIT
// The lines quillow-trapd writes, one per notification: a text form for
// people and a JSON form for programs.
//
//   text: TIME SENDER VERSION KIND community=C uptime=U trapOid=O
//         [enterprise=E agent=A generic=G specific=S] [requestId=R]
//         | OID = TYPE: VALUE | OID = error: EXCEPTION ...
//   JSON: {"time":"...","address":"...","port":N,"version":"2c",
//          "community":"...","kind":"trap","uptime":N,"trapOid":"...",
//          ["enterprise","agentAddress","genericTrap","specificTrap",]
//          ["requestId",]"bindings":[{"oid","type","value"}|{"oid","error"}]}
//
// An SNMPv3 notification has, in the community's place, its user, its
// security level, the sender's engine ID (a trap's alone: an inform's is
// the receiver's own) and its context's engine ID and name:
//   text: ... v3 trap user=U level=L engineId=HEX contextEngineId=HEX
//         contextName=N uptime=...
//   JSON: ..."version":"3","user":"...","securityLevel":"authPriv",
//         "engineId":"...","contextEngineId":"...","contextName":"...",...
//
// The text form keeps each notification on one line: a control character
// or a backslash in any text is written as a backslash escape (\n, \t,
// \\, \xHH). The JSON form escapes as JSON requires.
#pragma once

#include <cstdint>
#include <string>

#include "../trapd/notification.h"

namespace quillow {
namespace tools {

// UTC, ISO 8601 with milliseconds: 2026-12-13T05:16:18.123Z.
void appendIsoTime(std::string& out, std::int64_t unixMs);

void appendTextLine(std::string& out, const trapd::Notification& n);
void appendJsonLine(std::string& out, const trapd::Notification& n);

}  // namespace tools
}  // namespace quillow
