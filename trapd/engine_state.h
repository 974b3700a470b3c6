// SPDX-License-Identifier: MIT
// The receiver as an SNMPv3 engine. An inform is a request to the receiver,
// so the receiver is its authoritative engine: senders discover its engine
// ID, boots and time, localise their keys with the engine ID, and stamp each
// inform with the boots and time, which must lie within 150 seconds of the
// receiver's own (RFC 3414, 3.2).
//
// The engine ID is made once and kept in a state file with the boots, which
// rise by one at every start, so that nothing recorded during one run
// falls within the window of a later one. The file's text:
//
//   # (comments)
//   engineId 80007ed905...
//   boots 3
//
// A new engine ID has RFC 3411's form of an enterprise number (32473, the
// number set aside for examples, RFC 5612: Quillow has none of its own)
// with the top bit set, the format 5 (bytes chosen by the engine), and 16
// random bytes, so that two receivers never share one. An operator who
// wants another ID writes it into the file while the receiver is stopped.
#pragma once

#include <cstdint>
#include <string>

namespace quillow {
namespace trapd {

// Boots stop here; an engine that reaches them needs a new engine ID.
constexpr std::uint32_t kMaxBoots = 2147483647u;

struct LocalEngine {
    std::string engineId;
    std::uint32_t boots = 1;
    // The monotonic time (milliseconds) the engine time counts from: the
    // start.
    std::int64_t startMs = 0;

    // snmpEngineTime at a monotonic time: whole seconds since the start.
    std::uint32_t timeAt(std::int64_t monotonicMs) const;
};

// A new engine ID as above: 80 00 7E D9 05 and 16 random bytes.
std::string makeEngineId();

// An engine for this run alone: a new engine ID, boots 1.
LocalEngine transientEngine(std::int64_t startMs);

// The receiver's engine at its start, from the state file at `path`: the
// engine ID kept there with its boots raised by one, or a new engine ID
// with boots 1 when the file is not there (or empty: a write cut short), and
// the file written with it. `note` then says what happened, for the log.
//
// When the file cannot be read or written, the engine is this run's alone
// (a new engine ID, boots 1, not kept) and `note` says why: an engine ID
// used again without its boots rising would let a message recorded in the
// last run be played back within this one's window.
//
// False, with the reason in `error`, only for a file that is there but is
// not a state file: it is left as it is, since it may be another file named
// by mistake.
bool startEngine(const std::string& path, std::int64_t startMs, LocalEngine& engine, std::string& note,
                 std::string& error);

// The state file's text, and its reading: false for a text that is not one.
std::string engineStateText(const LocalEngine& engine);
bool parseEngineState(const std::string& text, std::string& engineId, std::uint32_t& boots);

}  // namespace trapd
}  // namespace quillow
