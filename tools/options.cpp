// SPDX-License-Identifier: MIT
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../client/target.h"
#include "../values/oid.h"
#include "../values/strict.h"
#include "set_values.h"
#include "settings.h"

namespace quillow {
namespace tools {

namespace {

bool isFor(const OptionRow& row, Program program) { return (row.programs & programBit(program)) != 0; }

// Where the words come from: the command line takes every option of its
// program; a line of -f FILE and a --credentials file only the agent's
// settings.
enum class Source { CommandLine, AgentLine, Credentials };

// One option as given: its row, how it was typed, and its value; `where`
// names the file and line it was read from, when it was.
struct Given {
    const OptionRow* row;
    std::string shown;
    std::string value;
    std::string where;
};

bool named(const Given& one, const char* name) {
    return one.row->name != nullptr && std::strcmp(one.row->name, name) == 0;
}

// An identifier under the strict rule, as the library writes it.
bool canonicalOid(const std::string& text, std::string& out) {
    if (!isStrictOid(text)) return false;
    const SnmpOid oid(text.c_str());
    const char* written = oid.toText();
    out = written != nullptr ? written : text;
    return true;
}

// A negative number (quillow-set's "i -5") is a value: no option is digits
// alone.
bool isNegativeNumber(const std::string& word) {
    return word.size() > 1 && word.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Reads words into the options they give and the other words, without
// taking any option yet, so that the sources can be taken in the order of
// their weight.
class Scanner {
public:
    Scanner(Program program, Source source) : program_(program), source_(source) {}

    // The first error is the one kept: later words are still read, so that
    // --help anywhere wins over it.
    void scan(const std::vector<std::string>& words, std::size_t first) {
        bool optionsEnd = false;
        for (at_ = first; at_ < words.size(); ++at_) {
            const std::string& word = words[at_];
            if (optionsEnd || word.size() < 2 || word[0] != '-' || isNegativeNumber(word)) {
                positional.push_back(word);
            } else if (word == "--" && source_ == Source::CommandLine) {
                optionsEnd = true;
            } else if (word.compare(0, 2, "--") == 0) {
                longOption(words, word);
            } else {
                shortOption(words, word);
            }
        }
    }

    std::vector<Given> given;
    std::vector<std::string> positional;
    std::string error;
    // How many options were read before the word at fault.
    std::size_t errorAt = 0;

private:
    bool allowed(const OptionRow& row) const {
        return isFor(row, program_) && (source_ == Source::CommandLine || row.perAgent);
    }

    void fail(const std::string& why) {
        if (!error.empty()) return;
        error = why;
        errorAt = given.size();
    }

    // Takes the option's value: what was attached to it, or else the next
    // word.
    void add(const std::vector<std::string>& words, const OptionRow& row, const std::string& shown, bool hasAttached,
             const std::string& attached) {
        Given one{&row, shown, std::string(), std::string()};
        if (row.valueName != nullptr) {
            if (hasAttached) {
                one.value = attached;
            } else if (at_ + 1 < words.size()) {
                one.value = words[++at_];
            } else {
                fail(shown + " needs a value");
                return;
            }
        }
        given.push_back(std::move(one));
    }

    void longOption(const std::vector<std::string>& words, const std::string& word) {
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const bool hasValue = equals != std::string::npos;
        for (const OptionRow& row : optionTable()) {
            if (row.name == nullptr || name != row.name || !isFor(row, program_)) continue;
            if (hasValue && row.valueName == nullptr) break;
            if (!allowed(row)) return notHere(word);
            add(words, row, "--" + name, hasValue, hasValue ? word.substr(equals + 1) : std::string());
            return;
        }
        fail("unknown option " + shownArgument(word));
    }

    // The row whose letters start the word after its dash: "3k" before any
    // one-letter row could take "3" with "k" attached.
    void shortOption(const std::vector<std::string>& words, const std::string& word) {
        const OptionRow* found = nullptr;
        std::size_t length = 0;
        for (const OptionRow& row : optionTable()) {
            if (row.letters == nullptr || !isFor(row, program_)) continue;
            const std::size_t n = std::char_traits<char>::length(row.letters);
            if (n > length && word.compare(1, n, row.letters) == 0) {
                found = &row;
                length = n;
            }
        }
        const bool hasAttached = found != nullptr && word.size() > 1 + length;
        // A letter without a value stands alone: "-hx" is no option.
        if (found == nullptr || (hasAttached && found->valueName == nullptr)) {
            fail("unknown option " + shownArgument(word));
            return;
        }
        if (!allowed(*found)) return notHere(word);
        add(words, *found, word.substr(0, 1 + length), hasAttached, word.substr(1 + length));
    }

    void notHere(const std::string& word) {
        fail(shownArgument(word) + " is an option of the command line, not of an agent's settings");
    }

    Program program_;
    Source source_;
    std::size_t at_ = 0;
};

// Takes each option given, in order; false with `error` at the first that
// cannot be used, named as it was given (an option, or the variable of the
// environment that stood for it).
bool takeAll(Options& options, const std::vector<Given>& given, std::string& error) {
    for (const Given& one : given) {
        std::string why;
        if (!one.row->take(options, one.value, why)) {
            error = one.where + one.shown + " " + why;
            return false;
        }
    }
    return true;
}

// The error of words the scanner refused, in the order typed: an option
// before the word at fault whose value cannot be used comes first.
std::string firstError(const Scanner& scanner) {
    Options scratch;
    const std::vector<Given> before(scanner.given.begin(),
                                    scanner.given.begin() + static_cast<std::ptrdiff_t>(scanner.errorAt));
    std::string error;
    return takeAll(scratch, before, error) ? scanner.error : error;
}

const char* systemEnvironment(const char* name) { return std::getenv(name); }

// The secrets of the environment, as options given.
std::vector<Given> environmentOptions(Program program, EnvironmentReader read) {
    std::vector<Given> given;
    for (const OptionRow& row : optionTable()) {
        if (row.environment == nullptr || !isFor(row, program)) continue;
        const char* value = read(row.environment);
        if (value != nullptr) given.push_back({&row, row.environment, value, std::string()});
    }
    return given;
}

// A --credentials file ("-": standard input): the options of each line, in
// order. Only its owner may read it.
bool credentialOptions(Program program, const std::string& name, std::vector<Given>& given, std::string& error) {
    const std::string shown = name == "-" ? "standard input" : escapedControls(name);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(name == "-" ? nullptr : std::fopen(name.c_str(), "rb"),
                                                           std::fclose);
    std::FILE* file = name == "-" ? stdin : opened.get();
    if (file == nullptr) {
        error = "cannot read " + shown + ": " + std::strerror(errno);
        return false;
    }
    if (othersMayRead(file)) {
        error = unprotectedFileText(shown);
        return false;
    }
    std::string line;
    std::size_t number = 0;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::getc(file)) != EOF && c != '\n') line += static_cast<char>(c);
        if (c == EOF && line.empty()) break;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words;
        std::string why;
        Scanner scanner(program, Source::Credentials);
        if (splitWords(line, words, why)) scanner.scan(words, 0);
        if (why.empty()) why = scanner.error;
        if (why.empty() && !scanner.positional.empty()) {
            why = "holds " + shownArgument(scanner.positional.front()) + ", which is no option";
        }
        if (!why.empty()) {
            error = shown + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        for (Given& one : scanner.given) {
            one.where = shown + ":" + std::to_string(number) + ": ";
            given.push_back(std::move(one));
        }
    }
    return true;
}

class Positionals {
public:
    Positionals(Program program, Options& options) : program_(program), o_(options) {}

