// SPDX-License-Identifier: MIT
// quillow-walk-floor: the floor that the agent sets for an SNMPv2c walk. The
// GETBULK requests of the walk go out one after another from a plain socket
// loop, each built from the last name of the reply before with the tests'
// own BER writer and reader and nothing else decoded, so that the time is
// the agent's and the round trips', with next to nothing of the client's:
//   quillow-walk-floor PORT COMMUNITY ROOT MAX_REPETITIONS [RUNS]
// The agent is at 127.0.0.1. Each run walks the whole subtree and prints
// "objects=N requests=M seconds=S".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/peer.h"
#include "support/wire.h"

namespace {

namespace w = quillow::wire;
using quillow::test::Bytes;
using quillow::test::Peer;
using quillow::test::PeerAddress;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "quillow-walk-floor: %s\n", why.c_str());
    std::exit(1);
}

std::vector<std::uint32_t> arcsOf(const std::string& dotted) {
    std::vector<std::uint32_t> arcs;
    std::size_t at = 0;
    while (at <= dotted.size()) {
        const std::size_t dot = dotted.find('.', at);
        const std::string part = dotted.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (part.empty()) fail("the root is not dotted decimal");
        arcs.push_back(static_cast<std::uint32_t>(std::stoul(part)));
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return arcs;
}

// The content of an identifier's whole element (tag, length, content).
Bytes contentOf(const Bytes& element) {
    w::Reader reader(element);
    const w::Reader::Element e = reader.next(false);
    return reader.bad() ? Bytes() : reader.content(e);
}

// A name is under the root when its content starts with the root's: an arc
// ends with the one byte that has its top bit clear, so equal leading bytes
// are equal leading arcs.
bool isUnder(const Bytes& root, const Bytes& name) {
    return name.size() > root.size() && std::equal(root.begin(), root.end(), name.begin());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 6) fail("usage: quillow-walk-floor PORT COMMUNITY ROOT MAX_REPETITIONS [RUNS]");
    const auto port = static_cast<std::uint16_t>(std::stoul(argv[1]));
    const std::string community = argv[2];
    const Bytes rootElement = w::oid(arcsOf(argv[3]));
    const Bytes root = contentOf(rootElement);
    const long repetitions = std::stol(argv[4]);
    const int runs = argc == 6 ? std::stoi(argv[5]) : 1;
    const PeerAddress agent{0x7F000001u, port};

    Peer peer;
    if (peer.port() == 0) fail("no socket");
    std::int64_t requestId = 1000;
    for (int run = 0; run < runs; ++run) {
        std::size_t objects = 0;
        std::size_t requests = 0;
        Bytes next = rootElement;
        const auto started = std::chrono::steady_clock::now();
        for (bool more = true; more;) {
            const Bytes request = w::message(1, community, 0xA5, w::basicHeader(++requestId, 0, repetitions),
                                             {w::varbind(next, {0x05, 0x00})});
            if (!peer.sendTo(agent, request)) fail("send failed");
            ++requests;
            Bytes reply;
            PeerAddress from;
            w::Request read;
            do {
                if (!peer.receive(reply, from, 5)) fail("no reply within 5 s");
                read = w::readRequest(reply);
            } while (!read.ok || w::signedValue(read.requestId) != requestId);
            if (read.nonRepeaters != 0 || read.names.empty()) break;
            for (std::size_t i = 0; i < read.names.size(); ++i) {
                const Bytes name = contentOf(read.names[i]);
                if (!isUnder(root, name) || read.values[i].empty() || read.values[i][0] == 0x82) {
                    more = false;
                    break;
                }
                ++objects;
                next = read.names[i];
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("objects=%zu requests=%zu seconds=%.6f\n", objects, requests, seconds);
    }
    return 0;
}
