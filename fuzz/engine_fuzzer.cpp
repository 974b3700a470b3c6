// SPDX-License-Identifier: MIT
// Fuzz target over the client engine's handling of replies: the datagrams
// an agent (or anyone who can send from its address) answers with, after
// they have passed the decoder and carry the request-id of a request in
// flight. The engine sends a real request over loopback to a socket of the
// target's own; the target answers each datagram the engine sends with the
// next reply of the input, in which every "QUIL" stands for the request-id
// of the request being answered, so that the fuzzer reaches the engine's
// matching, its results and its walks, not only its refusals.
//
// The input: one byte that chooses the request, then replies, each as two
// bytes of length (big-endian) and that many bytes.
//   bit 0 of the first byte: SNMPv1 (0) or SNMPv2c (1)
//   bits 1-2: Get of two objects, GetNext of them, GetBulk (one
//             non-repeater, three repetitions), Walk of 1.3.6.1.2.1.1
//   bit 3:    the caller takes the bindings after each reply (takeBindings)
//   bit 4:    SNMPv3 instead, user "fuzz" without authentication or privacy
//             (bit 0 then does not count); the engine first sends its
//             discovery probe, and "QUIL" stands for the msgID, which the
//             engine also gives the request-id
//   bit 5:    with bit 4, the user authenticates with SHA-1 and encrypts with
//             AES-128; each reply whose flags ask for it is sealed before it
//             goes: its encryptedPDU (plaintext in the input) encrypted and
//             its authentication parameters (12 bytes) signed with the
//             user's keys for the reply's engine ID, so that the fuzzer
//             reaches what the engine does after authentication
// When the replies run out the target answers with genErr and no bindings
// (a Report naming an engine first, if what is out is a probe), sealed as
// the request was, which ends every request.
//
// Beyond the sanitizers' "no crash, no leak", it checks what a caller
// relies on: every request completes exactly once and the engine is idle
// afterwards; every datagram received is either matched or counted as
// dropped; a binding's exception agrees with the tag its value came with
// (or is the engine's own mark of an object not answered, without a value);
// a Get or GetNext that succeeds has one binding for each object asked, a
// Get's named by the object asked; a walk's bindings lie under its root, in
// increasing order, and none is endOfMibView.
//
// Built with libFuzzer (QUILLOW_FUZZ) or with replay_main.cpp, which runs it
// over saved inputs.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "client/engine.h"
#include "message/v3.h"
#include "security/key_cache.h"
#include "security/usm.h"
#include "support/peer.h"
#include "support/wire.h"

