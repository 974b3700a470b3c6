// SPDX-License-Identifier: MIT
// quillow-get, quillow-walk and quillow-set, the real programs, against the
// real net-snmp agent on 127.0.0.1 and [::1] in a private namespace
// (scripts/with-agent.sh, started by CTest, with tests/e2e/pass_values.sh
// serving one object of every value type, and one writable object of each
// type it can be set to): what they print must be what net-snmp's snmpget,
// snmpwalk and snmpbulkwalk read from the same agent, object by object;
// what quillow-set writes, what snmpget reads back, and what snmpset writes,
// what quillow-get reads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/netsnmp.h"
#include "tools/options.h"
#include "tools_terminal.h"

namespace {

using quillow::test::NetSnmpObject;

constexpr const char* kCommunity = "quillow-ro";
constexpr const char* kWriter = "quillow-rw";
const std::string kPass = "1.3.6.1.4.1.99999.9";
const std::string kWritable = "1.3.6.1.4.1.99999.10";

struct Line {
    std::string oid;
    std::string type;  // "error" for an error
    std::string value;
};

struct ToolRun {
    std::vector<Line> lines;
    std::string raw;
    int status = -1;
};

// Runs the command and reads its lines: "OID = TYPE: VALUE".
ToolRun run(const std::string& command) {
    ToolRun r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.raw.append(buffer, got);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t at = 0;
    while (at < r.raw.size()) {
        const std::size_t end = r.raw.find('\n', at);
        const std::string text = r.raw.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? r.raw.size() : end + 1;
        const std::size_t equals = text.find(" = ");
        const std::size_t colon = text.find(": ", equals);
        if (equals == std::string::npos || colon == std::string::npos) {
            ADD_FAILURE() << "not a line of an object: " << text;
            continue;
        }
        r.lines.push_back(
            {text.substr(0, equals), text.substr(equals + 3, colon - equals - 3), text.substr(colon + 2)});
    }
    return r;
}

std::string joined(const std::vector<std::string>& oids) {
    std::string all;
    for (const std::string& oid : oids) all += " " + oid;
    return all;
}

// Each object quillow-get printed is what snmpget read: the same type, and
// the same value where values stay put (`everyValue`: all of them, for the
// pass handler's fixed values). An object snmpget has nothing for is one the
// agent refused as noSuchName to SNMPv1.
void expectSameAsNetSnmp(const ToolRun& ours, const std::vector<std::string>& oids,
                         const std::map<std::string, NetSnmpObject>& seen, bool everyValue) {
    ASSERT_EQ(ours.lines.size(), oids.size()) << ours.raw;
    for (std::size_t i = 0; i < oids.size(); ++i) {
        const Line& line = ours.lines[i];
        EXPECT_EQ(line.oid, oids[i]);
        const auto found = seen.find(oids[i]);
        if (found == seen.end()) {
            EXPECT_EQ(line.type + ": " + line.value, "error: noSuchName") << oids[i];
            continue;
        }
        const quillow::test::LibraryType type = quillow::test::libraryType(found->second);
        EXPECT_EQ(line.type, type.name) << oids[i];
        if (everyValue || type.stable) {
            EXPECT_EQ(line.value, quillow::test::asLibraryPrints(found->second)) << oids[i];
        }
    }
}

TEST(ToolsWithSnmpd, GetReadsEveryValueTypeAsSnmpgetDoes) {
    std::vector<std::string> pass;
    for (int i = 1; i <= 13; ++i) pass.push_back(kPass + "." + std::to_string(i));
    const std::vector<std::string> system = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0",
                                             "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0",
                                             "1.3.6.1.2.1.1.7.0"};
    for (const char* version : {"1", "2c"}) {
        for (const std::string& target : {std::string("127.0.0.1"), std::string("[::1]")}) {
            SCOPED_TRACE(target + " v" + version);
            const std::string netSnmpTarget = target == "[::1]" ? "udp6:[::1]:161" : target;
            const std::string options = std::string(" -v ") + version + " -c " + kCommunity + " " + target;
            const ToolRun values = run(QUILLOW_GET + options + joined(pass));
            // SNMPv1 has no Counter64, which the agent refuses as noSuchName.
            EXPECT_EQ(values.status, version == std::string("1") ? 4 : 0) << values.raw;
            expectSameAsNetSnmp(
                values, pass,
                quillow::test::readNetSnmp(
                    quillow::test::netSnmpCommand("snmpget", version, kCommunity, netSnmpTarget, "", joined(pass)),
                    nullptr),
                true);
            const ToolRun standard = run(QUILLOW_GET + options + joined(system));
            EXPECT_EQ(standard.status, 0) << standard.raw;
            expectSameAsNetSnmp(
                standard, system,
                quillow::test::readNetSnmp(
                    quillow::test::netSnmpCommand("snmpget", version, kCommunity, netSnmpTarget, "", joined(system)),
                    nullptr),
                false);
        }
    }
}

