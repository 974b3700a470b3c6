// SPDX-License-Identifier: MIT
#include "options.h"

#include <cstdio>

#include "../client/target.h"
#include "../values/oid.h"
#include "../values/strict.h"
#include "exit_status.h"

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

// What each row does with its option's value: the options' field set, or
// false and `why`, which follows the option as typed in the usage error.

bool takeVersion(Options& o, const std::string& value, std::string& why) {
    if (value == "1") {
        o.version = client::Version::V1;
    } else if (value == "2c") {
        o.version = client::Version::V2c;
    } else {
        why = "takes 1 or 2c, not " + shownArgument(value);
        return false;
    }
    return true;
}

bool takeCommunity(Options& o, const std::string& value, std::string& why) {
    if (value.size() > client::kMaxCommunity) {
        why = "takes a community of at most " + std::to_string(client::kMaxCommunity) + " bytes";
        return false;
    }
    o.community = value;
    return true;
}

bool takeTimeout(Options& o, const std::string& value, std::string& why) {
    std::uint64_t ms = 0;
    if (!readFixed(value, 3, 1, kMostTimeoutMs, ms)) {
        why = "takes seconds from 0.001 to " + std::to_string(kMostTimeoutMs / 1000) + ", fractions allowed, not " +
              shownArgument(value);
        return false;
    }
    o.timeoutMs = static_cast<std::uint32_t>(ms);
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
    o.retries = static_cast<std::uint32_t>(n);
    return true;
}

bool takeAgentFile(Options& o, const std::string& value, std::string& why) {
    if (value.empty()) {
        why = "takes a file name ('-' for standard input)";
        return false;
    }
    o.fromFile = true;
    o.agentFile = value;
    return true;
}

