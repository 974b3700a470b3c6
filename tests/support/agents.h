// SPDX-License-Identifier: MIT
// Many simulated SNMP agents behind one UDP socket, for tests and benchmarks
// of the client engine: agent i answers at the address first + i (127.x.y.z,
// all of which are this machine's on Linux) and the one port, from that same
// address, after a delay. Every n-th agent stays silent. Requests are read
// and answered with the tests' own BER reader and writer, never with the
// library under test; SNMPv3 requests, to a user of every agent's, as
// agents_v3.h says. Linux only (the reply's source address is set per
// datagram with IP_PKTINFO).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace quillow {
namespace test {

struct AgentsOptions {
    // The first agent's address, in host byte order, and how many follow.
    std::uint32_t firstAddress = 0x7F010001u;  // 127.1.0.1
    std::size_t count = 1;
    // The port every agent listens on; 0 lets the system choose one.
    std::uint16_t port = 0;
    // How long each agent takes to answer.
    std::uint32_t delayMs = 0;
    // Agent i stays silent when i % silentEvery == silentEvery - 1; 0: none.
    std::size_t silentEvery = 0;
};

// The text that agent `address` (host byte order) answers for every object it
// is asked for: "agent-A.B.C.D".
std::string agentText(std::uint32_t address);

class SimulatedAgents {
public:
    explicit SimulatedAgents(const AgentsOptions& options);
    ~SimulatedAgents();
    SimulatedAgents(const SimulatedAgents&) = delete;
    SimulatedAgents& operator=(const SimulatedAgents&) = delete;

    // False when the socket could not be set up (see error()).
    bool ok() const { return socket_ >= 0; }
    const std::string& error() const { return error_; }
    std::uint16_t port() const { return port_; }
    bool isSilent(std::size_t index) const;

    // Serves until stop(), on a thread of its own.
    void start();
    void stop();
    // Serves on the calling thread until `stop` turns true.
    void serve(const std::atomic<bool>& stop);

    std::uint64_t requestsSeen() const { return seen_.load(); }
    std::uint64_t repliesSent() const { return sent_.load(); }

private:
    AgentsOptions options_;
    int socket_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> seen_{0};
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

}  // namespace test
}  // namespace quillow
