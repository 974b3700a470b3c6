// SPDX-License-Identifier: MIT
// The client engine's SNMPv3 against an agent the test plays: discovery once
// per agent, the agent's time advanced and learned again, the Reports the
// user-based security model lets act unauthenticated and those it does not,
// and replies that must never complete a request (a wrong MAC, another
// sender, a lower security level). Runs on Linux and under wine.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/engine.h"
#include "message/v3.h"
#include "support/v3_agent.h"
#include "support/wire.h"

namespace quillow {
namespace client {
namespace {

using security::AuthProtocol;
using security::PrivProtocol;
using test::Bytes;
using test::V3Agent;
using test::V3Incoming;
namespace w = wire;
using Clock = std::chrono::steady_clock;

const std::string kEngine("\x80\x00\x1f\x88\x04quillow-test", 17);

struct V3Exchange {
    explicit V3Exchange(SecurityLevel level = SecurityLevel::AuthPriv, EngineOptions options = EngineOptions())
        : agent(kEngine, 7, 1000, "ops", AuthProtocol::Sha256, "maplesyrup-auth", PrivProtocol::Aes128,
                "maplesyrup-priv"),
          engine(options),
          level(level) {}

    Request request(std::vector<std::string> oids = {"1.3.6.1.2.1.1.5.0"}) const {
        Request r;
        r.target = agent.target();
        r.version = Version::V3;
        r.oids = std::move(oids);
        r.timeoutMs = 2000;
        r.retries = 0;
        auto& v3 = ownV3Settings(r);
        v3.user = "ops";
        v3.level = level;
        v3.authProtocol = AuthProtocol::Sha256;
        v3.authPassword = "maplesyrup-auth";
        v3.privProtocol = PrivProtocol::Aes128;
        v3.privPassword = "maplesyrup-priv";
        return r;
    }

    // Lets the engine send, then reads one datagram at the agent.
    bool arrives(V3Incoming& in) {
        engine.perform(0);
        return agent.receive(in);
    }

    // Answers the probe, then reads the request that follows it.
    bool discovered(V3Incoming& in) {
        if (!arrives(in) || in.pduType != kTagGetRequest || !in.names.empty() || !in.engineId.empty()) return false;
        return agent.answerDiscovery(in) && arrives(in);
    }

    Result result() {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < limit) {
            if (std::optional<Result> done = engine.next()) return *done;
            engine.perform(20);
        }
        ADD_FAILURE() << "no result within 10 seconds";
        return Result();
    }

    V3Agent agent;
    Engine engine;
    SecurityLevel level;
};

// An authPriv Get: one probe to learn the agent's engine ID, boots and time,
// then the request, authenticated and encrypted with the user's keys.
TEST(ClientEngineV3, DiscoversTheAgentThenGetsWithAuthenticationAndPrivacy) {
    V3Exchange x;
    x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.discovered(in));
    EXPECT_EQ(in.engineId, kEngine);
    EXPECT_EQ(in.user, "ops");
    EXPECT_EQ(in.flags, kV3FlagAuth | kV3FlagPriv | kV3FlagReportable);
    EXPECT_TRUE(in.authentic);
    ASSERT_TRUE(in.readable);
    EXPECT_EQ(in.boots, 7u);
    EXPECT_GE(in.time, 1000u);
    ASSERT_TRUE(x.agent.respond(in, {w::octets("core-7")}));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok) << statusName(r.status);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "core-7");
    EXPECT_EQ(x.engine.statistics().discoveries, 1u);
}

// Many requests to one agent at once: one probe for all of them.
TEST(ClientEngineV3, DiscoversEachAgentOnceWhateverTheRequestsInFlight) {
    V3Exchange x;
    for (int i = 0; i < 5; ++i) x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.arrives(in));
    ASSERT_TRUE(in.engineId.empty());
    ASSERT_TRUE(x.agent.answerDiscovery(in));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(x.arrives(in)) << i;
        EXPECT_EQ(in.engineId, kEngine);
        ASSERT_TRUE(x.agent.respond(in, {w::integer(i)}));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(x.result().status, Status::Ok);
    EXPECT_EQ(x.engine.statistics().discoveries, 1u);
    // A later request to the same agent needs no probe at all.
    x.engine.add(x.request());
    ASSERT_TRUE(x.arrives(in));
    EXPECT_EQ(in.engineId, kEngine);
    ASSERT_TRUE(x.agent.respond(in, {w::integer(9)}));
    EXPECT_EQ(x.result().status, Status::Ok);
    EXPECT_EQ(x.engine.statistics().discoveries, 1u);
}

