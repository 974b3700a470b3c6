// SPDX-License-Identifier: MIT
#include "trapd_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "../client/target.h"
#include "../trapd/receiver.h"

namespace quillow {
namespace tools {

namespace {

// A whole decimal number from `low` to `high`; false for anything else.
bool readNumber(const char* text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    // The first character must be a digit because strtoull would otherwise skip leading spaces and
    // accept a sign. So " 5" is refused, and so is "-1", which strtoull would wrap to a huge
    // value.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    // errno is cleared first because strtoull only sets it (ERANGE on overflow) and never resets
    // it, so a value left by an earlier call would reject good input.
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    // The whole text must be used and the value must be in range. With low 1 and high 1024, "1024"
    // passes, "1025" and "0" fail, and "12x" fails because end stops at 'x'.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Whether the text names a port: "[v6]:port", or "host:port" with one colon.
bool namesPort(const std::string& text) {
    // Bracketed text names a port only when "]:" follows the address, so "[::1]:200" names one and
    // "[::1]" does not.
    if (!text.empty() && text[0] == '[') return text.find("]:") != std::string::npos;
    // Otherwise exactly one colon means host:port. A bare IPv6 address such as "fe80::1" has
    // several colons, so it names no port and takes the default.
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && text.find(':', colon + 1) == std::string::npos;
}

// Whether a user added since `from` holds a pass phrase or a key.
bool secretsSince(const trapd::Access& access, std::size_t from) {
    // Starting at `from` means users read from an earlier -C file are not judged again when a
    // later file is read.
    for (std::size_t i = from; i < access.users().size(); ++i) {
        if (access.users()[i].auth != security::AuthProtocol::None) return true;
    }
    return false;
}

}  // namespace

std::string defaultStateFile() {
#ifdef _WIN32
    const char* data = std::getenv("ProgramData");
    // The result is empty when ProgramData is unset or empty, so no relative path is made from a
    // missing variable.
    return data != nullptr && *data != '\0' ? std::string(data) + "\\quillow-trapd\\engine" : std::string();
#else
    return "/var/lib/quillow-trapd/engine";
#endif
}

bool privateEnough(const std::string& path, std::string& error) {
#ifdef _WIN32
    static_cast<void>(path);
    static_cast<void>(error);
    return true;
#else
    namespace fs = std::filesystem;
    // With the error_code overload, a missing or unreadable path becomes a message rather than an
    // exception.
    std::error_code code;
    const fs::perms perms = fs::status(path, code).permissions();
    if (code) {
        error = path + ": " + code.message();
        return false;
    }
    // Only the bits for others are looked at, so read or write access for the group passes.
    if ((perms & (fs::perms::others_read | fs::perms::others_write)) == fs::perms::none) return true;
    char mode[8];
    // The mask keeps the permission bits only, at most four octal digits (for instance 0644), so
    // eight bytes hold them with the terminator.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(perms & fs::perms::mask));
    error = path + " holds SNMPv3 pass phrases or keys and other users can read or change it (mode " + mode +
            "): make it private first, for instance chmod 600 " + path;
    return false;
#endif
}

bool parseListenText(const std::string& text, ListenText& out) {
    client::TargetText target;
    if (!client::parseTarget(text, target)) return false;
    out.text = text;
    out.host = target.host;
    // The target's port is used only when the text spells one out; a bare host or bare IPv6
    // address gets kNotificationPort.
    out.port = namesPort(text) ? target.port : trapd::kNotificationPort;
    return true;
}

bool parseTrapdCommandLine(int argc, const char* const* argv, TrapdOptions& options, std::string& error) {
    bool ok = true;
    // fail keeps only the first reason, and parsing still goes on. Every argument is consumed, and
    // the message names the earliest problem.
    auto fail = [&](const std::string& reason) {
        if (ok) error = reason;
        ok = false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The next argument is taken as the value whatever it looks like. needValue consumes it by
        // advancing i, so "-o --json" sets outputFile to "--json" and never reads --json as an
        // option.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (value == nullptr) {
                fail(arg + " needs a value");
                return false;
            }
            ++i;
            return true;
        };
        std::uint64_t number = 0;
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-c") {
            if (!needValue()) continue;
            if (*value == '\0') {
                fail("-c needs a community that is not empty (an empty one may be given in the configuration file)");
                continue;
            }
            options.access.addCommunity(value);
        } else if (arg == "-C") {
            if (!needValue()) continue;
            options.configFile = value;
            std::string reason;
            // The user count is taken before reading so that secretsSince looks only at the users
            // this file added.
            const std::size_t usersBefore = options.access.users().size();
            if (!trapd::readConfigFile(value, options.access, reason)) {
                fail(reason);
            } else if (secretsSince(options.access, usersBefore) && !privateEnough(value, reason)) {
                fail(reason);
            }
        } else if (arg == "--state") {
            if (!needValue()) continue;
            options.stateFile = value;
        } else if (arg == "-o") {
            if (!needValue()) continue;
            if (*value == '\0') {
                fail("-o needs a file name");
                continue;
            }
            options.outputFile = value;
        } else if (arg == "--exec") {
            if (!needValue()) continue;
#ifdef _WIN32
            fail("--exec is not available on Windows");
#else
            if (*value == '\0') fail("--exec needs a command");
            options.exec = value;
#endif
        } else if (arg == "--exec-limit") {
            if (!needValue()) continue;
            if (!readNumber(value, 1, 1024, number)) {
                fail("--exec-limit must be a number from 1 to 1024: " + std::string(value));
                continue;
            }
            options.execLimit = static_cast<std::size_t>(number);
        } else if (arg == "--queue") {
            if (!needValue()) continue;
            if (!readNumber(value, 1, 16777216, number)) {
                fail("--queue must be a number from 1 to 16777216: " + std::string(value));
                continue;
            }
            options.queueSize = static_cast<std::size_t>(number);
        } else if (arg == "--count") {
            if (!needValue()) continue;
            if (!readNumber(value, 1, 0xFFFFFFFFFFFFull, number)) {
                fail("--count must be a number from 1 up: " + std::string(value));
                continue;
            }
            options.count = number;
        } else if (arg.size() > 1 && arg[0] == '-') {
            fail("unknown option " + arg);
        } else {
            ListenText listen;
            if (!parseListenText(arg, listen)) {
                fail("not an address to listen on (host, host:port, [v6] or [v6]:port): " + arg);
                continue;
            }
            options.listen.push_back(listen);
        }
    }
    constexpr std::size_t kMostAddresses = 8;
    // The limit is checked after the loop, so a ninth address fails even though each one parsed.
    // An earlier reason, if any, is the one kept.
    if (options.listen.size() > kMostAddresses) fail("at most 8 addresses to listen on");
    return ok;
}

