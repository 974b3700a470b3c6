// SPDX-License-Identifier: MIT
// What quillow-get and quillow-walk print: one line per object on standard
// output, as text or as JSON, written in large pieces and checked, so that
// output that cannot be written is a failure of its own (exit status 5, the
// reason on standard error) as in the quillow tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "options.h"

namespace quillow {
namespace tools {

// Appends the text as the body of a JSON string (without the quotes), as
// JSON requires: '"' and '\' escaped, control characters (and DEL) as
// \b \f \n \r \t or \u00XX. Well-formed UTF-8 passes as it is; every byte
// that is not part of a well-formed UTF-8 sequence becomes \ufffd, the
// replacement character, since a JSON text is Unicode and such a byte
// stands for no character (an agent's name from a file may hold any byte).
void appendJsonString(std::string& out, const char* text, std::size_t size);
inline void appendJsonString(std::string& out, const std::string& text) {
    appendJsonString(out, text.data(), text.size());
}

// TimeTicks as a person reads them: "497 days, 2:27:52.95", "1 day,
// 0:00:00.00", "0:00:42.00".
std::string durationText(std::uint32_t ticks);

// One line per object:
//   text:  [AGENT ]OID = TYPE: VALUE        [AGENT ]OID = error: REASON
//   JSON:  {"agent":"A","oid":"O","type":"T","value":"V"}
//          {"agent":"A","oid":"O","error":"REASON"}
// An error's line keeps the shape of a value's, with "error" in the type's
// place: no type name of the library is in lower case, so a script that
// splits at " = " and ": " reads both alike, and REASON is the same word in
// both forms. The shorter text forms drop what a script does not want:
//   NoType     [AGENT ]OID = VALUE      [AGENT ]OID = error: REASON
//   Quick      [AGENT ]OID VALUE        [AGENT ]OID error: REASON
//   ValueOnly  [AGENT ]VALUE            [AGENT ]error: REASON
// With `durations`, a TimeTicks value of a text line is followed by its
// days and time of day: "TimeTick: 4200 (0:00:42.00)". JSON keeps the
// number alone, whatever the form.
class LineFormat {
public:
    LineFormat(bool json, bool agentPrefix, LineForm form = LineForm::Full, bool durations = false)
        : json_(json), agentPrefix_(agentPrefix), form_(form), durations_(durations) {}
    void value(std::string& out, const std::string& agent, const std::string& oid, const char* type,
               const std::string& text) const;
    void error(std::string& out, const std::string& agent, const std::string& oid, const char* reason) const;

private:
    void start(std::string& out, const std::string& agent, const std::string& oid) const;
    bool json_;
    bool agentPrefix_;
    LineForm form_;
    bool durations_;
};

class Progress;

// Standard output, held in a buffer of our own and written in large pieces.
// Each write is checked as it happens, so the reason of a failure is the
// one the write left, not what a later call overwrote.
class Output {
public:
    explicit Output(const char* program) : program_(program) {}

    // A progress line on standard error, cleared before each write, since
    // both may go to one terminal.
    void clearsProgress(Progress* progress) { progress_ = progress; }

    std::string& buffer() { return buffer_; }
    // Writes what is held once it is large; false once a write has failed.
    bool flushIfLarge();
    // Writes what is held now (before a wait, say, so that results show as
    // they come); false once a write has failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    // Writes the rest. When any write failed, says so in one line on
    // standard error and gives kExitOutputFailed; otherwise `status`.
    int finish(int status);

private:
    const char* program_;
    Progress* progress_ = nullptr;
    std::string buffer_;
    int error_ = 0;
};

}  // namespace tools
}  // namespace quillow
