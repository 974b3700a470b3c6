// SPDX-License-Identifier: MIT
// A walk's steps: which bindings of a reply belong to the walk, and whether
// it goes on.
#pragma once

#include <cstddef>
#include <vector>

#include "../message/reply_reader.h"
#include "flight.h"

namespace quillow {
namespace client {

// The root a walk starts from: its content, which is also the first name
// the walk asks after. False when the text is no identifier.
bool startWalk(Flight& flight);

struct WalkStep {
    // A name that is no identifier: the reply is not one to read at all.
    bool malformed = false;
    // Every binding belonged to the walk: the next step asks after the last.
    bool more = false;
    // How the walk ends when it does not go on: Ok at the end of the
    // subtree or of the agent's view, AgentLoop at a name that does not
    // increase.
    Status end = Status::Ok;
    // The leading bindings that belong to the walk.
    std::size_t taken = 0;
};

// Reads one step's reply: the bindings that lie under the root, each after
// the one before, belong to the walk, and the last of them becomes the name
// the walk goes on from. An object that comes back as noSuchObject or
// noSuchInstance still belongs to it (a conforming agent never sends them
// to a GetNext, but some do, and dropping the rest of the subtree for it
// would lose objects without a word); endOfMibView ends the walk.
WalkStep readWalkStep(Flight& flight, const std::vector<BindingSpan>& bindings);

}  // namespace client
}  // namespace quillow
