// SPDX-License-Identifier: MIT
// quillow-trapd: receives SNMPv1, SNMPv2c and SNMPv3 notifications and
// writes one line per notification. The main thread only reads datagrams (through the
// trapd/ receiver, which decodes, authorises, acknowledges informs and drops
// repeats); a writer thread formats and writes behind a bounded queue, so
// that output or a handler can never hold up reading.
#include <quillow/version.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "../sockets/sockets.h"
#include "../trapd/engine_state.h"
#include "../trapd/queue.h"
#include "../trapd/receiver.h"
#include "trapd_handlers.h"
#include "trapd_options.h"
#include "trapd_writer.h"

#ifndef _WIN32
#include <cerrno>
#include <cstring>
#endif

namespace {

using namespace quillow;

constexpr int kExitClean = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCannotListen = 2;

// How long a wait for datagrams lasts before the signal flags are looked at
// again. POSIX signals cut the wait short anyway; Windows' console events
// come on a thread of their own and are seen at the next look.
constexpr int kWaitMs = 250;

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t reopenRequested = 0;
volatile std::sig_atomic_t reportRequested = 0;

extern "C" void onStop(int) { stopRequested = 1; }
#ifndef _WIN32
extern "C" void onReopen(int) { reopenRequested = 1; }
extern "C" void onReport(int) { reportRequested = 1; }
#endif

void installSignals() {
#ifndef _WIN32
    // No SA_RESTART: a signal cuts the wait for datagrams short, so that it
    // is acted on at once.
    auto install = [](int signal, void (*handler)(int)) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    };
    install(SIGINT, onStop);
    install(SIGTERM, onStop);
    install(SIGHUP, onReopen);
    install(SIGUSR1, onReport);
    // A closed pipe (a handler that ended, a reader of standard output that
    // went away) is a failed write, not the end of the receiver.
    std::signal(SIGPIPE, SIG_IGN);
#else
    // Windows has no SIGHUP and no SIGUSR1; Ctrl+C and Ctrl+Break reach the
    // program as SIGINT and SIGBREAK.
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGBREAK, onStop);
#endif
}

void report(const trapd::Counters& counters) {
    std::fprintf(stderr, "quillow-trapd: %s\n", trapd::summary(counters).c_str());
    std::fflush(stderr);
}

// The endpoints to listen on: each address as given, or every local
// address of both families. False (with the text at fault) for a host that
// does not resolve.
bool endpoints(const tools::TrapdOptions& options, std::vector<sockets::Endpoint>& out, std::string& error) {
    if (options.listen.empty()) {
        sockets::Endpoint any4;
        any4.family = sockets::Family::IPv4;
        any4.port = trapd::kNotificationPort;
        sockets::Endpoint any6 = any4;
        any6.family = sockets::Family::IPv6;
        out.push_back(any4);
        out.push_back(any6);
        return true;
    }
    for (const tools::ListenText& listen : options.listen) {
        sockets::Endpoint endpoint;
        if (sockets::resolve(listen.host.c_str(), listen.port, endpoint) != 0) {
            error = "cannot resolve the address to listen on: " + listen.text;
            return false;
        }
        out.push_back(endpoint);
    }
    return true;
}

std::string endpointText(const sockets::Endpoint& endpoint) {
    char address[64];
    if (!sockets::addressText(endpoint, address, sizeof address)) return "?";
    const std::string port = std::to_string(endpoint.port);
    return endpoint.family == sockets::Family::IPv6 ? "[" + std::string(address) + "]:" + port
                                                    : std::string(address) + ":" + port;
}

// The receiver as an SNMPv3 engine, from its state file (boots + 1), with
// every user's keys made before the first datagram is read. Only a receiver
// with users needs one: without, the state file is left alone.
bool startEngine(const tools::TrapdOptions& options, trapd::Receiver& receiver, std::string& error) {
    trapd::LocalEngine engine;
    std::string note;
    if (!trapd::startEngine(options.stateFile, trapd::now().monotonicMs, engine, note, error)) return false;
    if (!note.empty()) std::fprintf(stderr, "quillow-trapd: %s\n", note.c_str());
    if (!receiver.setEngine(engine, error)) return false;
    std::fprintf(stderr, "quillow-trapd: SNMPv3 engine ID %s, boots %u, %lu user(s)\n",
                 trapd::hexText(engine.engineId).c_str(), static_cast<unsigned>(engine.boots),
                 static_cast<unsigned long>(options.access.users().size()));
    return true;
}

