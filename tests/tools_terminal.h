// SPDX-License-Identifier: MIT
// Runs a real program with one of its output streams on a pseudo-terminal
// and the other on a pipe, for the tests of what the tools show a person
// and keep from a script: the progress of many agents on standard error,
// and TimeTicks as days on standard output. Linux only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace quillow {
namespace test {

struct TerminalRun {
    std::string terminal;  // what the terminal received, its line breaks as CR LF
    std::string piped;     // the other stream
    int status = -1;
};

// Runs argv[0] with `onTerminal` (1: standard output, 2: standard error) on
// a terminal, the other output stream on a pipe and standard input from
// /dev/null, and reads both until the program ends.
inline TerminalRun runOnTerminal(const std::vector<std::string>& argv, int onTerminal) {
    TerminalRun run;
    int master = -1;
    int slave = -1;
    int pipeEnds[2] = {-1, -1};
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::pipe(pipeEnds) != 0) return run;
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        ::dup2(input, 0);
        ::dup2(slave, onTerminal);
        ::dup2(pipeEnds[1], onTerminal == 1 ? 2 : 1);
        ::close(master);
        ::close(pipeEnds[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(slave);
    ::close(pipeEnds[1]);
    // Both ends are read as they fill, so that neither blocks the program;
    // a terminal whose other end has closed reads as an error (EIO), which
    // ends it like end of file.
    pollfd ends[2] = {{master, POLLIN, 0}, {pipeEnds[0], POLLIN, 0}};
    std::string* into[2] = {&run.terminal, &run.piped};
    int open = 2;
    while (open > 0 && ::poll(ends, 2, 30000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            ::close(ends[i].fd);
            ends[i].fd = -1;
            --open;
        }
    }
    for (const pollfd& end : ends) {
        if (end.fd >= 0) ::close(end.fd);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace test
}  // namespace quillow