    bool read(const std::vector<std::string>& words, std::string& error) {
        std::size_t at = 0;
        const bool needsAgent = program_ == Program::Set || !o_.fromFile;
        if (needsAgent) {
            if (words.empty()) return fail("no agent given", error);
            if (!agent(words[at++], error)) return false;
        }
        if (program_ == Program::Set) return setValues(words, at, error);
        if (program_ == Program::Get && at == words.size()) return fail("no object identifier given", error);
        if (program_ == Program::Walk && words.size() - at > 1) {
            return fail("one subtree at most, but " + shownArgument(words[at]) + " and " +
                            shownArgument(words[at + 1]) + " given",
                        error);
        }
        for (; at < words.size(); ++at) {
            if (!oid(words[at], error)) return false;
        }
        if (program_ == Program::Walk && o_.oids.empty()) return oid(kDefaultWalkRoot, error);
        return true;
    }

private:
    static bool fail(const std::string& why, std::string& error) {
        error = why;
        return false;
    }

    bool agent(const std::string& text, std::string& error) {
        client::TargetText target;
        if (!client::parseTarget(text, target)) {
            return fail(
                "not an agent (host, host:port, [v6address], [v6address]:port or v6address, after an optional "
                "udp: or udp6:): " +
                    shownArgument(text),
                error);
        }
        o_.agent = text;
        return true;
    }

