// SPDX-License-Identifier: MIT
// The command lines of quillow-get and quillow-walk: one table of options
// for both (and for the programs to come), from which the parser and the
// --help text are both made; the option letters operators already type for
// net-snmp's tools.
//
//   quillow-get  [OPTION]... AGENT OID...
//   quillow-get  [OPTION]... -f FILE OID...
//   quillow-walk [OPTION]... AGENT [OID]
//
// Everything is checked before anything is sent: a value out of range, an
// agent text of none of the accepted forms, or an identifier the library
// refuses is a usage error that names it, in one line.
#pragma once

#include <cstddef>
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

// The wait for each reply and the retries unless -t and -r say otherwise:
// net-snmp's, which operators who come from its tools expect. A reply to
// any sending of a request is taken, so what counts over a slow link is the
// whole wait, (retries + 1) x timeout. Through a relay that delayed each
// datagram and dropped a share each way, 20 runs each (docs/BENCHMARKS.md):
// at 300 ms each way and 10% lost, 1 retry completed 19 gets and 13 walks
// of 8 GETBULKs in 20, 3 retries 20 and 19, 5 retries every one (as
// snmpget and snmpbulkwalk did); at 20% lost 5 retries were the only ones
// to finish every walk; at 1.2 s each way 1 retry finished nothing. A
// longer timeout with fewer retries did no better (-t 2 -r 2 lost a get in
// 20 at 150 ms and at 1.2 s each way), since a datagram lost early waits
// out the longer timeout. The price is an agent that never answers: it is
// given up after 6 s instead of 2, which -r 1 gives back.
constexpr std::uint32_t kDefaultTimeoutMs = 1000;
constexpr std::uint32_t kDefaultRetries = 5;

struct Options {
    client::Version version = client::Version::V2c;
    std::string community = "public";
    std::uint32_t timeoutMs = kDefaultTimeoutMs;
    std::uint32_t retries = kDefaultRetries;
    bool json = false;
    // quillow-get -f: the file of agents ("-" for standard input).
    bool fromFile = false;
    std::string agentFile;
    std::int32_t maxRepetitions = kDefaultMaxRepetitions;
    // New requests started a second at most (--rate); 0 sets no limit.
    double requestsPerSecond = 0;
    std::string agent;
    // The identifiers as the library writes them (dotted, no leading dot).
    std::vector<std::string> oids;
    bool help = false;
    bool showVersion = false;
};

// The programs an option is for, as a set of bits.
constexpr unsigned programBit(Program program) { return 1u << static_cast<unsigned>(program); }
constexpr unsigned kForGet = programBit(Program::Get);
constexpr unsigned kForWalk = programBit(Program::Walk);
constexpr unsigned kForAll = kForGet | kForWalk;

// One option: one row of the table, all that the parser and --help know of
// it.
struct OptionRow {
    char letter;            // '\0' when it has none: -v
    const char* name;       // without the dashes, nullptr when it has none: --json
    const char* valueName;  // the value's name in the help (SECONDS); nullptr for an option without a value
    unsigned programs;      // kForGet, kForWalk, ...
    const char* help;       // one sentence, no line breaks: --help wraps it
    // The default's text, from a default-made Options, shown after the help
    // as "(default TEXT)"; nullptr when there is none to show.
    std::string (*shownDefault)(const Options& defaults);
    // Takes the value (empty for an option without one). False when it
    // cannot be used: `why` then says so, to follow the option as typed
    // ("takes 1 or 2c, not '3'").
    bool (*take)(Options& options, const std::string& value, std::string& why);
};

// The table, in the order --help lists it.
const std::vector<OptionRow>& optionTable();

// Reads the command line into `options`. False with the reason in `error`
// (one line, no program name, no line break: control bytes of an argument
// are shown escaped) when it cannot be used. --help and --version win over
// any error.
bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error);

// The usage text that --help prints.
std::string usageText(Program program);

// The text as a usage error shows it: in quotes, each control byte escaped
// (\n, \t, \r, or \xNN) so that the message stays on one line.
std::string shownArgument(const std::string& text);
// The same without the quotes, for a file name in a message.
std::string escapedControls(const std::string& text);

}  // namespace tools
}  // namespace quillow
