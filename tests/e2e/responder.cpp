// SPDX-License-Identifier: MIT
// A scripted SNMP responder for the end-to-end tests: it answers one request
// on UDP port 161 with the reply its options describe, including the replies
// a real agent never sends. It builds and reads its bytes with the tests' own
// BER writer and reader (support/wire.h), never with the library under test,
// so that a fault of the library's encoder cannot hide a fault of its
// decoder.
//
//   quillow_responder [options]
//     --ready FILE         create FILE once the socket is bound
//     --record FILE        write the request's bytes to FILE, in hex
//     --any                bind every local address rather than 127.0.0.1
//     --address A.B.C.D    bind this address rather than 127.0.0.1
//     --port N             listen on port N rather than 161
//     --wait SECONDS       how long to wait for the request (default 20)
//     --expect-none        succeed only if no datagram has arrived when
//                          SIGTERM comes or --wait runs out
//     --silent             take the request and answer nothing
//     --request-id N       answer with this request-id (default: the request's)
//     --error-status N     answer with this error-status (default 0)
//     --pdu-tag HEX        answer with this PDU tag (default A2)
//     --value HEX          the binding's value element (default 02 01 05)
//     --no-bindings        answer with an empty binding list
//     --size N             the value becomes an OCTET STRING of 'x' bytes, as
//                          many as make the whole reply exactly N bytes
//     --trailing N         send N zero bytes after the reply
//     --cut N              leave the reply's last N bytes out
//     --raw HEX            send exactly these bytes (may be empty)
//     --from-other-port    send the answer from a second socket
//     --script HEX         answer requests of any kind in turn, one for each
//                          --script, with this binding list content (the
//                          bindings, whole, one after another; may be
//                          empty); other options then do not apply
//     --decoys             before the answer, send three that must not be
//                          taken for it: the same answer from a second
//                          socket, one with the next request-id, and one of
//                          the other SNMP version, each with a value of its
//                          own ("decoy from another port", ...)
//
// The answer has the request's version, community and request-id unless
// the options say otherwise.
// Exit status: 0 when the exchange went as the options say, 1 otherwise
// (with the reason on standard error).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/wire.h"

namespace {

volatile sig_atomic_t stopAsked = 0;
void askStop(int) { stopAsked = 1; }

using quillow::test::Bytes;
using quillow::test::hex;
using quillow::test::toHex;
namespace w = quillow::wire;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "quillow_responder: %s\n", why.c_str());
    std::exit(1);
}

// The parts of the tool's request that the reply echoes.
struct Request {
    std::int64_t version = 0;
    Bytes community;
    Bytes requestId;  // INTEGER content
    Bytes name;       // the first binding's name element, whole
};

Request readRequest(const Bytes& datagram) {
    const w::Request request = w::readRequest(datagram);
    if (!request.ok) fail("the request cannot be read: " + toHex(datagram));
    if (request.pduTag != 0xA0) fail("the request is not a GetRequest");
    if (request.names.empty()) fail("the request has no binding");
    return Request{request.version, request.community, request.requestId, request.names[0]};
}

struct Options {
    const char* readyFile = nullptr;
    const char* recordFile = nullptr;
    std::uint32_t address = INADDR_LOOPBACK;
    int port = 161;
    int waitSeconds = 20;
    bool expectNone = false;
    bool silent = false;
    bool hasRequestId = false;
    long requestId = 0;
    long errorStatus = 0;
    std::uint8_t pduTag = 0xA2;
    Bytes value{0x02, 0x01, 0x05};
    bool noBindings = false;
    long size = -1;
    long trailing = 0;
    long cut = 0;
    bool hasRaw = false;
    Bytes raw;
    bool fromOtherPort = false;
    bool decoys = false;
    std::vector<Bytes> script;
};