    bool oid(const std::string& text, std::string& error) {
        std::string canonical;
        if (!canonicalOid(text, canonical)) {
            return fail("not an object identifier (dotted decimal, such as 1.3.6.1.2.1.1.1.0): " + shownArgument(text),
                        error);
        }
        o_.oids.push_back(canonical);
        return true;
    }

    bool setValues(const std::vector<std::string>& words, std::size_t at, std::string& error) {
        if (at == words.size()) return fail("no object to set given (OID TYPE VALUE)", error);
        for (; at < words.size(); at += 3) {
            if (words.size() - at < 3) {
                return fail("each object to set takes OID TYPE VALUE, but " + shownArgument(words[at]) +
                                (words.size() - at == 1 ? " has neither TYPE nor VALUE" : " has no VALUE"),
                            error);
            }
            if (!oid(words[at], error)) return false;
            client::SetValue value;
            std::string why;
            if (!readSetValue(words[at + 1], words[at + 2], value, why)) {
                return fail(o_.oids.back() + ": " + why, error);
            }
            value.oid = o_.oids.back();
            o_.values.push_back(std::move(value));
        }
        return true;
    }

    Program program_;
    Options& o_;
};

}  // namespace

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

bool parseCommandLine(Program program, int argc, const char* const* argv, Options& options, std::string& error,
                      EnvironmentReader environment) {
    options = Options();
    error.clear();
    std::vector<std::string> words(argv, argv + argc);
    Scanner scanner(program, Source::CommandLine);
    scanner.scan(words, 1);
    // --help and --version first: they win over any error.
    for (const Given& one : scanner.given) {
        if (named(one, "help") || named(one, "version")) one.row->take(options, "", error);
    }
    if (options.help || options.showVersion) return true;
    if (!scanner.error.empty()) {
        error = firstError(scanner);
        return false;
    }
    // The weakest first: the environment, then a --credentials file, then
    // the command line itself.
    std::vector<Given> ordered = environmentOptions(program, environment != nullptr ? environment : systemEnvironment);
    for (const Given& one : scanner.given) {
        if (one.row->letters != nullptr && one.row->letters == std::string("f") && one.value == "-") {
            options.agentFile = "-";
        }
    }
    for (const Given& one : scanner.given) {
        if (!named(one, "credentials")) continue;
        if (one.value == "-" && options.agentFile == "-") {
            error = "standard input can give the agents (-f -) or the credentials (--credentials -), not both";
            return false;
        }
        std::string why;
        if (!one.row->take(options, one.value, why)) {
            error = one.shown + " " + why;
            return false;
        }
        if (!credentialOptions(program, options.credentialsFile, ordered, error)) return false;
    }
    ordered.insert(ordered.end(), scanner.given.begin(), scanner.given.end());
    if (!takeAll(options, ordered, error)) return false;
    if (!Positionals(program, options).read(scanner.positional, error)) return false;
    // The settings are checked as they stand, with -f too: a line that sets
    // its own may replace them, but a run never starts from settings that no
    // agent could be asked with.
    client::Request request;
    return requestSettings(options.settings, request, error);
}

bool parseAgentLine(Program program, const std::string& line, std::string& agent, Settings& settings, bool& secret,
                    std::string& error) {
    agent.clear();
    secret = false;
    std::vector<std::string> words;
    if (!splitWords(line, words, error)) {
        agent = line;
        return false;
    }
    if (words.empty()) {
        error = "no agent";
        return false;
    }
    agent = words.front();
    Scanner scanner(program, Source::AgentLine);
    scanner.scan(words, 1);
    if (!scanner.error.empty()) {
        error = firstError(scanner);
        return false;
    }
    if (!scanner.positional.empty()) {
        error =
            "one agent a line, but " + shownArgument(scanner.positional.front()) + " follows " + shownArgument(agent);
        return false;
    }
    for (const Given& one : scanner.given) secret = secret || one.row->environment != nullptr;
    Options lineOptions;
    lineOptions.settings = settings;
    if (!takeAll(lineOptions, scanner.given, error)) return false;
    settings = lineOptions.settings;
    return true;
}

}  // namespace tools
}  // namespace quillow
