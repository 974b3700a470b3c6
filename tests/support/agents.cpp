#include "support/agents.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "support/wire.h"

namespace quillow {
namespace test {

namespace {

namespace w = wire;
using Clock = std::chrono::steady_clock;

// A reply waiting for its agent's delay to pass.
struct Pending {
    Clock::time_point due;
    sockaddr_in to;
    in_addr from;
    Bytes datagram;
};

// The response to a request, every object named answered with the agent's
// text; empty when the request cannot be read.
Bytes answer(const Bytes& request, std::uint32_t agent) {
    const w::Request r = w::readRequest(request);
    if (!r.ok) return {};
    std::vector<Bytes> bindings;
    for (const Bytes& name : r.names) bindings.push_back(w::varbind(name, w::octets(agentText(agent))));
    return w::message(r.version, std::string(r.community.begin(), r.community.end()), 0xA2,
                      w::concat({w::element(0x02, r.requestId), w::integer(0), w::integer(0)}), bindings);
}

}  // namespace

std::string agentText(std::uint32_t address) {
    return "agent-" + std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

SimulatedAgents::SimulatedAgents(const AgentsOptions& options) : options_(options) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    const int on = 1;
    const int buffer = 8 << 20;
    ::setsockopt(socket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(options.port);
    socklen_t length = sizeof local;
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error_ = std::string("bind: ") + std::strerror(errno);
        ::close(socket_);
        socket_ = -1;
        return;
    }
    port_ = ntohs(local.sin_port);
}

SimulatedAgents::~SimulatedAgents() {
    stop();
    if (socket_ >= 0) ::close(socket_);
}

bool SimulatedAgents::isSilent(std::size_t index) const {
    return options_.silentEvery != 0 && index % options_.silentEvery == options_.silentEvery - 1;
}

void SimulatedAgents::start() {
    stopping_ = false;
    thread_ = std::thread([this] { serve(stopping_); });
}

void SimulatedAgents::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void SimulatedAgents::serve(const std::atomic<bool>& stop) {
    std::deque<Pending> pending;  // in order of due time: every agent has the same delay
    std::vector<std::uint8_t> buffer(65536);
    while (!stop) {
        int waitMs = 50;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().due - Clock::now());
            waitMs = left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count() + 1, 50));
        }
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) > 0) {
            for (;;) {
                sockaddr_in from;
                char control[64];
                iovec part{buffer.data(), buffer.size()};
                msghdr header;
                std::memset(&header, 0, sizeof header);
                header.msg_name = &from;
                header.msg_namelen = sizeof from;
                header.msg_iov = &part;
                header.msg_iovlen = 1;
                header.msg_control = control;
                header.msg_controllen = sizeof control;
                const ssize_t got = ::recvmsg(socket_, &header, MSG_DONTWAIT);
                if (got < 0) break;
                ++seen_;
                in_addr to{};
                for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
                    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                        in_pktinfo info;
                        std::memcpy(&info, CMSG_DATA(c), sizeof info);
                        to = info.ipi_addr;
                    }
                }
                const std::uint32_t agent = ntohl(to.s_addr);
                if (agent < options_.firstAddress || agent - options_.firstAddress >= options_.count) continue;
                if (isSilent(agent - options_.firstAddress)) continue;
                Bytes reply = answer(Bytes(buffer.begin(), buffer.begin() + got), agent);
                if (reply.empty()) continue;
                pending.push_back(
                    Pending{Clock::now() + std::chrono::milliseconds(options_.delayMs), from, to, std::move(reply)});
            }
        }
        const Clock::time_point now = Clock::now();
        while (!pending.empty() && pending.front().due <= now) {
            Pending& p = pending.front();
            // The reply leaves from the address the request went to.
            char control[CMSG_SPACE(sizeof(in_pktinfo))];
            std::memset(control, 0, sizeof control);
            iovec part{p.datagram.data(), p.datagram.size()};
            msghdr header;
            std::memset(&header, 0, sizeof header);
            header.msg_name = &p.to;
            header.msg_namelen = sizeof p.to;
            header.msg_iov = &part;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info;
            std::memset(&info, 0, sizeof info);
            info.ipi_spec_dst = p.from;
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
            if (::sendmsg(socket_, &header, 0) < 0 && (errno == EAGAIN || errno == ENOBUFS)) {
                // The socket is full: the rest goes on the next round.
                break;
            }
            ++sent_;
            pending.pop_front();
        }
    }
}

}  // namespace test
}  // namespace quillow
