// SPDX-License-Identifier: MIT
#include "socket_set.h"

namespace quillow {
namespace client {

// Each family's handle is closed whether or not it was ever opened; a family never opened still
// holds kInvalidSocket.
SocketSet::~SocketSet() {
    sockets::closeSocket(v4_.handle);
    sockets::closeSocket(v6_.handle);
}

sockets::SocketHandle SocketSet::open(sockets::Family family) {
    FamilySocket& s = of(family);
    // The tried flag limits opening to one attempt per family, so a failed open is not retried at
    // every request.
    if (!s.tried) {
        s.tried = true;
        s.handle = sockets::openEndpointSocket(family, receiveBuffer_);
    }
    return s.handle;
}

void SocketSet::wait(int waitMs) {
    sockets::SocketHandle handles[2];
    FamilySocket* owners[2];
    std::size_t count = 0;
    forEach([&](FamilySocket& s) {
        s.readable = false;
        if (s.handle == sockets::kInvalidSocket) return;
        handles[count] = s.handle;
        owners[count] = &s;
        ++count;
    });
    // With no socket open there is nothing to wait on, and wait returns at once without sleeping.
    if (count == 0) return;
    bool ready[2] = {false, false};
    // The flags were cleared above, so a timeout or an error (zero or less) leaves every socket
    // unreadable; owners maps each packed handle back to its family.
    if (sockets::waitAny(handles, count, waitMs, ready) <= 0) return;
    for (std::size_t i = 0; i < count; ++i) owners[i]->readable = ready[i];
}

}  // namespace client
}  // namespace quillow