namespace {

using namespace quillow::client;
using quillow::test::Bytes;
using quillow::test::Peer;
using quillow::test::PeerAddress;
namespace w = quillow::wire;

const char kRoot[] = "1.3.6.1.2.1.1";

[[noreturn]] void fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "property violated: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

constexpr std::uint8_t kV3 = 0x10;
constexpr std::uint8_t kV3AuthPriv = 0x20;
const char kAuthPass[] = "fuzz-auth-pass";
const char kPrivPass[] = "fuzz-priv-pass";

Request requestFor(std::uint8_t choice, std::uint16_t port) {
    Request r;
    r.target = "127.0.0.1:" + std::to_string(port);
    r.version = (choice & kV3) != 0 ? Version::V3 : (choice & 1) != 0 ? Version::V2c : Version::V1;
    r.community = "harbour";
    auto& v3 = ownV3Settings(r);
    v3.user = "fuzz";
    if ((choice & kV3AuthPriv) != 0) {
        v3.level = SecurityLevel::AuthPriv;
        v3.authProtocol = quillow::security::AuthProtocol::Sha1;
        v3.authPassword = kAuthPass;
        v3.privProtocol = quillow::security::PrivProtocol::Aes128;
        v3.privPassword = kPrivPass;
    }
    // No reply is ever waited for: each is sent before the engine looks.
    r.timeoutMs = 60000;
    r.retries = 0;
    switch ((choice >> 1) & 3) {
        case 0: r.operation = Operation::Get; break;
        case 1: r.operation = Operation::GetNext; break;
        case 2: r.operation = Operation::GetBulk; break;
        default: r.operation = Operation::Walk; break;
    }
    if (r.operation == Operation::Walk) {
        r.oids = {kRoot};
    } else {
        r.oids = {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.5.0"};
    }
    r.nonRepeaters = 1;
    r.maxRepetitions = 3;
    return r;
}

// The next reply of the input, with the request-id put in for each "QUIL";
// false when the input has no more.
bool nextReply(const std::uint8_t*& at, const std::uint8_t* end, const Bytes& requestId, Bytes& reply) {
    if (end - at < 2) return false;
    std::size_t size = static_cast<std::size_t>(at[0]) << 8 | at[1];
    at += 2;
    if (size > static_cast<std::size_t>(end - at)) size = static_cast<std::size_t>(end - at);
    reply.assign(at, at + size);
    at += size;
    if (requestId.size() == 4) {
        for (std::size_t i = 0; i + 4 <= reply.size(); ++i) {
            if (reply[i] == 'Q' && reply[i + 1] == 'U' && reply[i + 2] == 'I' && reply[i + 3] == 'L') {
                for (std::size_t k = 0; k < 4; ++k) reply[i + k] = requestId[k];
                i += 3;
            }
        }
    }
    return true;
}

// The user's keys for an engine ID, as the engine makes them.
bool keysFor(const std::string& engineId, quillow::security::Authenticator& auth, quillow::security::Privacy& priv) {
    namespace s = quillow::security;
    static s::KeyCache cache;
    s::SecretBytes key;
    const s::Status ok = s::Status::Ok;
    return cache.localisedKey(s::AuthProtocol::Sha1, s::ByteView(kAuthPass), s::ByteView(engineId), key) == ok &&
           auth.setKey(s::AuthProtocol::Sha1, key.view()) == ok &&
           cache.privacyKey(s::PrivProtocol::Aes128, s::AuthProtocol::Sha1, s::ByteView(kPrivPass),
                            s::ByteView(engineId), key) == ok &&
           priv.setKey(s::PrivProtocol::Aes128, key.view()) == ok;
}

// Encrypts and signs a v3 reply where its flags ask for it and its fields
// have the room: the encryptedPDU in place, the salt into the privacy
// parameters, then the MAC into the authentication parameters.
void seal(Bytes& reply) {
    quillow::V3MessageView view;
    if (!quillow::decodeV3Message(reply.data(), reply.size(), view)) return;
    const std::string engineId(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    quillow::security::Authenticator auth;
    quillow::security::Privacy priv;
    if (!keysFor(engineId, auth, priv)) return;
    if (view.encrypted && view.privParameters.size == quillow::security::kSaltLength) {
        std::uint8_t* data = reply.data() + (view.msgData.data - reply.data());
        std::uint8_t salt[quillow::security::kSaltLength];
        const quillow::security::EngineClock clock{static_cast<std::uint32_t>(view.engineBoots),
                                                   static_cast<std::uint32_t>(view.engineTime)};
        if (priv.encrypt(data, view.msgData.size, clock, data, view.msgData.size, salt) !=
            quillow::security::Status::Ok) {
            return;
        }
        std::copy(salt, salt + sizeof salt, reply.begin() + (view.privParameters.data - reply.data()));
    }
    if ((view.flags & quillow::kV3FlagAuth) != 0 && view.authParameters.size == auth.macLength()) {
        auth.sign(reply.data(), reply.size(), view.authParametersOffset, view.authParameters.size);
    }
}

// A v3 reply of the fields given, in the tests' own encoding, with no
// bindings: seal() then encrypts and signs it where its flags ask.
Bytes v3Reply(const Bytes& msgId, std::uint8_t flags, const std::string& engineId, std::int64_t boots,
              std::int64_t time, std::uint8_t pduTag, std::int64_t errorStatus) {
    w::V3Fields f;
    f.msgId = msgId;
    f.flags = flags;
    f.engineId.assign(engineId.begin(), engineId.end());
    f.boots = boots;
    f.time = time;
    f.user = "fuzz";
    f.macLength = (flags & 1) != 0 ? 12 : 0;
    f.saltLength = (flags & 2) != 0 ? 8 : 0;
    f.scopedPdu = w::scopedPdu(f.engineId, "",
                               w::element(pduTag, w::concat({w::element(0x02, msgId), w::integer(errorStatus),
                                                             w::integer(0), w::element(0x30, {})})));
    return w::v3Message(f);
}

// What the engine sent: the request-id (for SNMPv3 the msgID, which the
// engine makes the same), the version, and for SNMPv3 its flags and the
// engine ID it named (empty in a probe), boots and time.
struct Sent {
    bool ok = false;
    Bytes requestId;
    std::uint32_t version = 0;
    std::uint8_t flags = 0;
    std::string engineId;
    std::int64_t boots = 0;
    std::int64_t time = 0;
};

Sent readSent(const Bytes& datagram) {
    Sent sent;
    quillow::V3MessageView view;
    if (quillow::decodeV3Message(datagram.data(), datagram.size(), view)) {
        const auto id = static_cast<std::uint32_t>(view.msgId);
        sent.requestId = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                          static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
        sent.version = 3;
        sent.flags = view.flags;
        sent.engineId.assign(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
        sent.boots = view.engineBoots;
        sent.time = view.engineTime;
        sent.ok = true;
        return sent;
    }
    const w::Request read = w::readRequest(datagram);
    sent.ok = read.ok;
    sent.requestId = read.requestId;
    sent.version = static_cast<std::uint32_t>(read.version);
    return sent;
}

// The reply that ends whatever is out when the input has no more: genErr,
// sealed as the request was; for a probe, a Report that names an engine.
Bytes closingReply(const Sent& sent) {
    if (sent.version != 3) {
        return w::message(sent.version, "harbour", 0xA2,
                          w::concat({w::element(0x02, sent.requestId), w::integer(5), w::integer(0)}), {});
    }
    if (sent.engineId.empty()) {
        return v3Reply(sent.requestId, 0, "closing-engine", 1, 1, 0xA8, 0);
    }
    Bytes reply = v3Reply(sent.requestId, sent.flags & 3, sent.engineId, sent.boots, sent.time, 0xA2, 5);
    seal(reply);
    return reply;
}

// Lets the engine read what was sent to it: on loopback the datagram is
// there at once, but nothing promises it.
void deliver(Engine& engine) {
    const std::uint64_t before = engine.statistics().datagramsReceived;
    for (int i = 0; i < 200 && engine.statistics().datagramsReceived == before; ++i) engine.perform(i == 0 ? 0 : 5);
}

std::vector<std::uint32_t> arcsOf(const std::string& text) {
    std::vector<std::uint32_t> arcs;
    std::uint64_t arc = 0;
    for (char c : text + ".") {
        if (c == '.') {
            arcs.push_back(static_cast<std::uint32_t>(arc));
            arc = 0;
        } else {
            arc = arc * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return arcs;
}

void checkResult(const Request& request, const Result& result) {
    for (const Binding& b : result.bindings) {
        if (b.exception == Exception::OtherObject || b.exception == Exception::Missing) {
            if (b.tag != 0 || *b.typeName != '\0' || !b.text.empty()) fail("an unanswered object with a value", b.oid);
            continue;
        }
        if (b.typeName == nullptr || *b.typeName == '\0') fail("a binding without a type name", b.oid);
        const bool exceptionTag = b.tag >= 0x80 && b.tag <= 0x82;
        if (exceptionTag != (b.exception != Exception::None)) fail("an exception that its tag does not tell", b.oid);
    }
    const bool objects = request.operation == Operation::Get || request.operation == Operation::GetNext;
    if (objects && result.status == Status::Ok) {
        if (result.bindings.size() != request.oids.size()) fail("not one binding for each object asked");
        for (std::size_t i = 0; i < request.oids.size() && request.operation == Operation::Get; ++i) {
            if (result.bindings[i].oid != request.oids[i])
                fail("a Get's binding named by another object", result.bindings[i].oid);
        }
    }
    if (request.operation != Operation::Walk) return;
    const std::string under = std::string(kRoot) + ".";
    std::vector<std::uint32_t> last = arcsOf(kRoot);
    for (const Binding& b : result.bindings) {
        if (b.oid.compare(0, under.size(), under) != 0) fail("a walk's binding outside its root", b.oid);
        if (b.exception == Exception::EndOfMibView) fail("endOfMibView among a walk's bindings", b.oid);
        const std::vector<std::uint32_t> arcs = arcsOf(b.oid);
        if (!(last < arcs)) fail("a walk's bindings out of order", b.oid);
        last = arcs;
    }
}

void checkStatistics(const Statistics& s) {
    const std::uint64_t dropped = s.droppedOtherSender + s.droppedOtherVersion + s.droppedUnknownRequestId +
                                  s.droppedLate + s.droppedUndecodable + s.droppedNotResponse +
                                  s.droppedUnauthenticated;
    if (s.datagramsReceived != s.repliesMatched + dropped) fail("a datagram neither matched nor counted as dropped");
    if (s.repliesMatched > s.datagramsSent) fail("more replies matched than requests sent");
    if (s.requestsAdded != 1 || s.requestsCompleted != 1) fail("the request did not complete exactly once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Peer agent;
    if (agent.port() == 0) fail("the target's socket could not be made");
    if (size == 0) return 0;
    const Request request = requestFor(data[0], agent.port());
    const std::uint8_t* at = data + 1;
    const std::uint8_t* const end = data + size;

    const bool taking = (data[0] & 8) != 0;
    std::vector<Binding> taken;
    Engine engine;
    const RequestHandle handle = engine.add(request);
    engine.perform(0);
    const bool sealing = (data[0] & kV3) != 0 && (data[0] & kV3AuthPriv) != 0;
    Sent last;
    PeerAddress from;
    bool ended = false;  // the closing genErr went out
    std::optional<Result> result;
    while (!(result = engine.next())) {
        Bytes sent;
        PeerAddress sender;
        if (agent.receive(sent, sender, 0)) {
            last = readSent(sent);
            if (!last.ok) fail("the engine sent a request that does not read back");
            from = sender;
            ended = false;
        } else if (last.requestId.empty()) {
            fail("the engine neither sent a request nor completed it");
        } else if (ended) {
            fail("a request still running after its reply said genErr");
        }
        Bytes reply;
        if (nextReply(at, end, last.requestId, reply)) {
            if (sealing) seal(reply);
        } else {
            reply = closingReply(last);
            // A probe's closing Report is followed by the request itself.
            ended = !(last.version == 3 && last.engineId.empty());
        }
        if (!agent.sendTo(from, reply)) continue;  // one the platform refuses (too long) is not a reply
        deliver(engine);
        const std::size_t before = taken.size();
        if (taking && engine.takeBindings(handle, taken) != taken.size() - before) {
            fail("takeBindings told another number than it moved");
        }
    }
    if (request.operation != Operation::Walk && !taken.empty()) fail("bindings taken from a request that is no walk");
    // What was taken comes first, in order, as if the result held it all.
    result->bindings.insert(result->bindings.begin(), taken.begin(), taken.end());
    checkResult(request, *result);
    if (engine.next() || engine.hasResult() || engine.running() != 0) fail("the engine is not idle after its result");
    checkStatistics(engine.statistics());
    // Nothing more goes out: a request that completed sends no further step.
    Bytes stray;
    PeerAddress sender;
    if (agent.receive(stray, sender, 0)) fail("a request sent after its result");
    return 0;
}
