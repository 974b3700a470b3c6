// SPDX-License-Identifier: MIT
// The sender of the receiver's benchmark (scripts/bench-trapd.sh): SNMPv2c
// traps at a steady rate from pre-encoded datagrams, sent many to a system
// call with sendmmsg, so that the sender is never what limits the receiver;
// and, alongside, informs at a rate of their own from another socket, each
// timed from its sending to its acknowledgement.
//
//   quillow-trapd-blast --port P --rate TRAPS_PER_S --seconds S
//                       [--informs INFORMS_PER_S] [--community C] [--count N]
//
// With --count it stops once N traps are out (a burst: --rate as high as
// it goes).
//
// The acknowledgements are read by a thread of their own that waits in
// recv, so that the time taken is the receiver's and the network's, not the
// sender's pacing loop's. It prints one line: how many traps went out and at what rate, and for
// the informs how many were answered and the 50th and 99th percentiles and
// the longest of their acknowledgement times. Linux only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes.h"
#include "support/wire.h"

namespace {

using quillow::test::Bytes;
namespace w = quillow::wire;
using Clock = std::chrono::steady_clock;

Bytes notification(std::uint8_t tag, const std::string& community, std::int64_t id) {
    return w::message(1, community, tag, w::basicHeader(id, 0, 0),
                      {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 3, 0}), w::unsignedNumber(0x43, 4200)),
                       w::varbind(w::oid({1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0}), w::oid({1, 3, 6, 1, 6, 3, 1, 1, 5, 4})),
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 1, 7}), w::integer(7)),
                       w::varbind(w::oid({1, 3, 6, 1, 2, 1, 2, 2, 1, 2, 7}), w::octets("uplink to core-7, port 7")),
                       w::varbind(w::oid({1, 3, 6, 1, 4, 1, 32473, 9, 1, 0}), w::integer(id))});
}

// The request-id of a Response, or -1.
long responseId(const std::uint8_t* bytes, std::size_t size) {
    const Bytes datagram(bytes, bytes + size);
    const w::Request r = w::readRequest(datagram);
    if (!r.ok || r.pduTag != 0xA2) return -1;
    return static_cast<long>(w::signedValue(r.requestId));
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    double rate = 0;
    double seconds = 0;
    double informRate = 0;
    std::string community = "harbour";
    std::uint64_t count = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--port") {
            port = std::atoi(value);
        } else if (option == "--rate") {
            rate = std::atof(value);
        } else if (option == "--seconds") {
            seconds = std::atof(value);
        } else if (option == "--informs") {
            informRate = std::atof(value);
        } else if (option == "--community") {
            community = value;
        } else if (option == "--count") {
            count = std::strtoull(value, nullptr, 10);
        }
    }
    if (port <= 0 || rate < 0 || seconds <= 0) {
        std::fprintf(
            stderr,
            "usage: quillow-trapd-blast --port P --rate R --seconds S [--informs R] [--community C] [--count N]\n");
        return 2;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(0x7F000001u);
    const int traps = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int informs = ::socket(AF_INET, SOCK_DGRAM, 0);
    int big = 4 * 1024 * 1024;
    ::setsockopt(traps, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(informs, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    // A ring of distinct traps, encoded before the clock starts.
    constexpr std::size_t kRing = 4096;
    std::vector<Bytes> ring;
    for (std::size_t i = 0; i < kRing; ++i)
        ring.push_back(notification(0xA7, community, static_cast<std::int64_t>(i + 1)));
    constexpr std::size_t kChunk = 64;
    mmsghdr headers[kChunk];
    iovec parts[kChunk];

    // Sending times by request-id (1 up), acknowledgement times likewise.
    const std::size_t mostInforms = static_cast<std::size_t>(informRate * seconds) + 2;
    std::vector<Clock::time_point> sentAt(mostInforms);
    std::vector<Clock::time_point> answeredAt(mostInforms);
    std::vector<char> answered(mostInforms, 0);
    std::atomic<bool> done{false};
    timeval wait{0, 100000};
    ::setsockopt(informs, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::thread acknowledgements([&] {
        std::uint8_t reply[65536];
        while (!done.load()) {
            const ssize_t got = ::recv(informs, reply, sizeof reply, 0);
            if (got <= 0) continue;
            const Clock::time_point at = Clock::now();
            const long id = responseId(reply, static_cast<std::size_t>(got));
            if (id <= 0 || static_cast<std::size_t>(id) >= mostInforms) continue;
            answeredAt[static_cast<std::size_t>(id)] = at;
            answered[static_cast<std::size_t>(id)] = 1;
        }
    });
    long nextInform = 1;
    std::uint64_t sent = 0;
    std::uint64_t informsSent = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const bool sending = now < end && (count == 0 || sent < count);
        if (sending) {
            auto due = static_cast<std::uint64_t>(elapsed * rate);
            if (count != 0) due = std::min(due, count);
            while (sent < due) {
                const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(due - sent, kChunk));
                for (std::size_t i = 0; i < chunk; ++i) {
                    Bytes& d = ring[(sent + i) % kRing];
                    parts[i].iov_base = d.data();
                    parts[i].iov_len = d.size();
                    std::memset(&headers[i], 0, sizeof headers[i]);
                    headers[i].msg_hdr.msg_iov = &parts[i];
                    headers[i].msg_hdr.msg_iovlen = 1;
                    headers[i].msg_hdr.msg_name = &to;
                    headers[i].msg_hdr.msg_namelen = sizeof to;
                }
                const int done = ::sendmmsg(traps, headers, static_cast<unsigned>(chunk), 0);
                if (done <= 0) break;
                sent += static_cast<std::uint64_t>(done);
                last = Clock::now();
            }
            const auto informsDue = static_cast<std::uint64_t>(elapsed * informRate);
            while (informsSent < informsDue) {
                if (static_cast<std::size_t>(nextInform) >= mostInforms) break;
                const Bytes inform = notification(0xA6, community, nextInform);
                sentAt[static_cast<std::size_t>(nextInform)] = Clock::now();
                ::sendto(informs, inform.data(), inform.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ++nextInform;
                ++informsSent;
            }
        }
        // After the traps, a second for the last acknowledgements.
        if (!sending && now > std::min(end, last) + std::chrono::seconds(1)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done.store(true);
    acknowledgements.join();
    std::vector<double> latencies;
    for (long id = 1; id < nextInform; ++id) {
        const auto at = static_cast<std::size_t>(id);
        if (answered[at] != 0)
            latencies.push_back(std::chrono::duration<double, std::micro>(answeredAt[at] - sentAt[at]).count());
    }
    const double took = std::chrono::duration<double>(std::min(last, end) - start).count();
    std::printf("traps=%llu seconds=%.3f rate=%.0f informs=%llu acknowledged=%zu p50_us=%.0f p99_us=%.0f max_us=%.0f\n",
                static_cast<unsigned long long>(sent), took, static_cast<double>(sent) / took,
                static_cast<unsigned long long>(informsSent), latencies.size(), percentile(latencies, 0.5),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    ::close(traps);
    ::close(informs);
    return 0;
}
