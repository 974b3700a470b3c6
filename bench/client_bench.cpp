// SPDX-License-Identifier: MIT
// quillow-client-bench: the client engine timed as a whole, against simulated
// agents (quillow_agents, a process of its own) on loopback, beside
// net-snmp's asynchronous API driven the same way and a plain socket loop.
//
//   quillow-client-bench poll ENGINE --first A.B.C.D --count N --port P
//                        [--window W] [--timeout-ms T] [--retries R]
//       one GET of sysName.0 to each of N agents at FIRST, FIRST + 1, ...;
//       ENGINE is quillow or net-snmp
//   quillow-client-bench throughput ENGINE --first A.B.C.D --port P
//                        [--in-flight K] [--requests N]
//       N GETs to the one agent at FIRST, K in flight; ENGINE is quillow,
//       net-snmp (a session for each request in flight), net-snmp-session
//       (one session with all K requests in flight on it) or raw (a plain
//       socket loop sending the same datagram with sendmmsg and reading the
//       replies with recvmmsg)
//   --v3 1  (either mode, not raw) SNMPv3 authPriv, SHA-1 and AES-128, as
//       the simulated agents' user; each client discovers each agent
//
// Every answer is checked (the agent's own text, or for raw a reply of the
// request's size range) before the figures count: a run with a wrong answer
// ends with status 1. Prints one line: "ENGINE seconds=S answered=A
// timedout=T rate=R/s".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#ifdef QUILLOW_BENCH_REFERENCE
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#endif

#include "client/engine.h"
#include "support/agents.h"
#include "support/agents_v3.h"
#include "support/wire.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode;
    std::string engine;
    std::uint32_t first = 0x7F010001u;
    std::size_t count = 1;
    std::uint16_t port = 0;
    std::size_t window = 500;
    std::uint32_t timeoutMs = 1000;
    std::uint32_t retries = 0;
    std::size_t inFlight = 256;
    std::size_t requests = 100000;
    // SNMPv3 authPriv (SHA-1, AES-128) as the simulated agents' user,
    // instead of SNMPv2c.
    bool v3 = false;
};

struct Outcome {
    double seconds = 0;
    std::size_t answered = 0;
    std::size_t timedOut = 0;
    std::size_t wrong = 0;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "quillow-client-bench: %s\n", why);
    std::exit(2);
}

std::string dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --- Quillow's engine ------------------------------------------------------------

Outcome quillowRun(const Options& o, bool poll) {
    using namespace quillow::client;
    EngineOptions options;
    options.window = poll ? o.window : o.inFlight;
    Engine engine(options);
    const std::size_t total = poll ? o.count : o.requests;
    Outcome outcome;
    std::size_t added = 0;
    // Every request is this one, to another agent when polling.
    Request prototype;
    prototype.target = dotted(o.first) + ":" + std::to_string(o.port);
    prototype.oids = {"1.3.6.1.2.1.1.5.0"};
    prototype.timeoutMs = o.timeoutMs;
    prototype.retries = o.retries;
    prototype.userData = o.first;
    if (o.v3) {
        prototype.version = Version::V3;
        auto& v3 = ownV3Settings(prototype);
        v3.user = quillow::test::kAgentsV3User;
        v3.level = SecurityLevel::AuthPriv;
        v3.authProtocol = quillow::security::AuthProtocol::Sha1;
        v3.authPassword = quillow::test::kAgentsV3AuthPass;
        v3.privProtocol = quillow::security::PrivProtocol::Aes128;
        v3.privPassword = quillow::test::kAgentsV3PrivPass;
    }
    // Every answer of the one agent of the throughput run is the same text.
    const std::string oneAgent = quillow::test::agentText(o.first);
    const Clock::time_point start = Clock::now();
    while (added < total || engine.running() > 0 || engine.hasResult()) {
        // Requests are added as the window has room, so the engine holds no
        // more than the window.
        while (added < total && engine.room() > 0) {
            Request r = prototype;
            if (poll) {
                const std::uint32_t agent = o.first + static_cast<std::uint32_t>(added);
                r.target = dotted(agent) + ":" + std::to_string(o.port);
                r.userData = agent;
            }
            engine.add(std::move(r));
            ++added;
        }
        engine.perform(100);
        while (std::optional<Result> r = engine.next()) {
            if (r->status == Status::Timeout) {
                ++outcome.timedOut;
            } else if (r->status == Status::Ok && r->bindings.size() == 1 &&
                       r->bindings[0].text ==
                           (poll ? quillow::test::agentText(static_cast<std::uint32_t>(r->userData)) : oneAgent)) {
                ++outcome.answered;
            } else {
                ++outcome.wrong;
            }
        }
    }
    outcome.seconds = since(start);
    return outcome;
}

