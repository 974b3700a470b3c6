// SPDX-License-Identifier: MIT
// The shared part of quillow-get and quillow-walk that the end-to-end cases
// cannot reach byte by byte: the option table and the command lines it
// reads, JSON escaping of any byte, and the reading of an agent file. Runs on
// Linux and, as a Windows program, under wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/agent_file.h"
#include "tools/options.h"
#include "tools/output.h"

namespace quillow {
namespace tools {
namespace {

// What a command line came to, in one text, so that a row's expectation
// and the result compare whole and a difference shows field by field.
std::string describe(const Options& o) {
    std::ostringstream out;
    out << "version=" << (o.version == client::Version::V1 ? "1" : "2c") << " community=" << o.community
        << " timeoutMs=" << o.timeoutMs << " retries=" << o.retries << " json=" << o.json << " fromFile=" << o.fromFile
        << " agentFile=" << o.agentFile << " maxRepetitions=" << o.maxRepetitions << " rate=" << o.requestsPerSecond
        << " agent=" << o.agent << " oids=";
    for (const std::string& oid : o.oids) out << oid << ",";
    out << " help=" << o.help << " showVersion=" << o.showVersion;
    return out.str();
}

struct CommandLine {
    Program program;
    std::vector<std::string> args;
    // The options expected: a default-made Options changed thus.
    std::function<void(Options&)> expect;
};

std::string parse(const CommandLine& line, Options& options) {
    std::vector<const char*> argv = {programName(line.program)};
    for (const std::string& arg : line.args) argv.push_back(arg.c_str());
    std::string error;
    const bool ok = parseCommandLine(line.program, static_cast<int>(argv.size()), argv.data(), options, error);
    EXPECT_EQ(ok, error.empty());
    return error;
}

std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& arg : args) out += "[" + arg + "] ";
    return out;
}

TEST(ToolsOptions, ReadsEachOptionOfTheTableForItsPrograms) {
    const Program get = Program::Get;
    const Program walk = Program::Walk;
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    const CommandLine lines[] = {
        {get, {"192.0.2.7", oid}, [&](Options& o) { o.agent = "192.0.2.7", o.oids = {oid}; }},
        {get,
         {"-v", "1", "-c", "harbour", "-t", "2.5", "-r", "0", "--json", "udp:192.0.2.7:1161", "." + oid, "1.3"},
         [&](Options& o) {
             o.version = client::Version::V1, o.community = "harbour", o.timeoutMs = 2500, o.retries = 0;
             o.json = true, o.agent = "udp:192.0.2.7:1161", o.oids = {oid, "1.3"};
         }},
        // Values attached to the letter or after '=', options after the
        // arguments, and "--" before an argument that starts with '-'.
        {get,
         {"-v2c", "-cpublic", "-t.25", "-r10", "--rate=0.5", "[::1]", oid, "-c", "x"},
         [&](Options& o) {
             o.community = "x", o.timeoutMs = 250, o.retries = 10, o.requestsPerSecond = 0.5;
             o.agent = "[::1]", o.oids = {oid};
         }},
        {get,
         {"-f", "-", "--rate", "200", oid},
         [&](Options& o) { o.fromFile = true, o.agentFile = "-", o.requestsPerSecond = 200, o.oids = {oid}; }},
        {get, {"--", "-agent", oid}, [&](Options& o) { o.agent = "-agent", o.oids = {oid}; }},
        {get,
         {"-t", "4294967.295", "-r", "4294967294", "h", oid},
         [&](Options& o) { o.timeoutMs = 4294967295u, o.retries = 4294967294u, o.agent = "h", o.oids = {oid}; }},
        {walk, {"h"}, [&](Options& o) { o.agent = "h", o.oids = {kDefaultWalkRoot}; }},
        {walk,
         {"--max-repetitions", "5", "--json", "h", "1.3.6.1.2.1.1"},
         [&](Options& o) { o.maxRepetitions = 5, o.json = true, o.agent = "h", o.oids = {"1.3.6.1.2.1.1"}; }},
        // --help and --version win over any error, before or after it.
        {get, {"-v", "3", "--help"}, [&](Options& o) { o.help = true; }},
        {walk, {"-h", "-x"}, [&](Options& o) { o.help = true; }},
        {walk, {"--version"}, [&](Options& o) { o.showVersion = true; }},
        {get, {"-V", "[127.0.0.1]"}, [&](Options& o) { o.showVersion = true; }},
    };
    for (const CommandLine& line : lines) {
        SCOPED_TRACE(joined(line.args));
        Options options;
        EXPECT_EQ(parse(line, options), "");
        Options expected;
        line.expect(expected);
        EXPECT_EQ(describe(options), describe(expected));
    }
}

TEST(ToolsOptions, EachBadCommandLineIsOneLineThatNamesWhatIsWrong) {
    const Program get = Program::Get;
    const Program walk = Program::Walk;
    const std::string oid = "1.3.6.1.2.1.1.5.0";
    const std::string agentForms =
        "not an agent (host, host:port, [v6address], [v6address]:port or v6address, after an optional udp: or "
        "udp6:): ";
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
        {get, {"-x", "h", oid}, "unknown option '-x'"},
        {get, {"-hx", "h", oid}, "unknown option '-hx'"},
        {get, {"--json=yes", "h", oid}, "unknown option '--json=yes'"},
        {get, {"--jsonx", "h", oid}, "unknown option '--jsonx'"},
        // An option of another program is unknown here.
        {get, {"--max-repetitions", "5", "h", oid}, "unknown option '--max-repetitions'"},
        {walk, {"-f", "-", "h"}, "unknown option '-f'"},
        {walk, {"--rate", "5", "h"}, "unknown option '--rate'"},
        {get, {"h", oid, "-r"}, "-r needs a value"},
        {walk, {"h", "--max-repetitions"}, "--max-repetitions needs a value"},
        {get, {"-v", "3", "h", oid}, "-v takes 1 or 2c, not '3'"},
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
        {get, {"[127.0.0.1]", oid}, agentForms + "'[127.0.0.1]'"},
        {get, {"tcp:127.0.0.1:161", oid}, agentForms + "'tcp:127.0.0.1:161'"},
        {get, {"h", "1.3.6.1.2.1.1..5.0"}, oidForm + "'1.3.6.1.2.1.1..5.0'"},
        {walk, {"h", "1.3.6.1.2.1.1."}, oidForm + "'1.3.6.1.2.1.1.'"},
        // The first error is the one told.
        {get, {"-v", "3", "-x", "[127.0.0.1]", "1..3"}, "-v takes 1 or 2c, not '3'"},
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
        const std::string error = parse({line.program, line.args, nullptr}, options);
        EXPECT_EQ(error, line.error);
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(ToolsOptions, EveryLetterAndNameMeansOneOptionInEachProgram) {
    for (const Program program : {Program::Get, Program::Walk}) {
        std::set<std::string> seen;
        for (const OptionRow& row : optionTable()) {
            if ((row.programs & programBit(program)) == 0) continue;
            EXPECT_TRUE(row.letter != '\0' || row.name != nullptr);
            if (row.letter != '\0') {
                EXPECT_TRUE(seen.insert(std::string("-") + row.letter).second) << row.letter;
            }
            if (row.name != nullptr) {
                EXPECT_TRUE(seen.insert(std::string("--") + row.name).second) << row.name;
            }
        }
    }
}

TEST(ToolsOptions, HelpListsEveryOptionOfTheProgramAndNoOther) {
    for (const Program program : {Program::Get, Program::Walk}) {
        SCOPED_TRACE(programName(program));
        const std::string help = usageText(program);
        for (const OptionRow& row : optionTable()) {
            std::string shown = "  ";
            if (row.letter != '\0') shown += std::string("-") + row.letter + (row.name != nullptr ? ", " : "");
            if (row.name != nullptr) shown += std::string("--") + row.name;
            if (row.valueName != nullptr) shown += std::string(" ") + row.valueName;
            const bool listed = help.find("\n" + shown + " ") != std::string::npos;
            EXPECT_EQ(listed, (row.programs & programBit(program)) != 0) << shown;
        }
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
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
    for (const auto& c : cases) EXPECT_EQ(shownArgument(c.in), c.out);
}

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
    const LineFormat text(false, false);
    text.value(out, "a", "1.3.6.1", "String", "x y");
    text.error(out, "a", "1.3.6.2", "timeout");
    const LineFormat prefixed(false, true);
    prefixed.value(out, "[::1]:1161", "1.3.6.1", "String", "");
    const LineFormat asJson(true, false);
    asJson.value(out, "h\xff", "1.3.6.1", "Integer", "-5");
    asJson.error(out, "h", "1.3.6.2", "noSuchObject");
    EXPECT_EQ(out,
              "1.3.6.1 = String: x y\n"
              "1.3.6.2 = error: timeout\n"
              "[::1]:1161 1.3.6.1 = String: \n"
              "{\"agent\":\"h\\ufffd\",\"oid\":\"1.3.6.1\",\"type\":\"Integer\",\"value\":\"-5\"}\n"
              "{\"agent\":\"h\",\"oid\":\"1.3.6.2\",\"error\":\"noSuchObject\"}\n");
}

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
    EXPECT_EQ(readAll("a\r\n\r\n  # note\n\t[::1]:1161 \r\n#\nlast"),
              (std::vector<std::string>{"a", "[::1]:1161", "last"}));
    EXPECT_EQ(readAll(""), std::vector<std::string>{});
    EXPECT_EQ(readAll("\n\n   \n# only comments"), std::vector<std::string>{});
    EXPECT_EQ(readAll(std::string("a\0b\n", 4)), std::vector<std::string>{std::string("a\0b", 3)});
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
    EXPECT_EQ(cuts, (std::vector<bool>{false, true, false}));
}

TEST(ToolsAgentFile, AFileThatCannotBeOpenedSaysWhy) {
    AgentFile file("no-such-folder/agents.txt");
    EXPECT_FALSE(file.isOpen());
    EXPECT_NE(file.error(), 0);
    std::string agent;
    bool cut = false;
    EXPECT_FALSE(file.next(agent, cut));
}

}  // namespace
}  // namespace tools
}  // namespace quillow