// The walk is what net-snmp's walk of the same subtree read: the same
// identifiers in the same order, the same types, and the same values where
// values do not move on between two reads.
void expectSameWalk(const ToolRun& ours, const std::string& command, bool everyValue) {
    std::vector<std::string> order;
    const std::map<std::string, NetSnmpObject> seen = quillow::test::readNetSnmp(command, &order);
    ASSERT_FALSE(order.empty()) << command;
    EXPECT_EQ(ours.status, 0) << ours.raw;
    expectSameAsNetSnmp(ours, order, seen, everyValue);
}

TEST(ToolsWithSnmpd, WalksMatchSnmpwalkAndSnmpbulkwalkObjectByObject) {
    const std::string bulk = std::to_string(quillow::tools::kDefaultMaxRepetitions);
    for (const std::string& root :
         {kPass, std::string("1.3.6.1.2.1.1"), std::string("1.3.6.1.2.1.2"), std::string("1.3.6.1.2.1.4")}) {
        SCOPED_TRACE(root);
        const bool fixed = root == kPass;
        expectSameWalk(run(QUILLOW_WALK + std::string(" -v 1 -c ") + kCommunity + " 127.0.0.1 " + root),
                       quillow::test::netSnmpCommand("snmpwalk", "1", kCommunity, "127.0.0.1", "", root), fixed);
        expectSameWalk(
            run(QUILLOW_WALK + std::string(" -c ") + kCommunity + " [::1] " + root),
            quillow::test::netSnmpCommand("snmpbulkwalk", "2c", kCommunity, "udp6:[::1]:161", "-Cr" + bulk, root),
            fixed);
        expectSameWalk(run(QUILLOW_WALK + std::string(" --max-repetitions 3 -c ") + kCommunity + " 127.0.0.1 " + root),
                       quillow::test::netSnmpCommand("snmpbulkwalk", "2c", kCommunity, "127.0.0.1", "-Cr3", root),
                       fixed);
    }
}

std::vector<std::string> writable() {
    std::vector<std::string> oids;
    for (int i = 1; i <= 8; ++i) oids.push_back(kWritable + "." + std::to_string(i));
    return oids;
}

// quillow-set writes one value of every type, its answer says so, and
// snmpget reads the same values back; then snmpset writes others, and
// quillow-get reads what snmpget reads. In both versions.
TEST(ToolsWithSnmpd, SetWritesWhatSnmpgetReadsAndGetReadsWhatSnmpsetWrote) {
    const std::vector<std::string> oids = writable();
    for (const char* version : {"2c", "1"}) {
        SCOPED_TRACE(version);
        const bool v1 = version == std::string("1");
        const std::string letters = "iuctaosx";
        const std::vector<std::string> values = {v1 ? "-17" : "170",
                                                 "4000000000",
                                                 "12",
                                                 "360000",
                                                 "198.51.100.9",
                                                 ".1.3.6.1.4.1.32473.7",
                                                 v1 ? "v1 text" : "v2c text",
                                                 v1 ? "00:01:02" : "ff00fe"};
        std::string command = QUILLOW_SET + std::string(" -v ") + version + " -c " + kWriter + " 127.0.0.1";
        for (std::size_t i = 0; i < oids.size(); ++i) {
            command += " " + oids[i] + " " + letters[i] + " '" + values[i] + "'";
        }
        const ToolRun set = run(command);
        // Integer 170 or -17 falls outside the object's 0 to 100.
        EXPECT_EQ(set.status, 4) << set.raw;
        ASSERT_EQ(set.lines.size(), oids.size()) << set.raw;
        EXPECT_EQ(set.lines[0].type + ": " + set.lines[0].value, v1 ? "error: badValue" : "error: wrongValue");

        // The values the object takes, then.
        std::string valid = QUILLOW_SET + std::string(" -v ") + version + " -c " + kWriter + " 127.0.0.1";
        std::vector<std::string> inRange = values;
        inRange[0] = v1 ? "0" : "100";
        for (std::size_t i = 0; i < oids.size(); ++i) {
            valid += " " + oids[i] + " " + letters[i] + " '" + inRange[i] + "'";
        }
        const ToolRun written = run(valid);
        EXPECT_EQ(written.status, 0) << written.raw;
        expectSameAsNetSnmp(
            written, oids,
            quillow::test::readNetSnmp(
                quillow::test::netSnmpCommand("snmpget", version, kCommunity, "127.0.0.1", "", joined(oids)), nullptr),
            true);

        // snmpset writes; quillow-get reads what snmpget reads.
        const std::string snmpset = std::string("snmpset -v ") + version + " -c " + kWriter + " -m '' 127.0.0.1 " +
                                    oids[0] + " i 64 " + oids[6] + " s 'from snmpset' " + oids[7] +
                                    " x 'DE AD BE EF' >/dev/null 2>&1";
        ASSERT_EQ(std::system(snmpset.c_str()), 0) << snmpset;
        const ToolRun read =
            run(QUILLOW_GET + std::string(" -v ") + version + " -c " + kCommunity + " 127.0.0.1" + joined(oids));
        EXPECT_EQ(read.status, 0) << read.raw;
        expectSameAsNetSnmp(
            read, oids,
            quillow::test::readNetSnmp(
                quillow::test::netSnmpCommand("snmpget", version, kCommunity, "127.0.0.1", "", joined(oids)), nullptr),
            true);
        ASSERT_EQ(read.lines.size(), oids.size());
        EXPECT_EQ(read.lines[6].value, "from snmpset");
        EXPECT_EQ(read.lines[7].value, "deadbeef");
    }
}