// --- net-snmp's asynchronous API ------------------------------------------------

#ifdef QUILLOW_BENCH_REFERENCE
struct NetSnmpRequest {
    netsnmp_session* session = nullptr;
    std::uint32_t agent = 0;
    // The agent's text, which every answer of it must carry.
    std::string expected;
    bool done = false;
    Outcome* outcome = nullptr;
};

int netSnmpCallback(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    auto* request = static_cast<NetSnmpRequest*>(magic);
    request->done = true;
    if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
        ++request->outcome->timedOut;
        return 1;
    }
    const std::string& expected = request->expected;
    if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr && pdu->errstat == SNMP_ERR_NOERROR &&
        pdu->variables != nullptr && pdu->variables->type == ASN_OCTET_STR &&
        pdu->variables->val_len == expected.size() &&
        std::memcmp(pdu->variables->val.string, expected.data(), expected.size()) == 0) {
        ++request->outcome->answered;
    } else {
        ++request->outcome->wrong;
    }
    return 1;
}

bool netSnmpSend(NetSnmpRequest& request);

// A session's version and security: SNMPv2c with the community, or SNMPv3
// authPriv as the simulated agents' user, its keys made from the pass
// phrases by net-snmp itself.
void netSnmpSecurity(netsnmp_session& settings, const Options& o) {
    if (!o.v3) {
        settings.version = SNMP_VERSION_2c;
        settings.community = reinterpret_cast<u_char*>(const_cast<char*>("public"));
        settings.community_len = 6;
        return;
    }
    static oid sha1[] = {1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
    static oid aes[] = {1, 3, 6, 1, 6, 3, 10, 1, 2, 4};
    settings.version = SNMP_VERSION_3;
    settings.securityName = const_cast<char*>(quillow::test::kAgentsV3User);
    settings.securityNameLen = std::strlen(quillow::test::kAgentsV3User);
    settings.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    settings.securityAuthProto = sha1;
    settings.securityAuthProtoLen = sizeof sha1 / sizeof sha1[0];
    // The keys from the pass phrases once, as a program polling many agents
    // with one user would; net-snmp localises them for each agent.
    static u_char authKu[USM_AUTH_KU_LEN];
    static u_char privKu[USM_PRIV_KU_LEN];
    static std::size_t authKuLen = 0;
    static std::size_t privKuLen = 0;
    if (authKuLen == 0) {
        authKuLen = sizeof authKu;
        privKuLen = sizeof privKu;
        generate_Ku(sha1, sizeof sha1 / sizeof sha1[0], reinterpret_cast<const u_char*>(quillow::test::kAgentsV3AuthPass),
                    std::strlen(quillow::test::kAgentsV3AuthPass), authKu, &authKuLen);
        generate_Ku(sha1, sizeof sha1 / sizeof sha1[0], reinterpret_cast<const u_char*>(quillow::test::kAgentsV3PrivPass),
                    std::strlen(quillow::test::kAgentsV3PrivPass), privKu, &privKuLen);
    }
    std::memcpy(settings.securityAuthKey, authKu, authKuLen);
    settings.securityAuthKeyLen = authKuLen;
    settings.securityPrivProto = aes;
    settings.securityPrivProtoLen = sizeof aes / sizeof aes[0];
    std::memcpy(settings.securityPrivKey, privKu, privKuLen);
    settings.securityPrivKeyLen = privKuLen;
}

// Opens a session to the agent and sends its GET; false when net-snmp
// refuses.
bool netSnmpStart(NetSnmpRequest& request, const Options& o) {
    const std::string peer = dotted(request.agent) + ":" + std::to_string(o.port);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.peername = const_cast<char*>(peer.c_str());
    netSnmpSecurity(settings, o);
    settings.timeout = static_cast<long>(o.timeoutMs) * 1000;
    settings.retries = static_cast<int>(o.retries);
    settings.callback = netSnmpCallback;
    settings.callback_magic = &request;
    request.session = snmp_open(&settings);
    if (request.session == nullptr) return false;
    return netSnmpSend(request);
}
#endif

Outcome netSnmpRun(const Options& o, bool poll) {
    Outcome outcome;
#ifdef QUILLOW_BENCH_REFERENCE
    const std::size_t total = poll ? o.count : o.requests;
    const std::size_t window = poll ? o.window : o.inFlight;
    // Each request's place stays put while others come and go: net-snmp
    // holds a pointer to it until its callback has run.
    std::list<NetSnmpRequest> flying;
    std::size_t started = 0;
    // A window of more sessions than select's fixed set holds needs
    // net-snmp's large descriptor sets.
    netsnmp_large_fd_set readable;
    netsnmp_large_fd_set_init(&readable, FD_SETSIZE);
    const Clock::time_point start = Clock::now();
    while (started < total || !flying.empty()) {
        while (started < total && flying.size() < window) {
            flying.emplace_back();
            NetSnmpRequest& r = flying.back();
            r.agent = poll ? o.first + static_cast<std::uint32_t>(started) : o.first;
            r.expected = quillow::test::agentText(r.agent);
            r.outcome = &outcome;
            ++started;
            if (!netSnmpStart(r, o)) {
                // Over SNMPv3 the session's opening asks the agent for its
                // engine ID, and waits for it: an agent that stays silent
                // fails the opening, after the timeout, as its request's
                // timeout.
                // (net-snmp may already have told the callback.)
                if (!o.v3) usage("net-snmp could not open a session");
                if (!r.done) ++outcome.timedOut;
                flying.pop_back();
            }
        }
        int fds = 0;
        int block = 1;
        NETSNMP_LARGE_FD_ZERO(&readable);
        timeval timeout;
        snmp_select_info2(&fds, &readable, &timeout, &block);
        const int ready =
            netsnmp_large_fd_set_select(fds, &readable, nullptr, nullptr, block != 0 ? nullptr : &timeout);
        if (ready > 0) {
            snmp_read2(&readable);
        } else if (ready == 0) {
            snmp_timeout();
        }
        // Finished sessions are closed outside their callbacks; in the
        // throughput run a session sends its next request instead.
        for (auto it = flying.begin(); it != flying.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            if (!poll && started < total) {
                it->done = false;
                ++started;
                if (!netSnmpSend(*it)) usage("net-snmp could not send");
                ++it;
                continue;
            }
            snmp_close(it->session);
            it = flying.erase(it);
        }
    }
    outcome.seconds = since(start);
    netsnmp_large_fd_set_cleanup(&readable);
#else
    static_cast<void>(o);
    static_cast<void>(poll);
    usage("built without net-snmp's library (Debian: libsnmp-dev)");
#endif
    return outcome;
}

// One session to the one agent, every request in flight on it: the way a
// program that talks to one device uses net-snmp's asynchronous API.
Outcome netSnmpSessionRun(const Options& o) {
    Outcome outcome;
#ifdef QUILLOW_BENCH_REFERENCE
    NetSnmpRequest shared;
    shared.agent = o.first;
    shared.expected = quillow::test::agentText(o.first);
    shared.outcome = &outcome;
    const std::string peer = dotted(o.first) + ":" + std::to_string(o.port);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.peername = const_cast<char*>(peer.c_str());
    netSnmpSecurity(settings, o);
    settings.timeout = static_cast<long>(o.timeoutMs) * 1000;
    settings.retries = static_cast<int>(o.retries);
    shared.session = snmp_open(&settings);
    if (shared.session == nullptr) usage("net-snmp could not open a session");
    std::size_t started = 0;
    const auto finished = [&] { return outcome.answered + outcome.timedOut + outcome.wrong; };
    const Clock::time_point start = Clock::now();
    while (finished() < o.requests) {
        while (started < o.requests && started - finished() < o.inFlight) {
            if (!netSnmpSend(shared)) usage("net-snmp could not send");
            ++started;
        }
        int fds = 0;
        int block = 1;
        fd_set readable;
        FD_ZERO(&readable);
        timeval timeout;
        snmp_select_info(&fds, &readable, &timeout, &block);
        const int ready = ::select(fds, &readable, nullptr, nullptr, block != 0 ? nullptr : &timeout);
        if (ready > 0) {
            snmp_read(&readable);
        } else if (ready == 0) {
            snmp_timeout();
        }
    }
    outcome.seconds = since(start);
    snmp_close(shared.session);
#else
    static_cast<void>(o);
    usage("built without net-snmp's library (Debian: libsnmp-dev)");
#endif
    return outcome;
}

#ifdef QUILLOW_BENCH_REFERENCE
bool netSnmpSend(NetSnmpRequest& request) {
    static const oid kSysName[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
    snmp_add_null_var(pdu, kSysName, sizeof kSysName / sizeof kSysName[0]);
    if (snmp_async_send(request.session, pdu, netSnmpCallback, &request) == 0) {
        snmp_free_pdu(pdu);
        return false;
    }
    return true;
}
#endif

// --- A plain socket loop: the floor of the throughput run ---------------------------

// The floor: no matching, no decoding, one datagram sent again and again
// (a fixed request-id) and replies only counted and sized, in batches of
// sendmmsg and recvmmsg, as the engine sends and reads them.
Outcome rawRun(const Options& o) {
    namespace w = quillow::wire;
    constexpr std::size_t kBatch = 64;
    Outcome outcome;
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The whole window's replies may wait at once: room for them, as the
    // engine asks for its own socket.
    const int room = 4 << 20;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in agent;
    std::memset(&agent, 0, sizeof agent);
    agent.sin_family = AF_INET;
    agent.sin_addr.s_addr = htonl(o.first);
    agent.sin_port = htons(o.port);
    // The datagram the engine sends for the same GET, under one request-id.
    w::Bytes request = w::message(1, "public", 0xA0, w::basicHeader(1234567, 0, 0),
                                  {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), {0x05, 0x00})});
    const std::size_t expected =
        w::message(1, "public", 0xA2, w::basicHeader(1234567, 0, 0),
                   {w::varbind(w::oid({1, 3, 6, 1, 2, 1, 1, 5, 0}), w::octets(quillow::test::agentText(o.first)))})
            .size();
    std::vector<std::uint8_t> buffers(kBatch * 2048);
    iovec out[kBatch];
    mmsghdr outHeaders[kBatch];
    iovec in[kBatch];
    mmsghdr inHeaders[kBatch];
    std::memset(outHeaders, 0, sizeof outHeaders);
    std::memset(inHeaders, 0, sizeof inHeaders);
    for (std::size_t i = 0; i < kBatch; ++i) {
        out[i] = iovec{request.data(), request.size()};
        outHeaders[i].msg_hdr.msg_iov = &out[i];
        outHeaders[i].msg_hdr.msg_iovlen = 1;
        outHeaders[i].msg_hdr.msg_name = &agent;
        outHeaders[i].msg_hdr.msg_namelen = sizeof agent;
        in[i] = iovec{buffers.data() + i * 2048, 2048};
        inHeaders[i].msg_hdr.msg_iov = &in[i];
        inHeaders[i].msg_hdr.msg_iovlen = 1;
    }
    std::size_t sent = 0;
    const auto send = [&](std::size_t count) {
        while (count > 0 && sent < o.requests) {
            const std::size_t n = std::min({count, kBatch, o.requests - sent});
            const int went = ::sendmmsg(socket, outHeaders, static_cast<unsigned>(n), 0);
            if (went <= 0) break;
            sent += static_cast<std::size_t>(went);
            count -= static_cast<std::size_t>(went);
        }
    };
    const Clock::time_point start = Clock::now();
    send(o.inFlight);
    while (outcome.answered + outcome.wrong + outcome.timedOut < o.requests) {
        pollfd entry{socket, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(o.timeoutMs)) <= 0) {
            // Whatever is still out was lost: counted, and sent afresh so
            // that the window stays full.
            const std::size_t lost = sent - outcome.answered - outcome.wrong - outcome.timedOut;
            outcome.timedOut += lost;
            send(lost);
            continue;
        }
        const int got = ::recvmmsg(socket, inHeaders, kBatch, MSG_DONTWAIT, nullptr);
        if (got <= 0) continue;
        for (int i = 0; i < got; ++i) {
            if (inHeaders[i].msg_len == expected) {
                ++outcome.answered;
            } else {
                ++outcome.wrong;
            }
        }
        send(static_cast<std::size_t>(got));
    }
    outcome.seconds = since(start);
    ::close(socket);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) usage("usage: quillow-client-bench poll|throughput ENGINE [options]");
    Options o;
    o.mode = argv[1];
    o.engine = argv[2];
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) usage("an option lacks its value");
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        const unsigned long number = std::strtoul(value, nullptr, 10);
        if (flag == "--first") {
            in_addr parsed;
            if (::inet_pton(AF_INET, value, &parsed) != 1) usage("--first takes a dotted IPv4 address");
            o.first = ntohl(parsed.s_addr);
        } else if (flag == "--count") {
            o.count = number;
        } else if (flag == "--port") {
            o.port = static_cast<std::uint16_t>(number);
        } else if (flag == "--window") {
            o.window = number;
        } else if (flag == "--timeout-ms") {
            o.timeoutMs = static_cast<std::uint32_t>(number);
        } else if (flag == "--retries") {
            o.retries = static_cast<std::uint32_t>(number);
        } else if (flag == "--in-flight") {
            o.inFlight = number;
        } else if (flag == "--requests") {
            o.requests = number;
        } else if (flag == "--v3") {
            o.v3 = number != 0;
        } else {
            usage("unknown option");
        }
    }
    if (o.port == 0) usage("--port is needed");
    const bool poll = o.mode == "poll";
    if (!poll && o.mode != "throughput") usage("the mode is poll or throughput");
