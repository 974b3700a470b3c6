// SPDX-License-Identifier: MIT
// The lossy relay that the tools' defaults are measured through
// (bench/lossy_link.sh): it forwards each way, to each sender its own
// replies, after the delay asked, and drops about the share asked.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A UDP socket on 127.0.0.1 and a port of the system's choosing, non-blocking.
class Socket {
public:
    // Binding to loopback with port 0 lets the system pick a free port, which getsockname then
    // reads back. The non-blocking flag keeps recvfrom from waiting, so receive with no wait, and
    // the echo loop built on it, return at once on an empty socket.
    Socket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL, 0) | O_NONBLOCK);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    std::uint16_t port() const { return port_; }
    void sendTo(std::uint16_t port, const std::string& text) {
        const sockaddr_in to = loopback(port);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // One datagram if one waits (within waitMs), with its sender.
    bool receive(std::string& text, sockaddr_in& from, int waitMs = 0) {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0) return false;
        char buffer[2048];
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return false;
        text.assign(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // Sends back every datagram that waits; how many.
    int echo() {
        int n = 0;
        std::string text;
        sockaddr_in from{};
        while (receive(text, from)) {
            ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            ++n;
        }
        return n;
    }

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        return to;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The relay as a process of its own, stopped as the measurement stops it.
class RelayProcess {
public:
    // The child's standard output and error go into two pipes. The parent closes its copies of the
    // write ends, so reading the error pipe meets end-of-file once the relay exits. Reading the
    // first line blocks until the relay has bound its socket, so no test sends before it listens.
    // If the line never comes, port_ stays 0, which each test asserts against.
    explicit RelayProcess(const std::vector<std::string>& options) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            std::vector<char*> argv = {const_cast<char*>(QUILLOW_LOSSY_RELAY)};
            for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
            argv.push_back(nullptr);
            ::execv(QUILLOW_LOSSY_RELAY, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        err_ = err[0];
        std::FILE* first = ::fdopen(out[0], "r");
        unsigned port = 0;
        if (first != nullptr && std::fscanf(first, "listening on %u", &port) == 1)
            port_ = static_cast<std::uint16_t>(port);
        if (first != nullptr) std::fclose(first);
    }
    // Stops a relay that a failed assertion left running, so no child outlives the test.
    ~RelayProcess() {
        if (pid_ > 0 && !stopped_) stop();
        if (err_ >= 0) ::close(err_);
    }

    std::uint16_t port() const { return port_; }

    // Stops it; its counts line.
    std::string stop() {
        stopped_ = true;
        ::kill(pid_, SIGTERM);
        std::string text;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        return text;
    }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::uint16_t port_ = 0;
    bool stopped_ = false;
};

// Forty datagrams from two senders pass a 150 ms delay. The first may reach the agent no sooner
// than 150 ms, all 40 within five seconds, and each sender must get back only its own 20, in
// order, no sooner than 300 ms.
TEST(LossyRelay, ForwardsEachWayAfterTheDelayAndEachSenderGetsItsOwnReplies) {
    Socket agent;
    RelayProcess relay({"--to", "127.0.0.1:" + std::to_string(agent.port()), "--delay", "150"});
    ASSERT_NE(relay.port(), 0);
    Socket first;
    Socket second;
    const Clock::time_point sent = Clock::now();
    for (int i = 0; i < 20; ++i) {
        first.sendTo(relay.port(), "first " + std::to_string(i));
        second.sendTo(relay.port(), "second " + std::to_string(i));
    }
    int echoed = 0;
    Clock::time_point firstArrived{};
    while (echoed < 40 && Clock::now() - sent < std::chrono::seconds(5)) {
        const int n = agent.echo();
        if (echoed == 0 && n > 0) firstArrived = Clock::now();
        echoed += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(echoed, 40);
    EXPECT_GE(firstArrived - sent, std::chrono::milliseconds(150)) << "nothing reaches the agent before the delay";
    for (Socket* client : {&first, &second}) {
        const std::string name = client == &first ? "first " : "second ";
        std::string text;
        sockaddr_in from{};
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(client->receive(text, from, 5000)) << name << i;
            EXPECT_EQ(text, name + std::to_string(i)) << "in order, and only its own";
            EXPECT_EQ(ntohs(from.sin_port), relay.port()) << "replies come from the relay";
        }
        EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(300)) << "150 ms each way";
    }
    EXPECT_EQ(relay.stop(), "forwarded 40 dropped 0 returned 40 lost 0\n");
}

// The fixed seed repeats the relay's sequence of random draws. Which datagram meets which draw
// still depends on how the two directions interleave, so the checks use bounds.
TEST(LossyRelay, DropsAboutTheShareAskedEachWay) {
    Socket agent;
    RelayProcess relay({"--to", "127.0.0.1:" + std::to_string(agent.port()), "--loss", "20", "--seed", "7"});
    ASSERT_NE(relay.port(), 0);
    Socket client;
    constexpr int kSent = 2000;
    int echoed = 0;
    int returned = 0;
    std::string text;
    sockaddr_in from{};
    const auto drain = [&]() {
        echoed += agent.echo();
        while (client.receive(text, from)) ++returned;
    };
    // Paced, so that no socket buffer drops what the relay did not.
    for (int i = 0; i < kSent; ++i) {
        client.sendTo(relay.port(), std::to_string(i));
        // After every 20th datagram, 100 times over the 2000, both sockets are drained before the
        // next burst.
        if (i % 20 == 19) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            drain();
        }
    }
    // Fifty 10 ms rounds, about half a second, let the last datagrams and echoes arrive; the relay
    // adds no delay here.
    for (int quiet = 0; quiet < 50; ++quiet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        drain();
    }
    // 20% of 2000 is 400 dropped on the way there (a standard deviation of
    // about 18), and 20% of the rest on the way back: bounds at six of them.
    EXPECT_NEAR(echoed, 1600, 110);
    // 80% of 1600 is 1280; this bound is wider because it carries the variation of both
    // directions.
    EXPECT_NEAR(returned, 1280, 130);
    unsigned long long forwarded = 0, dropped = 0, back = 0, lost = 0;
    const std::string counts = relay.stop();
    ASSERT_EQ(std::sscanf(counts.c_str(), "forwarded %llu dropped %llu returned %llu lost %llu", &forwarded, &dropped,
                          &back, &lost),
              4)
        << counts;
    // The relay's counts must tie out with the test's. Each datagram sent was forwarded or
    // dropped, each forwarded one was echoed, each echo was returned or lost, and each returned
    // one reached the client, so no socket on the way lost any.
    EXPECT_EQ(forwarded + dropped, static_cast<unsigned long long>(kSent));
    EXPECT_EQ(forwarded, static_cast<unsigned long long>(echoed));
    EXPECT_EQ(back + lost, static_cast<unsigned long long>(echoed));
    EXPECT_EQ(back, static_cast<unsigned long long>(returned));
}

}  // namespace
