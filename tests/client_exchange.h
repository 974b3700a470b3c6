// SPDX-License-Identifier: MIT
// An engine and an agent the test plays itself with a plain UDP socket on
// 127.0.0.1, for the client engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/engine.h"
#include "support/peer.h"
#include "support/wire.h"

namespace quillow {
namespace client {

using test::Bytes;
using test::hex;
using test::Peer;
using test::PeerAddress;
namespace w = wire;
using Clock = std::chrono::steady_clock;

// A request read on the agent's side, and where it came from.
struct Arrived {
    Bytes datagram;
    w::Request request;
    PeerAddress from;
};

// An engine and an agent played by the test, on one thread: the engine sends
// in perform(), the agent reads and answers in between.
class Exchange {
public:
    explicit Exchange(EngineOptions options = EngineOptions()) : engine(options) {}

    Request request(Operation operation, std::vector<std::string> oids) const {
        Request r;
        r.target = "127.0.0.1:" + std::to_string(agent.port());
        r.operation = operation;
        r.oids = std::move(oids);
        r.community = "harbour";
        r.timeoutMs = 2000;
        r.retries = 0;
        return r;
    }

    // Lets the engine send, then reads one datagram at the agent.
    bool arrives(Arrived& arrived, int seconds = 5) {
        engine.perform(0);
        if (!agent.receive(arrived.datagram, arrived.from, seconds)) return false;
        arrived.request = w::readRequest(arrived.datagram);
        return arrived.request.ok;
    }

    // Drives the engine until a result comes (at most 10 seconds).
    Result result() {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < limit) {
            if (std::optional<Result> done = engine.next()) return *done;
            engine.perform(20);
        }
        ADD_FAILURE() << "no result within 10 seconds";
        return Result();
    }

    // The response to a request: one binding for each name, or the given
    // values in order.
    static Bytes response(const Arrived& a, const std::vector<Bytes>& values, std::int64_t errorStatus = 0,
                          std::int64_t errorIndex = 0, const std::vector<Bytes>& names = {}) {
        std::vector<Bytes> bindings;
        const std::vector<Bytes>& named = names.empty() ? a.request.names : names;
        for (std::size_t i = 0; i < named.size() && i < values.size(); ++i) {
            bindings.push_back(w::varbind(named[i], values[i]));
        }
        return w::message(
            a.request.version, "harbour", 0xA2,
            w::concat({w::element(0x02, a.request.requestId), w::integer(errorStatus), w::integer(errorIndex)}),
            bindings);
    }

    Peer agent;
    Engine engine;
};

}  // namespace client
}  // namespace quillow
