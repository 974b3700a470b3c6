// SPDX-License-Identifier: MIT
// The exit statuses of quillow-get and quillow-walk. They keep the numbers
// of the quillow tool for the outcomes the two share, so that a script can
// read all three alike. 3 (a reply to another request) is never given: the
// client engine drops such a reply and keeps waiting for the real one.
#pragma once

namespace quillow {
namespace tools {

enum ExitStatus : int {
    kExitAllValues = 0,
    kExitUsage = 1,
    // Some agent gave no answer: it stayed silent through every retry, its
    // name did not resolve, or the request could not be sent. A name that
    // does not resolve is this and not 4: no agent was asked, so nothing is
    // known of its objects, where 4 tells a script that the agent itself
    // answered and refused an object.
    kExitNoAnswer = 2,
    // Every agent answered, and some object came back as an error-status or
    // an exception.
    kExitObjectError = 4,
    kExitOutputFailed = 5,
};

// What the objects of a run came to, gathered as results arrive.
class Tally {
public:
    void noAnswer() { noAnswer_ = true; }
    void objectError() { objectError_ = true; }
    // An agent that gave no answer outweighs an object that came back as an
    // error: the first says nothing is known of that agent at all.
    int status() const { return noAnswer_ ? kExitNoAnswer : objectError_ ? kExitObjectError : kExitAllValues; }

private:
    bool noAnswer_ = false;
    bool objectError_ = false;
};

}  // namespace tools
}  // namespace quillow
