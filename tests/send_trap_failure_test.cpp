// SPDX-License-Identifier: MIT
// The send_trap example under allocation failure, as a user runs it: the real
// program, with the injector preloaded, once for every allocation it makes
// (failing only that one, and then that one and every one after it). Each
// run must either send exactly the trap that a run without failure sends, or
// send nothing and say "not sent" with exit status 3; never a trap that lost
// a part, never a crash, never a leak.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_failure_loop.h"
#include "support/peer.h"
#include "support/wire.h"

extern char** environ;

namespace {

using quillow::test::Bytes;

// Every datagram waiting at the peer now. Loopback delivers a datagram
// before sendto returns, so a program that has ended has delivered all of
// its datagrams.
std::vector<Bytes> drain(quillow::test::Peer& peer) {
    std::vector<Bytes> datagrams;
    Bytes datagram;
    quillow::test::PeerAddress from;
    while (peer.receive(datagram, from, 0)) datagrams.push_back(datagram);
    return datagrams;
}

// A v2 trap carries the time of its making as its request-id, which may
// differ from one run to the next; everything else must be the same. (A v1
// trap has no request-id, and reads as no request here.)
Bytes withoutRequestId(const Bytes& datagram) {
    namespace w = quillow::wire;
    const w::Request r = w::readRequest(datagram);
    if (!r.ok) return datagram;
    std::vector<Bytes> bindings;
    for (std::size_t i = 0; i < r.names.size(); ++i) bindings.push_back(w::varbind(r.names[i], r.values[i]));
    return w::message(r.version, std::string(r.community.begin(), r.community.end()), r.pduTag,
                      w::basicHeader(0, r.nonRepeaters, r.maxRepetitions), bindings);
}

struct Run {
    int status = -1;
    std::string stderrText;
    std::size_t seen = 0;
    bool met = false;
    std::size_t throwing = 0;
    long live = -1;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs send_trap with the injector preloaded and armed for the n-th
// allocation (0: none fails).
Run runSendTrap(const std::vector<std::string>& arguments, std::size_t failAt, bool persistent) {
    // Named for this process: CTest runs the cases side by side.
    const std::string stem = ::testing::TempDir() + "send_trap_failure." + std::to_string(::getpid());
    const std::string report = stem + ".report";
    const std::string errors = stem + ".err";
    std::remove(report.c_str());

    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + QUILLOW_FAILING_ALLOC,
        "QUILLOW_FAIL_AT=" + std::to_string(failAt),
        std::string("QUILLOW_FAIL_PERSISTENT=") + (persistent ? "1" : "0"),
        "QUILLOW_FAIL_REPORT=" + report,
        // Under the sanitizers the preloaded injector stands before their
        // run-time, which they would otherwise refuse.
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0",
    };
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> args = {QUILLOW_SEND_TRAP};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Run run;
    const int spawned = posix_spawn(&pid, QUILLOW_SEND_TRAP, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.stderrText = readFile(errors);
    int met = 0;
    std::sscanf(readFile(report).c_str(), "seen %zu met %d throwing %zu live %ld", &run.seen, &met, &run.throwing,
                &run.live);
    run.met = met != 0;
    return run;
}

void expectEverySendIsWholeOrNone(const std::vector<std::string>& notification) {
    quillow::test::Peer receiver;
    ASSERT_NE(receiver.port(), 0);
    std::vector<std::string> arguments = {notification[0], "127.0.0.1", std::to_string(receiver.port())};
    arguments.insert(arguments.end(), notification.begin() + 1, notification.end());

    const Run reference = runSendTrap(arguments, 0, false);
    ASSERT_EQ(reference.status, 0) << reference.stderrText;
    ASSERT_GT(reference.seen, 10u) << "the injector saw no allocations: is it preloaded?";
    EXPECT_EQ(reference.live, 0);
    const std::vector<Bytes> sent = drain(receiver);
    ASSERT_EQ(sent.size(), 1u);

    std::size_t notSent = 0;
    const std::size_t failures = quillow::test::forEachFailureStep(
        notification[0], [&](std::size_t n, bool persistent, const std::string& step) {
            const Run run = runSendTrap(arguments, n, persistent);
            const std::vector<Bytes> datagrams = drain(receiver);
            if (run.status == 0) {
                EXPECT_EQ(datagrams.size(), 1u) << step;
                if (!datagrams.empty()) {
                    EXPECT_EQ(withoutRequestId(datagrams[0]), withoutRequestId(sent[0]))
                        << step << ": a trap went out that is not the one meant";
                }
            } else {
                EXPECT_EQ(run.status, 3) << step << ": " << run.stderrText;
                EXPECT_NE(run.stderrText.find("not sent"), std::string::npos) << step << ": " << run.stderrText;
                EXPECT_TRUE(datagrams.empty()) << step << ": sent something and said it did not";
                ++notSent;
            }
            quillow::test::Sighting seen;
            seen.met = run.met;
            seen.throwingCalls = run.throwing;
            seen.leaked = run.live;
            return seen;
        });
    // The loop really failed allocations, and the example noticed.
    EXPECT_GT(failures, 20u) << notification[0];
    EXPECT_GT(notSent, 0u) << notification[0];
}

TEST(SendTrapUnderAllocationFailure, AVersion1TrapGoesOutWholeOrNotAtAll) {
    expectEverySendIsWholeOrNone({"v1", "harbour", "1.3.6.1.4.1.32473.2.3", "192.168.2.1", "6", "17", "2147483648",
                                  "1.3.6.1.2.1.1.5.0", "hello"});
}

TEST(SendTrapUnderAllocationFailure, AVersion2TrapGoesOutWholeOrNotAtAll) {
    expectEverySendIsWholeOrNone(
        {"v2", "harbour", "1.3.6.1.4.1.32473.2.3", "6", "17", "4294967295", "1.3.6.1.2.1.1.5.0", "hello"});
}

}  // namespace
