// SPDX-License-Identifier: MIT
#include "walk.h"

#include "../ber/tags.h"
#include "../values/oid.h"
#include "../values/oid_content.h"

namespace quillow {
namespace client {

bool startWalk(Flight& flight) {
    // The walk's root is the request's first OID text.
    const SnmpOid root(flight.request.oids[0].c_str());
    const std::size_t size = root.getContentLength();
    // A text with no content, or with content that is no well-formed identifier, starts no walk.
    if (size == 0 || !isWellFormedOid(root.getContent(), size)) return false;
    flight.root.assign(root.getContent(), root.getContent() + size);
    // last begins at the root, so the first name in a reply must come after the root itself.
    flight.last = flight.root;
    return true;
}

WalkStep readWalkStep(Flight& flight, const std::vector<BindingSpan>& bindings) {
    WalkStep step;
    // Every name is checked before any is taken, so that a reply that is
    // refused leaves the walk as it was.
    for (const BindingSpan& b : bindings) {
        if (b.nameTag != kTagObjectIdentifier || !isWellFormedOid(b.name.data, b.name.size)) {
            step.malformed = true;
            return step;
        }
    }
    for (const BindingSpan& b : bindings) {
        // The first binding outside the subtree or at endOfMibView ends the walk with Ok; only the
        // bindings before it count as taken.
        if (b.valueTag == kTagEndOfMibView ||
            !isUnderOid(flight.root.data(), flight.root.size(), b.name.data, b.name.size)) {
            return step;
        }
        // A name not greater than the one before means the agent is looping. The walk stops with
        // AgentLoop, after taking the bindings that came before it.
        if (compareOids(flight.last.data(), flight.last.size(), b.name.data, b.name.size) >= 0) {
            step.end = Status::AgentLoop;
            return step;
        }
        flight.last.assign(b.name.data, b.name.data + b.name.size);
        ++step.taken;
    }
    // An empty reply takes nothing, so the walk ends with Ok instead of asking again from the same
    // name.
    step.more = step.taken > 0;
    return step;
}

}  // namespace client
}  // namespace quillow
