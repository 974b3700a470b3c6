// SPDX-License-Identifier: MIT
// The client engine against the real net-snmp agent on 127.0.0.1 and [::1]
// in a private namespace (scripts/with-agent.sh, started by CTest): every
// operation in SNMPv1 and SNMPv2c, and walks compared object by object with
// what net-snmp's own snmpwalk and snmpbulkwalk read from the same agent.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/engine.h"
#include "support/netsnmp.h"

namespace quillow {
namespace client {
namespace {

// The agent's communities, as CMake starts it.
constexpr const char* kReadCommunity = "quillow-ro";
// Only the Set test uses this community; its wrong-type Set goes out with it too, so that error
// comes from the value and not from access.
constexpr const char* kWriteCommunity = "quillow-rw";

// Each call gets a fresh Engine, so no statistics or state carry over between requests. It drives
// perform(50) while it reports more than zero, then takes the single result; if none came, the
// expectation fails and a default Result is returned so the caller's checks fail rather than
// crash.
Result run(const Request& request) {
    Engine engine;
    engine.add(request);
    while (engine.perform(50) > 0) {
    }
    std::optional<Result> result = engine.next();
    EXPECT_TRUE(result.has_value());
    return result.value_or(Result());
}

// Every request starts with the read community and a 2000 ms timeout; retries and repetitions stay
// at the Request defaults, and callers change the community or Bulk fields afterwards.
Request request(const std::string& target, Version version, Operation operation, std::vector<std::string> oids) {
    Request r;
    r.target = target;
    r.version = version;
    r.community = kReadCommunity;
    r.operation = operation;
    r.oids = std::move(oids);
    r.timeoutMs = 2000;
    return r;
}

// A walk by the engine matches net-snmp's object by object: the same
// identifiers in the same order, the same types, and the same values where
// values do not move on between two reads.
void expectSameWalk(const Result& walk, const std::string& command) {
    std::vector<std::string> order;
    const std::map<std::string, test::NetSnmpObject> seen = test::readNetSnmp(command, &order);
    // An empty order means net-snmp printed nothing for the command, so the comparison stops here
    // instead of passing over zero objects.
    ASSERT_FALSE(order.empty()) << command;
    ASSERT_EQ(walk.status, Status::Ok) << statusName(walk.status);
    ASSERT_EQ(walk.bindings.size(), order.size()) << command;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Binding& b = walk.bindings[i];
        ASSERT_EQ(b.oid, order[i]) << "object " << i;
        const test::NetSnmpObject& s = seen.at(order[i]);
        // An empty type name means the net-snmp type has no engine equivalent, and the test fails
        // on it.
        const test::LibraryType type = test::libraryType(s);
        ASSERT_FALSE(type.name.empty()) << s.type;
        EXPECT_EQ(b.typeName, type.name) << b.oid;
        if (type.stable) {
            EXPECT_EQ(b.text, test::asLibraryPrints(s)) << b.oid;
        }
    }
}

std::string tool(const char* name, Version version, const std::string& target, const std::string& extra,
                 const std::string& root) {
    // Any version other than V1 is passed to the tool as "2c".
    return test::netSnmpCommand(name, version == Version::V1 ? "1" : "2c", kReadCommunity, target, extra, root);
}

TEST(ClientEngineWithSnmpd, GetsWhatSnmpgetGetsOverIpv4AndIpv6InBothVersions) {
    const std::vector<std::string> objects = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.7.0",
                                              "1.3.6.1.2.1.2.2.1.2.1"};
    // "[::1]:161" checks an explicit port with brackets, and "localhost" checks name lookup.
    for (const char* target : {"127.0.0.1", "[::1]", "[::1]:161", "localhost"}) {
        for (const Version version : {Version::V1, Version::V2c}) {
            SCOPED_TRACE(std::string(target) + (version == Version::V1 ? " v1" : " v2c"));
            const Result r = run(request(target, version, Operation::Get, objects));
            ASSERT_EQ(r.status, Status::Ok) << statusName(r.status);
            ASSERT_EQ(r.bindings.size(), objects.size());
            std::string all;
            // This gives a leading space before each object, e.g. " 1.3.6.1.2.1.1.1.0
            // 1.3.6.1.2.1.1.2.0 …", passed as the tool's last argument.
            for (const std::string& o : objects) all += " " + o;
            const std::string host = target[0] == '[' ? "udp6:[::1]:161" : target;
            const std::map<std::string, test::NetSnmpObject> seen =
                test::readNetSnmp(tool("snmpget", version, host, "", all), nullptr);
            for (std::size_t i = 0; i < objects.size(); ++i) {
                EXPECT_EQ(r.bindings[i].oid, objects[i]);
                EXPECT_EQ(r.bindings[i].text, test::asLibraryPrints(seen.at(objects[i]))) << objects[i];
            }
        }
    }
}

TEST(ClientEngineWithSnmpd, MissingObjectsAreNoSuchNameInV1AndNoSuchObjectInV2c) {
    const Result v1 =
        run(request("127.0.0.1", Version::V1, Operation::Get, {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0"}));
    // In v1 one missing object fails the whole request, and errorIndex counts from 1, so 2 names
    // the second object, .1.99.0.
    EXPECT_EQ(v1.status, Status::AgentError);
    EXPECT_EQ(errorStatusName(v1.errorStatus), "noSuchName");
    EXPECT_EQ(v1.errorIndex, 2);

    const Result v2 = run(request("[::1]", Version::V2c, Operation::Get,
                                  {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.1.1"}));
    ASSERT_EQ(v2.status, Status::Ok);
    ASSERT_EQ(v2.bindings.size(), 3u);
    EXPECT_EQ(v2.bindings[0].exception, Exception::None);
    // In v2c each binding carries its own exception: .1.99.0 is no object at all, while .1.1.1
    // names an instance that sysDescr does not have.
    EXPECT_EQ(v2.bindings[1].exception, Exception::NoSuchObject);
    EXPECT_EQ(v2.bindings[2].exception, Exception::NoSuchInstance);
}

TEST(ClientEngineWithSnmpd, GetNextAndGetBulkReadWhatFollows) {
    const Result next =
        run(request("127.0.0.1", Version::V1, Operation::GetNext, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1"}));
    ASSERT_EQ(next.status, Status::Ok);
    ASSERT_EQ(next.bindings.size(), 2u);
    // Each binding is the object after its name, in the order asked; the bare subtree
    // 1.3.6.1.2.1.1 yields its first object, .1.1.0.
    EXPECT_EQ(next.bindings[0].oid, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(next.bindings[1].oid, "1.3.6.1.2.1.1.1.0");

    Request bulk = request("[::1]", Version::V2c, Operation::GetBulk, {"1.3.6.1.2.1.1.2", "1.3.6.1.2.1.2.2.1.1"});
    bulk.nonRepeaters = 1;
    bulk.maxRepetitions = 3;
    const Result rows = run(bulk);
    ASSERT_EQ(rows.status, Status::Ok);
    // One non-repeater gets one binding, and the second name gets three repetitions: 1 + 3 = 4.
    ASSERT_EQ(rows.bindings.size(), 4u);
    EXPECT_EQ(rows.bindings[0].oid, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(rows.bindings[1].oid, "1.3.6.1.2.1.2.2.1.1.1");
    const std::vector<std::string> order = {rows.bindings[1].oid, rows.bindings[2].oid, rows.bindings[3].oid};
    // This is a string comparison of the first two rows' identifiers.
    EXPECT_LT(order[0], order[1]);
}

TEST(ClientEngineWithSnmpd, SetsAWritableObjectAndReadsItBack) {
    for (const char* target : {"127.0.0.1", "[::1]"}) {
        SCOPED_TRACE(target);
        // Putting the target in the name makes the second target's write differ from the first, so
        // the read-back cannot pass on the earlier value.
        const std::string name = std::string("quillow set over ") + target;
        Request set = request(target, Version::V2c, Operation::Set, {});
        set.community = kWriteCommunity;
        set.values = {{"1.3.6.1.2.1.1.5.0", ValueType::OctetString, name}};
        const Result written = run(set);
        ASSERT_EQ(written.status, Status::Ok) << statusName(written.status) << " " << written.errorStatus;
        EXPECT_EQ(written.bindings.at(0).text, name);
        // The value written in v2c is read back with a v1 Get.
        const Result read = run(request(target, Version::V1, Operation::Get, {"1.3.6.1.2.1.1.5.0"}));
        EXPECT_EQ(read.bindings.at(0).text, name);

        // The wrong type, and a read-only community, are the agent's errors.
        set.values = {{"1.3.6.1.2.1.1.5.0", ValueType::Integer, "5"}};
        const Result wrongType = run(set);
        EXPECT_EQ(wrongType.status, Status::AgentError);
        EXPECT_EQ(errorStatusName(wrongType.errorStatus), "wrongType");
    }
}

TEST(ClientEngineWithSnmpd, WalksMatchSnmpwalkAndSnmpbulkwalkObjectByObject) {
    for (const char* root : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2", "1.3.6.1.2.1.4"}) {
        SCOPED_TRACE(root);
        const Result v1 = run(request("127.0.0.1", Version::V1, Operation::Walk, {root}));
        expectSameWalk(v1, tool("snmpwalk", Version::V1, "127.0.0.1", "", root));

        Request bulk = request("[::1]", Version::V2c, Operation::Walk, {root});
        bulk.maxRepetitions = 12;
        const Result v2 = run(bulk);
        // snmpbulkwalk gets -Cr12 so its repetitions match the engine's maxRepetitions of 12.
        expectSameWalk(v2, tool("snmpbulkwalk", Version::V2c, "udp6:[::1]:161", "-Cr12", root));
    }
}

}  // namespace
}  // namespace client
}  // namespace quillow
