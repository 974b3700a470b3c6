// SPDX-License-Identifier: MIT
// The command line of quillow-trapd:
//
//   quillow-trapd [-c COMMUNITY]... [-C FILE] [--state FILE] [-o FILE]
//                 [--json] [--exec COMMAND] [--exec-limit N] [--queue N]
//                 [--count N] [ADDRESS[:PORT]]...
//
// Everything is checked before a socket is opened: a bad option, a
// configuration file that cannot be read or has a line it cannot use (or
// holds SNMPv3 secrets and can be read by others), an address of none of
// the accepted forms, each one line on standard error and exit status 1.
//
// SNMPv3 users come from the configuration file alone: a pass phrase on
// the command line could be read by every user of the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../trapd/access.h"

namespace quillow {
namespace tools {

struct ListenText {
    std::string text;  // as given, for messages
    std::string host;  // empty: every local address of both families
    std::uint16_t port = 162;
};

// Where the SNMPv3 engine keeps its ID and boots by default: under the
// state directory the service's unit gives it. Windows has none; there it
// is under %ProgramData%.
std::string defaultStateFile();

struct TrapdOptions {
    trapd::Access access;
    std::string configFile;
    std::string stateFile = defaultStateFile();
    std::string outputFile;  // empty: standard output
    bool json = false;
    std::string exec;  // empty: no handler
    std::size_t execLimit = 8;
    std::size_t queueSize = 65536;
    std::uint64_t count = 0;  // 0: run until stopped
    std::vector<ListenText> listen;
    bool help = false;
    bool showVersion = false;
};

// False with the reason in `error` (one line, no program name).
bool parseTrapdCommandLine(int argc, const char* const* argv, TrapdOptions& options, std::string& error);

// Whether the file may hold secrets: false, with the reason in `error`,
// when users other than its owner and group can read it, as ssh refuses a
// private key others can read. Windows keeps no such modes, and every file
// passes there.
bool privateEnough(const std::string& path, std::string& error);

// Reads ADDRESS[:PORT] in the forms the other tools take for an agent:
// host, host:port, [v6], [v6]:port (a bare IPv6 address takes the default
// port). False for a text of none of them.
bool parseListenText(const std::string& text, ListenText& out);

std::string trapdUsageText();

}  // namespace tools
}  // namespace quillow
