// SPDX-License-Identifier: MIT
// quillow-get, quillow-walk and quillow-set, the real programs, over SNMPv3
// against the real agent: net-snmp's snmpd with a user for every pair of
// authentication and privacy protocols, one for each authentication
// protocol alone and one without either (tests/client_v3_snmpd_test.sh
// starts it, and then pysnmp's agent with the same users, against which the
// test of every protocol pair runs once more). Every pair and level, the
// localised keys of every authentication protocol, the statuses of a
// refusal, the secrets of the environment and of a credentials file, a file
// of agents each with a user of its own, and sets of the system group read
// back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "security/keys.h"

namespace {

namespace security = quillow::security;

const char* const kAuths[] = {"MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
const char* const kPrivs[] = {"DES", "AES", "AES192", "AES256", "AES192C", "AES256C"};

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}
std::string target() { return env("QUILLOW_V3_TARGET").empty() ? "127.0.0.1" : env("QUILLOW_V3_TARGET"); }
std::string object() { return env("QUILLOW_V3_OID").empty() ? "1.3.6.1.2.1.1.1.0" : env("QUILLOW_V3_OID"); }

// The agent's engine ID: snmpd's "engineID quillowv3test", in the text form
// of enterprise 8072 (80 00 1F 88 04, then the text).
const std::string kEngineIdHex = "80001f8804" + [] {
    std::string hex;
    char pair[3];
    for (const char c : std::string("quillowv3test")) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    return hex;
}();

struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
};

// The arguments in single quotes, for the shell.
std::string quoted(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        line += " '";
        for (const char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += "'";
    }
    return line;
}

ProgramRun run(const char* program, const std::vector<std::string>& args, const std::string& input = "") {
    ProgramRun r;
    const std::string errors = "tools_v3_snmpd_test." + std::to_string(::getpid()) + ".err";
    std::string command = std::string(program) + quoted(args) + " 2>" + errors;
    if (!input.empty()) command = "printf '%s' " + quoted({input}) + " | " + command;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, got);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* file = std::fopen(errors.c_str(), "r")) {
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) r.err.append(buffer, got);
        std::fclose(file);
    }
    std::remove(errors.c_str());
    return r;
}

std::string described(const ProgramRun& r) { return "status " + std::to_string(r.status) + "\n" + r.out + r.err; }

std::vector<std::string> userOptions(const std::string& auth, const std::string& priv) {
    std::vector<std::string> args = {"-v", "3"};
    if (auth.empty()) return {"-v", "3", "-u", "u-none"};
    if (priv.empty()) return {"-v", "3", "-u", "u-" + auth, "-a", auth, "-A", env("QUILLOW_V3_AUTH_PASS")};
    return {
        "-v", "3",  "-u", "u-" + auth + "-" + priv,   "-l", "authPriv", "-a", auth, "-A", env("QUILLOW_V3_AUTH_PASS"),
        "-x", priv, "-X", env("QUILLOW_V3_PRIV_PASS")};
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Every user, each level: a GET of the object, and a walk of it (a leaf,
// which the walk's GETBULK finds nothing under and then fetches itself).
TEST(ToolsV3, GetAndWalkInEveryAuthenticationAndPrivacyProtocolAndLevel) {
    const std::string line = object() + " = String: " + env("QUILLOW_V3_SYSDESCR") + "\n";
    std::vector<std::pair<std::string, std::string>> users = {{"", ""}};
    for (const char* auth : kAuths) {
        users.push_back({auth, ""});
        for (const char* priv : kPrivs) users.push_back({auth, priv});
    }
    for (const auto& user : users) {
        SCOPED_TRACE(user.first + " " + user.second);
        const std::vector<std::string> args = userOptions(user.first, user.second);
        const ProgramRun get = run(QUILLOW_GET, with(args, {target(), object()}));
        EXPECT_EQ(get.status, 0) << described(get);
        EXPECT_EQ(get.out, line);
        const ProgramRun walk = run(QUILLOW_WALK, with(args, {target(), object()}));
        EXPECT_EQ(walk.status, 0) << described(walk);
        EXPECT_EQ(walk.out, line);
    }
}

std::string hexOf(const security::SecretBytes& key) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", key.data()[i]);
        text += pair;
    }
    return text;
}

