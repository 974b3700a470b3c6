// SPDX-License-Identifier: MIT
// The shared part of quillow-get, quillow-walk and quillow-set that the
// end-to-end cases cannot reach byte by byte: the option table and the
// command lines it reads, the secrets of the environment and of a
// credentials file, the settings of an agent's line, quillow-set's type
// letters, the text forms and JSON escaping, the exit statuses, and the
// reading of an agent file. Runs on Linux and, as a Windows program, under
// wine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/agent_file.h"
#include "tools/options.h"
#include "tools/outcome.h"
#include "tools/output.h"
#include "tools/progress.h"
#include "tools/set_values.h"
#include "tools/settings.h"

namespace quillow {
namespace tools {
namespace {

// What a command line came to, in one text, so that a row's expectation
// and the result compare whole and a difference shows field by field.
std::string describe(const Options& o) {
    // The settings and options go into one line as name=value words, so that a row whose
    // expectation misses a field, or a parse that sets one more, shows as a differing word in the
    // failure message rather than as a bare mismatch. Both sides of each comparison pass through
    // this same function, so only the values can differ, never the layout.
    const Settings& s = o.settings;
    std::ostringstream out;
    // The level is written as -1 whenever levelGiven is false, whatever level holds, so two
    // results that differ in level alone compare equal unless one of them marks it as given.
    out << "version=" << static_cast<int>(s.version) << " community=" << s.community << " timeoutMs=" << s.timeoutMs
        << " retries=" << s.retries << " maxRepetitions=" << s.maxRepetitions << " user=" << s.user
        << " level=" << (s.levelGiven ? static_cast<int>(s.level) : -1)
        << " auth=" << security::authProtocolName(s.authProtocol) << ":" << s.authPassphrase << ":" << s.authKeyHex
        << " priv=" << security::privProtocolName(s.privProtocol) << ":" << s.privPassphrase << ":" << s.privKeyHex
        << " context=" << s.contextName << ":" << s.contextEngineId << " engineId=" << s.engineId << " json=" << o.json
        << " form=" << static_cast<int>(o.form) << " ticks=" << static_cast<int>(o.ticks) << " fromFile=" << o.fromFile
        << " agentFile=" << o.agentFile << " credentials=" << o.credentialsFile << " rate=" << o.requestsPerSecond
        << " agent=" << o.agent << " oids=";
    // Every OID is followed by a comma, the last one too, so {"1.3"} writes "1.3," and {"1.3", ""}
    // writes "1.3,,", and the two still differ.
    for (const std::string& oid : o.oids) out << oid << ",";
    out << " values=";
    // Each value is written as oid:type-number:bytes, the bytes raw; because the stream takes a
    // std::string, NUL bytes in an x value are written and compared like any other byte.
    for (const client::SetValue& v : o.values) out << v.oid << ":" << static_cast<int>(v.type) << ":" << v.value << ",";
    out << " help=" << o.help << " showVersion=" << o.showVersion;
    return out.str();
}

// Two hex digits for each byte: keyHex(20) is 40 copies of 'a', that is 20 bytes of 0xaa. The
// key-length checks count bytes, so the digit chosen matters only where a test compares the
// decoded key.
std::string keyHex(std::size_t bytes, char digit = 'a') { return std::string(2 * bytes, digit); }

// One row of the table of good command lines: the program whose options apply, its arguments after
// argv[0], and a function that turns a default-made Options into the one expected.
struct CommandLine {
    Program program;
    std::vector<std::string> args;
    // The options expected: a default-made Options changed thus.
    std::function<void(Options&)> expect;
};

// No variable of the test's own environment reaches the parser unless a
// test gives it.
const char* noEnvironment(const char*) { return nullptr; }

// Builds argv as main would receive it, the program's own name first and then the row's arguments;
// the c_str pointers stay valid because line outlives the call. Returns the error text, which is
// empty when parsing succeeds.
std::string parse(const CommandLine& line, Options& options, EnvironmentReader environment = noEnvironment) {
    std::vector<const char*> argv = {programName(line.program)};
    for (const std::string& arg : line.args) argv.push_back(arg.c_str());
    std::string error;
    const bool ok =
        parseCommandLine(line.program, static_cast<int>(argv.size()), argv.data(), options, error, environment);
    // parseCommandLine must fail exactly when it writes an error: a false with no message, or a
    // message alongside a true, fails this check in every test that parses through here.
    EXPECT_EQ(ok, error.empty());
    return error;
}

// Each argument goes in brackets, so an empty argument shows as [] and one with blanks stays
// visibly one argument; {"-c", ""} becomes "[-c] [] ".
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& arg : args) out += "[" + arg + "] ";
    return out;
}

// Every row must parse without error and describe exactly as a default Options changed by its
// expect function, which catches both a field left unset and a field set by accident.
TEST(ToolsOptions, ReadsEachOptionOfTheTableForItsPrograms) {
    const Program get = Program::Get;
    const Program walk = Program::Walk;
    const Program set = Program::Set;
    // The rows that pass "." + oid expect oid itself back, so a leading dot must be dropped.
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    const CommandLine lines[] = {
        {get, {"192.0.2.7", oid}, [&](Options& o) { o.agent = "192.0.2.7", o.oids = {oid}; }},
        {get,
         {"-v", "1", "-c", "harbour", "-t", "2.5", "-r", "0", "--json", "udp:192.0.2.7:1161", "." + oid, "1.3"},
         [&](Options& o) {
             // "-t 2.5" is seconds with a fraction and is kept as 2500 milliseconds; "-r 0" is the
             // smallest retry count; the OIDs are kept in the order given.
             o.settings.version = client::Version::V1, o.settings.community = "harbour";
             o.settings.timeoutMs = 2500, o.settings.retries = 0;
             o.json = true, o.agent = "udp:192.0.2.7:1161", o.oids = {oid, "1.3"};
         }},
        // Values attached to the letter or after '=', options after the
        // arguments, and "--" before an argument that starts with '-'.
        {get,
         {"-v2c", "-cpublic", "-t.25", "-r10", "--rate=0.5", "[::1]", oid, "-c", "x"},
         [&](Options& o) {
             // "-v2c" changes no field in the expectation, so what it sets must equal the default
             // version. The later "-c x" overrides "-cpublic", since the last value given wins.
             // "-t.25" reads as 0.25 seconds, 250 milliseconds.
             o.settings.community = "x", o.settings.timeoutMs = 250, o.settings.retries = 10;
             o.requestsPerSecond = 0.5, o.agent = "[::1]", o.oids = {oid};
         }},
        {get,
         {"-f", "-", "--rate", "200", oid},
         [&](Options& o) { o.fromFile = true, o.agentFile = "-", o.requestsPerSecond = 200, o.oids = {oid}; }},
        {get, {"--", "-agent", oid}, [&](Options& o) { o.agent = "-agent", o.oids = {oid}; }},
        {get,
         {"-t", "4294967.295", "-r", "4294967294", "h", oid},
         [&](Options& o) {
             // The largest values accepted: 4294967.295 seconds is 4294967295 milliseconds, the
             // top of a 32-bit unsigned count, and retries stop one below it; the bad-line table
             // shows that one past each limit is refused.
             o.settings.timeoutMs = 4294967295u, o.settings.retries = 4294967294u, o.agent = "h", o.oids = {oid};
         }},
        // SNMPv3 with net-snmp's letters; the names of levels and protocols
        // in any case; -3k before the one-letter rows.
        {get,
         {"-v3",
          "-u",
          "ops",
          "-l",
          "AUTHPRIV",
          "-a",
          "sha-256",
          "-A",
          "auth pass phrase",
          "-x",
          "aes256c",
          "-X",
          "priv pass phrase",
          "-n",
          "vlan-7",
          "-e",
          "0x80001f8804717569",
          "-E",
          "80001f8804636f7265",
          "h",
          oid},
         [&](Options& o) {
             // Upper-case "AUTHPRIV" and lower-case "sha-256" and "aes256c" all parse, so names
             // are read without regard to case. -e's hex may carry a 0x prefix and -E's need not;
             // either way each two digits become one byte.
             Settings& s = o.settings;
             s.version = client::Version::V3, s.user = "ops", s.levelGiven = true;
             s.level = client::SecurityLevel::AuthPriv, s.authProtocol = security::AuthProtocol::Sha256;
             s.authPassphrase = "auth pass phrase", s.privProtocol = security::PrivProtocol::Aes256C;
             s.privPassphrase = "priv pass phrase", s.contextName = "vlan-7";
             // The length 8 is given explicitly because the second byte is NUL, which would end
             // the text if it were read as a C string; 16 hex digits after "0x" give these 8
             // bytes.
             s.engineId = std::string("\x80\x00\x1f\x88\x04qui", 8);
             // The literal is split after "\x04" because a hex escape swallows every hex digit
             // that follows it, and 'c' is one: "\x04core" would not be byte 4 followed by "core".
             // 18 hex digits give the 9 bytes.
             s.contextEngineId = std::string(
                 "\x80\x00\x1f\x88\x04"
                 "core",
                 9);
             o.agent = "h", o.oids = {oid};
         }},
        {walk,
         {"-v", "3", "-u", "ops", "-l", "auth", "-3k", keyHex(20), "--priv-key=aabbccdd", "h"},
         [&](Options& o) {
             // "-l auth" is read as authNoPriv. A 4-byte --priv-key passes here, where that level
             // asks for no privacy, and the 20-byte -3k key passes with the default authentication
             // protocol.
             Settings& s = o.settings;
             s.version = client::Version::V3, s.user = "ops", s.levelGiven = true;
             s.level = client::SecurityLevel::AuthNoPriv, s.authKeyHex = keyHex(20), s.privKeyHex = "aabbccdd";
             // A walk given no subtree starts at kDefaultWalkRoot.
             o.agent = "h", o.oids = {kDefaultWalkRoot};
         }},
        // A pass phrase and a key are one secret: the last given counts.
        {get,
         {"-3k", "0011", "-A", "a pass phrase", "-X", "another one", "-3Kffee", "h", oid},
         [&](Options& o) {
             // The -A after "-3k 0011" replaces the key, so authKeyHex stays empty, and "-3Kffee"
             // after -X replaces the privacy pass phrase, so privPassphrase stays empty. Without
             // -v3, the 2-byte keys are not length-checked.
             o.settings.authPassphrase = "a pass phrase", o.settings.privKeyHex = "ffee";
             o.agent = "h", o.oids = {oid};
         }},
        // -O's letters, each changing what the ones before set; n does no
        // harm.
        {get, {"-Oqv", "h", oid}, [&](Options& o) { o.form = LineForm::ValueOnly, o.agent = "h", o.oids = {oid}; }},
        {get, {"-OQ", "-On", "h", oid}, [&](Options& o) { o.form = LineForm::NoType, o.agent = "h", o.oids = {oid}; }},
        {walk,
         {"-O", "qt", "h"},
         [&](Options& o) {
             // In "-O qt", q chooses Quick and t shows TimeTicks as plain numbers; the value may
             // also come as a separate argument.
             o.form = LineForm::Quick, o.ticks = TicksForm::Number, o.agent = "h", o.oids = {kDefaultWalkRoot};
         }},
        {walk,
         {"-Otd", "-f", "a.txt"},
         [&](Options& o) {
             // In "-Otd" the d comes after the t, so ticks end as Duration. -f a.txt gives the
             // agents, so no agent argument is needed.
             o.ticks = TicksForm::Duration, o.fromFile = true, o.agentFile = "a.txt", o.oids = {kDefaultWalkRoot};
         }},
        {walk,
         {"--max-repetitions", "5", "--json", "h", "1.3.6.1.2.1.1"},
         [&](Options& o) { o.settings.maxRepetitions = 5, o.json = true, o.agent = "h", o.oids = {"1.3.6.1.2.1.1"}; }},
        // quillow-set: objects in threes, each value as the engine takes it.
        {set,
         {"h", oid, "s", "core-7", "1.3.6.1.4.1.9.1", "x", "00:16:3e:00:00:ff", ".1.3.6.1.4.1.9.2", "o", ".1.3.6"},
         [&](Options& o) {
             // quillow-set reads the arguments after the agent three at a time, and each object's
             // OID also goes into oids. The x value's colons are dropped and its six hex pairs
             // become six raw bytes. The leading dot is dropped both from an object's OID and from
             // an o value.
             o.agent = "h", o.oids = {oid, "1.3.6.1.4.1.9.1", "1.3.6.1.4.1.9.2"};
             o.values = {
                 {oid, client::ValueType::OctetString, "core-7"},
                 {"1.3.6.1.4.1.9.1", client::ValueType::OctetString, std::string("\x00\x16\x3e\x00\x00\xff", 6)},
                 {"1.3.6.1.4.1.9.2", client::ValueType::ObjectIdentifier, "1.3.6"}};
         }},
        // A negative number is a value, never an option.
        {set,
         {"h", oid, "i", "-5"},
         [&](Options& o) {
             // "-5" after a type letter is taken as the value, not as an unknown option named -5.
             o.agent = "h", o.oids = {oid}, o.values = {{oid, client::ValueType::Integer, "-5"}};
         }},
        // --help and --version win over any error, before or after it.
        {get, {"-v", "4", "--help"}, [&](Options& o) { o.help = true; }},
        {walk, {"-h", "-x"}, [&](Options& o) { o.help = true; }},
        {walk, {"--version"}, [&](Options& o) { o.showVersion = true; }},
        {set, {"-V", "[127.0.0.1]"}, [&](Options& o) { o.showVersion = true; }},
    };
    for (const CommandLine& line : lines) {
        // The rows have no names, so the trace shows the arguments of the row that failed.
        SCOPED_TRACE(joined(line.args));
        Options options;
        EXPECT_EQ(parse(line, options), "");
        Options expected;
        line.expect(expected);
        EXPECT_EQ(describe(options), describe(expected));
    }
}

// Each row must fail with exactly its message, checked as a whole string. The rows cover missing
// arguments, unknown options, options that belong to another program, each number's bounds,
// SNMPv3's checks of the settings as a whole, agent and OID forms, and which of several errors is
// reported.
TEST(ToolsOptions, EachBadCommandLineIsOneLineThatNamesWhatIsWrong) {
    const Program get = Program::Get;
    const Program walk = Program::Walk;
    const Program set = Program::Set;
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    // The list of accepted agent forms that starts every agent error; the argument that failed
    // follows in quotes.
    const std::string agentForms =
        "not an agent (host, host:port, [v6address], [v6address]:port or v6address, after an optional udp: or "
        "udp6:): ";
    // The same lead-in for OIDs: a doubled dot or a trailing dot both fail with it.
    const std::string oidForm = "not an object identifier (dotted decimal, such as 1.3.6.1.2.1.1.1.0): ";
    const struct {
        Program program;
        std::vector<std::string> args;
        std::string error;
    } lines[] = {
        {get, {}, "no agent given"},
        {get, {"h"}, "no object identifier given"},
        {get, {"-f", "agents.txt"}, "no object identifier given"},
        {walk, {"h", "1.3.6.1", "1.3.6.2"}, "one subtree at most, but '1.3.6.1' and '1.3.6.2' given"},
        {get, {"-y", "h", oid}, "unknown option '-y'"},
        {get, {"-hx", "h", oid}, "unknown option '-hx'"},
        {get, {"--json=yes", "h", oid}, "unknown option '--json=yes'"},
        {get, {"--jsonx", "h", oid}, "unknown option '--jsonx'"},
        {get, {"-3x", "h", oid}, "unknown option '-3x'"},
        // An option of another program is unknown here.
        {get, {"--max-repetitions", "5", "h", oid}, "unknown option '--max-repetitions'"},
        {set, {"-f", "-", "h"}, "unknown option '-f'"},
        {set, {"--rate", "5", "h"}, "unknown option '--rate'"},
        {get, {"h", oid, "-r"}, "-r needs a value"},
        {walk, {"h", "--max-repetitions"}, "--max-repetitions needs a value"},
        {get, {"-v", "4", "h", oid}, "-v takes 1, 2c or 3, not '4'"},
        {get, {"-c", std::string(256, 'c'), "h", oid}, "-c takes a community of at most 255 bytes"},
        {get, {"-t", "0", "h", oid}, "-t takes seconds from 0.001 to 4294967, fractions allowed, not '0'"},
        {get,
         {"-t", "4294967.296", "h", oid},
         "-t takes seconds from 0.001 to 4294967, fractions allowed, not '4294967.296'"},
        {get, {"-r", "4294967295", "h", oid}, "-r takes a whole number from 0 to 4294967294, not '4294967295'"},
        {get, {"-r", "-1", "h", oid}, "-r takes a whole number from 0 to 4294967294, not '-1'"},
        {get, {"-f", "", oid}, "-f takes a file name ('-' for standard input)"},
        {get,
         {"--rate", "0", "h", oid},
         "--rate takes requests a second from 0.001 to 1000000, fractions allowed, not '0'"},
        {get,
         {"--rate=1000000.001", "h", oid},
         "--rate takes requests a second from 0.001 to 1000000, fractions allowed, not '1000000.001'"},
        {walk, {"--max-repetitions=0", "h"}, "--max-repetitions takes a whole number from 1 to 2147483647, not '0'"},
        {get, {"-l", "authpriv2", "h", oid}, "-l takes noAuthNoPriv, authNoPriv or authPriv, not 'authpriv2'"},
        {get, {"-a", "SHA-1024", "h", oid}, "-a takes MD5, SHA, SHA-224, SHA-256, SHA-384 or SHA-512, not 'SHA-1024'"},
        {get, {"-x", "none", "h", oid}, "-x takes DES, AES, AES192, AES256, AES192C or AES256C, not 'none'"},
        {get, {"-e", "80001f", "h", oid}, "-e takes an engine ID of 5 to 32 bytes in hexadecimal, not '80001f'"},
        {get,
         {"-E", "80001f88zz", "h", oid},
         "-E takes an engine ID of 5 to 32 bytes in hexadecimal, not '80001f88zz'"},
        {get, {"-O", "", "h", oid}, "-O takes one or more of the letters v, q, Q, t, d and n"},
        {get, {"-Oqx", "h", oid}, "-O takes the letters v, q, Q, t, d and n, not 'qx'"},
        {get, {"--credentials", "", "h", oid}, "--credentials takes a file name"},
        {get,
         {"--credentials", "-", "-f", "-", oid},
         "standard input can give the agents (-f -) or the credentials (--credentials -), not both"},
        // SNMPv3's settings are checked as a whole, once all are read.
        {get, {"-v3", "h", oid}, "SNMPv3 needs a user (-u)"},
        {get, {"-v3", "-u", std::string(33, 'u'), "h", oid}, "-u takes a user of at most 32 bytes"},
        {get, {"-v3", "-u", "ops", "-A", "seven77", "h", oid}, "-A takes a pass phrase of 8 bytes or more"},
        {get,
         {"-v3", "-u", "ops", "-A", "eight888", "-X", "seven77", "h", oid},
         "-X takes a pass phrase of 8 bytes or more"},
        {get,
         {"-v3", "-u", "ops", "-X", "eight888", "h", oid},
         "a privacy pass phrase or key (-X, -3K) needs an authentication one (-A, -3k) too"},
        {get,
         {"-v3", "-u", "ops", "-l", "authNoPriv", "h", oid},
         "-l authNoPriv needs an authentication pass phrase (-A) or key (-3k)"},
        {walk,
         {"-v3", "-u", "ops", "-l", "priv", "-A", "eight888", "h"},
         "-l authPriv needs a privacy pass phrase (-X) or key (-3K)"},
        {get,
         {"-v3", "-u", "ops", "-a", "SHA-256", "-3k", std::string(40, 'a'), "h", oid},
         "-3k takes a localised key of 32 bytes in hexadecimal for SHA-256"},
        {get,
         {"-v3", "-u", "ops", "-a", "MD5", "-A", "eight888", "-x", "AES256", "-3K", "0g", "h", oid},
         "-3K takes a localised key of 16 or 32 bytes in hexadecimal for AES256 with MD5"},
        {get,
         {"-v3", "-u", "ops", "-a", "SHA", "-3k", std::string(40, 'a'), "-x", "DES", "-3K", "00", "h", oid},
         "-3K takes a localised key of 20 or 16 bytes in hexadecimal for DES with SHA"},
        {get, {"[127.0.0.1]", oid}, agentForms + "'[127.0.0.1]'"},
        {get, {"tcp:127.0.0.1:161", oid}, agentForms + "'tcp:127.0.0.1:161'"},
        {get, {"h", "1.3.6.1.2.1.1..5.0"}, oidForm + "'1.3.6.1.2.1.1..5.0'"},
        {walk, {"h", "1.3.6.1.2.1.1."}, oidForm + "'1.3.6.1.2.1.1.'"},
        // quillow-set's objects.
        {set, {"h"}, "no object to set given (OID TYPE VALUE)"},
        {set, {"h", oid}, "each object to set takes OID TYPE VALUE, but '" + oid + "' has neither TYPE nor VALUE"},
        {set, {"h", oid, "s"}, "each object to set takes OID TYPE VALUE, but '" + oid + "' has no VALUE"},
        {set, {"h", "1.3..6", "s", "x"}, oidForm + "'1.3..6'"},
        {set,
         {"h", oid, "i", "2147483648"},
         oid + ": i takes a whole number from -2147483648 to 2147483647, not '2147483648'"},
        {set, {"h", oid, "string", "x"}, oid + ": the type 'string' is none of i u c C t a o s x d b"},
        // The first error is the one told.
        {get, {"-v", "4", "-y", "[127.0.0.1]", "1..3"}, "-v takes 1, 2c or 3, not '4'"},
        {get, {"[127.0.0.1]", "1..3"}, agentForms + "'[127.0.0.1]'"},
        // Control bytes are shown escaped, so that the message is one line.
        {get, {"-t", "1\n2", "h", oid}, "-t takes seconds from 0.001 to 4294967, fractions allowed, not '1\\n2'"},
        {get,
         {"-t", "1\n2\t\r\x1b\x7f", "h", oid},
         "-t takes seconds from 0.001 to 4294967, fractions allowed, not '1\\n2\\t\\r\\x1b\\x7f'"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(joined(line.args));
        Options options;
        // The row has no good options to compare, so expect is nullptr and only the error text is
        // checked.
        const std::string error = parse({line.program, line.args, nullptr}, options);
        EXPECT_EQ(error, line.error);
        // The message must hold no CR or LF, even when an argument contained them, as the last
        // rows with "\n" and "\r" require.
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos);
    }
}

// SNMPv3's settings of SNMPv2c runs stand in no one's way: a short pass
// phrase in the environment, or a user missing, is looked at for SNMPv3
// alone.
TEST(ToolsOptions, SettingsOfAnotherVersionAreNotChecked) {
    Options options;
    // "-A short" and "-l authPriv" without -v3: a 5-byte pass phrase, below the 8 bytes that
    // SNMPv3 demands, gives no error because the version is not 3.
    EXPECT_EQ(parse({Program::Get, {"-A", "short", "-l", "authPriv", "h", "1.3"}, nullptr}, options), "");
    // An SNMPv3 run with a community of 255 bytes, the most that -c accepts, also parses without
    // error.
    EXPECT_EQ(parse({Program::Get, {"-v3", "-u", "ops", "-c", std::string(255, 'c'), "h", "1.3"}, nullptr}, options),
              "");
}

// The three programs that share the option table; the table-wide tests below run once for each.
const std::vector<Program> kPrograms = {Program::Get, Program::Walk, Program::Set};

TEST(ToolsOptions, EveryLetterAndNameMeansOneOptionInEachProgram) {
    for (const Program program : kPrograms) {
        std::set<std::string> seen;
        // A row belongs to a program when that program's bit is set in row.programs. Rows of other
        // programs are skipped, and seen is made anew for each program, so the same letter may
        // mean different things in different programs.
        for (const OptionRow& row : optionTable()) {
            if ((row.programs & programBit(program)) == 0) continue;
            // A row with neither letters nor a name could never be given on a command line.
            EXPECT_TRUE(row.letters != nullptr || row.name != nullptr);
            if (row.letters != nullptr) {
                // Letters and names go into one set together with their dashes, so "-x" and "--x"
                // never collide with each other, while a second row with the same letters, or the
                // same name, in one program fails here.
                EXPECT_TRUE(seen.insert(std::string("-") + row.letters).second) << row.letters;
            }
            if (row.name != nullptr) {
                EXPECT_TRUE(seen.insert(std::string("--") + row.name).second) << row.name;
            }
            // Only the agent's settings are secrets, which a line of -f FILE
            // and a credentials file may give.
            if (row.environment != nullptr) {
                EXPECT_TRUE(row.perAgent) << row.environment;
            }
        }
    }
}

TEST(ToolsOptions, HelpListsEveryOptionOfTheProgramAndNoOther) {
    for (const Program program : kPrograms) {
        SCOPED_TRACE(programName(program));
        const std::string help = usageText(program);
        for (const OptionRow& row : optionTable()) {
            // The row as the help text must show it: two blanks, then "-letters" followed by ", "
            // if a name follows, then "--name", then a blank and the value's name if the row takes
            // a value.
            std::string shown = "  ";
            if (row.letters != nullptr) shown += std::string("-") + row.letters + (row.name != nullptr ? ", " : "");
            if (row.name != nullptr) shown += std::string("--") + row.name;
            if (row.valueName != nullptr) shown += std::string(" ") + row.valueName;
            // Requiring a newline before the text and a blank after it keeps a short option such
            // as "  -r" from matching inside a longer one that begins with the same letters.
            const bool listed = help.find("\n" + shown + " ") != std::string::npos;
            // A row is listed exactly when it belongs to the program, so options of the other
            // programs must not appear in this program's help.
            EXPECT_EQ(listed, (row.programs & programBit(program)) != 0) << shown;
            if (listed && row.environment != nullptr) {
                // A listed row that can be read from the environment must name its variable,
                // written with a leading $.
                EXPECT_NE(help.find(std::string("$") + row.environment), std::string::npos) << row.environment;
            }
        }
        std::istringstream lines(help);
        // Every line of the help text is at most 79 characters long.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
}

// The test's stand-in for the environment.
std::map<std::string, std::string> environment;
// Returns a pointer into the map's stored string, which stays valid only until that entry changes
// or the map is reassigned; a name not in the map gives nullptr, as an unset variable would.
const char* fromMap(const char* name) {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
}

// Writes a file that only its owner may read (as far as the platform's
// permission bits go), or one that others may read too.
void writeFile(const char* name, const std::string& content, bool shared) {
    // "wb" writes the bytes as given, so the CR LF in a credentials text reaches the file
    // unchanged under Windows too.
    std::FILE* file = std::fopen(name, "wb");
    // An ASSERT in a void helper returns from the helper alone; the calling test goes on, and its
    // later parse reports the missing file.
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
#ifndef _WIN32
    // 0600 lets the owner alone read and write; 0644 adds reading for group and others, which the
    // credentials check refuses. Under Windows the bits are not set, so shared has no effect
    // there.
    ASSERT_EQ(::chmod(name, shared ? 0644 : 0600), 0);
#else
    (void)shared;
#endif
}

TEST(ToolsSecrets, TheEnvironmentThenACredentialsFileThenTheCommandLine) {
    // A relative name, so the file lands in the working directory; the next test uses the same
    // name, and both remove the file at their end.
    const char* name = "tools_test_credentials.txt";
    // The file holds a whole-line comment, a line ending in CR LF, a blank line, a quoted value
    // with blanks that is followed by a trailing comment, and a community.
    writeFile(name,
              "# the operations team's user\n"
              "-u ops -l authPriv\r\n"
              "\n"
              "-A \"pass phrase from the file\"   -x AES256   # and a comment\n"
              "-c from-file\n",
              false);
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    // The community and both pass phrases come from the environment at first; the file and the
    // command line override some of them in the parses below.
    environment = {{"QUILLOW_COMMUNITY", "from-environment"},
                   {"QUILLOW_AUTH_PASSPHRASE", "auth from the environment"},
                   {"QUILLOW_PRIV_PASSPHRASE", "priv from the environment"},
                   {"USER", "not a secret of ours"}};
    Options options;
    // Without a file: the environment's secrets, under the command line's.
    EXPECT_EQ(parse({Program::Get, {"-c", "typed", "h", oid}, nullptr}, options, fromMap), "");
    EXPECT_EQ(options.settings.community, "typed");
    EXPECT_EQ(options.settings.authPassphrase, "auth from the environment");
    EXPECT_EQ(options.settings.authKeyHex, "");
    EXPECT_EQ(options.settings.privPassphrase, "priv from the environment");
    // The file over the environment, the command line over both.
    EXPECT_EQ(parse({Program::Set, {"--credentials", name, "-v3", "-x", "DES", "h", oid, "i", "1"}, nullptr}, options,
                    fromMap),
              "");
    EXPECT_EQ(options.settings.user, "ops");
    EXPECT_TRUE(options.settings.levelGiven);
    EXPECT_EQ(options.settings.authPassphrase, "pass phrase from the file");
    EXPECT_EQ(options.settings.privPassphrase, "priv from the environment");
    EXPECT_EQ(options.settings.privProtocol, security::PrivProtocol::Des);
    EXPECT_EQ(options.settings.community, "from-file");
    // A key of the environment over its pass phrase, as the table lists them.
    environment["QUILLOW_AUTH_KEY"] = keyHex(20);
    EXPECT_EQ(parse({Program::Get, {"h", oid}, nullptr}, options, fromMap), "");
    EXPECT_EQ(options.settings.authKeyHex, keyHex(20));
    EXPECT_EQ(options.settings.authPassphrase, "");
    // A secret of the environment that cannot be used names its variable.
    environment = {{"QUILLOW_COMMUNITY", std::string(256, 'c')}};
    EXPECT_EQ(parse({Program::Get, {"h", oid}, nullptr}, options, fromMap),
              "QUILLOW_COMMUNITY takes a community of at most 255 bytes");
    // The global map is emptied so that nothing set here reaches later calls to fromMap.
    environment.clear();
    std::remove(name);
}

TEST(ToolsSecrets, ACredentialsFileHoldsTheAgentsSettingsAloneAndOnlyItsOwnerMayReadIt) {
    const char* name = "tools_test_credentials.txt";
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"-u ops\n-A \"not closed\n", "tools_test_credentials.txt:2: a quote (\") is not closed"},
        {"-u ops\n\n--json\n",
         "tools_test_credentials.txt:3: '--json' is an option of the command line, not of an "
         "agent's settings"},
        {"-f agents.txt\n",
         "tools_test_credentials.txt:1: '-f' is an option of the command line, not of an agent's "
         "settings"},
        {"192.0.2.7 -c x\n", "tools_test_credentials.txt:1: holds '192.0.2.7', which is no option"},
        {"-u ops\n-v 5\n", "tools_test_credentials.txt:2: -v takes 1, 2c or 3, not '5'"},
        {"-c\n", "tools_test_credentials.txt:1: -c needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Each case is written readable by its owner alone, so the permission check cannot be the
        // error reported instead of the content's.
        writeFile(name, c.content, false);
        Options options;
        EXPECT_EQ(parse({Program::Get, {"--credentials", name, "h", oid}, nullptr}, options), c.error);
    }
    Options options;
    // The system's reason after the colon differs from platform to platform, so only the start is
    // compared: rfind(prefix, 0) is 0 only when the error begins with the prefix.
    EXPECT_EQ(parse({Program::Get, {"--credentials", "no-such-folder/credentials", "h", oid}, nullptr}, options)
                  .rfind("cannot read no-such-folder/credentials: ", 0),
              0u);
#ifndef _WIN32
    // Written readable by others: the parse must refuse the file and name the chmod that mends it.
    // Skipped under Windows, where writeFile sets no permission bits.
    writeFile(name, "-c harbour\n", true);
    EXPECT_EQ(parse({Program::Get, {"--credentials", name, "h", oid}, nullptr}, options),
              "others may read tools_test_credentials.txt, which gives secrets: make it readable by its owner alone "
              "(chmod 600 tools_test_credentials.txt)");
#endif
    std::remove(name);
}

TEST(ToolsAgentLine, AnAgentThenItsOwnSettingsOverTheCommandLines) {
    // base stands for the settings the command line gave; each agent line starts from a copy of
    // it, and only the options on that line change it.
    Settings base;
    base.community = "harbour";
    base.timeoutMs = 500;
    const struct {
        Program program;
        std::string line;
        std::string agent;
        bool secret;
        std::function<void(Settings&)> expect;
    } cases[] = {
        {Program::Get, "192.0.2.7", "192.0.2.7", false, [](Settings&) {}},
        {Program::Get, "192.0.2.7   # core switch", "192.0.2.7", false, [](Settings&) {}},
        {Program::Get, "[::1]:1161 -c walnut -r 0", "[::1]:1161", true,
         [](Settings& s) { s.community = "walnut", s.retries = 0; }},
        {Program::Walk, "h -v3 -u ops -A \"a \\\"quoted\\\" \\\\ pass\" --max-repetitions=7", "h", true,
         [](Settings& s) {
             s.version = client::Version::V3, s.user = "ops", s.authPassphrase = "a \"quoted\" \\ pass";
             s.maxRepetitions = 7;
         }},
        {Program::Get, "h -u ops -e 8000000001", "h", false,
         [](Settings& s) { s.user = "ops", s.engineId = std::string("\x80\x00\x00\x00\x01", 5); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Settings settings = base;
        std::string agent;
        std::string error;
        // secret starts as the opposite of the expected value, so the check below fails unless
        // parseAgentLine sets the flag itself, to false as well as to true.
        bool secret = !c.secret;
        EXPECT_TRUE(parseAgentLine(c.program, c.line, agent, settings, secret, error)) << error;
        EXPECT_EQ(agent, c.agent);
        // A line giving -c or -A counts as holding a secret, while the last row's -u and -e do
        // not.
        EXPECT_EQ(secret, c.secret);
        Settings expected = base;
        c.expect(expected);
        Options a;
        // The settings are wrapped in Options only so that describe can compare all of them at
        // once.
        a.settings = settings;
        Options b;
        b.settings = expected;
        EXPECT_EQ(describe(a), describe(b));
    }
    const struct {
        Program program;
        std::string line;
        std::string error;
    } bad[] = {
        {Program::Get, "h -f x", "'-f' is an option of the command line, not of an agent's settings"},
        {Program::Get, "h --json", "'--json' is an option of the command line, not of an agent's settings"},
        {Program::Get, "h --max-repetitions 5", "unknown option '--max-repetitions'"},
        {Program::Get, "h other", "one agent a line, but 'other' follows 'h'"},
        {Program::Get, "h -t", "-t needs a value"},
        {Program::Get, "h -t 0", "-t takes seconds from 0.001 to 4294967, fractions allowed, not '0'"},
        {Program::Get, "h -A \"open", "a quote (\") is not closed"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.line);
        Settings settings = base;
        std::string agent;
        std::string error;
        bool secret = false;
        // Each bad line must fail, with the same wording the command line uses but with no file
        // name or line number in front.
        EXPECT_FALSE(parseAgentLine(c.program, c.line, agent, settings, secret, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ToolsAgentLine, SplitsWordsAtBlanksWithQuotesAndComments) {
    const struct {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"# all of it", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"a \"b c\"  d", {"a", "b c", "d"}},
        {"-A\"x y\"z", {"-Ax yz"}},
        {"\"\" x", {"", "x"}},
        {"\"\\\"\\\\\\n\"", {"\"\\\\n"}},
        {"a#b # c", {"a#b"}},
        {"\"# not a comment\"", {"# not a comment"}},
        {"back\\slash", {"back\\slash"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        std::string why;
        EXPECT_TRUE(splitWords(c.line, words, why)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
    std::vector<std::string> words;
    std::string why;
    // An unclosed quote makes splitWords fail, and why holds the same message that an agent line
    // and a credentials file report.
    EXPECT_FALSE(splitWords("a \"b", words, why));
    EXPECT_EQ(why, "a quote (\") is not closed");
}

TEST(ToolsSettings, SnmpV3SettingsBecomeTheEnginesWithTheLevelTheSecretsAllow) {
    using Level = client::SecurityLevel;
    const struct {
        const char* what;
        std::function<void(Settings&)> given;
        Level level;
        security::AuthProtocol auth;
        security::PrivProtocol priv;
        std::size_t authKey;  // bytes of a key given, 0 for a pass phrase
        std::size_t privKey;
    } cases[] = {
        {"a user alone", [](Settings&) {}, Level::NoAuthNoPriv, security::AuthProtocol::None,
         security::PrivProtocol::None, 0, 0},
        {"an authentication pass phrase: SHA", [](Settings& s) { s.authPassphrase = "eight888"; }, Level::AuthNoPriv,
         security::AuthProtocol::Sha1, security::PrivProtocol::None, 0, 0},
        {"both pass phrases: SHA and AES",
         [](Settings& s) { s.authPassphrase = "eight888", s.privPassphrase = "nine99999"; }, Level::AuthPriv,
         security::AuthProtocol::Sha1, security::PrivProtocol::Aes128, 0, 0},
        {"-l noAuthNoPriv over the secrets given",
         [](Settings& s) {
             // An explicit -l lowers the level below what the secrets allow: with both pass
             // phrases given, noAuthNoPriv uses neither protocol.
             s.authPassphrase = "eight888", s.privPassphrase = "nine99999", s.levelGiven = true;
             s.level = Level::NoAuthNoPriv;
         },
         Level::NoAuthNoPriv, security::AuthProtocol::None, security::PrivProtocol::None, 0, 0},
        {"-l authNoPriv with a privacy secret too",
         [](Settings& s) {
             // authNoPriv keeps the authentication secret and drops the privacy one, so
             // privProtocol comes out None.
             s.authPassphrase = "eight888", s.privPassphrase = "nine99999", s.levelGiven = true;
             s.level = Level::AuthNoPriv;
         },
         Level::AuthNoPriv, security::AuthProtocol::Sha1, security::PrivProtocol::None, 0, 0},
        {"localised keys of SHA-512 and AES256: the localised length",
         [](Settings& s) {
             // Keys of 64 bytes each, SHA-512's length, for the authentication key and the AES256
             // privacy key alike.
             s.authProtocol = security::AuthProtocol::Sha512, s.authKeyHex = keyHex(64);
             // "0x" followed by 128 upper-case 'B' digits gives 64 bytes of 0xbb, which the check
             // for c.privKey == 64 compares.
             s.privProtocol = security::PrivProtocol::Aes256, s.privKeyHex = "0x" + keyHex(64, 'B');
         },
         Level::AuthPriv, security::AuthProtocol::Sha512, security::PrivProtocol::Aes256, 64, 64},
        {"a privacy key of the cipher's whole length",
         [](Settings& s) {
             s.authProtocol = security::AuthProtocol::Md5, s.authKeyHex = keyHex(16);
             // A 24-byte privacy key, the whole key length of AES192C, is taken beside a 16-byte
             // MD5 key.
             s.privProtocol = security::PrivProtocol::Aes192C, s.privKeyHex = keyHex(24);
         },
         Level::AuthPriv, security::AuthProtocol::Md5, security::PrivProtocol::Aes192C, 16, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings;
        settings.version = client::Version::V3;
        settings.user = "ops";
        // A community is set although the version is 3; the request must carry an empty community
        // instead.
        settings.community = "never sent";
        settings.contextName = "ctx";
        c.given(settings);
        client::Request request;
        std::string why;
        // requestSettings turns the settings into the engine's request, and on failure why holds
        // the reason.
        ASSERT_TRUE(requestSettings(settings, request, why)) << why;
        EXPECT_EQ(request.version, client::Version::V3);
        EXPECT_EQ(request.community, "");
        ASSERT_NE(request.v3, nullptr);
        EXPECT_EQ(request.v3->user, "ops");
        EXPECT_EQ(request.v3->contextName, "ctx");
        EXPECT_EQ(request.v3->level, c.level);
        EXPECT_EQ(request.v3->authProtocol, c.auth);
        EXPECT_EQ(request.v3->privProtocol, c.priv);
        EXPECT_EQ(request.v3->authKey.size(), c.authKey);
        // The authentication pass phrase reaches the engine only when no key was given and an
        // authentication protocol is in use; otherwise authPassword is empty.
        EXPECT_EQ(request.v3->authPassword.empty(), c.authKey != 0 || c.auth == security::AuthProtocol::None);
        EXPECT_EQ(request.v3->privKey.size(), c.privKey);
        // The same rule for privacy: privPassword is empty when a key was given or no privacy
        // protocol is in use.
        EXPECT_EQ(request.v3->privPassword.empty(), c.privKey != 0 || c.priv == security::PrivProtocol::None);
        if (c.privKey == 64) {
            EXPECT_EQ(request.v3->privKey, std::string(64, '\xbb'));
        }
    }
    // SNMPv2c: the community, and nothing of SNMPv3.
    Settings v2;
    // An SNMPv2c request: a user and a 5-byte pass phrase are set, yet the request gets no v3 part
    // and no error.
    v2.community = "harbour";
    v2.user = "ops";
    v2.authPassphrase = "short";
    client::Request request;
    std::string why;
    ASSERT_TRUE(requestSettings(v2, request, why)) << why;
    EXPECT_EQ(request.community, "harbour");
    EXPECT_EQ(request.v3, nullptr);
}

TEST(ToolsSetValues, EachTypeLetterAsTheEngineWritesIt) {
    using Type = client::ValueType;
    const struct {
        const char* type;
        std::string text;
        Type expected;
        std::string value;
    } cases[] = {
        {"i", "-2147483648", Type::Integer, "-2147483648"},
        {"i", "007", Type::Integer, "7"},
        {"u", "4294967295", Type::Gauge, "4294967295"},
        {"c", "0", Type::Counter, "0"},
        {"C", "18446744073709551615", Type::Counter64, "18446744073709551615"},
        {"t", "8640000", Type::TimeTicks, "8640000"},
        {"a", "192.0.2.255", Type::IpAddress, "192.0.2.255"},
        {"o", ".1.3.6.1", Type::ObjectIdentifier, "1.3.6.1"},
        {"s", "two  spaces", Type::OctetString, "two  spaces"},
        {"s", "", Type::OctetString, ""},
        {"x", "00163E0a1b2c", Type::OctetString, std::string("\x00\x16\x3e\x0a\x1b\x2c", 6)},
        {"x", "00:16:3e 0a", Type::OctetString, std::string("\x00\x16\x3e\x0a", 4)},
        {"x", "0016 3e0a", Type::OctetString, std::string("\x00\x16\x3e\x0a", 4)},
        {"x", "", Type::OctetString, ""},
        {"d", "192.168.0.255", Type::OctetString, std::string("\xc0\xa8\x00\xff", 4)},
        {"d", "0 22  62", Type::OctetString, std::string("\x00\x16\x3e", 3)},
        // BITS: bit 0 is the first byte's highest; as many bytes as the
        // highest bit needs.
        {"b", "0,3,9", Type::OctetString, std::string("\x90\x40", 2)},
        {"b", "7 15", Type::OctetString, std::string("\x01\x01", 2)},
        {"b", "", Type::OctetString, ""},
    };
    // From the rows: leading zeros go, so i 007 is written as 7; o drops a leading dot; x takes
    // pairs of hex digits, optionally separated by colons or blanks, so "00:16:3e 0a" is 4 bytes;
    // d takes decimal bytes separated by dots or blanks, so "0 22  62" gives 0x00, 0x16 and 0x3e.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.text);
        client::SetValue value;
        std::string why;
        ASSERT_TRUE(readSetValue(c.type, c.text, value, why)) << why;
        EXPECT_EQ(value.type, c.expected);
        // BITS traced: for "0,3,9", bits 0 and 3 are 0x80 and 0x10 of the first byte, giving 0x90,
        // and bit 9 is the second byte's second-highest bit, 0x40. For "7 15", each bit is the
        // lowest of its byte, giving 0x01 0x01.
        EXPECT_EQ(value.value, c.value);
    }
    // The list of accepted type letters that ends the messages for n, F and U.
    const std::string types = "the types i u c C t a o s x d b";
    const struct {
        const char* type;
        std::string text;
        std::string why;
    } bad[] = {
        {"i", "2147483648", "i takes a whole number from -2147483648 to 2147483647, not '2147483648'"},
        {"i", "+1", "i takes a whole number from -2147483648 to 2147483647, not '+1'"},
        {"u", "-1", "u takes a whole number from 0 to 4294967295, not '-1'"},
        {"c", "4294967296", "c takes a whole number from 0 to 4294967295, not '4294967296'"},
        {"C", "18446744073709551616",
         "C takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
        {"t", "1.5", "t takes hundredths of a second from 0 to 4294967295, not '1.5'"},
        {"a", "010.0.0.1", "a takes a dotted IPv4 address (192.0.2.7), not '010.0.0.1'"},
        {"o", "1.3..6", "o takes a dotted identifier (1.3.6.1.4.1.32473), not '1.3..6'"},
        {"x", "0g", "x takes bytes as pairs of hexadecimal digits (00163e0a1b2c or 00:16:3e:0a:1b:2c), not '0g'"},
        {"x", "0:16", "x takes bytes as pairs of hexadecimal digits (00163e0a1b2c or 00:16:3e:0a:1b:2c), not '0:16'"},
        {"d", "256", "d takes bytes as numbers from 0 to 255 apart by dots or blanks (192.168.1.1), not '256'"},
        {"b", "-1", "b takes the numbers of the bits set, apart by commas or blanks (0,3,9), not '-1'"},
        {"s", std::string(65536, 's'),
         "s takes a string of at most 65535 bytes, not '" + std::string(65536, 's') + "'"},
        {"n", "", "the type n (NULL) sets nothing: quillow-set writes values of " + types},
        {"F", "1.5",
         "the type F (a 64-bit number or floating point inside an Opaque) is not written: quillow-set "
         "writes values of " +
             types},
        {"U", "1",
         "the type U (a 64-bit number or floating point inside an Opaque) is not written: quillow-set "
         "writes values of " +
             types},
        {"q", "1", "the type 'q' is none of i u c C t a o s x d b"},
        {"", "1", "the type '' is none of i u c C t a o s x d b"},
    };
    // Among the refusals: a "+" sign, an IPv4 part with a leading zero, a hex pair split by a
    // colon, and a string one byte over 65535.
    for (const auto& c : bad) {
        // Only the first 20 bytes of the value go into the trace, so the 65536-byte string does
        // not flood the output.
        SCOPED_TRACE(std::string(c.type) + " " + c.text.substr(0, 20));
        client::SetValue value;
        std::string why;
        EXPECT_FALSE(readSetValue(c.type, c.text, value, why));
        EXPECT_EQ(why, c.why);
    }
}

TEST(ToolsOptions, ControlBytesOfAnArgumentAreShownEscaped) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "'plain'"},
        {"a\nb", "'a\\nb'"},
        {"\t\r", "'\\t\\r'"},
        {std::string("\0\x01\x1f\x7f", 4), "'\\x00\\x01\\x1f\\x7f'"},
        // A backslash and bytes above ASCII stay as they are: they break no line.
        {"C:\\agents.txt", "'C:\\agents.txt'"},
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
    };
    // shownArgument wraps the text in single quotes and writes control bytes as \n, \t or \r, or
    // else as \x with two lower-case hex digits, DEL included.
    for (const auto& c : cases) EXPECT_EQ(shownArgument(c.in), c.out);
}

// Starts from an empty string, so the result is exactly what appendJsonString adds; the cases show
// it adds no surrounding quotes.
std::string json(const std::string& bytes) {
    std::string out;
    appendJsonString(out, bytes);
    return out;
}

TEST(ToolsJson, EscapesWhatJsonRequiresAndReplacesBytesThatAreNoUtf8) {
    const struct {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "core-7.example.net", "core-7.example.net"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"the short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
        {"other controls and DEL", std::string("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\\u007f"},
        {"two-byte UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"three-byte UTF-8", "\xe2\x82\xac", "\xe2\x82\xac"},
        {"four-byte UTF-8, the last code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
        {"a lone continuation byte", "a\x80z", "a\\ufffdz"},
        {"a lead byte at the end", "a\xc3", "a\\ufffd"},
        {"a lead byte before ASCII", "\xc3(", "\\ufffd("},
        {"an overlong slash", "\xc0\xaf", "\\ufffd\\ufffd"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\ufffd\\ufffd\\ufffd"},
        {"a surrogate", "\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
        {"bytes FE and FF", "\xfe\xff", "\\ufffd\\ufffd"},
        {"a cut three-byte form, then ASCII", "\xe2\x82x", "\\ufffd\\ufffdx"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.in), c.out) << c.what;
}

TEST(ToolsLineFormat, ValueAndErrorLinesInBothForms) {
    std::string out;
    // From the results: the first flag chooses JSON and the second puts the agent in front of each
    // text line.
    const LineFormat text(false, false);
    text.value(out, "a", "1.3.6.1", "String", "x y");
    text.error(out, "a", "1.3.6.2", "timeout");
    const LineFormat prefixed(false, true);
    // An empty value still gets the blank after "String:".
    prefixed.value(out, "[::1]:1161", "1.3.6.1", "String", "");
    const LineFormat asJson(true, false);
    asJson.value(out, "h\xff", "1.3.6.1", "Integer", "-5");
    // A JSON error line has an "error" key in place of "type" and "value".
    asJson.error(out, "h", "1.3.6.2", "noSuchObject");
    EXPECT_EQ(out,
              "1.3.6.1 = String: x y\n"
              "1.3.6.2 = error: timeout\n"
              "[::1]:1161 1.3.6.1 = String: \n"
              "{\"agent\":\"h\\ufffd\",\"oid\":\"1.3.6.1\",\"type\":\"Integer\",\"value\":\"-5\"}\n"
              "{\"agent\":\"h\",\"oid\":\"1.3.6.2\",\"error\":\"noSuchObject\"}\n");
}

TEST(ToolsLineFormat, TheShorterFormsAndTimeTicksAsDays) {
    const struct {
        LineForm form;
        bool prefix;
        bool durations;
        std::string lines;
    } cases[] = {
        {LineForm::Full, false, false, "1.3.6.1 = TimeTick: 8640001\n1.3.6.2 = String: 42\n1.3.6.3 = error: timeout\n"},
        {LineForm::Full, false, true,
         "1.3.6.1 = TimeTick: 8640001 (1 day, 0:00:00.01)\n1.3.6.2 = String: 42\n1.3.6.3 = error: timeout\n"},
        {LineForm::NoType, false, false, "1.3.6.1 = 8640001\n1.3.6.2 = 42\n1.3.6.3 = error: timeout\n"},
        {LineForm::Quick, true, true,
         "a 1.3.6.1 8640001 (1 day, 0:00:00.01)\na 1.3.6.2 42\na 1.3.6.3 error: timeout\n"},
        {LineForm::ValueOnly, false, false, "8640001\n42\nerror: timeout\n"},
        {LineForm::ValueOnly, true, false, "a 8640001\na 42\na error: timeout\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        // The four-argument form adds the text form and whether TimeTicks are shown as durations.
        const LineFormat format(false, c.prefix, c.form, c.durations);
        // 8640001 hundredths: 8640000 of them make one day, which leaves one hundredth, so the
        // duration shows "1 day, 0:00:00.01".
        format.value(out, "a", "1.3.6.1", "TimeTick", "8640001");
        // Only a TimeTick is a duration: a string of digits is not.
        format.value(out, "a", "1.3.6.2", "String", "42");
        format.error(out, "a", "1.3.6.3", "timeout");
        EXPECT_EQ(out, c.lines);
    }
    // JSON keeps the number and every key, whatever the text form.
    std::string out;
    // JSON ignores both ValueOnly and durations: the number and all four keys are kept.
    LineFormat(true, false, LineForm::ValueOnly, true).value(out, "a", "1.3.6.1", "TimeTick", "4200");
    EXPECT_EQ(out, "{\"agent\":\"a\",\"oid\":\"1.3.6.1\",\"type\":\"TimeTick\",\"value\":\"4200\"}\n");

    const struct {
        std::uint32_t ticks;
        const char* text;
    } durations[] = {
        {0, "0:00:00.00"},
        {4200, "0:00:42.00"},
        {359999, "0:59:59.99"},
        {8639999, "23:59:59.99"},
        {8640000, "1 day, 0:00:00.00"},
        {17280000, "2 days, 0:00:00.00"},
        {4294967295u, "497 days, 2:27:52.95"},
    };
    // For 4294967295: 497 days are 4294080000 hundredths, which leaves 887295, that is 8872.95
    // seconds or 2:27:52.95. The hours have no padding, minutes and seconds have two digits, and
    // "day" is singular for one.
    for (const auto& d : durations) EXPECT_EQ(durationText(d.ticks), d.text) << d.ticks;
}

TEST(ToolsOutcome, AUsageErrorThenNoAnswerThenAnObjectError) {
    // A fresh Tally reports kExitOk; in this order, each later call moves the status to the next,
    // more severe one.
    Tally tally;
    EXPECT_EQ(tally.status(), kExitOk);
    tally.objectError();
    EXPECT_EQ(tally.status(), kExitObjectError);
    tally.noAnswer();
    EXPECT_EQ(tally.status(), kExitNoAnswer);
    tally.usage();
    EXPECT_EQ(tally.status(), kExitUsage);
    // An SNMPv3 agent that refused us answered; settings the engine could
    // not use are ours to mend; silence and a name that does not resolve
    // are no answer.
    const struct {
        client::Status status;
        Ending ending;
        const char* word;
    } endings[] = {
        {client::Status::UnknownUserName, Ending::Refused, "unknownUserName"},
        {client::Status::UnsupportedSecurityLevel, Ending::Refused, "unsupportedSecurityLevel"},
        {client::Status::WrongDigest, Ending::Refused, "wrongDigest"},
        {client::Status::DecryptionError, Ending::Refused, "decryptionError"},
        {client::Status::UnknownEngineId, Ending::Refused, "unknownEngineID"},
        {client::Status::NotInTimeWindow, Ending::Refused, "notInTimeWindow"},
        {client::Status::AgentReport, Ending::Refused, "agentReport"},
        {client::Status::InvalidSecurity, Ending::BadSettings, "invalidSecurity"},
        {client::Status::Timeout, Ending::NoAnswer, "timeout"},
        {client::Status::Unresolved, Ending::NoAnswer, "unresolved"},
        {client::Status::InvalidTarget, Ending::NoAnswer, "unresolved"},
        {client::Status::SendFailed, Ending::NoAnswer, "sendFailed"},
    };
    // InvalidTarget is reported with the same word, "unresolved", as Unresolved.
    for (const auto& e : endings) {
        EXPECT_EQ(endingOf(e.status), e.ending) << e.word;
        EXPECT_STREQ(endingWord(e.status), e.word);
        Tally one;
        tallyEnding(one, e.status);
        // tallyEnding follows endingOf: Refused gives the object-error status, NoAnswer gives the
        // no-answer status, and BadSettings gives the usage status.
        EXPECT_EQ(one.status(), e.ending == Ending::Refused    ? kExitObjectError
                                : e.ending == Ending::NoAnswer ? kExitNoAnswer
                                                               : kExitUsage)
            << e.word;
    }
}

TEST(ToolsProgress, CountsTheAgentsAndShowsNothingUnlessAsked) {
    // With false the progress is not shown, but the counts are still kept.
    Progress progress(false);
    EXPECT_FALSE(progress.isShown());
    progress.answered();
    progress.answered();
    progress.silent();
    progress.failed();
    // Read an hour on: four agents over at least an hour show as 0/s, and the failed one counts
    // toward done without a word of its own.
    const std::string text = progress.text(std::chrono::steady_clock::now() + std::chrono::hours(1));
    EXPECT_EQ(text, "agents: 4 done, 2 answered, 1 silent, 0/s");
}

// Writes content to a file, reads it back through AgentFile and returns the agents; when cuts is
// given, it receives each line's cut flag in the same order.
std::vector<std::string> readAll(const std::string& content, std::vector<bool>* cuts = nullptr) {
    const char* name = "tools_test_agents.txt";
    std::FILE* file = std::fopen(name, "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return {};
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    std::vector<std::string> agents;
    {
        AgentFile agentFile(name);
        EXPECT_TRUE(agentFile.isOpen());
        std::string agent;
        bool cut = false;
        // next returns false both at the end and on a failure, so error() being 0 afterwards is
        // what tells a clean end.
        while (agentFile.next(agent, cut)) {
            agents.push_back(agent);
            if (cuts != nullptr) cuts->push_back(cut);
        }
        EXPECT_EQ(agentFile.error(), 0);
    }
    std::remove(name);
    return agents;
}

TEST(ToolsAgentFile, ReadsOneAgentALineAndSkipsBlanksAndComments) {
    EXPECT_EQ(readAll("a\nb\n"), (std::vector<std::string>{"a", "b"}));
    // CR LF endings, blank lines and comment lines are skipped, blanks around an agent are
    // dropped, and a last line with no newline is still read.
    EXPECT_EQ(readAll("a\r\n\r\n  # note\n\t[::1]:1161 \r\n#\nlast"),
              (std::vector<std::string>{"a", "[::1]:1161", "last"}));
    EXPECT_EQ(readAll(""), std::vector<std::string>{});
    EXPECT_EQ(readAll("\n\n   \n# only comments"), std::vector<std::string>{});
    // A NUL inside a line is kept as part of the agent; the explicit length 4 lets the literal
    // hold it.
    EXPECT_EQ(readAll(std::string("a\0b\n", 4)), std::vector<std::string>{std::string("a\0b", 3)});
    // A # after other text is part of the agent: only a line whose first non-blank byte is # is a
    // comment.
    EXPECT_EQ(readAll("host # not a comment\n"), std::vector<std::string>{"host # not a comment"});
}

TEST(ToolsAgentFile, KeepsTheBeginningOfALineTooLongAndSaysSo) {
    std::vector<bool> cuts;
    const std::string longLine(AgentFile::kMaxLine + 500, 'x');
    const std::vector<std::string> agents =
        readAll(std::string(AgentFile::kMaxLine, 'y') + "\n" + longLine + "\nafter\n", &cuts);
    ASSERT_EQ(agents.size(), 3u);
    EXPECT_EQ(agents[0], std::string(AgentFile::kMaxLine, 'y'));
    EXPECT_EQ(agents[1], std::string(AgentFile::kMaxLine, 'x'));
    EXPECT_EQ(agents[2], "after");
    // The long line's last 500 bytes are dropped, not returned as an agent of their own, so the
    // next agent read is "after".
    EXPECT_EQ(cuts, (std::vector<bool>{false, true, false}));
}

TEST(ToolsAgentFile, AFileThatCannotBeOpenedSaysWhy) {
    AgentFile file("no-such-folder/agents.txt");
    EXPECT_FALSE(file.isOpen());
    // A file that cannot be opened keeps a nonzero error code to report why.
    EXPECT_NE(file.error(), 0);
    std::string agent;
    bool cut = false;
    // next on a file that never opened gives no agent.
    EXPECT_FALSE(file.next(agent, cut));
}

}  // namespace
}  // namespace tools
}  // namespace quillow
