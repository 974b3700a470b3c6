// SPDX-License-Identifier: MIT
// The option table of quillow-get, quillow-walk and quillow-set, and what
// each row does with its value.
#include <cstdio>

#include "../client/target.h"
#include "../security/keys.h"
#include "../values/strict.h"
#include "options.h"

namespace quillow {
namespace tools {

namespace {

// The engine counts each wait in 32-bit milliseconds.
constexpr std::uint64_t kMostTimeoutMs = 0xFFFFFFFFu;

// Milliseconds as seconds with the fewest decimals: 1000 "1", 1500 "1.5".
std::string secondsText(std::uint32_t ms) {
    std::string text = std::to_string(ms / 1000);
    std::uint32_t rest = ms % 1000;
    if (rest == 0) return text;
    text += '.';
    for (std::uint32_t place = 100; rest != 0; place /= 10) {
        text += static_cast<char>('0' + rest / place);
        rest %= place;
    }
    return text;
}

bool sameLetters(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// What each row does with its option's value: the options' field set, or
// false and `why`, which follows the option as typed in the usage error.

bool takeVersion(Options& o, const std::string& value, std::string& why) {
    if (value == "1") {
        o.settings.version = client::Version::V1;
    } else if (value == "2c") {
        o.settings.version = client::Version::V2c;
    } else if (value == "3") {
        o.settings.version = client::Version::V3;
    } else {
        why = "takes 1, 2c or 3, not " + shownArgument(value);
        return false;
    }
    return true;
}

bool takeCommunity(Options& o, const std::string& value, std::string& why) {
    if (value.size() > client::kMaxCommunity) {
        why = "takes a community of at most " + std::to_string(client::kMaxCommunity) + " bytes";
        return false;
    }
    o.settings.community = value;
    return true;
}

// The levels by the names net-snmp's -l takes, and the short ones of its
// agent's configuration, in any case.
bool takeLevel(Options& o, const std::string& value, std::string& why) {
    const struct {
        const char* name;
        const char* shortName;
        client::SecurityLevel level;
    } levels[] = {
        {"noAuthNoPriv", "noauth", client::SecurityLevel::NoAuthNoPriv},
        {"authNoPriv", "auth", client::SecurityLevel::AuthNoPriv},
        {"authPriv", "priv", client::SecurityLevel::AuthPriv},
    };
    for (const auto& level : levels) {
        if (sameLetters(value, level.name) || sameLetters(value, level.shortName)) {
            o.settings.level = level.level;
            o.settings.levelGiven = true;
            return true;
        }
    }
    why = "takes noAuthNoPriv, authNoPriv or authPriv, not " + shownArgument(value);
    return false;
}

bool takeUser(Options& o, const std::string& value, std::string&) {
    o.settings.user = value;
    return true;
}

bool takeAuthProtocol(Options& o, const std::string& value, std::string& why) {
    const std::optional<security::AuthProtocol> protocol = security::parseAuthProtocol(value);
    if (!protocol) {
        why = "takes MD5, SHA, SHA-224, SHA-256, SHA-384 or SHA-512, not " + shownArgument(value);
        return false;
    }
    o.settings.authProtocol = *protocol;
    return true;
}

bool takePrivProtocol(Options& o, const std::string& value, std::string& why) {
    const std::optional<security::PrivProtocol> protocol = security::parsePrivProtocol(value);
    if (!protocol) {
        why = "takes DES, AES, AES192, AES256, AES192C or AES256C, not " + shownArgument(value);
        return false;
    }
    o.settings.privProtocol = *protocol;
    return true;
}

// A secret's length is checked once the version is known: an SNMPv2c run
// is not refused for the SNMPv3 pass phrase the environment holds.
bool takeAuthPassphrase(Options& o, const std::string& value, std::string&) {
    o.settings.authPassphrase = value;
    o.settings.authKeyHex.clear();
    return true;
}
bool takeAuthKey(Options& o, const std::string& value, std::string&) {
    o.settings.authKeyHex = value;
    o.settings.authPassphrase.clear();
    return true;
}
bool takePrivPassphrase(Options& o, const std::string& value, std::string&) {
    o.settings.privPassphrase = value;
    o.settings.privKeyHex.clear();
    return true;
}
bool takePrivKey(Options& o, const std::string& value, std::string&) {
    o.settings.privKeyHex = value;
    o.settings.privPassphrase.clear();
    return true;
}

bool takeContextName(Options& o, const std::string& value, std::string&) {
    o.settings.contextName = value;
    return true;
}

// RFC 3411's SnmpEngineID: 5 to 32 bytes.
bool readEngineId(const std::string& value, std::string& into, std::string& why) {
    security::SecretBytes bytes;
    if (security::parseHexKey(value, bytes) != security::Status::Ok || bytes.size() < 5 || bytes.size() > 32) {
        why = "takes an engine ID of 5 to 32 bytes in hexadecimal, not " + shownArgument(value);
        return false;
    }
    into.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}
bool takeEngineId(Options& o, const std::string& value, std::string& why) {
    return readEngineId(value, o.settings.engineId, why);
}
bool takeContextEngineId(Options& o, const std::string& value, std::string& why) {
    return readEngineId(value, o.settings.contextEngineId, why);
}

bool takeTimeout(Options& o, const std::string& value, std::string& why) {
    std::uint64_t ms = 0;
    if (!readFixed(value, 3, 1, kMostTimeoutMs, ms)) {
        why = "takes seconds from 0.001 to " + std::to_string(kMostTimeoutMs / 1000) + ", fractions allowed, not " +
              shownArgument(value);
        return false;
    }
    o.settings.timeoutMs = static_cast<std::uint32_t>(ms);
    return true;
}

bool takeRetries(Options& o, const std::string& value, std::string& why) {
    // The engine counts attempts in 32 bits: one more than the retries must
    // fit.
    std::uint64_t n = 0;
    if (!readUnsigned(value, 0, 0xFFFFFFFEu, n)) {
        why = "takes a whole number from 0 to 4294967294, not " + shownArgument(value);
        return false;
    }
    o.settings.retries = static_cast<std::uint32_t>(n);
    return true;
}

bool takeFileName(std::string& into, const std::string& value, std::string& why, const char* takes) {
    if (value.empty()) {
        why = std::string("takes a file name") + takes;
        return false;
    }
    into = value;
    return true;
}
bool takeAgentFile(Options& o, const std::string& value, std::string& why) {
    o.fromFile = true;
    return takeFileName(o.agentFile, value, why, " ('-' for standard input)");
}
bool takeCredentials(Options& o, const std::string& value, std::string& why) {
    return takeFileName(o.credentialsFile, value, why, "");
}

bool takeMaxRepetitions(Options& o, const std::string& value, std::string& why) {
    std::uint64_t n = 0;
    if (!readUnsigned(value, 1, 0x7FFFFFFF, n)) {
        why = "takes a whole number from 1 to 2147483647, not " + shownArgument(value);
        return false;
    }
    o.settings.maxRepetitions = static_cast<std::int32_t>(n);
    return true;
}

// Up to a million requests a second: more than any link this is meant to
// spare carries; thousandths, so that a slow link may take one every few
// seconds.
constexpr std::uint64_t kMostRateThousandths = 1000000000;

bool takeRate(Options& o, const std::string& value, std::string& why) {
    std::uint64_t thousandths = 0;
    if (!readFixed(value, 3, 1, kMostRateThousandths, thousandths)) {
        why = "takes requests a second from 0.001 to 1000000, fractions allowed, not " + shownArgument(value);
        return false;
    }
    o.requestsPerSecond = static_cast<double>(thousandths) / 1000.0;
    return true;
}

// The letters of net-snmp's -O that mean something here, each changing what
// the ones before it set: v, q and Q the line's form (v the strongest, as
// -Oqv prints the value alone there too), t and d the TimeTicks. n asks for
// identifiers as numbers, which they always are, so that -On typed from
// habit does no harm.
bool takeOutputForm(Options& o, const std::string& value, std::string& why) {
    if (value.empty()) {
        why = "takes one or more of the letters v, q, Q, t, d and n";
        return false;
    }
    Options changed = o;
    for (const char letter : value) {
        switch (letter) {
            case 'v': changed.form = LineForm::ValueOnly; break;
            case 'q':
                if (changed.form != LineForm::ValueOnly) changed.form = LineForm::Quick;
                break;
            case 'Q':
                if (changed.form == LineForm::Full) changed.form = LineForm::NoType;
                break;
            case 't': changed.ticks = TicksForm::Number; break;
            case 'd': changed.ticks = TicksForm::Duration; break;
            case 'n': break;
            default: why = "takes the letters v, q, Q, t, d and n, not " + shownArgument(value); return false;
        }
    }
    o.form = changed.form;
    o.ticks = changed.ticks;
    return true;
}

bool takeJson(Options& o, const std::string&, std::string&) {
    o.json = true;
    return true;
}
bool takeHelp(Options& o, const std::string&, std::string&) {
    o.help = true;
    return true;
}
bool takeShowVersion(Options& o, const std::string&, std::string&) {
    o.showVersion = true;
    return true;
}

// The defaults as --help shows them, read from a default-made Options, so
// that the help cannot name another default than the parser starts from.
std::string defaultVersion(const Options& d) { return d.settings.version == client::Version::V1 ? "1" : "2c"; }
std::string defaultCommunity(const Options& d) { return d.settings.community; }
std::string defaultTimeout(const Options& d) { return secondsText(d.settings.timeoutMs); }
std::string defaultRetries(const Options& d) { return std::to_string(d.settings.retries); }
std::string defaultMaxRepetitions(const Options& d) { return std::to_string(d.settings.maxRepetitions); }

constexpr unsigned kForMany = kForGet | kForWalk;

// The options of every program, in the order --help lists them. A program
// is given the rows whose `programs` name it; an option it lacks is unknown
// to it, as though the row were not there.
const std::vector<OptionRow> kOptionTable = {
    {"v", nullptr, "1|2c|3", kForAll, true, nullptr, "the SNMP version", defaultVersion, takeVersion},
    {"c", nullptr, "COMMUNITY", kForAll, true, "QUILLOW_COMMUNITY",
     "SNMPv1 and SNMPv2c: the community, up to 255 bytes", defaultCommunity, takeCommunity},
    {"l", nullptr, "LEVEL", kForAll, true, nullptr,
     "SNMPv3: the security level, noAuthNoPriv, authNoPriv or authPriv (default: the highest that the secrets given "
     "allow)",
     nullptr, takeLevel},
    {"u", nullptr, "USER", kForAll, true, nullptr, "SNMPv3: the user", nullptr, takeUser},
    {"a", nullptr, "PROTOCOL", kForAll, true, nullptr,
     "SNMPv3: the authentication protocol, MD5, SHA, SHA-224, SHA-256, SHA-384 or SHA-512 (default SHA)", nullptr,
     takeAuthProtocol},
    {"A", nullptr, "PASSPHRASE", kForAll, true, "QUILLOW_AUTH_PASSPHRASE",
     "SNMPv3: the authentication pass phrase, 8 bytes or more", nullptr, takeAuthPassphrase},
    {"3k", "auth-key", "HEX", kForAll, true, "QUILLOW_AUTH_KEY",
     "SNMPv3: the localised authentication key in hexadecimal, in place of -A", nullptr, takeAuthKey},
    {"x", nullptr, "PROTOCOL", kForAll, true, nullptr,
     "SNMPv3: the privacy protocol, DES, AES, AES192, AES256, AES192C or AES256C (default AES)", nullptr,
     takePrivProtocol},
    {"X", nullptr, "PASSPHRASE", kForAll, true, "QUILLOW_PRIV_PASSPHRASE",
     "SNMPv3: the privacy pass phrase, 8 bytes or more", nullptr, takePrivPassphrase},
    {"3K", "priv-key", "HEX", kForAll, true, "QUILLOW_PRIV_KEY",
     "SNMPv3: the localised privacy key in hexadecimal, in place of -X", nullptr, takePrivKey},
    {"n", nullptr, "CONTEXT", kForAll, true, nullptr, "SNMPv3: the context name (default: none)", nullptr,
     takeContextName},
    {"e", nullptr, "ENGINEID", kForAll, true, nullptr,
     "SNMPv3: the agent's engine ID in hexadecimal, which spares the discovery", nullptr, takeEngineId},
    {"E", nullptr, "ENGINEID", kForAll, true, nullptr,
     "SNMPv3: the context engine ID in hexadecimal (default: the agent's)", nullptr, takeContextEngineId},
    {nullptr, "credentials", "FILE", kForAll, false, nullptr,
     "reads settings from FILE ('-': standard input), written as on the command line, such as -u ops -A \"a pass "
     "phrase\"; only its owner may read it",
     nullptr, takeCredentials},
    {"t", nullptr, "SECONDS", kForAll, true, nullptr, "how long to wait for each reply, fractions allowed",
     defaultTimeout, takeTimeout},
    {"r", nullptr, "RETRIES", kForAll, true, nullptr, "how many times a request is sent again when no reply comes",
     defaultRetries, takeRetries},
    {"f", nullptr, "FILE", kForMany, false, nullptr,
     "asks every agent that FILE lists, one a line, many at once, with settings of its own after it if need be "
     "(192.0.2.7 -c harbour); '-' is standard input; each line of output then starts with the agent, the agents "
     "in the order they answer",
     nullptr, takeAgentFile},
    {nullptr, "rate", "N", kForMany, false, nullptr,
     "starts at most N requests a second, fractions allowed, so that many agents polled with -f do not flood a "
     "shared link (default: no limit)",
     nullptr, takeRate},
    {nullptr, "max-repetitions", "N", kForWalk, true, nullptr, "objects asked for in each GETBULK",
     defaultMaxRepetitions, takeMaxRepetitions},
    {"O", nullptr, "LETTERS", kForAll, false, nullptr,
     "the text lines: v the value alone, q the identifier and the value, Q the identifier = the value; t TimeTicks "
     "as a number, d also as days and time (the default on a terminal)",
     nullptr, takeOutputForm},
    {nullptr, "json", nullptr, kForAll, false, nullptr,
     "one JSON object per line: agent, oid, and type and value, or error", nullptr, takeJson},
    {"h", "help", nullptr, kForAll, false, nullptr, "this text", nullptr, takeHelp},
    {"V", "version", nullptr, kForAll, false, nullptr, "the version", nullptr, takeShowVersion},
};

}  // namespace

const std::vector<OptionRow>& optionTable() { return kOptionTable; }

const char* programName(Program program) {
    switch (program) {
        case Program::Get: return "quillow-get";
        case Program::Walk: return "quillow-walk";
        default: return "quillow-set";
    }
}

}  // namespace tools
}  // namespace quillow