int run(int argc, char** argv) {
    tools::TrapdOptions options;
    std::string error;
    const bool usable = tools::parseTrapdCommandLine(argc, argv, options, error);
    if (options.help) {
        std::fputs(tools::trapdUsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitClean : kExitUsage;
    }
    if (options.showVersion) {
        std::fputs("quillow-trapd (Quillow) " QUILLOW_VERSION_STRING "\n", stdout);
        return std::fflush(stdout) == 0 ? kExitClean : kExitUsage;
    }
    if (!usable) {
        std::fprintf(stderr, "quillow-trapd: %s\n", error.c_str());
        return kExitUsage;
    }

    if (sockets::startup() != 0) {
        std::fprintf(stderr, "quillow-trapd: the system's sockets could not be started\n");
        return kExitCannotListen;
    }
    std::vector<sockets::Endpoint> locals;
    if (!endpoints(options, locals, error)) {
        std::fprintf(stderr, "quillow-trapd: %s\n", error.c_str());
        return kExitCannotListen;
    }

    trapd::Counters counters;
    trapd::Receiver receiver(options.access, counters);
    if (!receiver.ready()) {
        std::fprintf(stderr, "quillow-trapd: no memory for the receive buffers\n");
        return kExitCannotListen;
    }
    receiver.setLog([](const std::string& line) { std::fprintf(stderr, "quillow-trapd: %s\n", line.c_str()); });
    if (!options.access.users().empty() && !startEngine(options, receiver, error)) {
        std::fprintf(stderr, "quillow-trapd: %s\n", error.c_str());
        return kExitUsage;
    }
    for (std::size_t i = 0; i < locals.size(); ++i) {
        int code = 0;
        if (receiver.listen(locals[i], code)) continue;
#ifndef _WIN32
        // Listening everywhere by default takes IPv6 where the system has
        // it; a system without it still gets every IPv4 address.
        if (options.listen.empty() && locals[i].family == sockets::Family::IPv6 && code == EAFNOSUPPORT) continue;
        std::fprintf(stderr, "quillow-trapd: cannot listen on %s: %s\n", endpointText(locals[i]).c_str(),
                     std::strerror(code));
#else
        std::fprintf(stderr, "quillow-trapd: cannot listen on %s: error %d\n", endpointText(locals[i]).c_str(), code);
#endif
        return kExitCannotListen;
    }

    trapd::BoundedQueue<trapd::Notification> queue(options.queueSize);
    std::unique_ptr<tools::Handlers> handlers;
    if (!options.exec.empty()) handlers.reset(new tools::Handlers(options.exec, options.execLimit));
    tools::Writer writer(options.outputFile, options.json, queue, counters, handlers.get());
    if (!writer.open(error)) {
        std::fprintf(stderr, "quillow-trapd: cannot open the output: %s\n", error.c_str());
        return kExitUsage;
    }
    if (!options.access.acceptsAny()) {
        std::fprintf(stderr,
                     "quillow-trapd: no community or user is configured, so every notification is dropped "
                     "(give -c COMMUNITY, or community and user lines in the -C file)\n");
    }
    installSignals();
    writer.start();

    std::uint64_t delivered = 0;
    const trapd::Receiver::Sink sink = [&](trapd::Notification& notification) {
        ++delivered;
        if (!queue.tryPut(notification)) trapd::count(counters.queueFull);
    };
    while (stopRequested == 0 && (options.count == 0 || delivered < options.count)) {
        const long read = receiver.poll(kWaitMs, sink);
#ifndef _WIN32
        if (read < 0 && errno != EINTR) {
            std::fprintf(stderr, "quillow-trapd: waiting for datagrams failed: %s\n", std::strerror(errno));
            stopRequested = 1;
        }
#else
        static_cast<void>(read);
#endif
        if (reopenRequested != 0) {
            reopenRequested = 0;
            writer.requestReopen();
        }
        if (reportRequested != 0) {
            reportRequested = 0;
            report(counters);
        }
    }
    queue.close();
    writer.join();
    if (handlers) handlers->waitAll();
    report(counters);
    sockets::cleanup();
    return kExitClean;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
