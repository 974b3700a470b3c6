// SPDX-License-Identifier: MIT
// -f FILE: the lines of a file of agents, one a line (with the settings of
// its own that may follow it), read as they are needed rather than all at
// once, so that a list of any length costs the memory of one line.
#pragma once

#include <cstdio>
#include <string>

namespace quillow {
namespace tools {

class AgentFile {
public:
    // The longest line kept whole. No host name, address and port comes
    // near it; what a longer line holds is not an agent.
    static constexpr std::size_t kMaxLine = 1024;

    // "-" reads standard input.
    explicit AgentFile(const std::string& name);
    ~AgentFile();
    AgentFile(const AgentFile&) = delete;
    AgentFile& operator=(const AgentFile&) = delete;

    // False when the file could not be opened; error() says why.
    bool isOpen() const { return file_ != nullptr; }

    // The next line that is neither blank nor a comment (its first
    // character other than a blank is '#'), without its blanks at either end
    // and its line break (LF or CR LF). False at the end of the
    // file, or when reading failed (error() is then not 0). `cut` says the
    // line was longer than kMaxLine and `agent` holds its beginning only.
    bool next(std::string& agent, bool& cut);
    std::size_t lineNumber() const { return line_; }
    // Whether anyone but its owner may read the file (settings.h).
    bool othersMayRead() const;
    int error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    std::size_t line_ = 0;
    int error_ = 0;
};

}  // namespace tools
}  // namespace quillow
