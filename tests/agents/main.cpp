// SPDX-License-Identifier: MIT
// quillow_agents: many simulated SNMP agents behind one socket, as a program
// of its own, for the benchmarks and the end-to-end tests of the client
// tools. Agent i answers at FIRST + i on PORT, from that address, after the
// delay; every n-th stays silent. It runs until SIGTERM or SIGINT.
//
//   quillow_agents [--count N] [--first A.B.C.D] [--port P] [--delay-ms D]
//                  [--silent-every K] [--ready FILE]
//
// FILE is written once the socket is bound, with the port in it.
#include <arpa/inet.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/agents.h"

namespace {

std::atomic<bool> stopAsked{false};
void askStop(int) { stopAsked = true; }

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "quillow_agents: %s\n", why);
    std::exit(2);
}

unsigned long number(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0') usage("not a number");
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    quillow::test::AgentsOptions options;
    const char* ready = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) usage("an option lacks its value");
        const char* value = argv[++i];
        if (flag == "--count") {
            options.count = number(value);
        } else if (flag == "--first") {
            in_addr parsed;
            if (::inet_pton(AF_INET, value, &parsed) != 1) usage("--first takes a dotted IPv4 address");
            options.firstAddress = ntohl(parsed.s_addr);
        } else if (flag == "--port") {
            options.port = static_cast<std::uint16_t>(number(value));
        } else if (flag == "--delay-ms") {
            options.delayMs = static_cast<std::uint32_t>(number(value));
        } else if (flag == "--silent-every") {
            options.silentEvery = number(value);
        } else if (flag == "--ready") {
            ready = value;
        } else {
            usage("unknown option");
        }
    }
    quillow::test::SimulatedAgents agents(options);
    if (!agents.ok()) usage(agents.error().c_str());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = askStop;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (ready != nullptr) {
        std::FILE* file = std::fopen(ready, "w");
        if (file == nullptr) usage("cannot write the ready file");
        std::fprintf(file, "%u\n", static_cast<unsigned>(agents.port()));
        std::fclose(file);
    }
    agents.serve(stopAsked);
    std::fprintf(stderr, "quillow_agents: %llu requests seen, %llu replies sent\n",
                 static_cast<unsigned long long>(agents.requestsSeen()),
                 static_cast<unsigned long long>(agents.repliesSent()));
    return 0;
}