std::string trapdUsageText() {
    // The default state file is added when the text is built, so it shows this platform's path,
    // which is empty on Windows when ProgramData is unset.
    return "usage: quillow-trapd [options] [ADDRESS[:PORT]]...\n"
           "Receives SNMPv1, SNMPv2c and SNMPv3 traps and informs on UDP port 162 (by\n"
           "default on every local address, IPv4 and IPv6) and writes one line per\n"
           "notification. ADDRESS is host, host:port, [v6address] or [v6address]:port.\n"
           "\n"
           "  -c COMMUNITY      accept notifications with this community (repeatable)\n"
           "  -C FILE           read communities and SNMPv3 users from FILE (lines:\n"
           "                    community NAME; user NAME [engine ENGINEID]...\n"
           "                    [AUTH PASS|key HEX [PRIV PASS|key HEX]]); a FILE with\n"
           "                    pass phrases must not be readable by others\n"
           "  --state FILE      keep the SNMPv3 engine ID and boots in FILE (default\n"
           "                    " +
           defaultStateFile() +
           ")\n"
           "  -o FILE           append lines to FILE instead of standard output;\n"
           "                    the file is reopened on SIGHUP\n"
           "  --json            write JSON lines instead of text\n"
           "  --exec COMMAND    run COMMAND (through /bin/sh -c) for each notification,\n"
           "                    its JSON line on standard input\n"
           "  --exec-limit N    at most N commands running at once (default 8)\n"
           "  --queue N         hold at most N notifications waiting to be written\n"
           "                    (default 65536); more are dropped and counted\n"
           "  --count N         exit after N notifications have been accepted\n"
           "  -h, --help        show this text\n"
           "  --version         show the version\n"
           "\n"
           "Without a community or a user nothing is accepted. SIGUSR1 prints the\n"
           "counts on standard error; SIGINT and SIGTERM stop it after writing what\n"
           "is queued.\n"
           "Exit status: 0 after a clean stop, 1 a bad option or configuration,\n"
           "2 an address that cannot be listened on.\n";
}

}  // namespace tools
}  // namespace quillow