#ifdef QUILLOW_BENCH_REFERENCE
    if (o.engine == "net-snmp" || o.engine == "net-snmp-session") {
        // No MIB files: identifiers stay numbers, as on Quillow's side.
        setenv("MIBS", "", 1);
        setenv("MIBDIRS", "/nonexistent", 1);
        init_snmp("quillow-client-bench");
    }
#endif
    Outcome outcome;
    if (o.engine == "quillow") {
        outcome = quillowRun(o, poll);
    } else if (o.engine == "net-snmp") {
        outcome = netSnmpRun(o, poll);
    } else if (o.engine == "net-snmp-session" && !poll) {
        outcome = netSnmpSessionRun(o);
    } else if (o.engine == "raw" && !poll) {
        outcome = rawRun(o);
    } else {
        usage("the engine is quillow, net-snmp or (throughput only) net-snmp-session or raw");
    }
    const std::size_t total = outcome.answered + outcome.timedOut + outcome.wrong;
    // The processor time the client itself took, in user and system mode:
    // against a responder that is the slower side, the rate shows the
    // responder, and this shows how much of a processor each client needs.
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // The peak resident memory of the whole process, in KiB on Linux.
    std::printf(
        "%s seconds=%.4f answered=%zu timedout=%zu wrong=%zu rate=%.0f/s cpu=%.4f cpu-us-per-request=%.2f "
        "max-rss-kib=%ld\n",
        o.engine.c_str(), outcome.seconds, outcome.answered, outcome.timedOut, outcome.wrong,
        outcome.seconds > 0 ? static_cast<double>(total) / outcome.seconds : 0.0, cpu,
        total > 0 ? cpu * 1e6 / static_cast<double>(total) : 0.0, usage.ru_maxrss);
    return outcome.wrong == 0 ? 0 : 1;
}
