// SPDX-License-Identifier: MIT
// The shared part of quillow-get and quillow-walk that the end-to-end cases
// cannot reach byte by byte: JSON escaping of any byte, and the reading of
// an agent file. Runs on Linux and, as a Windows program, under wine.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/agent_file.h"
#include "tools/output.h"

namespace quillow {
namespace tools {
namespace {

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
