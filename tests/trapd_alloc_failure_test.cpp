// SPDX-License-Identifier: MIT
// The receiver's SNMPv3 path under allocation failure, one allocation at a
// time (alloc_failure_loop.h): one authenticated and encrypted inform is
// handled while the n-th allocation fails, for n = 1, 2, 3, ... until it
// runs through, and again with every allocation from the n-th on failing.
// After each step the datagram is counted once, an acknowledgement that went
// out is the whole Response under the inform's user and keys, a
// notification handed on is the whole one, and nothing has leaked.
//
// This file replaces the global operator new and delete (through
// alloc_injector_operators.h), so it is a test program of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alloc_failure_loop.h"
#include "alloc_injector_operators.h"
#include "ber/arena.h"
#include "support/bytes.h"
#include "support/wire.h"
#include "tools/trapd_format.h"
#include "trapd/receiver.h"
#include "trapd_v3_support.h"

namespace quillow {
namespace {

using test::Bytes;
using test::toHex;
namespace w = wire;

// The pieces of a decoded message's arena fail in turn too, as the blocks
// themselves do (see alloc_failure_test.cpp).
const bool kArenaPiecesFail = [] {
    detail::setArenaRefusal([] { return test::failsNow(false); });
    return true;
}();

// Runs f with the injector not counting, and leaves it as it found it: the
// test's own bookkeeping is not under failure.
template <typename F>
void uncounted(F f) {
    const bool armed = test::injector.armed;
    test::suspend();
    f();
    if (armed) test::resume();
}

class KeepingReplier : public trapd::Replier {
public:
    explicit KeepingReplier(std::vector<Bytes>& into) : into_(into) {}
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint&) override {
        uncounted([&] { into_.emplace_back(bytes, bytes + size); });
        return true;
    }

private:
    std::vector<Bytes>& into_;
};

struct ReceiverRun {
    std::unique_ptr<trapd::Receiver> receiver;
    trapd::Verdict verdict = trapd::Verdict::NoMemory;
    trapd::Notification notification;
    std::vector<Bytes> replies;
};

TEST(AllocationFailure, TheTrapReceiverAnswersAndHandsOnAWholeV3InformOrNone) {
    ASSERT_TRUE(kArenaPiecesFail);
    const std::string ownEngine("\x80\x00\x7E\xD9\x04receiver", 13);
    const test::V3User user{"ana", security::AuthProtocol::Sha256, "ana auth pass", security::PrivProtocol::Aes128,
                            "ana priv pass"};
    const Bytes list = w::element(
        0x30, w::concat({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200)),
                         w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
                         w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}),
                                    w::octets("uplink to the harbour core, port 7"))}));
    const Bytes inform =
        test::sealedV3(user, test::V3Frame{ownEngine, 3, 10, 0x4242, kV3FlagAuth | kV3FlagPriv | kV3FlagReportable},
                       w::scopedPdu(Bytes{0x80, 0x00, 0x7E, 0xD9, 0x04, 's'}, "ctx",
                                    w::element(0xA6, w::concat({w::basicHeader(4242, 0, 0), list}))));
    trapd::Access access;
    std::string error;
    ASSERT_TRUE(trapd::readConfigLine("user ana SHA-256 \"ana auth pass\" AES \"ana priv pass\"", access, error));
    sockets::Endpoint from;
    from.family = sockets::Family::IPv4;
    from.address[0] = 127;
    from.address[3] = 1;
    from.port = 40000;
    trapd::Stamp stamp;
    stamp.monotonicMs = 10500;
    trapd::Counters counters;

    auto handleOnce = [&]() {
        ReceiverRun run;
        // The receiver and its keys are made once, when the program starts:
        // only the handling of the datagram is under failure here.
        uncounted([&] {
            trapd::ReceiverOptions options;
            options.batchSize = 1;
            options.datagramSize = 1;
            run.receiver.reset(new trapd::Receiver(access, counters, options));
            trapd::LocalEngine engine;
            engine.engineId = ownEngine;
            engine.boots = 3;
            std::string keyError;
            EXPECT_TRUE(run.receiver->setEngine(engine, keyError)) << keyError;
            run.replies.reserve(1);
        });
        KeepingReplier replier(run.replies);
        run.verdict = run.receiver->handle(inform.data(), inform.size(), from, stamp, replier, run.notification);
        return run;
    };
    // The Response as the inform's sender reads it: under its user and
    // level, with the receiver's engine, the inform's request-id and
    // bindings byte for byte.
    auto checkResponse = [&](const std::string& step, const Bytes& reply) {
        const test::OpenedReply opened = test::openReply(reply, user);
        EXPECT_TRUE(opened.read && opened.authentic && opened.scopedRead) << step << ": " << toHex(reply);
        if (!opened.scopedRead) return;
        EXPECT_EQ(opened.engineId, ownEngine) << step;
        EXPECT_EQ(opened.view.msgId, 0x4242) << step;
        EXPECT_EQ(opened.scoped.pduType, 0xA2) << step;
        EXPECT_EQ(opened.scoped.requestId, 4242) << step;
        EXPECT_EQ(toHex(Bytes(opened.scoped.bindings.data, opened.scoped.bindings.data + opened.scoped.bindings.size)),
                  toHex(list))
            << step;
    };

    ReceiverRun reference = handleOnce();
    ASSERT_EQ(reference.verdict, trapd::Verdict::Accepted);
    ASSERT_EQ(reference.replies.size(), 1u);
    checkResponse("the reference", reference.replies[0]);
    std::string referenceLine;
    tools::appendJsonLine(referenceLine, reference.notification);
    reference = ReceiverRun();

    std::uint64_t before = trapd::read(counters.received);
    const std::size_t failures = test::forEachAllocationFailure<ReceiverRun>(
        "receiver, v3 inform", handleOnce,
        [&](const std::string& step, ReceiverRun& run, bool met) {
            EXPECT_EQ(trapd::read(counters.received), before + 1) << step;
            before = trapd::read(counters.received);
            EXPECT_LE(run.replies.size(), 1u) << step;
            uncounted([&] {
                for (const Bytes& reply : run.replies) checkResponse(step, reply);
            });
            if (run.verdict != trapd::Verdict::Accepted) {
                EXPECT_TRUE(met) << step << ": dropped without any failure";
                EXPECT_TRUE(run.verdict == trapd::Verdict::NoMemory || run.verdict == trapd::Verdict::Undecodable)
                    << step << ": dropped for another reason";
                return;
            }
            std::string line;
            uncounted([&] { tools::appendJsonLine(line, run.notification); });
            EXPECT_EQ(line, referenceLine) << step;
            EXPECT_EQ(run.replies.size(), 1u) << step;
        },
        test::ThrowingNew::Allowed);
    EXPECT_GT(failures, 10u);
}

}  // namespace
}  // namespace quillow