long number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') fail(std::string("not a number: ") + text);
    return value;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto arg = [&]() -> const char* {
            if (i + 1 >= argc) fail(flag + " needs an argument");
            return argv[++i];
        };
        if (flag == "--ready")
            o.readyFile = arg();
        else if (flag == "--record")
            o.recordFile = arg();
        else if (flag == "--any")
            o.address = INADDR_ANY;
        else if (flag == "--address") {
            in_addr parsed;
            if (::inet_pton(AF_INET, arg(), &parsed) != 1) fail("--address takes a dotted IPv4 address");
            o.address = ntohl(parsed.s_addr);
        } else if (flag == "--port")
            o.port = static_cast<int>(number(arg()));
        else if (flag == "--wait")
            o.waitSeconds = static_cast<int>(number(arg()));
        else if (flag == "--expect-none")
            o.expectNone = true;
        else if (flag == "--silent")
            o.silent = true;
        else if (flag == "--request-id") {
            o.hasRequestId = true;
            o.requestId = number(arg());
        } else if (flag == "--error-status")
            o.errorStatus = number(arg());
        else if (flag == "--pdu-tag") {
            const Bytes tag = hex(arg());
            if (tag.size() != 1) fail("--pdu-tag takes one byte");
            o.pduTag = tag[0];
        } else if (flag == "--value")
            o.value = hex(arg());
        else if (flag == "--no-bindings")
            o.noBindings = true;
        else if (flag == "--size")
            o.size = number(arg());
        else if (flag == "--trailing")
            o.trailing = number(arg());
        else if (flag == "--cut")
            o.cut = number(arg());
        else if (flag == "--raw") {
            o.hasRaw = true;
            o.raw = hex(arg());
        } else if (flag == "--from-other-port")
            o.fromOtherPort = true;
        else if (flag == "--decoys")
            o.decoys = true;
        else if (flag == "--script")
            o.script.push_back(hex(arg()));
        else
            fail("unknown option " + flag);
    }
    return o;
}

Bytes buildReply(const Options& o, const Request& request, const Bytes& value) {
    const Bytes id = o.hasRequestId ? w::signedContent(o.requestId) : request.requestId;
    const Bytes header = w::concat({w::element(0x02, id), w::integer(o.errorStatus), w::integer(0)});
    std::vector<Bytes> bindings;
    if (!o.noBindings) bindings.push_back(w::varbind(request.name, value));
    return w::message(request.version, std::string(request.community.begin(), request.community.end()), o.pduTag,
                      header, bindings);
}

// A reply of exactly the given size, its value a run of 'x' bytes.
Bytes buildSizedReply(const Options& o, const Request& request) {
    long count = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const Bytes reply = buildReply(o, request, w::octets(std::string(static_cast<std::size_t>(count), 'x')));
        const long missing = o.size - static_cast<long>(reply.size());
        if (missing == 0) return reply;
        count += missing;
        if (count < 0) break;
    }
    fail("no reply of exactly " + std::to_string(o.size) + " bytes can be built");
}

int udpSocket(std::uint32_t address, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_in local;
    std::memset(&local, 0, sizeof local);
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        fail("bind to port " + std::to_string(port) + ": " + std::strerror(errno));
    }
    return fd;
}

