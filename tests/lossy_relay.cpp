// SPDX-License-Identifier: MIT
// A UDP relay that behaves like a slow, lossy link: each datagram, in either
// direction, is dropped with the probability asked, and the rest are
// delivered after the delay asked. It stands between a tool and an agent, so
// that the tools' defaults can be measured over a link like the far end of
// a satellite or a congested radio hop (bench/lossy_link.sh).
//
//   quillow_lossy_relay --to HOST:PORT [options]
//     --listen PORT     the local UDP port to take datagrams on (default 0:
//                       the system's choice); printed on standard output as
//                       "listening on PORT" once the socket is bound
//     --address A.B.C.D the local address to listen on (default 127.0.0.1)
//     --delay MS        how long each datagram takes, each way (default 0)
//     --loss PERCENT    the share of datagrams dropped, each way, 0 to 100,
//                       fractions allowed (default 0)
//     --seed N          seeds the choice of what is dropped (default: from
//                       the clock), so that a run can be repeated
//
// Each sender (address and port) that sends to the relay gets a socket of its
// own toward HOST:PORT, so that the agent sees it as a peer of its own and
// its replies go back to that sender alone. Runs until SIGTERM or SIGINT,
// then writes its counts on standard error:
//   forwarded N dropped N returned N lost N
// (toward the agent: forwarded and dropped; back: returned and lost).
// IPv4 only: the relay is the far end of a link, not a test of the families.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t stopAsked = 0;

void onStop(int) { stopAsked = 1; }

struct Settings {
    std::string address = "127.0.0.1";
    std::uint16_t listenPort = 0;
    sockaddr_in to{};
    std::chrono::milliseconds delay{0};
    double loss = 0;
    std::uint64_t seed = 0;
    bool seeded = false;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "quillow_lossy_relay: %s\n", why);
    std::fprintf(stderr,
                 "usage: quillow_lossy_relay --to HOST:PORT [--listen PORT] [--address A.B.C.D] [--delay MS] "
                 "[--loss PERCENT] [--seed N]\n");
    std::exit(2);
}

unsigned long number(const char* text, unsigned long high, const char* what) {
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > high) usage(what);
    return value;
}

Settings readSettings(int argc, char** argv) {
    Settings s;
    bool haveTo = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) usage("every option takes a value");
        const char* value = argv[++i];
        if (option == "--to") {
            const std::string text = value;
            const std::size_t colon = text.rfind(':');
            if (colon == std::string::npos) usage("--to takes HOST:PORT");
            s.to.sin_family = AF_INET;
            s.to.sin_port = htons(static_cast<std::uint16_t>(number(value + colon + 1, 65535, "--to: a port")));
            if (::inet_pton(AF_INET, text.substr(0, colon).c_str(), &s.to.sin_addr) != 1) {
                usage("--to takes a dotted IPv4 address");
            }
            haveTo = true;
        } else if (option == "--listen") {
            s.listenPort = static_cast<std::uint16_t>(number(value, 65535, "--listen takes a port"));
        } else if (option == "--address") {
            s.address = value;
        } else if (option == "--delay") {
            s.delay = std::chrono::milliseconds(number(value, 600000, "--delay takes milliseconds"));
        } else if (option == "--loss") {
            char* end = nullptr;
            s.loss = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(s.loss >= 0 && s.loss <= 100)) usage("--loss takes 0 to 100");
            s.loss /= 100;
        } else if (option == "--seed") {
            s.seed = number(value, ~0ul, "--seed takes a number");
            s.seeded = true;
        } else {
            usage("unknown option");
        }
    }
    if (!haveTo) usage("--to is needed");
    return s;
}

