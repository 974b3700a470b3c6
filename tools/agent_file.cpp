// SPDX-License-Identifier: MIT
#include "agent_file.h"

#include <cerrno>

#include "settings.h"

namespace quillow {
namespace tools {

namespace {

// '\n' is left out because lines are split on it. '\r' is kept in, so a CRLF line is trimmed like
// any other.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

AgentFile::AgentFile(const std::string& name) {
    if (name == "-") {
        file_ = stdin;
        return;
    }
    errno = 0;
    // Binary, so that a Windows build sees the same bytes: a CR before the
    // line feed is dropped here like any blank at a line's end.
    file_ = std::fopen(name.c_str(), "rb");
    // Only a file opened here is closed by the destructor; standard input never is.
    ownsFile_ = file_ != nullptr;
    // errno is cleared before fopen, so a failure that leaves errno at zero still reports ENOENT.
    if (file_ == nullptr) error_ = errno != 0 ? errno : ENOENT;
}

AgentFile::~AgentFile() {
    if (ownsFile_) std::fclose(file_);
}

bool AgentFile::othersMayRead() const { return tools::othersMayRead(file_); }

bool AgentFile::next(std::string& agent, bool& cut) {
    if (file_ == nullptr) return false;
    for (;;) {
        agent.clear();
        cut = false;
        int c = 0;
        bool any = false;
        while ((c = std::getc(file_)) != EOF && c != '\n') {
            any = true;
            // Bytes past kMaxLine are still read and thrown away, so the next call starts at the
            // next line; cut tells the caller this happened.
            if (agent.size() < kMaxLine) {
                agent += static_cast<char>(c);
            } else {
                cut = true;
            }
        }
        // A read error is told apart from a plain end of file by ferror.
        if (c == EOF && std::ferror(file_) != 0) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        // A final line without a line feed is still returned. Only an end of file with nothing
        // read ends the list.
        if (c == EOF && !any) return false;
        // The count includes the blank and comment lines that are skipped, so it matches the line
        // numbers in the file.
        ++line_;
        std::size_t begin = 0;
        std::size_t end = agent.size();
        while (begin < end && isBlank(agent[begin])) ++begin;
        while (end > begin && isBlank(agent[end - 1])) --end;
        if (begin == end || agent[begin] == '#') {
            // A skipped line that ends at end of file means there is nothing left to read.
            if (c == EOF) return false;
            continue;
        }
        agent = agent.substr(begin, end - begin);
        return true;
    }
}

}  // namespace tools
}  // namespace quillow