// A key as operators give it: the pass phrase's key localised for the
// agent's engine.
std::string localisedKey(security::AuthProtocol auth, const std::string& passphrase) {
    security::SecretBytes engineId;
    security::SecretBytes master;
    security::SecretBytes localised;
    EXPECT_EQ(security::parseHexKey(kEngineIdHex, engineId), security::Status::Ok);
    EXPECT_EQ(security::passwordToKey(auth, security::ByteView(passphrase), master), security::Status::Ok);
    EXPECT_EQ(security::localiseKey(auth, master.view(), engineId.view(), localised), security::Status::Ok);
    return hexOf(localised);
}

// -3k and -3K for every authentication protocol, with the engine ID given
// (-e), so that no discovery goes first: the privacy key as localisation
// gives it, stretched for AES256 and AES192C, and as the cipher's whole key.
TEST(ToolsV3, LocalisedKeysOfEveryAuthenticationProtocol) {
    const std::string auth = env("QUILLOW_V3_AUTH_PASS");
    const std::string priv = env("QUILLOW_V3_PRIV_PASS");
    for (const char* authName : kAuths) {
        const security::AuthProtocol protocol = *security::parseAuthProtocol(authName);
        for (const char* privName : {"AES256", "AES192C", "DES"}) {
            SCOPED_TRACE(std::string(authName) + " " + privName);
            const std::string user = std::string("u-") + authName + "-" + privName;
            std::string privKey = localisedKey(protocol, priv);
            if (std::string(privName) == "DES") {
                // The cipher's whole key material, as the privacy layer
                // makes it from the localised key.
                security::SecretBytes localised;
                security::SecretBytes engineId;
                security::SecretBytes material;
                ASSERT_EQ(security::parseHexKey(privKey, localised), security::Status::Ok);
                ASSERT_EQ(security::parseHexKey(kEngineIdHex, engineId), security::Status::Ok);
                ASSERT_EQ(security::privacyKey(security::PrivProtocol::Des, protocol, localised.view(), engineId.view(),
                                               material),
                          security::Status::Ok);
                privKey = hexOf(material);
            }
            const ProgramRun get = run(
                QUILLOW_GET, {"-v", "3", "-u", user, "-a", authName, "-3k", localisedKey(protocol, auth), "-x",
                              privName, "--priv-key", privKey, "-e", kEngineIdHex, "127.0.0.1", "1.3.6.1.2.1.1.1.0"});
            EXPECT_EQ(get.status, 0) << described(get);
            EXPECT_EQ(get.out, "1.3.6.1.2.1.1.1.0 = String: " + env("QUILLOW_V3_SYSDESCR") + "\n");
        }
    }
}

// An agent that refuses the user answered (status 4, the Report's word); an
// agent that cannot decrypt stays silent (status 2).
TEST(ToolsV3, RefusalsAreTheAgentsAnswerAndSilenceIsNone) {
    const std::string sysDescr = "1.3.6.1.2.1.1.1.0";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* word;
    } cases[] = {
        {"an unknown user", {"-v", "3", "-u", "u-nobody"}, 4, "unknownUserName"},
        {"another authentication pass phrase",
         {"-v", "3", "-u", "u-SHA-256", "-a", "SHA-256", "-A", "not the pass phrase"},
         4,
         "wrongDigest"},
        {"another authentication protocol",
         {"-v", "3", "-u", "u-SHA-256", "-a", "SHA-384", "-A", env("QUILLOW_V3_AUTH_PASS")},
         4,
         "wrongDigest"},
        {"privacy for a user without it",
         {"-v", "3", "-u", "u-SHA", "-A", env("QUILLOW_V3_AUTH_PASS"), "-X", env("QUILLOW_V3_PRIV_PASS")},
         4,
         "unsupportedSecurityLevel"},
        {"authentication for a user without it",
         {"-v", "3", "-u", "u-none", "-A", env("QUILLOW_V3_AUTH_PASS")},
         4,
         "unsupportedSecurityLevel"},
        {"another privacy pass phrase",
         {"-v", "3", "-u", "u-SHA-AES", "-A", env("QUILLOW_V3_AUTH_PASS"), "-X", "not the pass phrase", "-t", "0.5",
          "-r", "0"},
         2,
         "timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun get = run(QUILLOW_GET, with(c.args, {"127.0.0.1", sysDescr}));
        EXPECT_EQ(get.status, c.status) << described(get);
        EXPECT_EQ(get.out, sysDescr + " = error: " + c.word + "\n");
        EXPECT_EQ(get.err, "");
    }
}

