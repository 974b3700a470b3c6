// SPDX-License-Identifier: MIT
// The command lines of quillow-get, quillow-walk and quillow-set: one table
// of options for all three, from which the parser and the --help text are
// both made; the option letters operators already type for net-snmp's
// tools.
//
//   quillow-get  [OPTION]... AGENT OID...
//   quillow-get  [OPTION]... -f FILE OID...
//   quillow-walk [OPTION]... AGENT [OID]
//   quillow-walk [OPTION]... -f FILE [OID]
//   quillow-set  [OPTION]... AGENT OID TYPE VALUE [OID TYPE VALUE]...
//
// The settings an agent is asked with (version, community, SNMPv3 user and
// secrets, timeout, retries) come, the later over the earlier, from their
// defaults, the environment (secrets only), a --credentials file, the
// command line, and a line of -f FILE, which may give its agent settings of
// its own. Everything on the command line is checked before anything is
// sent: a value out of range, an agent text of none of the accepted forms,
// or an identifier the library refuses is a usage error that names it, in
// one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../client/engine.h"

namespace quillow {
namespace tools {

enum class Program { Get, Walk, Set };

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

// What one agent is asked with. The command line's settings hold for every
// agent; a line of -f FILE may set its own over them.
struct Settings {
    client::Version version = client::Version::V2c;
    std::string community = "public";
    std::uint32_t timeoutMs = kDefaultTimeoutMs;
    std::uint32_t retries = kDefaultRetries;
    std::int32_t maxRepetitions = kDefaultMaxRepetitions;
    // SNMPv3, as given. A key's length depends on protocols that may be
    // given after it, so the keys stay text here until requestSettings
    // (settings.h) checks them all together.
    std::string user;
    bool levelGiven = false;
    client::SecurityLevel level = client::SecurityLevel::NoAuthNoPriv;
    security::AuthProtocol authProtocol = security::AuthProtocol::None;
    // A pass phrase and a key stand for the same secret: giving one drops
    // the other, so that a line of -f FILE can replace either.
    std::string authPassphrase;
    std::string authKeyHex;
    security::PrivProtocol privProtocol = security::PrivProtocol::None;
    std::string privPassphrase;
    std::string privKeyHex;
    std::string contextName;
    // Bytes, read from hexadecimal.
    std::string contextEngineId;
    std::string engineId;
};

// How a text line shows each object (-O).
enum class LineForm : std::uint8_t {
    Full,       // OID = TYPE: VALUE
    NoType,     // OID = VALUE          (-OQ)
    Quick,      // OID VALUE            (-Oq)
    ValueOnly,  // VALUE                (-Ov)
};
// TimeTicks in a text line: as a number, or also as days and time of day;
// Auto shows the days where a person reads the output (standard output is
// a terminal).
enum class TicksForm : std::uint8_t { Auto, Number, Duration };

struct Options {
    Settings settings;
    bool json = false;
    LineForm form = LineForm::Full;
    TicksForm ticks = TicksForm::Auto;
    // -f: the file of agents ("-" for standard input).
    bool fromFile = false;
    std::string agentFile;
    // --credentials: a file of settings, secrets among them.
    std::string credentialsFile;
    // New requests started a second at most (--rate); 0 sets no limit.
    double requestsPerSecond = 0;
    std::string agent;
    // The identifiers as the library writes them (dotted, no leading dot).
    std::vector<std::string> oids;
    // quillow-set's objects, in the order given.
    std::vector<client::SetValue> values;
    bool help = false;
    bool showVersion = false;
};

// The programs an option is for, as a set of bits.
constexpr unsigned programBit(Program program) { return 1u << static_cast<unsigned>(program); }
constexpr unsigned kForGet = programBit(Program::Get);
constexpr unsigned kForWalk = programBit(Program::Walk);
constexpr unsigned kForSet = programBit(Program::Set);
constexpr unsigned kForAll = kForGet | kForWalk | kForSet;

// One option: one row of the table, all that the parser and --help know of
// it.
struct OptionRow {
    // The short form without its dash ("v", "3k"); nullptr when it has none.
    const char* letters;
    const char* name;       // without the dashes, nullptr when it has none: --json
    const char* valueName;  // the value's name in the help (SECONDS); nullptr for an option without a value
    unsigned programs;      // kForGet, kForWalk, ...
    // A setting of the agent: it may also stand on a line of -f FILE and in
    // a --credentials file.
    bool perAgent;
    // A secret: the environment variable it is read from when the command
    // line does not give it, and a file that gives it must be readable by
    // its owner alone. nullptr for an option that is no secret.
    const char* environment;
    const char* help;  // one sentence, no line breaks: --help wraps it
    // The default's text, from a default-made Options, shown after the help
    // as "(default TEXT)"; nullptr when there is none to show.
    std::string (*shownDefault)(const Options& defaults);
    // Takes the value (empty for an option without one). False when it
    // cannot be used: `why` then says so, to follow the option as typed
    // ("takes 1, 2c or 3, not '4'").
    bool (*take)(Options& options, const std::string& value, std::string& why);
};

// The table, in the order --help lists it.
const std::vector<OptionRow>& optionTable();

// Reads a variable of the environment; std::getenv unless a test gives
// another.
using EnvironmentReader = const char* (*)(const char* name);

// Reads the command line into `options`, over the secrets of the
// environment and the settings of a --credentials file. False with the
// reason in `error` (one line, no program name, no line break: control
// bytes of an argument are shown escaped) when it cannot be used. --help
// and --version win over any error.
bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error,
                      EnvironmentReader environment = nullptr);

// One line of -f FILE (without its line break, blanks at its ends dropped):
// the agent, then options of the agent's own, as words (settings.h says how
// words are written). `settings` comes in as the command line's and leaves
// with the line's over it; `secret` tells whether the line gave a secret.
// False with the reason in `error` (the agent, when it could be read, still
// in `agent`).
bool parseAgentLine(Program program, const std::string& line, std::string& agent, Settings& settings, bool& secret,
                    std::string& error);

// The text as a usage error shows it: in quotes, each control byte escaped
// (\n, \t, \r, or \xNN) so that the message stays on one line.
std::string shownArgument(const std::string& text);
// The same without the quotes, for a file name in a message.
std::string escapedControls(const std::string& text);

// The usage text that --help prints (help.cpp).
std::string usageText(Program program);

}  // namespace tools
}  // namespace quillow
