// SPDX-License-Identifier: MIT
// The client engine's SNMPv3 against the real agents, set up by
// client_v3_snmpd_test.sh: net-snmp's snmpd for every test here (every pair
// of authentication and privacy protocols, each level, the operations, the
// statuses of a wrong pass phrase, user or level, and an agent that
// restarts meanwhile), and pysnmp's agent for the protocols and levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "client/engine.h"

namespace quillow {
namespace client {
namespace {

using security::AuthProtocol;
using security::PrivProtocol;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

const char* const kAuths[] = {"MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
const char* const kPrivs[] = {"DES", "AES", "AES192", "AES256", "AES192C", "AES256C"};

// The agent and the string object it serves: snmpd's sysDescr.0 on port
// 161 unless the environment names another (pysnmp's agent).
Request v3Get(const std::string& user, SecurityLevel level, const char* auth, const char* priv) {
    Request r;
    r.target = env("QUILLOW_V3_TARGET").empty() ? "127.0.0.1" : env("QUILLOW_V3_TARGET");
    r.version = Version::V3;
    r.oids = {env("QUILLOW_V3_OID").empty() ? "1.3.6.1.2.1.1.1.0" : env("QUILLOW_V3_OID")};
    r.timeoutMs = 3000;
    r.retries = 1;
    auto& v3 = ownV3Settings(r);
    v3.user = user;
    v3.level = level;
    if (auth != nullptr) v3.authProtocol = *security::parseAuthProtocol(auth);
    if (priv != nullptr) v3.privProtocol = *security::parsePrivProtocol(priv);
    v3.authPassword = env("QUILLOW_V3_AUTH_PASS");
    v3.privPassword = env("QUILLOW_V3_PRIV_PASS");
    return r;
}

// Runs the engine until every request added has its result.
std::vector<Result> runAll(Engine& engine) {
    std::vector<Result> results;
    while (engine.running() > 0 || engine.hasResult()) {
        engine.perform(100);
        while (std::optional<Result> r = engine.next()) results.push_back(std::move(*r));
    }
    return results;
}

TEST(ClientEngineV3WithSnmpd, EveryAuthenticationAndPrivacyProtocolAndLevel) {
    Engine engine;
    std::vector<std::string> names;
    const auto add = [&](Request r, const std::string& name) {
        r.userData = names.size();
        names.push_back(name);
        engine.add(std::move(r));
    };
    add(v3Get("u-none", SecurityLevel::NoAuthNoPriv, nullptr, nullptr), "noAuthNoPriv");
    for (const char* auth : kAuths) {
        add(v3Get(std::string("u-") + auth, SecurityLevel::AuthNoPriv, auth, nullptr), auth);
        for (const char* priv : kPrivs) {
            add(v3Get(std::string("u-") + auth + "-" + priv, SecurityLevel::AuthPriv, auth, priv),
                std::string(auth) + " " + priv);
        }
    }
    const std::vector<Result> results = runAll(engine);
    ASSERT_EQ(results.size(), names.size());
    for (const Result& r : results) {
        SCOPED_TRACE(names[r.userData]);
        EXPECT_EQ(r.status, Status::Ok) << statusName(r.status);
        ASSERT_EQ(r.bindings.size(), 1u);
        EXPECT_EQ(r.bindings[0].text, env("QUILLOW_V3_SYSDESCR"));
    }
    // One agent: one probe, however many users and requests.
    EXPECT_EQ(engine.statistics().discoveries, 1u);
    EXPECT_EQ(engine.statistics().droppedUnauthenticated, 0u);
}

TEST(ClientEngineV3WithSnmpd, GetNextGetBulkSetAndWalk) {
    Engine engine;
    const Request base = v3Get("u-SHA-256-AES256C", SecurityLevel::AuthPriv, "SHA-256", "AES256C");
    Request next = base;
    next.operation = Operation::GetNext;
    next.oids = {"1.3.6.1.2.1.1.1"};
    Request bulk = base;
    bulk.operation = Operation::GetBulk;
    bulk.oids = {"1.3.6.1.2.1.1"};
    bulk.maxRepetitions = 3;
    Request set = base;
    set.operation = Operation::Set;
    set.values = {{"1.3.6.1.2.1.1.6.0", ValueType::OctetString, "written over SNMPv3"}};
    Request walk = base;
    walk.operation = Operation::Walk;
    walk.oids = {"1.3.6.1.2.1.1"};
    for (Request* r : {&next, &bulk, &set, &walk}) engine.add(*r);
    std::vector<Result> results = runAll(engine);
    ASSERT_EQ(results.size(), 4u);
    for (const Result& r : results) {
        SCOPED_TRACE(static_cast<int>(r.operation));
        EXPECT_EQ(r.status, Status::Ok) << statusName(r.status);
        switch (r.operation) {
            case Operation::GetNext:
                ASSERT_EQ(r.bindings.size(), 1u);
                EXPECT_EQ(r.bindings[0].oid, "1.3.6.1.2.1.1.1.0");
                break;
            case Operation::GetBulk: EXPECT_EQ(r.bindings.size(), 3u); break;
            case Operation::Set:
                ASSERT_EQ(r.bindings.size(), 1u);
                EXPECT_EQ(r.bindings[0].text, "written over SNMPv3");
                break;
            default:
                EXPECT_GE(r.bindings.size(), 7u);
                for (const Binding& b : r.bindings) EXPECT_EQ(b.oid.compare(0, 14, "1.3.6.1.2.1.1."), 0) << b.oid;
                break;
        }
    }
    Request check = base;
    check.oids = {"1.3.6.1.2.1.1.6.0"};
    engine.add(check);
    results = runAll(engine);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].bindings.size(), 1u);
    EXPECT_EQ(results[0].bindings[0].text, "written over SNMPv3");
}

TEST(ClientEngineV3WithSnmpd, AWrongPassPhraseUserOrLevelEndsWithItsStatus) {
    struct Case {
        const char* name;
        Request request;
        Status status;
    };
    std::vector<Case> cases;
    Request wrongAuth = v3Get("u-SHA-AES", SecurityLevel::AuthPriv, "SHA", "AES");
    ownV3Settings(wrongAuth).authPassword = "not-the-pass-phrase";
    cases.push_back({"a wrong authentication pass phrase", wrongAuth, Status::WrongDigest});
    // With the wrong privacy key the agent decrypts the request into bytes
    // that do not read, which it cannot tell from a forgery: it drops them
    // without a Report, and the request times out.
    Request wrongPriv = v3Get("u-SHA-AES", SecurityLevel::AuthPriv, "SHA", "AES");
    ownV3Settings(wrongPriv).privPassword = "not-the-pass-phrase";
    wrongPriv.timeoutMs = 500;
    wrongPriv.retries = 0;
    cases.push_back({"a wrong privacy pass phrase", wrongPriv, Status::Timeout});
    cases.push_back(
        {"an unknown user", v3Get("u-nobody", SecurityLevel::AuthNoPriv, "SHA", nullptr), Status::UnknownUserName});
    cases.push_back({"a level the user lacks", v3Get("u-SHA", SecurityLevel::AuthPriv, "SHA", "AES"),
                     Status::UnsupportedSecurityLevel});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.add(c.request);
        const std::vector<Result> results = runAll(engine);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].status, c.status) << statusName(results[0].status);
    }
}

// The agent restarts (boots + 1): the next request is answered with
// notInTimeWindow, whereupon the engine takes the new boots and time and
// sends it once more, without a second discovery.
TEST(ClientEngineV3WithSnmpd, GoesOnAfterTheAgentRestarts) {
    Engine engine;
    const Request get = v3Get("u-SHA-512-AES", SecurityLevel::AuthPriv, "SHA-512", "AES");
    engine.add(get);
    std::vector<Result> results = runAll(engine);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0].status, Status::Ok) << statusName(results[0].status);
    const std::string restart = env("QUILLOW_V3_RESTART");
    ASSERT_FALSE(restart.empty());
    ASSERT_EQ(std::system(restart.c_str()), 0);
    const std::uint64_t sent = engine.statistics().datagramsSent;
    engine.add(get);
    results = runAll(engine);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, Status::Ok) << statusName(results[0].status);
    EXPECT_EQ(engine.statistics().discoveries, 1u);
    EXPECT_EQ(engine.statistics().datagramsSent, sent + 2);
}

}  // namespace
}  // namespace client
}  // namespace quillow
