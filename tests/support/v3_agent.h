// SPDX-License-Identifier: MIT
// An SNMPv3 agent that a test plays on a loopback socket: it reads each
// request (authenticated and decrypted with its one user's keys) and answers
// as the test says, also as no real agent would (a wrong MAC, a Report the
// model forbids unauthenticated, a clock moved on). It is made of the
// library's own v3 codec and security layer; the real agents (snmpd,
// pysnmp's responder) check those apart from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "message/report.h"
#include "security/protocols.h"
#include "support/bytes.h"
#include "support/peer.h"

namespace quillow {
namespace test {

// One request as the agent read it.
struct V3Incoming {
    Bytes datagram;
    PeerAddress from;
    std::int32_t msgId = 0;
    std::uint8_t flags = 0;
    std::string engineId;
    std::uint32_t boots = 0;
    std::uint32_t time = 0;
    std::string user;
    // Whether the MAC verified with the agent's key (false without one).
    bool authentic = false;
    // The ScopedPDU's PDU, once read (decrypted where it was encrypted).
    bool readable = false;
    std::uint8_t pduType = 0;
    std::int32_t requestId = 0;
    std::vector<Bytes> names;  // each binding's name element, whole
};

class V3Agent {
public:
    // The agent's engine, its clock, and its one user.
    V3Agent(std::string engineId, std::uint32_t boots, std::uint32_t time, std::string user,
            security::AuthProtocol auth, std::string authPassword, security::PrivProtocol priv,
            std::string privPassword);
    ~V3Agent();
    V3Agent(const V3Agent&) = delete;
    V3Agent& operator=(const V3Agent&) = delete;

    std::uint16_t port() const { return socket_.port(); }
    std::string target() const { return "127.0.0.1:" + std::to_string(port()); }
    Peer& socket() { return socket_; }

    // The agent's clock from now on (a restart, or time moved on).
    void setClock(std::uint32_t boots, std::uint32_t time) {
        boots_ = boots;
        time_ = time;
    }

    bool receive(V3Incoming& in, int seconds = 5);

    // The Report of an unknown engine ID that answers discovery: no
    // authentication, the agent's engine ID, boots and time.
    bool answerDiscovery(const V3Incoming& in);
    // A Response with these values for the names asked, at the request's
    // level; `spoilMac` flips a bit of the MAC after signing.
    bool respond(const V3Incoming& in, const std::vector<Bytes>& values, bool spoilMac = false);
    // A Response naming other objects than those asked (a walk's next
    // ones), at the request's level.
    bool respondWith(const V3Incoming& in, const std::vector<Bytes>& names, const std::vector<Bytes>& values);
    // A Report naming the counter, authenticated (with the agent's
    // clock) or not.
    bool report(const V3Incoming& in, UsmStat stat, bool authenticated);
    // A Report naming another counter (an encoded name), authenticated.
    bool report(const V3Incoming& in, const Bytes& counter);

private:
    bool sendV3(const V3Incoming& in, std::uint8_t pduType, std::int32_t requestId, const std::vector<Bytes>& names,
                const std::vector<Bytes>& values, std::uint8_t flags, bool spoilMac);

    Peer socket_;
    std::string engineId_;
    std::uint32_t boots_;
    std::uint32_t time_;
    std::string user_;
    security::AuthProtocol auth_;
    std::string authPassword_;
    security::PrivProtocol priv_;
    std::string privPassword_;

public:
    struct Keys;

private:
    std::unique_ptr<Keys> keys_;
};

}  // namespace test
}  // namespace quillow