// The agent's time goes on with the engine's own clock, so that a long run
// stays inside its window.
TEST(ClientEngineV3, AdvancesTheAgentsTimeByItsOwnClock) {
    V3Exchange x;
    x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.discovered(in));
    const std::uint32_t first = in.time;
    ASSERT_TRUE(x.agent.respond(in, {w::integer(1)}));
    EXPECT_EQ(x.result().status, Status::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    x.engine.add(x.request());
    ASSERT_TRUE(x.arrives(in));
    EXPECT_GE(in.time, first + 2);
    EXPECT_LE(in.time, first + 4);
}

// After a restart (boots + 1), or with its clock moved past the 150-second
// window, the agent answers notInTimeWindow, authenticated: the engine takes
// its boots and time and sends the request once more.
TEST(ClientEngineV3, LearnsTheTimeAgainFromAnAuthenticatedNotInTimeWindowReport) {
    V3Exchange x;
    x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.discovered(in));
    ASSERT_TRUE(x.agent.respond(in, {w::integer(1)}));
    EXPECT_EQ(x.result().status, Status::Ok);
    for (const auto& clock : {std::pair<std::uint32_t, std::uint32_t>{8, 3}, {8, 400}}) {
        x.agent.setClock(clock.first, clock.second);
        x.engine.add(x.request());
        ASSERT_TRUE(x.arrives(in));
        ASSERT_TRUE(x.agent.report(in, UsmStat::NotInTimeWindows, true));
        ASSERT_TRUE(x.arrives(in));
        EXPECT_EQ(in.boots, clock.first);
        EXPECT_GE(in.time, clock.second);
        ASSERT_TRUE(x.agent.respond(in, {w::integer(2)}));
        EXPECT_EQ(x.result().status, Status::Ok);
    }
    EXPECT_EQ(x.engine.statistics().discoveries, 1u);
}

// What the agent says when it cannot take a request ends it with a status
// of its own, without a retry, also unauthenticated (the agent cannot
// authenticate what it says then).
TEST(ClientEngineV3, EndsWithTheStatusAReportNames) {
    const struct {
        UsmStat stat;
        Status status;
    } cases[] = {
        {UsmStat::UnknownUserNames, Status::UnknownUserName},
        {UsmStat::UnsupportedSecLevels, Status::UnsupportedSecurityLevel},
        {UsmStat::WrongDigests, Status::WrongDigest},
        {UsmStat::DecryptionErrors, Status::DecryptionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(statusName(c.status));
        V3Exchange x;
        Request r = x.request();
        r.retries = 3;
        x.engine.add(r);
        V3Incoming in;
        ASSERT_TRUE(x.discovered(in));
        ASSERT_TRUE(x.agent.report(in, c.stat, false));
        EXPECT_EQ(x.result().status, c.status);
        EXPECT_EQ(x.engine.statistics().datagramsSent, 2u);
    }
}

// A Report of another counter (an unknown context) ends the request with
// what it named; a walk that meets one keeps the objects walked before it,
// and its bindings stay those of its subtree.
TEST(ClientEngineV3, AnotherReportEndsTheRequestWithWhatItNamed) {
    const Bytes unknownContexts = w::oid({1, 3, 6, 1, 6, 3, 12, 1, 5, 0});
    {
        V3Exchange x;
        x.engine.add(x.request());
        V3Incoming in;
        ASSERT_TRUE(x.discovered(in));
        ASSERT_TRUE(x.agent.report(in, unknownContexts));
        const Result result = x.result();
        EXPECT_EQ(result.status, Status::AgentReport);
        ASSERT_EQ(result.bindings.size(), 1u);
        EXPECT_EQ(result.bindings[0].oid, "1.3.6.1.6.3.12.1.5.0");
        EXPECT_EQ(result.bindings[0].text, "1");
    }
    V3Exchange x;
    Request walk = x.request({"1.3.6.1.2.1.1"});
    walk.operation = Operation::Walk;
    x.engine.add(walk);
    V3Incoming in;
    ASSERT_TRUE(x.discovered(in));
    ASSERT_TRUE(x.agent.respondWith(in, {w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0})}, {w::octets("first")}));
    ASSERT_TRUE(x.arrives(in));
    ASSERT_TRUE(x.agent.report(in, unknownContexts));
    const Result result = x.result();
    EXPECT_EQ(result.status, Status::AgentReport);
    ASSERT_EQ(result.bindings.size(), 1u);
    EXPECT_EQ(result.bindings[0].oid, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(result.bindings[0].text, "first");
}

