// SPDX-License-Identifier: MIT
// quillow-get -f, the real program, polling 2,000 simulated agents (one at
// each of 2,000 loopback addresses behind one socket, one in fifty silent)
// listed in a file: every agent's every object must come out exactly once,
// with the agent's own answer or, for a silent agent, as a timeout, and the
// exit status must say whether any agent stayed silent; its progress on a
// terminal; a file of agents that gives secrets to others. And quillow-walk,
// the real program, showing one agent's walk step by step, and the walks of
// many agents each whole.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/engine.h"
#include "support/agents.h"
#include "support/peer.h"
#include "support/wire.h"
#include "tools/output.h"
#include "tools/program.h"
#include "tools_terminal.h"

namespace {

using quillow::test::AgentsOptions;
using quillow::test::SimulatedAgents;

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Writes the agents' file: one agent a line, with a comment and blank lines
// among them. Gives each agent's text as the file has it.
std::vector<std::string> writeAgentFile(const char* name, const AgentsOptions& options, std::uint16_t port) {
    std::vector<std::string> agents;
    std::FILE* file = std::fopen(name, "w");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return agents;
    std::fprintf(file, "# %zu simulated agents\n\n", options.count);
    for (std::size_t i = 0; i < options.count; ++i) {
        agents.push_back(dotted(options.firstAddress + static_cast<std::uint32_t>(i)) + ":" + std::to_string(port));
        std::fprintf(file, "%s\n%s", agents.back().c_str(), i % 100 == 99 ? "\n# the next hundred\n" : "");
    }
    std::fclose(file);
    return agents;
}

struct Output {
    std::vector<std::string> lines;
    int status = -1;
};

Output run(const std::string& command) {
    Output out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::string all;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, got);
    const int status = ::pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a last line without its line break: " << all.substr(at);
            break;
        }
        out.lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

const std::vector<std::string> kObjects = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"};

// What quillow-get must print for agent i and object k.
std::string expected(bool json, const std::string& agent, const std::string& oid, const std::string& text,
                     bool silent) {
    if (json) {
        return "{\"agent\":\"" + agent + "\",\"oid\":\"" + oid + "\"," +
               (silent ? "\"error\":\"timeout\"}" : "\"type\":\"String\",\"value\":\"" + text + "\"}");
    }
    return agent + " " + oid + (silent ? " = error: timeout" : " = String: " + text);
}

void pollAll(std::size_t silentEvery, bool json) {
    AgentsOptions options;
    options.count = 2000;
    options.delayMs = 2;
    options.silentEvery = silentEvery;
    SimulatedAgents agents(options);
    ASSERT_TRUE(agents.ok()) << agents.error();
    agents.start();
    // Named for this process: CTest runs the cases side by side.
    const std::string path = "tools_agents_test." + std::to_string(::getpid()) + ".txt";
    const char* file = path.c_str();
    const std::vector<std::string> names = writeAgentFile(file, options, agents.port());

    const Output out = run(std::string(QUILLOW_GET) + (json ? " --json" : "") + " -t 1 -r 1 -f " + file + " " +
                           kObjects[0] + " " + kObjects[1]);
    agents.stop();
    std::remove(file);

    // Every line once, and each agent's two lines together in the order asked.
    std::map<std::string, std::pair<std::size_t, std::size_t>> wanted;
    std::size_t silent = 0;
    for (std::size_t i = 0; i < options.count; ++i) {
        const bool quiet = agents.isSilent(i);
        silent += quiet ? 1 : 0;
        const std::string text = quillow::test::agentText(options.firstAddress + static_cast<std::uint32_t>(i));
        for (std::size_t k = 0; k < kObjects.size(); ++k) {
            wanted[expected(json, names[i], kObjects[k], text, quiet)] = {i, k};
        }
    }
    ASSERT_EQ(out.lines.size(), options.count * kObjects.size());
    std::vector<int> seen(out.lines.size(), 0);
    for (std::size_t n = 0; n < out.lines.size(); ++n) {
        const auto found = wanted.find(out.lines[n]);
        ASSERT_NE(found, wanted.end()) << "line " << n << ": " << out.lines[n];
        const std::size_t agent = found->second.first;
        const std::size_t object = found->second.second;
        ++seen[agent * kObjects.size() + object];
        if (object == 0) {
            ASSERT_LT(n + 1, out.lines.size());
            EXPECT_EQ(out.lines[n + 1],
                      expected(json, names[agent], kObjects[1],
                               quillow::test::agentText(options.firstAddress + static_cast<std::uint32_t>(agent)),
                               agents.isSilent(agent)));
        }
    }
    for (std::size_t n = 0; n < seen.size(); ++n) EXPECT_EQ(seen[n], 1) << "agent " << n / 2 << ", object " << n % 2;
    EXPECT_EQ(out.status, silent > 0 ? 2 : 0);
    // A silent agent is asked twice (-r 1).
    EXPECT_GE(agents.requestsSeen(), options.count + silent);
}