bool takeMaxRepetitions(Options& o, const std::string& value, std::string& why) {
    std::uint64_t n = 0;
    if (!readUnsigned(value, 1, 0x7FFFFFFF, n)) {
        why = "takes a whole number from 1 to 2147483647, not " + shownArgument(value);
        return false;
    }
    o.maxRepetitions = static_cast<std::int32_t>(n);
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
std::string defaultVersion(const Options& d) { return d.version == client::Version::V1 ? "1" : "2c"; }
std::string defaultCommunity(const Options& d) { return d.community; }
std::string defaultTimeout(const Options& d) { return secondsText(d.timeoutMs); }
std::string defaultRetries(const Options& d) { return std::to_string(d.retries); }
std::string defaultMaxRepetitions(const Options& d) { return std::to_string(d.maxRepetitions); }

// The options of every program, in the order --help lists them. A program
// is given the rows whose `programs` name it; an option it lacks is unknown
// to it, as though the row were not there.
const std::vector<OptionRow> kOptionTable = {
    {'v', nullptr, "1|2c", kForAll, "the SNMP version", defaultVersion, takeVersion},
    {'c', nullptr, "COMMUNITY", kForAll, "the community, up to 255 bytes", defaultCommunity, takeCommunity},
    {'t', nullptr, "SECONDS", kForAll, "how long to wait for each reply, fractions allowed", defaultTimeout,
     takeTimeout},
    {'r', nullptr, "RETRIES", kForAll, "how many times a request is sent again when no reply comes", defaultRetries,
     takeRetries},
    {'f', nullptr, "FILE", kForGet,
     "polls every agent that FILE lists, one a line ('-': standard input; blank lines and lines starting with # "
     "are skipped), many at once; each line of output then starts with the agent, in the order the agents "
     "answer",
     nullptr, takeAgentFile},
    {'\0', "rate", "N", kForGet,
     "starts at most N requests a second, fractions allowed, so that many agents polled with -f do not flood a "
     "shared link (default: no limit)",
     nullptr, takeRate},
    {'\0', "max-repetitions", "N", kForWalk, "objects asked for in each GETBULK", defaultMaxRepetitions,
     takeMaxRepetitions},
    {'\0', "json", nullptr, kForAll, "one JSON object per line: agent, oid, and type and value, or error", nullptr,
     takeJson},
    {'h', "help", nullptr, kForAll, "this text", nullptr, takeHelp},
    {'V', "version", nullptr, kForAll, "the version", nullptr, takeShowVersion},
};

bool isFor(const OptionRow& row, Program program) { return (row.programs & programBit(program)) != 0; }

// The program's row for a letter or a long name; null when the program has
// none, so that another program's option is as unknown as a typing error.
const OptionRow* findLetter(char letter, Program program) {
    for (const OptionRow& row : kOptionTable) {
        if (row.letter == letter && isFor(row, program)) return &row;
    }
    return nullptr;
}

const OptionRow* findName(const std::string& name, Program program) {
    for (const OptionRow& row : kOptionTable) {
        if (row.name != nullptr && name == row.name && isFor(row, program)) return &row;
    }
    return nullptr;
}

// An identifier under the strict rule, as the library writes it.
bool canonicalOid(const std::string& text, std::string& out) {
    if (!isStrictOid(text)) return false;
    const SnmpOid oid(text.c_str());
    const char* written = oid.toText();
    out = written != nullptr ? written : text;
    return true;
}

class Parser {
public:
    Parser(Program program, int argc, const char* const* argv, Options& options)
        : program_(program), argc_(argc), argv_(argv), o_(options) {}

    bool run(std::string& error) {
        std::vector<std::string> positional;
        bool optionsEnd = false;
        for (at_ = 1; at_ < argc_; ++at_) {
            const std::string arg = argv_[at_];
            if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
                positional.push_back(arg);
            } else if (arg == "--") {
                optionsEnd = true;
            } else if (arg.compare(0, 2, "--") == 0) {
                longOption(arg);
            } else {
                shortOption(arg);
            }
        }
        if (o_.help || o_.showVersion) return true;
        if (error_.empty()) positionals(positional);
        error = error_;
        return error_.empty();
    }

private:
    void fail(const std::string& why) {
        if (error_.empty()) error_ = why;
    }

    // Gives the row its value: what was attached to the option, or else the
    // next argument.
    void apply(const OptionRow& row, const std::string& shown, bool hasAttached, const std::string& attached) {
        std::string value;
        if (row.valueName != nullptr) {
            if (hasAttached) {
                value = attached;
            } else if (at_ + 1 < argc_) {
                value = argv_[++at_];
            } else {
                fail(shown + " needs a value");
                return;
            }
        }
        std::string why;
        if (!row.take(o_, value, why)) fail(shown + " " + why);
    }

    void longOption(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const bool hasValue = equals != std::string::npos;
        const OptionRow* row = findName(name, program_);
        if (row == nullptr || (hasValue && row->valueName == nullptr)) {
            fail("unknown option " + shownArgument(arg));
            return;
        }
        apply(*row, "--" + name, hasValue, hasValue ? arg.substr(equals + 1) : std::string());
    }

    void shortOption(const std::string& arg) {
        const OptionRow* row = findLetter(arg[1], program_);
        const bool hasAttached = arg.size() > 2;
        // A letter without a value stands alone: "-hx" is no option.
        if (row == nullptr || (hasAttached && row->valueName == nullptr)) {
            fail("unknown option " + shownArgument(arg));
            return;
        }
        apply(*row, arg.substr(0, 2), hasAttached, arg.substr(2));
    }

    void agent(const std::string& text) {
        client::TargetText target;
        if (!client::parseTarget(text, target)) {
            fail(
                "not an agent (host, host:port, [v6address], [v6address]:port or v6address, after an optional udp: "
                "or udp6:): " +
                shownArgument(text));
            return;
        }
        o_.agent = text;
    }

    void oid(const std::string& text) {
        std::string canonical;
        if (!canonicalOid(text, canonical)) {
            fail("not an object identifier (dotted decimal, such as 1.3.6.1.2.1.1.1.0): " + shownArgument(text));
            return;
        }
        o_.oids.push_back(canonical);
    }

    void positionals(const std::vector<std::string>& words) {
        std::size_t at = 0;
        const bool needsAgent = program_ == Program::Walk || !o_.fromFile;
        if (needsAgent) {
            if (words.empty()) {
                fail("no agent given");
                return;
            }
            agent(words[at++]);
        }
        if (program_ == Program::Get && at == words.size()) {
            fail("no object identifier given");
            return;
        }
        if (program_ == Program::Walk && words.size() - at > 1) {
            fail("one subtree at most, but " + shownArgument(words[at]) + " and " + shownArgument(words[at + 1]) +
                 " given");
            return;
        }
        for (; at < words.size() && error_.empty(); ++at) oid(words[at]);
        if (program_ == Program::Walk && o_.oids.empty() && error_.empty()) oid(kDefaultWalkRoot);
    }

    Program program_;
    int argc_;
    const char* const* argv_;
    Options& o_;
    int at_ = 1;
    std::string error_;
};

// --help's lines are at most this wide, and an option's help starts in this
// column.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpColumn = 24;

// Appends the words of `text` to `out`, which already holds `used`
// characters of the current line, breaking lines before kHelpWidth and
// starting each new one with `indent` blanks.
void wrap(std::string& out, std::size_t used, const std::string& text, std::size_t indent) {
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!first && used + 1 + word.size() > kHelpWidth) {
            out += '\n';
            out.append(indent, ' ');
            used = indent;
        } else if (!first) {
            out += ' ';
            ++used;
        }
        out += word;
        used += word.size();
        first = false;
        at = end + 1;
    }
    out += '\n';
}

