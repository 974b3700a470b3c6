// SPDX-License-Identifier: MIT
// quillow-get and quillow-walk, the real programs, against the real net-snmp
// agent on 127.0.0.1 and [::1] in a private namespace (scripts/with-agent.sh,
// started by CTest, with tests/e2e/pass_values.sh serving one object of every
// value type): what they print must be what net-snmp's snmpget, snmpwalk and
// snmpbulkwalk read from the same agent, object by object.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/netsnmp.h"
#include "tools/options.h"

namespace {

using quillow::test::NetSnmpObject;

constexpr const char* kCommunity = "quillow-ro";
const std::string kPass = "1.3.6.1.4.1.99999.9";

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

}  // namespace