// Answers each request in turn with the next binding list of the script,
// with the request's version, community and request-id.
int runScript(int fd, const Options& o) {
    for (const Bytes& bindings : o.script) {
        pollfd entry;
        entry.fd = fd;
        entry.events = POLLIN;
        entry.revents = 0;
        if (::poll(&entry, 1, o.waitSeconds * 1000) <= 0)
            fail("no request within " + std::to_string(o.waitSeconds) + " s");
        Bytes datagram(65536);
        sockaddr_in peer;
        socklen_t peerLength = sizeof peer;
        const ssize_t got =
            ::recvfrom(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (got < 0) fail(std::string("recvfrom: ") + std::strerror(errno));
        datagram.resize(static_cast<std::size_t>(got));
        const w::Request request = w::readRequest(datagram);
        if (!request.ok) fail("the request cannot be read: " + toHex(datagram));
        const Bytes header = w::concat({w::element(0x02, request.requestId), w::integer(o.errorStatus), w::integer(0)});
        const Bytes pdu = w::element(o.pduTag, w::concat({header, w::element(0x30, bindings)}));
        const Bytes reply = w::element(
            0x30, w::concat({w::integer(request.version),
                             w::octets(std::string(request.community.begin(), request.community.end())), pdu}));
        if (::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&peer), peerLength) < 0) {
            fail(std::string("sendto: ") + std::strerror(errno));
        }
    }
    ::close(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const int fd = udpSocket(o.address, o.port);
    if (!o.script.empty()) {
        if (o.readyFile != nullptr) std::fclose(std::fopen(o.readyFile, "w"));
        return runScript(fd, o);
    }
    if (o.readyFile != nullptr) {
        std::FILE* ready = std::fopen(o.readyFile, "w");
        if (ready == nullptr) fail(std::string("cannot create ") + o.readyFile);
        std::fclose(ready);
    }

    // Short waits, so that a SIGTERM is seen soon: it means the run under
    // test is over, and whatever it sent is already queued.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = askStop;
    ::sigaction(SIGTERM, &action, nullptr);
    bool readable = false;
    for (int slice = 0; slice < o.waitSeconds * 10 && !readable; ++slice) {
        const bool last = stopAsked != 0;
        pollfd entry;
        entry.fd = fd;
        entry.events = POLLIN;
        entry.revents = 0;
        const int waited = ::poll(&entry, 1, last ? 0 : 100);
        if (waited < 0 && errno != EINTR) fail(std::string("poll: ") + std::strerror(errno));
        readable = waited > 0;
        if (last) break;
    }
    if (!readable) {
        if (o.expectNone) return 0;
        fail("no request within " + std::to_string(o.waitSeconds) + " s");
    }

    Bytes datagram(65536);
    sockaddr_in peer;
    socklen_t peerLength = sizeof peer;
    const ssize_t got =
        ::recvfrom(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (got < 0) fail(std::string("recvfrom: ") + std::strerror(errno));
    datagram.resize(static_cast<std::size_t>(got));
    if (o.expectNone) fail("a datagram arrived where none was expected: " + toHex(datagram));
    if (o.recordFile != nullptr) {
        std::FILE* record = std::fopen(o.recordFile, "w");
        if (record == nullptr) fail(std::string("cannot create ") + o.recordFile);
        std::fprintf(record, "%s\n", toHex(datagram).c_str());
        std::fclose(record);
    }
    if (o.silent) return 0;

    Bytes reply;
    if (o.hasRaw) {
        reply = o.raw;
    } else {
        const Request request = readRequest(datagram);
        reply = o.size >= 0 ? buildSizedReply(o, request) : buildReply(o, request, o.value);
        if (o.cut > static_cast<long>(reply.size())) fail("--cut is longer than the reply");
        reply.resize(reply.size() - static_cast<std::size_t>(o.cut));
        reply.insert(reply.end(), static_cast<std::size_t>(o.trailing), 0x00);
    }

    const std::uint32_t sendingAddress = o.address == INADDR_ANY ? INADDR_LOOPBACK : o.address;
    if (o.decoys && !o.hasRaw) {
        const Request request = readRequest(datagram);
        Request nextId = request;
        nextId.requestId = w::signedContent(w::signedValue(request.requestId) + 1);
        Request otherVersion = request;
        otherVersion.version = request.version == 0 ? 1 : 0;
        const int other = udpSocket(sendingAddress, 0);
        const struct {
            int socket;
            Bytes datagram;
        } decoys[] = {
            {other, buildReply(o, request, w::octets("decoy from another port"))},
            {fd, buildReply(o, nextId, w::octets("decoy with another request-id"))},
            {fd, buildReply(o, otherVersion, w::octets("decoy of another version"))},
        };
        for (const auto& decoy : decoys) {
            if (::sendto(decoy.socket, decoy.datagram.data(), decoy.datagram.size(), 0,
                         reinterpret_cast<const sockaddr*>(&peer), peerLength) < 0) {
                fail(std::string("sendto: ") + std::strerror(errno));
            }
        }
        ::close(other);
    }

    int from = fd;
    if (o.fromOtherPort) from = udpSocket(sendingAddress, 0);
    const ssize_t sent =
        ::sendto(from, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&peer), peerLength);
    if (sent < 0 || static_cast<std::size_t>(sent) != reply.size()) {
        fail("sendto of " + std::to_string(reply.size()) + " bytes: " + std::strerror(errno));
    }
    if (from != fd) ::close(from);
    ::close(fd);
    return 0;
}