// The option lines of --help, one row of the table each: the letter and the
// long name, the value's name, then the help wrapped in its column.
std::string optionLines(Program program) {
    const Options defaults;
    std::string out;
    for (const OptionRow& row : kOptionTable) {
        if (!isFor(row, program)) continue;
        std::string left = "  ";
        if (row.letter != '\0') left += std::string("-") + row.letter;
        if (row.letter != '\0' && row.name != nullptr) left += ", ";
        if (row.name != nullptr) left += std::string("--") + row.name;
        if (row.valueName != nullptr) left += std::string(" ") + row.valueName;
        std::string help = row.help;
        if (row.shownDefault != nullptr) help += " (default " + row.shownDefault(defaults) + ")";
        out += left;
        if (left.size() + 2 > kHelpColumn) {
            out += '\n';
            out.append(kHelpColumn, ' ');
        } else {
            out.append(kHelpColumn - left.size(), ' ');
        }
        wrap(out, kHelpColumn, help, kHelpColumn);
    }
    return out;
}

// Each exit status the program gives, and what it means there; the manual
// pages and README say the same.
struct ExitLine {
    int status;
    const char* get;
    const char* walk;
};
const ExitLine kExitLines[] = {
    {kExitOk, "every object of every agent gave a value",
     "the walk read the whole subtree (or the leaf it names) and every object had a value"},
    {kExitUsage, "usage: a bad argument, or a file that cannot be read", "usage: a bad argument"},
    {kExitNoAnswer,
     "some agent gave no answer: it stayed silent through every retry, its name did not resolve, or its request "
     "could not be sent",
     "the agent gave no answer: it stopped answering during the walk, its name did not resolve, or a request "
     "could not be sent"},
    {kExitObjectError, "every agent answered, and some object came back as an error-status, an exception, or missing",
     "the agent answered with an error-status or looped, or nothing is under the subtree nor at it"},
    {kExitOutputFailed, "the output could not be written (a full disk, a closed standard output)",
     "the output could not be written (a full disk, a closed standard output)"},
};

std::string exitLines(Program program) {
    std::string out = "Exit status:\n";
    for (const ExitLine& line : kExitLines) {
        const std::string left = "  " + std::to_string(line.status) + "  ";
        out += left;
        wrap(out, left.size(), program == Program::Get ? line.get : line.walk, left.size());
    }
    return out;
}

// A sentence of --help, wrapped to its width.
std::string paragraph(const std::string& text) {
    std::string out;
    wrap(out, 0, text, 0);
    return out;
}

}  // namespace

const std::vector<OptionRow>& optionTable() { return kOptionTable; }

const char* programName(Program program) { return program == Program::Get ? "quillow-get" : "quillow-walk"; }

std::string escapedControls(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string shownArgument(const std::string& text) { return "'" + escapedControls(text) + "'"; }

bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options();
    error.clear();
    return Parser(program, argc, argv, options).run(error);
}

std::string usageText(Program program) {
    std::string out;
    if (program == Program::Get) {
        out +=
            "Usage: quillow-get [OPTION]... AGENT OID...\n"
            "       quillow-get [OPTION]... -f FILE OID...\n" +
            paragraph(
                "Fetches SNMP objects, one GET per agent, and prints one line per object in the order asked: OID "
                "= TYPE: VALUE, or OID = error: REASON.");
    } else {
        out += "Usage: quillow-walk [OPTION]... AGENT [OID]\n" +
               paragraph(std::string("Reads every object under OID (default ") + kDefaultWalkRoot +
                         "), with GETBULK on SNMPv2c and GETNEXT on SNMPv1, and prints one line per object: OID = "
                         "TYPE: VALUE. When nothing is under OID, the object OID itself is fetched. A walk that ends "
                         "early says why on a last line: OID = error: REASON.");
    }
    out += "\nOptions:\n" + optionLines(program) + "\n";
    out += paragraph(
        "AGENT is host, host:port, [v6address], [v6address]:port or a bare v6address (port 161 unless given), "
        "optionally after udp: (IPv4 only) or udp6: (IPv6 only).");
    out += paragraph(
        "OIDs are dotted decimal (1.3.6.1.2.1.1.1.0): digits between single dots, one leading dot "
        "allowed.");
    out += paragraph(
        "TYPE is Integer, String, HexString (a string with unprintable bytes, shown as two hex digits a byte), OID, "
        "IpAddress, Counter, Gauge, TimeTick, Counter64 or Opaque.");
    out += exitLines(program);
    return out;
}

}  // namespace tools
}  // namespace quillow
