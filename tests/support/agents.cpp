// SPDX-License-Identifier: MIT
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

#include "support/agents_v3.h"
#include "support/bytes.h"

namespace quillow {
namespace test {

namespace {

using Clock = std::chrono::steady_clock;

// A reply waiting for its agent's delay to pass.
struct Pending {
    // The earliest time the reply may be sent: the moment its request's batch was read plus
    // delayMs.
    Clock::time_point due;
    // The requester's address and port, where the reply is sent.
    sockaddr_in to;
    // The local address the request arrived at, which names the agent; it becomes the reply's
    // source so the answer seems to come from that agent.
    in_addr from;
    Bytes datagram;
};

// An element's place in a datagram: where its tag stands, where its content
// starts and ends; `next` is where the following element starts.
struct Span {
    std::size_t start = 0;
    std::size_t content = 0;
    // One past the content; the next element, if any, starts here.
    std::size_t end = 0;
};

// Reads the element at `at` without trusting its length; false when it does
// not fit the bytes.
bool spanAt(const std::uint8_t* bytes, std::size_t size, std::size_t at, Span& span) {
    // Two bytes are needed: the tag and the first length byte.
    if (at + 2 > size) return false;
    span.start = at;
    std::size_t length = bytes[at + 1];
    std::size_t content = at + 2;
    // Long form: the low seven bits count the length bytes that follow (1 to 4), big-endian. For
    // example, 82 01 00 gives length 256, and the content starts at at + 4.
    if ((length & 0x80) != 0) {
        const std::size_t count = length & 0x7F;
        if (count == 0 || count > 4 || content + count > size) return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes[content + i];
        content += count;
    }
    // This is written as a subtraction from size rather than as content + length, so a huge length
    // cannot wrap the sum; content never exceeds size here.
    if (length > size - content) return false;
    span.content = content;
    span.end = content + length;
    return true;
}

// Writes a BER definite length. Below 128 it is one byte; below 256 it is 0x81 and one byte;
// otherwise it is 0x82 and two big-endian bytes. For example, 300 becomes 82 01 2C.
void putLength(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else if (length < 0x100) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(length)});
    } else {
        out.insert(out.end(), {0x82, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    }
}

// The byte count putLength writes for the same length. It sizes every element before any byte is
// written.
std::size_t lengthSize(std::size_t length) { return length < 0x80 ? 1 : length < 0x100 ? 2 : 3; }

// The response to a request: its version, community and request-id copied,
// error-status and error-index 0, and every object named answered with the
// agent's text. Written in one pass into one buffer: when a client's whole
// window arrives at once, the agents must not be what the client waits for.
// Empty when the request cannot be read.
Bytes answer(const Bytes& request, std::uint32_t agent) {
    const std::uint8_t* b = request.data();
    const std::size_t size = request.size();
    Span message, version, community, pdu, id, status, index, list;
    // Each element is read from the end of the one before it, or from the content of its
    // container: message, then version, community and PDU, then request-id, error-status,
    // error-index and the binding list.
    if (!spanAt(b, size, 0, message) || !spanAt(b, size, message.content, version) ||
        !spanAt(b, size, version.end, community) || !spanAt(b, size, community.end, pdu) ||
        !spanAt(b, size, pdu.content, id) || !spanAt(b, size, id.end, status) || !spanAt(b, size, status.end, index) ||
        !spanAt(b, size, index.end, list)) {
        return {};
    }
    const std::string text = agentText(agent);
    // The names, and the size of the bindings with the text as each value.
    std::vector<Span> names;
    std::size_t bindings = 0;
    // Only each binding's name is kept, with its tag and length; the request's value is never
    // read.
    for (std::size_t at = list.content; at < list.end;) {
        Span binding, name;
        if (!spanAt(b, size, at, binding) || !spanAt(b, size, binding.content, name)) return {};
        names.push_back(name);
        const std::size_t content = (name.end - name.start) + 1 + lengthSize(text.size()) + text.size();
        bindings += 1 + lengthSize(content) + content;
        at = binding.end;
    }
    // The request-id is copied whole, and error-status and error-index are each written as 02 01
    // 00, 3 bytes apiece.
    const std::size_t header = (id.end - id.start) + 6;
    const std::size_t pduContent = header + 1 + lengthSize(bindings) + bindings;
    // Version and community are copied with their tags and lengths, so their full spans count.
    const std::size_t messageContent =
        (version.end - version.start) + (community.end - community.start) + 1 + lengthSize(pduContent) + pduContent;
    Bytes out;
    // The exact size is reserved, so the single pass below never reallocates.
    out.reserve(1 + lengthSize(messageContent) + messageContent);
    out.push_back(0x30);
    putLength(out, messageContent);
    // Version and community sit next to each other in the request, so one range copies both.
    out.insert(out.end(), b + version.start, b + community.end);
    // The GetResponse PDU tag.
    out.push_back(0xA2);
    putLength(out, pduContent);
    out.insert(out.end(), b + id.start, b + id.end);
    // Error-status 0, error-index 0, then the SEQUENCE tag opening the binding list.
    out.insert(out.end(), {0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30});
    putLength(out, bindings);
    for (const Span& name : names) {
        // This must match the formula in the sizing loop exactly, or the lengths already written
        // would disagree with the bytes.
        const std::size_t content = (name.end - name.start) + 1 + lengthSize(text.size()) + text.size();
        out.push_back(0x30);
        putLength(out, content);
        out.insert(out.end(), b + name.start, b + name.end);
        out.push_back(0x04);
        putLength(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

}  // namespace

std::string agentText(std::uint32_t address) {
    return "agent-" + std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

SimulatedAgents::SimulatedAgents(const AgentsOptions& options) : options_(options) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // On failure socket_ stays negative, so ok() is false and error_ says why.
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
    // Binding to every local address lets all the agents' loopback addresses reach this single
    // socket.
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
    // The serving thread is joined before the socket is closed, so serve never uses a closed
    // descriptor.
    stop();
    if (socket_ >= 0) ::close(socket_);
}

bool SimulatedAgents::isSilent(std::size_t index) const {
    // With silentEvery 3, indices 2, 5, 8 and so on stay silent; 0 silences none. The index counts
    // from firstAddress.
    return options_.silentEvery != 0 && index % options_.silentEvery == options_.silentEvery - 1;
}

void SimulatedAgents::start() {
    stopping_ = false;
    // The thread watches the member flag, which stop() sets.
    thread_ = std::thread([this] { serve(stopping_); });
}

void SimulatedAgents::stop() {
    // serve checks the flag each round, and its poll waits at most 50 ms, so join returns soon
    // after.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void SimulatedAgents::serve(const std::atomic<bool>& stop) {
    // Datagrams are read and sent in batches of up to this many: with a
    // client's whole window arriving at once, the system calls of one at a
    // time would be most of the agents' cost, and the delay of all.
    constexpr std::size_t kBatch = 64;
    // Each slot can hold the largest UDP payload, so 64 slots take 4 MiB.
    constexpr std::size_t kRoom = 65536;
    std::vector<std::uint8_t> buffers(kBatch * kRoom);
    std::vector<mmsghdr> headers(kBatch);
    std::vector<iovec> parts(kBatch);
    std::vector<sockaddr_in> senders(kBatch);
    // Room for one IP_PKTINFO message per slot, used both when receiving and when sending.
    constexpr std::size_t kControl = CMSG_SPACE(sizeof(in_pktinfo));
    std::vector<char> controls(kBatch * kControl);
    std::deque<Pending> pending;  // in order of due time: every agent has the same delay
    V3Responder v3;
    while (!stop) {
        int waitMs = 50;
        if (!pending.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(pending.front().due - Clock::now());
            // The wait runs until the earliest reply is due, rounded up to whole milliseconds so
            // poll does not wake early, and capped at 50 ms: 1500 µs left gives 2 ms, and an
            // overdue reply gives 0.
            waitMs = left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>((left.count() + 999) / 1000, 50));
        }
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) > 0) {
            for (;;) {
                for (std::size_t i = 0; i < kBatch; ++i) {
                    // Every header is rebuilt before each batch, because recvmmsg overwrites the
                    // name and control lengths.
                    parts[i] = iovec{buffers.data() + i * kRoom, kRoom};
                    std::memset(&headers[i], 0, sizeof headers[i]);
                    headers[i].msg_hdr.msg_name = &senders[i];
                    headers[i].msg_hdr.msg_namelen = sizeof senders[i];
                    headers[i].msg_hdr.msg_iov = &parts[i];
                    headers[i].msg_hdr.msg_iovlen = 1;
                    headers[i].msg_hdr.msg_control = controls.data() + i * kControl;
                    headers[i].msg_hdr.msg_controllen = kControl;
                }
                // Non-blocking, so an empty socket returns at once and ends the draining.
                const int got = ::recvmmsg(socket_, headers.data(), kBatch, MSG_DONTWAIT, nullptr);
                if (got <= 0) break;
                // One due time serves the whole batch, which keeps pending in due order.
                const Clock::time_point due = Clock::now() + std::chrono::milliseconds(options_.delayMs);
                for (int i = 0; i < got; ++i) {
                    // Every datagram received is counted, including those dropped below.
                    ++seen_;
                    msghdr& header = headers[static_cast<std::size_t>(i)].msg_hdr;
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
                    const std::uint8_t* bytes = buffers.data() + static_cast<std::size_t>(i) * kRoom;
                    // The request is copied out, because its slot is reused by the next batch.
                    const Bytes request(bytes, bytes + headers[static_cast<std::size_t>(i)].msg_len);
                    Bytes reply = isV3Datagram(request) ? v3.answer(request, agent) : answer(request, agent);
                    // An unreadable or unanswerable request gets no reply.
                    if (reply.empty()) continue;
                    pending.push_back(Pending{due, senders[static_cast<std::size_t>(i)], to, std::move(reply)});
                }
                // A batch that is not full means the socket is drained; a full batch may have more
                // behind it.
                if (static_cast<std::size_t>(got) < kBatch) break;
            }
        }
        // Every reply that is due leaves, from the address its request went
        // to.
        const Clock::time_point now = Clock::now();
        // Due replies leave from the front, up to 64 per sendmmsg.
        while (!pending.empty() && pending.front().due <= now) {
            std::size_t count = 0;
            for (; count < kBatch && count < pending.size() && pending[count].due <= now; ++count) {
                Pending& p = pending[count];
                // The vector points into the Pending's own datagram, which stays in place because
                // nothing is added to pending while sending.
                parts[count] = iovec{p.datagram.data(), p.datagram.size()};
                std::memset(&headers[count], 0, sizeof headers[count]);
                msghdr& header = headers[count].msg_hdr;
                header.msg_name = &p.to;
                header.msg_namelen = sizeof p.to;
                header.msg_iov = &parts[count];
                header.msg_iovlen = 1;
                char* control = controls.data() + count * kControl;
                // A zeroed control block with one IP_PKTINFO entry whose ipi_spec_dst is the
                // request's destination makes the kernel send from that agent's address.
                std::memset(control, 0, kControl);
                header.msg_control = control;
                header.msg_controllen = kControl;
                cmsghdr* c = CMSG_FIRSTHDR(&header);
                c->cmsg_level = IPPROTO_IP;
                c->cmsg_type = IP_PKTINFO;
                c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
                in_pktinfo info;
                std::memset(&info, 0, sizeof info);
                info.ipi_spec_dst = p.from;
                std::memcpy(CMSG_DATA(c), &info, sizeof info);
            }
            // sendmmsg may send fewer than count; only the ones it sent are erased, and the rest
            // stay at the front for the next round.
            const int sent = ::sendmmsg(socket_, headers.data(), static_cast<unsigned>(count), 0);
            // A full socket: the rest goes on the next round.
            if (sent <= 0) break;
            sent_ += static_cast<std::uint64_t>(sent);
            pending.erase(pending.begin(), pending.begin() + sent);
        }
    }
}

}  // namespace test
}  // namespace quillow