// A reply whose MAC is wrong, one from another sender, one at a lower level
// than its request, and an unauthenticated notInTimeWindow Report never
// complete a request: each is dropped and counted, and the real reply is
// taken after them.
TEST(ClientEngineV3, RepliesThatCannotBeBelievedAreDropped) {
    V3Exchange x;
    x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.discovered(in));
    ASSERT_TRUE(x.agent.respond(in, {w::octets("forged")}, true));
    V3Incoming noPriv = in;
    noPriv.flags = kV3FlagAuth;
    ASSERT_TRUE(x.agent.respond(noPriv, {w::octets("in the clear")}));
    V3Incoming noAuth = in;
    noAuth.flags = 0;
    ASSERT_TRUE(x.agent.respond(noAuth, {w::octets("unauthenticated")}));
    ASSERT_TRUE(x.agent.report(in, UsmStat::NotInTimeWindows, false));
    V3Agent stranger(kEngine, 7, 1000, "ops", AuthProtocol::Sha256, "maplesyrup-auth", PrivProtocol::Aes128,
                     "maplesyrup-priv");
    V3Incoming fromStranger = in;
    ASSERT_TRUE(stranger.respond(fromStranger, {w::octets("another sender")}));
    ASSERT_TRUE(x.agent.respond(in, {w::octets("the real one")}));
    const Result r = x.result();
    EXPECT_EQ(r.status, Status::Ok);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "the real one");
    EXPECT_EQ(x.engine.statistics().droppedUnauthenticated, 4u);
    EXPECT_EQ(x.engine.statistics().droppedOtherSender, 1u);
}

// An SNMPv1 or SNMPv2c reply with the id of an SNMPv3 request, from its
// agent, answers nothing: its community says nothing of the user.
TEST(ClientEngineV3, AReplyOfAnotherVersionIsDropped) {
    V3Exchange x(SecurityLevel::NoAuthNoPriv);
    x.engine.add(x.request());
    V3Incoming in;
    ASSERT_TRUE(x.arrives(in));
    const Bytes id = w::signedContent(in.msgId);
    for (std::int64_t version : {0, 1}) {
        ASSERT_TRUE(x.agent.socket().sendTo(
            in.from,
            w::message(version, "public", 0xA2, w::concat({w::element(0x02, id), w::integer(0), w::integer(0)}),
                       {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("v2c"))})));
    }
    ASSERT_TRUE(x.agent.answerDiscovery(in));
    ASSERT_TRUE(x.arrives(in));
    ASSERT_TRUE(x.agent.respond(in, {w::octets("v3")}));
    const Result r = x.result();
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].text, "v3");
    EXPECT_EQ(x.engine.statistics().droppedOtherVersion, 2u);
}

// A silent agent: the probe times out, and so does every request that
// waited for it.
TEST(ClientEngineV3, ASilentAgentTimesOutEveryRequestThatWaitedForItsDiscovery) {
    V3Exchange x;
    for (int i = 0; i < 3; ++i) {
        Request r = x.request();
        r.timeoutMs = 100;
        x.engine.add(r);
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x.result().status, Status::Timeout);
    EXPECT_EQ(x.engine.statistics().datagramsSent, 1u);
}

TEST(ClientEngineV3, SettingsThatCannotBeUsedAreRefusedBeforeAnythingIsSent) {
    const struct {
        const char* name;
        void (*change)(Request&);
    } cases[] = {
        {"no user", [](Request& r) { ownV3Settings(r).user.clear(); }},
        {"no settings at all", [](Request& r) { r.v3.reset(); }},
        {"a user of 33 bytes", [](Request& r) { ownV3Settings(r).user = std::string(33, 'u'); }},
        {"a pass phrase of 7 bytes", [](Request& r) { ownV3Settings(r).authPassword = "1234567"; }},
        {"a privacy pass phrase of 7 bytes", [](Request& r) { ownV3Settings(r).privPassword = "1234567"; }},
        {"no authentication protocol", [](Request& r) { ownV3Settings(r).authProtocol = AuthProtocol::None; }},
        {"no privacy protocol", [](Request& r) { ownV3Settings(r).privProtocol = PrivProtocol::None; }},
        {"a key of the wrong length", [](Request& r) { ownV3Settings(r).authKey = std::string(20, 'k'); }},
        {"a context name of 256 bytes", [](Request& r) { ownV3Settings(r).contextName = std::string(256, 'c'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        V3Exchange x;
        Request r = x.request();
        c.change(r);
        x.engine.add(r);
        EXPECT_EQ(x.result().status, Status::InvalidSecurity);
        EXPECT_EQ(x.engine.statistics().datagramsSent, 0u);
    }
}

}  // namespace
}  // namespace client
}  // namespace quillow