// Pass phrases from the environment and from a credentials file reach the
// agent as those of the command line do; a credentials file that others
// may read is refused before anything is sent.
TEST(ToolsV3, SecretsFromTheEnvironmentAndACredentialsFile) {
    const std::string line = "1.3.6.1.2.1.1.1.0 = String: " + env("QUILLOW_V3_SYSDESCR") + "\n";
    const std::vector<std::string> user = {"-v", "3", "-u", "u-SHA-512-AES256C", "-a", "SHA-512", "-x", "AES256C"};
    ASSERT_EQ(::setenv("QUILLOW_AUTH_PASSPHRASE", env("QUILLOW_V3_AUTH_PASS").c_str(), 1), 0);
    ASSERT_EQ(::setenv("QUILLOW_PRIV_PASSPHRASE", env("QUILLOW_V3_PRIV_PASS").c_str(), 1), 0);
    const ProgramRun fromEnvironment = run(QUILLOW_GET, with(user, {"127.0.0.1", "1.3.6.1.2.1.1.1.0"}));
    ::unsetenv("QUILLOW_AUTH_PASSPHRASE");
    ::unsetenv("QUILLOW_PRIV_PASSPHRASE");
    EXPECT_EQ(fromEnvironment.status, 0) << described(fromEnvironment);
    EXPECT_EQ(fromEnvironment.out, line);

    const std::string path = "tools_v3_snmpd_test." + std::to_string(::getpid()) + ".credentials";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "-A \"%s\"\n-X %s\n", env("QUILLOW_V3_AUTH_PASS").c_str(), env("QUILLOW_V3_PRIV_PASS").c_str());
    std::fclose(file);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const ProgramRun fromFile =
        run(QUILLOW_WALK, with(user, {"--credentials", path, "127.0.0.1", "1.3.6.1.2.1.1.1.0"}));
    EXPECT_EQ(fromFile.status, 0) << described(fromFile);
    EXPECT_EQ(fromFile.out, line);
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    const ProgramRun refused = run(QUILLOW_GET, with(user, {"--credentials", path, "127.0.0.1", "1.3.6.1.2.1.1.1.0"}));
    std::remove(path.c_str());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "quillow-get: others may read " + path +
                               ", which gives secrets: make it readable by its owner alone (chmod 600 " + path + ")\n");
}

