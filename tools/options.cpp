// SPDX-License-Identifier: MIT
#include "options.h"

#include <cstring>

#include "../client/target.h"
#include "../values/oid.h"

namespace quillow {
namespace tools {

namespace {

// A community is one OCTET STRING that agents take up to this length.
constexpr std::size_t kMaxCommunity = 255;

// A whole decimal number from 0 to `high`, digits only.
bool readCount(const std::string& text, std::uint64_t high, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (high - digit) / 10) return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

// Seconds with an optional fraction ("1", "0.5", "2.25", ".5") as whole
// milliseconds; digits past the third decimal are dropped. The engine
// counts each wait in 32-bit milliseconds.
bool readSeconds(const std::string& text, std::uint32_t& ms) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return false;
    std::uint64_t seconds = 0;
    if (!whole.empty() && !readCount(whole, 0xFFFFFFFFu / 1000, seconds)) return false;
    std::uint64_t total = seconds * 1000;
    std::uint64_t scale = 100;
    for (const char c : fraction) {
        if (c < '0' || c > '9') return false;
        total += static_cast<std::uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    if (total == 0 || total > 0xFFFFFFFFu) return false;
    ms = static_cast<std::uint32_t>(total);
    return true;
}

// The identifier as the library writes it; the library's rule for refusing
// a text is the one every identifier of the command line is held to.
bool canonicalOid(const std::string& text, std::string& out) {
    if (text.find('\0') != std::string::npos || SnmpOid::contentSizeOf(text.c_str()) == 0) return false;
    const SnmpOid oid(text.c_str());
    const char* written = oid.toText();
    out = written != nullptr ? written : text;
    return true;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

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

    // The value of an option: what follows its letter or its '=', or the next
    // argument.
    bool value(const std::string& name, const std::string& attached, bool hasAttached, std::string& out) {
        if (hasAttached) {
            out = attached;
            return true;
        }
        if (at_ + 1 >= argc_) {
            fail(name + " needs a value");
            return false;
        }
        out = argv_[++at_];
        return true;
    }

    void longOption(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        const std::string attached = hasValue ? arg.substr(equals + 1) : std::string();
        if (name == "--help" && !hasValue) {
            o_.help = true;
        } else if (name == "--version" && !hasValue) {
            o_.showVersion = true;
        } else if (name == "--json" && !hasValue) {
            o_.json = true;
        } else if (name == "--max-repetitions" && program_ == Program::Walk) {
            std::string text;
            std::uint64_t n = 0;
            if (!value(name, attached, hasValue, text)) return;
            if (!readCount(text, 0x7FFFFFFF, n) || n == 0) {
                fail("--max-repetitions takes a whole number from 1 to 2147483647, not " + quoted(text));
                return;
            }
            o_.maxRepetitions = static_cast<std::int32_t>(n);
        } else {
            fail("unknown option " + quoted(arg));
        }
    }

    void shortOption(const std::string& arg) {
        const char letter = arg[1];
        const std::string name = arg.substr(0, 2);
        const bool hasAttached = arg.size() > 2;
        const std::string attached = arg.substr(2);
        if ((letter == 'h' || letter == 'V') && !hasAttached) {
            (letter == 'h' ? o_.help : o_.showVersion) = true;
            return;
        }
        if (std::strchr(program_ == Program::Get ? "vctrf" : "vctr", letter) == nullptr) {
            fail("unknown option " + quoted(arg));
            return;
        }
        std::string text;
        if (!value(name, attached, hasAttached, text)) return;
        std::uint64_t n = 0;
        switch (letter) {
            case 'v':
                if (text == "1") {
                    o_.version = client::Version::V1;
                } else if (text == "2c") {
                    o_.version = client::Version::V2c;
                } else {
                    fail("-v takes 1 or 2c, not " + quoted(text));
                }
                break;
            case 'c':
                if (text.size() > kMaxCommunity) {
                    fail("-c takes a community of at most 255 bytes");
                } else {
                    o_.community = text;
                }
                break;
            case 't':
                if (!readSeconds(text, o_.timeoutMs)) {
                    fail("-t takes seconds from 0.001 to 4294967, fractions allowed, not " + quoted(text));
                }
                break;
            case 'r':
                // The engine counts attempts in 32 bits: one more than the
                // retries must fit.
                if (!readCount(text, 0xFFFFFFFEu, n)) {
                    fail("-r takes a whole number from 0 to 4294967294, not " + quoted(text));
                } else {
                    o_.retries = static_cast<std::uint32_t>(n);
                }
                break;
            case 'f':
                if (text.empty()) {
                    fail("-f takes a file name ('-' for standard input)");
                } else {
                    o_.fromFile = true;
                    o_.agentFile = text;
                }
                break;
            default: break;
        }
    }

    void agent(const std::string& text) {
        client::TargetText target;
        if (!client::parseTarget(text, target)) {
            fail("not an agent (host, host:port, [v6address] or [v6address]:port): " + quoted(text));
            return;
        }
        o_.agent = text;
    }

    void oid(const std::string& text) {
        std::string canonical;
        if (!canonicalOid(text, canonical)) {
            fail("not an object identifier (dotted decimal, such as 1.3.6.1.2.1.1.1.0): " + quoted(text));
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
            fail("one subtree at most, but " + quoted(words[at]) + " and " + quoted(words[at + 1]) + " given");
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

}  // namespace

const char* programName(Program program) { return program == Program::Get ? "quillow-get" : "quillow-walk"; }

bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error) {
    options = Options();
    error.clear();
    return Parser(program, argc, argv, options).run(error);
}

std::string usageText(Program program) {
    const std::string common =
        "  -v 1|2c        the SNMP version (default 2c)\n"
        "  -c COMMUNITY   the community (default public)\n"
        "  -t SECONDS     how long to wait for each reply, fractions allowed (default 1)\n"
        "  -r RETRIES     how many times a request is sent again when no reply comes (default 1)\n";
    const std::string forms =
        "AGENT is host, host:port, [v6address] or [v6address]:port (port 161 unless given).\n"
        "OIDs are dotted decimal (1.3.6.1.2.1.1.1.0).\n";
    const std::string exits =
        "Exit status: 0 every object gave a value, 1 usage, 2 an agent did not answer\n"
        "(or did not resolve), 4 an object came back as an error or exception, 5 the\n"
        "output could not be written.\n";
    if (program == Program::Get) {
        return "Usage: quillow-get [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json] AGENT OID...\n"
               "       quillow-get [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json] -f FILE OID...\n"
               "Fetches SNMP objects, one GET per agent, and prints one line per object\n"
               "in the order asked: OID = TYPE: VALUE, or OID = error: REASON.\n"
               "\n" +
               common +
               "  -f FILE        polls every agent that FILE lists, one a line ('-': standard input;\n"
               "                 blank lines and lines starting with # are skipped), many at once;\n"
               "                 each line of output then starts with the agent, in the order\n"
               "                 the agents answer\n"
               "  --json         one JSON object per line: agent, oid, and type and value, or error\n"
               "  --help         this text; --version: the version\n"
               "\n" +
               forms + exits;
    }
    return std::string(
               "Usage: quillow-walk [-v 1|2c] [-c COMMUNITY] [-t SECONDS] [-r RETRIES] [--json]\n"
               "                    [--max-repetitions N] AGENT [OID]\n"
               "Reads every object under OID (default ") +
           kDefaultWalkRoot +
           "), with GETBULK on SNMPv2c and\n"
           "GETNEXT on SNMPv1, and prints one line per object: OID = TYPE: VALUE. When\n"
           "nothing is under OID, the object OID itself is fetched. A walk that ends early\n"
           "says why on a last line: OID = error: REASON.\n"
           "\n" +
           common +
           "  --max-repetitions N\n"
           "                 objects asked for in each GETBULK (default " +
           std::to_string(kDefaultMaxRepetitions) +
           ")\n"
           "  --json         one JSON object per line: agent, oid, and type and value, or error\n"
           "  --help         this text; --version: the version\n"
           "\n" +
           forms + exits;
}

}  // namespace tools
}  // namespace quillow