int udpSocket(const sockaddr_in* bindTo) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    // A burst through a slow link is held here, not in the socket: a larger
    // buffer keeps the relay from adding losses of its own.
    const int bytes = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    if (bindTo != nullptr && ::bind(fd, reinterpret_cast<const sockaddr*>(bindTo), sizeof *bindTo) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint64_t keyOf(const sockaddr_in& a) {
    return (std::uint64_t{ntohl(a.sin_addr.s_addr)} << 16) | ntohs(a.sin_port);
}

// A datagram on its way: where it leaves from, where it goes, when.
struct InFlight {
    Clock::time_point due;
    std::uint64_t order;  // the order of arrival, so that equal delays keep it
    int fd;
    sockaddr_in to;
    std::vector<std::uint8_t> bytes;
    bool operator>(const InFlight& other) const { return due != other.due ? due > other.due : order > other.order; }
};

class Relay {
public:
    explicit Relay(const Settings& settings)
        : settings_(settings),
          random_(settings.seeded ? settings.seed
                                  : static_cast<std::uint64_t>(Clock::now().time_since_epoch().count())) {}

    bool open() {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(settings_.listenPort);
        if (::inet_pton(AF_INET, settings_.address.c_str(), &local.sin_addr) != 1) return false;
        listen_ = udpSocket(&local);
        if (listen_ < 0) return false;
        socklen_t length = sizeof local;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length);
        std::printf("listening on %u\n", static_cast<unsigned>(ntohs(local.sin_port)));
        std::fflush(stdout);
        return true;
    }

    void run() {
        std::vector<std::uint8_t> buffer(65536);
        while (stopAsked == 0) {
            sendDue();
            std::vector<pollfd> fds;
            fds.push_back({listen_, POLLIN, 0});
            for (const auto& peer : peers_) fds.push_back({peer.second.upstream, POLLIN, 0});
            int wait = 1000;
            if (!queue_.empty()) {
                const auto until = std::chrono::ceil<std::chrono::milliseconds>(queue_.top().due - Clock::now());
                wait = until.count() < 0 ? 0 : static_cast<int>(std::min<long long>(until.count(), 1000));
            }
            if (::poll(fds.data(), fds.size(), wait) < 0) {
                if (errno == EINTR) continue;
                std::perror("quillow_lossy_relay: poll");
                return;
            }
            for (const pollfd& entry : fds) {
                if ((entry.revents & POLLIN) == 0) continue;
                if (entry.fd == listen_) {
                    fromClient(buffer);
                } else {
                    fromAgent(entry.fd, buffer);
                }
            }
        }
    }

    void report() const {
        std::fprintf(stderr, "forwarded %llu dropped %llu returned %llu lost %llu\n",
                     static_cast<unsigned long long>(forwarded_), static_cast<unsigned long long>(dropped_),
                     static_cast<unsigned long long>(returned_), static_cast<unsigned long long>(lost_));
    }

private:
    struct Peer {
        sockaddr_in client;
        int upstream;
    };

    bool drop() { return settings_.loss > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < settings_.loss; }

    void schedule(int fd, const sockaddr_in& to, const std::uint8_t* bytes, std::size_t size) {
        queue_.push({Clock::now() + settings_.delay, order_++, fd, to, std::vector<std::uint8_t>(bytes, bytes + size)});
    }

    void fromClient(std::vector<std::uint8_t>& buffer) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n =
            ::recvfrom(listen_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return;
        auto found = peers_.find(keyOf(from));
        if (found == peers_.end()) {
            const int upstream = udpSocket(nullptr);
            if (upstream < 0) return;
            found = peers_.emplace(keyOf(from), Peer{from, upstream}).first;
            byUpstream_[upstream] = keyOf(from);
        }
        if (drop()) {
            ++dropped_;
            return;
        }
        ++forwarded_;
        schedule(found->second.upstream, settings_.to, buffer.data(), static_cast<std::size_t>(n));
    }

    void fromAgent(int upstream, std::vector<std::uint8_t>& buffer) {
        const ssize_t n = ::recv(upstream, buffer.data(), buffer.size(), 0);
        if (n < 0) return;
        const Peer& peer = peers_.at(byUpstream_.at(upstream));
        if (drop()) {
            ++lost_;
            return;
        }
        ++returned_;
        schedule(listen_, peer.client, buffer.data(), static_cast<std::size_t>(n));
    }

    void sendDue() {
        const Clock::time_point now = Clock::now();
        while (!queue_.empty() && queue_.top().due <= now) {
            const InFlight& next = queue_.top();
            ::sendto(next.fd, next.bytes.data(), next.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                     sizeof next.to);
            queue_.pop();
        }
    }

    Settings settings_;
    std::mt19937_64 random_;
    int listen_ = -1;
    std::map<std::uint64_t, Peer> peers_;
    std::map<int, std::uint64_t> byUpstream_;
    std::priority_queue<InFlight, std::vector<InFlight>, std::greater<InFlight>> queue_;
    std::uint64_t order_ = 0;
    std::uint64_t forwarded_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t returned_ = 0;
    std::uint64_t lost_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = readSettings(argc, argv);
    struct sigaction action {};
    action.sa_handler = onStop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    Relay relay(settings);
    if (!relay.open()) {
        std::perror("quillow_lossy_relay: cannot listen");
        return 1;
    }
    relay.run();
    relay.report();
    return 0;
}
