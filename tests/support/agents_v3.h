// SPDX-License-Identifier: MIT
// The simulated agents' SNMPv3: each agent an engine of its own (its engine
// ID made from its address, so that no two agents share one), with one user
// that authenticates with SHA-1 and encrypts with AES-128. Unlike the rest
// of the simulated agents, this is made of the library's own v3 codec and
// security layer: cryptography is not written twice. The real agents
// (snmpd, pysnmp's) check those apart from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "support/bytes.h"

namespace quillow {
namespace test {

// The simulated agents' user and its pass phrases.
constexpr const char* kAgentsV3User = "bench";
constexpr const char* kAgentsV3AuthPass = "bench-auth-pass";
constexpr const char* kAgentsV3PrivPass = "bench-priv-pass";

// The engine ID of the agent at `address` (host byte order).
std::string agentEngineId(std::uint32_t address);

class V3Responder {
public:
    V3Responder();
    ~V3Responder();
    V3Responder(const V3Responder&) = delete;
    V3Responder& operator=(const V3Responder&) = delete;

    // The answer of the agent at `address` to a v3 datagram: a Report of
    // its engine to a discovery probe, the Response with the agent's text
    // for every object to an authenticated, encrypted request of the user,
    // and nothing (empty) to anything else.
    Bytes answer(const Bytes& request, std::uint32_t address);

private:
    struct Keys;
    Keys* keysOf(std::uint32_t address);

    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::unordered_map<std::uint32_t, std::unique_ptr<Keys>> keys_;
};

// Whether the datagram is an SNMPv3 message (its version is 3).
bool isV3Datagram(const Bytes& datagram);

}  // namespace test
}  // namespace quillow