// quillow-walk -f: the same subtree of each agent in the file, as
// snmpbulkwalk reads it, each agent's objects together.
TEST(ToolsWithSnmpd, WalksOfManyAgentsEachAsSnmpbulkwalkReadsIt) {
    const std::string path = "tools_snmpd_test." + std::to_string(::getpid()) + ".agents";
    const std::vector<std::string> agents = {"127.0.0.1", "[::1]", "agent.quillow.test", "udp:127.0.0.1:161"};
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    for (const std::string& agent : agents) std::fprintf(file, "%s\n", agent.c_str());
    std::fclose(file);
    const ToolRun all = run(QUILLOW_WALK + std::string(" -c ") + kCommunity + " -f " + path + " " + kPass);
    std::remove(path.c_str());
    EXPECT_EQ(all.status, 0) << all.raw;
    std::vector<std::string> order;
    const std::map<std::string, NetSnmpObject> seen = quillow::test::readNetSnmp(
        quillow::test::netSnmpCommand("snmpbulkwalk", "2c", kCommunity, "127.0.0.1", "", kPass), &order);
    ASSERT_EQ(all.lines.size(), agents.size() * order.size()) << all.raw;
    std::vector<std::string> done;
    for (std::size_t at = 0; at < all.lines.size(); at += order.size()) {
        // "AGENT OID" before " = ": the agent, then that agent's walk whole.
        const std::string agent = all.lines[at].oid.substr(0, all.lines[at].oid.find(' '));
        ToolRun one;
        for (std::size_t i = at; i < at + order.size(); ++i) {
            Line line = all.lines[i];
            ASSERT_EQ(line.oid.compare(0, agent.size() + 1, agent + " "), 0) << line.oid;
            line.oid = line.oid.substr(agent.size() + 1);
            one.lines.push_back(line);
        }
        expectSameAsNetSnmp(one, order, seen, true);
        done.push_back(agent);
    }
    std::sort(done.begin(), done.end());
    std::vector<std::string> wanted = agents;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(done, wanted);
}

// Where a person reads the output, on a terminal, TimeTicks show their days
// and time of day too; -Ot keeps the number, as a pipe always does.
TEST(ToolsWithSnmpd, OnATerminalTimeTicksShowTheirDays) {
    const std::string ticks = kPass + ".5";
    const quillow::test::TerminalRun shown =
        quillow::test::runOnTerminal({QUILLOW_GET, "-c", kCommunity, "127.0.0.1", ticks}, 1);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.terminal, ticks + " = TimeTick: 4294967295 (497 days, 2:27:52.95)\r\n");
    EXPECT_EQ(shown.piped, "");
    const quillow::test::TerminalRun number =
        quillow::test::runOnTerminal({QUILLOW_WALK, "-Ot", "-c", kCommunity, "127.0.0.1", ticks}, 1);
    EXPECT_EQ(number.terminal, ticks + " = TimeTick: 4294967295\r\n");
    const ToolRun piped = run(QUILLOW_GET + std::string(" -c ") + kCommunity + " 127.0.0.1 " + ticks);
    EXPECT_EQ(piped.raw, ticks + " = TimeTick: 4294967295\n");
}

}  // namespace
