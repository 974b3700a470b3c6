// SPDX-License-Identifier: MIT
// The command lines of quillow-get and quillow-walk: one parser for both, the
// option letters operators already type for net-snmp's tools.
//
//   quillow-get  [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json] AGENT OID...
//   quillow-get  [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json] -f FILE OID...
//   quillow-walk [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json] [--max-repetitions N] AGENT [OID]
//
// Everything is checked before anything is sent: a value out of range, an
// agent text of none of the accepted forms, or an identifier the library
// refuses is a usage error that names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../client/engine.h"

namespace quillow {
namespace tools {

enum class Program { Get, Walk };

// The program's name as it shows in its messages, whatever it was invoked as.
const char* programName(Program program);

// quillow-walk's subtree when none is named: mib-2.
constexpr const char* kDefaultWalkRoot = "1.3.6.1.2.1";

// GetBulk's max-repetitions for an SNMPv2c walk unless --max-repetitions
// says otherwise. Walking net-snmp's agent whole (about 8,000 objects, on
// loopback), 25 took 0.67 to 0.92 of the time that 10 takes in four runs;
// 50 saved a further 7% to 17%. But at 50, 67 of the 160 replies were
// longer than the 1,472 bytes of UDP that one Ethernet frame carries, and
// went out in fragments, any one of which lost loses the reply; at 25, 2 of
// 320 were. Figures in docs/BENCHMARKS.md.
constexpr std::int32_t kDefaultMaxRepetitions = 25;

struct Options {
    client::Version version = client::Version::V2c;
    std::string community = "public";
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 1;
    bool json = false;
    // quillow-get -f: the file of agents ("-" for standard input).
    bool fromFile = false;
    std::string agentFile;
    std::int32_t maxRepetitions = kDefaultMaxRepetitions;
    std::string agent;
    // The identifiers as the library writes them (dotted, no leading dot).
    std::vector<std::string> oids;
    bool help = false;
    bool showVersion = false;
};

// Reads the command line into `options`. False with the reason in `error`
// (one line, no program name, no line break) when it cannot be used. --help
// and --version win over any error.
bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error);

// The usage text that --help prints.
std::string usageText(Program program);

}  // namespace tools
}  // namespace quillow
