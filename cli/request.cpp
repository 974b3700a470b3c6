// SPDX-License-Identifier: MIT
#include "request.h"

#include <cstdio>
#include <memory>
#include <new>

#include "../message/message.h"
#include "../sockets/sockets.h"
#include "../tools/exit_status.h"
#include "../transport/udp_transport.h"
#include "../values/oid.h"

namespace quillow {
namespace cli {

using tools::kExitNoAnswer;
using tools::kExitObjectError;
using tools::kExitOk;
using tools::kExitOtherRequest;

namespace {

// Every request carries this fixed id, so report treats a reply with any other id as an answer to
// some other request.
constexpr std::int32_t kRequestId = 123;
constexpr std::int32_t kAgentPort = 161;
constexpr std::uint32_t kTimeoutSeconds = 5;

// The checks run in order: no reply, then a foreign request-id, then a nonzero error-status. Only
// a reply that passes all three has the text from getValueText(1) printed, and a null text prints
// nothing.
int report(const SnmpMessage* reply) {
    if (reply == nullptr) {
        std::printf(
            "ERROR P1: No returned packet.  Your SNMP community string may be incorrect, or there may be a "
            "problem communicating with the device.\n");
        return kExitNoAnswer;
    }
    if (reply->getRequestId() != kRequestId) {
        std::printf("ERROR: Request ID does not match\n");
        return kExitOtherRequest;
    }
    if (reply->getErrorStatus() != 0) {
        std::printf("ERROR: Error receiving packet\n");
        return kExitObjectError;
    }
    const char* text = reply->getValueText(1);
    std::printf("%s", text != nullptr ? text : "");
    return kExitOk;
}

}  // namespace

int runRequest(const char* host, const char* community, const char* oid) {
    // A failed start-up needs no check of its own: the socket cannot be made,
    // so the transport is never ready and the run reports no reply at once.
    sockets::startup();
    int status = kExitNoAnswer;
    {
        SnmpMessage request(kTagGetRequest, 0);
        request.setCommunity(community);
        request.setRequestId(kRequestId);
        request.addVarbind(makeVarbind(new (std::nothrow) SnmpOid(oid), nullptr));

        UdpTransport transport(kAgentPort, host);
        transport.setTimeout(kTimeoutSeconds);
        transport.send(request);
        // A null reply is what report turns into the no-reply text and kExitNoAnswer.
        const std::unique_ptr<SnmpMessage> reply = transport.receive();
        status = report(reply.get());
    }
    sockets::cleanup();
    return status;
}

}  // namespace cli
}  // namespace quillow