TEST(ToolsAtScale, GetsFromTwoThousandAgentsInAFileSomeSilent) { pollAll(50, false); }

// A silent agent holds its place in the window until it times out; the
// others must keep going through the rest of the window meanwhile, each
// result making room for the next request, rather than wait for the silent
// one's deadline. So the silent agent, fed first, completes last.
TEST(ToolsDrive, KeepsTheWindowMovingWhileASilentAgentWaits) {
    AgentsOptions options;
    options.count = 20;
    options.silentEvery = 20;  // agent 19
    SimulatedAgents agents(options);
    ASSERT_TRUE(agents.ok()) << agents.error();
    agents.start();

    // With room for two, each answer fills the window with the silent
    // agent: only the result handed over makes room for the next request.
    quillow::client::EngineOptions engineOptions;
    engineOptions.window = 2;
    quillow::client::Engine engine(engineOptions);
    quillow::tools::Output output("tools_agents_test");
    std::size_t fed = 0;
    const auto feed = [&]() -> bool {
        const std::size_t agent = (fed + options.count - 1) % options.count;  // 19, 0, 1, ...
        quillow::client::Request request;
        request.target =
            dotted(options.firstAddress + static_cast<std::uint32_t>(agent)) + ":" + std::to_string(agents.port());
        request.oids = {kObjects[0]};
        request.timeoutMs = 2000;
        request.retries = 0;
        request.userData = agent;
        engine.add(std::move(request));
        return ++fed < options.count;
    };
    std::vector<std::size_t> order;
    const auto take = [&](quillow::client::Result& result) {
        order.push_back(static_cast<std::size_t>(result.userData));
        EXPECT_EQ(result.status,
                  agents.isSilent(order.back()) ? quillow::client::Status::Timeout : quillow::client::Status::Ok)
            << result.target;
    };
    quillow::tools::drive(engine, output, feed, take);
    agents.stop();
    ASSERT_EQ(order.size(), options.count);
    EXPECT_EQ(order.back(), 19u);
}

TEST(ToolsAtScale, GetsFromTwoThousandAgentsInAFileAsJson) { pollAll(0, true); }

// What a pipe gives within the seconds, up to `size` bytes.
std::string readFor(int fd, std::size_t size, int seconds) {
    std::string got;
    char buffer[4096];
    for (int waited = 0; got.size() < size && waited < seconds * 10; ++waited) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// A long walk shows as it goes: the objects of one step are on standard
// output before the agent has answered the next.
TEST(ToolsWalk, PrintsEachStepBeforeTheNextIsAnswered) {
    namespace w = quillow::wire;
    quillow::test::Peer agent;
    ASSERT_NE(agent.port(), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const std::string target = "127.0.0.1:" + std::to_string(agent.port());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(QUILLOW_WALK, QUILLOW_WALK, "-c", "harbour", "-t", "10", "-r", "0", "--max-repetitions", "2",
                target.c_str(), "1.3.6.1.2.1.1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    const auto answer = [&](const std::vector<w::Bytes>& bindings) {
        w::Bytes datagram;
        quillow::test::PeerAddress from;
        if (!agent.receive(datagram, from, 10)) return false;
        const w::Request step = w::readRequest(datagram);
        if (!step.ok || step.pduTag != 0xA5 || step.maxRepetitions != 2) return false;
        return agent.sendTo(
            from, w::message(1, "harbour", 0xA2,
                             w::concat({w::element(0x02, step.requestId), w::integer(0), w::integer(0)}), bindings));
    };
    EXPECT_TRUE(answer({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 1, 0}), w::octets("rack 7")),
                        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200))}));
    // The second step is sent before the first one's lines are made; they
    // must come out while it waits for its answer.
    const std::string firstStep = "1.3.6.1.2.1.1.1.0 = String: rack 7\n1.3.6.1.2.1.1.3.0 = TimeTick: 4200\n";
    EXPECT_EQ(readFor(out[0], firstStep.size(), 5), firstStep);
    EXPECT_TRUE(answer({w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets("core-7")),
                        w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0}), w::integer(2))}));
    EXPECT_EQ(readFor(out[0], 1 << 20, 10), "1.3.6.1.2.1.1.5.0 = String: core-7\n");
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// On a terminal, standard error shows how far a run over many agents has
// gone, and its last figures stay there; standard output, on a pipe, holds
// the results alone. (On a pipe, standard error stays empty: every case of
// the end-to-end table checks that.)
TEST(ToolsProgress, ShowsTheAgentsDoneOnATerminalAndEndsWithTheLastFigures) {
    AgentsOptions options;
    options.count = 200;
    options.delayMs = 2;
    options.silentEvery = 50;
    SimulatedAgents agents(options);
    ASSERT_TRUE(agents.ok()) << agents.error();
    agents.start();
    const std::string path = "tools_agents_test." + std::to_string(::getpid()) + ".progress.txt";
    writeAgentFile(path.c_str(), options, agents.port());
    const quillow::test::TerminalRun run =
        quillow::test::runOnTerminal({QUILLOW_GET, "-t", "1", "-r", "0", "-f", path, kObjects[0]}, 2);
    agents.stop();
    std::remove(path.c_str());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(std::count(run.piped.begin(), run.piped.end(), '\n'), 200) << run.piped.substr(0, 200);
    const std::string last = "agents: 200 done, 196 answered, 4 silent, ";
    const std::size_t at = run.terminal.rfind("\ragents: ");
    ASSERT_NE(at, std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.compare(at + 1, last.size(), last), 0) << run.terminal.substr(at + 1);
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "/s\r\n");
}