// One run, many users: each line of the file gives its agent a user and
// protocols of its own (all of them this one agent, named six ways), one of
// them wrong; the lines of a walk's agent come together.
TEST(ToolsV3, EachLineOfAFileWithAUserOfItsOwn) {
    const std::string auth = env("QUILLOW_V3_AUTH_PASS");
    const std::string priv = env("QUILLOW_V3_PRIV_PASS");
    const struct {
        std::string agent;
        std::string settings;
        bool answers;
    } lines[] = {
        {"127.0.0.1", "-u u-MD5-DES -a MD5 -A " + auth + " -x DES -X " + priv, true},
        {"127.0.0.1:161", "-u u-SHA-224-AES192 -a SHA-224 -A \"" + auth + "\" -x AES192 -X " + priv, true},
        {"udp:127.0.0.1", "-u u-SHA-384 -a SHA-384 -A " + auth, true},
        {"agent.quillow.test", "-u u-none", true},
        {"[::ffff:127.0.0.1]", "-u u-SHA-256-AES256 -a SHA-256 -A " + auth + " -x AES256 -X " + priv, true},
        {"udp:127.0.0.1:161", "-u u-SHA -a SHA -A wrong-pass-phrase", false},
    };
    const std::string path = "tools_v3_snmpd_test." + std::to_string(::getpid()) + ".agents";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (const auto& line : lines) std::fprintf(file, "%s %s\n", line.agent.c_str(), line.settings.c_str());
    std::fclose(file);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);

    const ProgramRun get = run(QUILLOW_GET, {"-v", "3", "-u", "u-none", "--json", "-f", path, "1.3.6.1.2.1.1.1.0"});
    EXPECT_EQ(get.status, 4) << described(get);
    for (const auto& line : lines) {
        const std::string expected =
            "{\"agent\":\"" + line.agent + "\",\"oid\":\"1.3.6.1.2.1.1.1.0\"," +
            (line.answers ? "\"type\":\"String\",\"value\":\"" + env("QUILLOW_V3_SYSDESCR") + "\"}\n"
                          : std::string("\"error\":\"wrongDigest\"}\n"));
        EXPECT_NE(get.out.find(expected), std::string::npos) << expected << get.out;
    }
    EXPECT_EQ(std::count(get.out.begin(), get.out.end(), '\n'), 6);

    const ProgramRun walk = run(QUILLOW_WALK, {"-v", "3", "-u", "u-none", "-f", path, "1.3.6.1.6.3.10.2.1"});
    std::remove(path.c_str());
    EXPECT_EQ(walk.status, 4) << described(walk);
    // snmpEngine's four objects for each agent that answers, together.
    std::vector<std::string> agents;
    std::size_t at = 0;
    while (at < walk.out.size()) {
        const std::size_t end = walk.out.find('\n', at);
        const std::string text = walk.out.substr(at, end - at);
        agents.push_back(text.substr(0, text.find(' ')));
        at = end + 1;
    }
    ASSERT_EQ(agents.size(), 5u * 4u + 1u) << walk.out;
    for (std::size_t i = 0; i < agents.size();) {
        std::size_t n = 1;
        while (i + n < agents.size() && agents[i + n] == agents[i]) ++n;
        EXPECT_EQ(n, agents[i] == "udp:127.0.0.1:161" ? 1u : 4u) << walk.out;
        i += n;
    }
    EXPECT_NE(walk.out.find("udp:127.0.0.1:161 1.3.6.1.6.3.10.2.1 = error: wrongDigest\n"), std::string::npos);
}

// sysContact, sysName and sysLocation, set in one request through every
// user that may write, each pair with values of its own, read back each
// time through another user and once by snmpget.
TEST(ToolsV3, SetsTheSystemGroupThroughEveryPrivacyPair) {
    const std::vector<std::string> reader = userOptions("SHA-512", "AES256C");
    std::string last;
    for (const char* auth : kAuths) {
        for (const char* priv : kPrivs) {
            SCOPED_TRACE(std::string(auth) + " " + priv);
            const std::string mark = std::string(auth) + "/" + priv;
            const ProgramRun set =
                run(QUILLOW_SET, with(userOptions(auth, priv),
                                      {"127.0.0.1", "1.3.6.1.2.1.1.4.0", "s", "ops " + mark, "1.3.6.1.2.1.1.5.0", "s",
                                       "core " + mark, "1.3.6.1.2.1.1.6.0", "s", "rack " + mark}));
            const std::string lines = "1.3.6.1.2.1.1.4.0 = String: ops " + mark +
                                      "\n1.3.6.1.2.1.1.5.0 = String: core " + mark +
                                      "\n1.3.6.1.2.1.1.6.0 = String: rack " + mark + "\n";
            EXPECT_EQ(set.status, 0) << described(set);
            EXPECT_EQ(set.out, lines);
            const ProgramRun back =
                run(QUILLOW_GET,
                    with(reader, {"127.0.0.1", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"}));
            EXPECT_EQ(back.out, lines) << described(back);
            last = mark;
        }
    }
    FILE* pipe = ::popen("snmpget -v1 -c harbour -m '' -Oqv 127.0.0.1 1.3.6.1.2.1.1.5.0 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    ::pclose(pipe);
    EXPECT_EQ(std::string(buffer, got), "\"core " + last + "\"\n");
    // A user that may only read is refused by the agent's access control.
    const ProgramRun readOnly =
        run(QUILLOW_SET, with(userOptions("SHA", ""), {"127.0.0.1", "1.3.6.1.2.1.1.5.0", "s", "x"}));
    EXPECT_EQ(readOnly.status, 4);
    EXPECT_EQ(readOnly.out, "1.3.6.1.2.1.1.5.0 = error: noAccess\n");
}

}  // namespace
