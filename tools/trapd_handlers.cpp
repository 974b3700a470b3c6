// SPDX-License-Identifier: MIT
#include "trapd_handlers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;
#endif

namespace quillow {
namespace tools {

#ifndef _WIN32

bool Handlers::offer(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_ >= limit_) return false;
        ++running_;
    }
    auto release = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        done_.notify_all();
    };
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        release();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // The receiver ignores SIGPIPE for its own writes; the command gets the
    // default back, as any program started from a shell has it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGUSR1);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    std::string command = command_;
    char* argv[] = {shell, dashC, &command[0], nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[0]);
    if (spawned != 0) {
        ::close(pipeEnds[1]);
        release();
        return false;
    }
    try {
        std::thread(&Handlers::run, this, static_cast<int>(pid), pipeEnds[1], line).detach();
    } catch (...) {
        // No thread to feed it: the command gets an empty input and is
        // waited for here, which is rare enough (threads ran out) to bear.
        ::close(pipeEnds[1]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        release();
        return false;
    }
    return true;
}

void Handlers::run(int pid, int input, std::string line) {
    const char* at = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(input, at, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;  // the command stopped reading: what it read is what it gets
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(input);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    done_.notify_all();
}

#else

bool Handlers::offer(const std::string&) { return false; }
void Handlers::run(int, int, std::string) {}

#endif

void Handlers::waitAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace tools
}  // namespace quillow