// A file of agents that others may read must not give secrets: the run
// stops at the first line that does, before its agent is asked, and says
// why. The same file readable by its owner alone is polled whole.
TEST(ToolsSecrets, AFileOfAgentsThatOthersMayReadStopsAtItsFirstSecret) {
    AgentsOptions options;
    options.count = 3;
    SimulatedAgents agents(options);
    ASSERT_TRUE(agents.ok()) << agents.error();
    agents.start();
    const std::string path = "tools_agents_test." + std::to_string(::getpid()) + ".secrets.txt";
    const std::string port = std::to_string(agents.port());
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "127.1.0.1:%s\n127.1.0.2:%s -c harbour\n127.1.0.3:%s\n", port.c_str(), port.c_str(),
                 port.c_str());
    std::fclose(file);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const quillow::test::TerminalRun shared =
        quillow::test::runOnTerminal({QUILLOW_GET, "-t", "1", "-r", "0", "-f", path, kObjects[0]}, 1);
    EXPECT_EQ(shared.status, 1);
    EXPECT_EQ(shared.terminal, "127.1.0.1:" + port + " " + kObjects[0] + " = String: agent-127.1.0.1\r\n");
    EXPECT_EQ(shared.piped, "quillow-get: " + path + ":2: others may read " + path +
                                ", which gives secrets: make it readable by its owner alone (chmod 600 " + path +
                                ")\n");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    const Output own = run(std::string(QUILLOW_GET) + " -t 1 -r 0 -f " + path + " " + kObjects[0]);
    agents.stop();
    std::remove(path.c_str());
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.lines.size(), 3u);
}

// The walks of many agents interleave on the wire, but each agent's
// objects come out together once its walk is complete: here the second
// agent finishes first, and its lines come first, whole.
TEST(ToolsWalk, ManyAgentsEachWalkPrintedWholeWhenItEnds) {
    namespace w = quillow::wire;
    quillow::test::Peer first;
    quillow::test::Peer second;
    ASSERT_NE(first.port(), 0);
    ASSERT_NE(second.port(), 0);
    const std::string a = "127.0.0.1:" + std::to_string(first.port());
    const std::string b = "127.0.0.1:" + std::to_string(second.port());
    const std::string path = "tools_agents_test." + std::to_string(::getpid()) + ".walks.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "%s\n%s\n", a.c_str(), b.c_str());
    std::fclose(file);
    const std::string command =
        std::string(QUILLOW_WALK) + " -c harbour -t 10 -r 0 --max-repetitions 2 -f " + path + " 1.3.6.1.2.1.1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const auto answer = [&](quillow::test::Peer& agent, const std::vector<w::Bytes>& bindings) {
        w::Bytes datagram;
        quillow::test::PeerAddress from;
        if (!agent.receive(datagram, from, 10)) return false;
        const w::Request step = w::readRequest(datagram);
        if (!step.ok || step.pduTag != 0xA5) return false;
        return agent.sendTo(
            from, w::message(1, "harbour", 0xA2,
                             w::concat({w::element(0x02, step.requestId), w::integer(0), w::integer(0)}), bindings));
    };
    const auto object = [](std::uint32_t n, const char* text) {
        return w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, n, 0}), w::octets(text));
    };
    const w::Bytes beyond = w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 1, 0}), w::integer(2));
    EXPECT_TRUE(answer(first, {object(1, "a1"), object(2, "a2")}));
    EXPECT_TRUE(answer(second, {object(1, "b1"), object(2, "b2")}));
    EXPECT_TRUE(answer(second, {object(3, "b3"), beyond}));
    EXPECT_TRUE(answer(first, {object(3, "a3"), beyond}));
    std::string all;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) all.append(buffer, got);
    const int status = ::pclose(pipe);
    std::remove(path.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(all, b + " 1.3.6.1.2.1.1.1.0 = String: b1\n" + b + " 1.3.6.1.2.1.1.2.0 = String: b2\n" + b +
                       " 1.3.6.1.2.1.1.3.0 = String: b3\n" + a + " 1.3.6.1.2.1.1.1.0 = String: a1\n" + a +
                       " 1.3.6.1.2.1.1.2.0 = String: a2\n" + a + " 1.3.6.1.2.1.1.3.0 = String: a3\n");
}

}  // namespace
