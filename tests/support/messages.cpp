// SPDX-License-Identifier: MIT
#include "support/messages.h"

#include <cstdio>
#include <new>

#include "message/parser.h"
#include "support/bytes.h"
#include "values/oid.h"

namespace quillow {
namespace test {

std::unique_ptr<SnmpMessage> ExactBytes::parse() const {
    // The parser reads exactly the block, with the size narrowed to 32 bits, and release hands
    // over the decoded message, or null.
    return MessageParser(block_.get(), static_cast<std::int32_t>(size_)).release();
}

void fillToolRequest(SnmpMessage& request, const char* community, std::int32_t requestId, const char* oid) {
    // A null community leaves the message's own one in place.
    if (community != nullptr) request.setCommunity(community);
    request.setRequestId(requestId);
    // One binding: the named OID with no value, as a GET asks.
    request.addVarbind(makeVarbind(new (std::nothrow) SnmpOid(oid), nullptr));
}

std::unique_ptr<SnmpMessage> makeToolRequest(const char* community, std::int32_t requestId, const char* oid) {
    // Version field 0.
    std::unique_ptr<SnmpMessage> request(new SnmpMessage(kTagGetRequest, 0));
    fillToolRequest(*request, community, requestId, oid);
    return request;
}

// Quotes the text, or gives the bare word null, so an empty string and a missing one read
// differently.
std::string orNull(const char* text) { return text != nullptr ? std::string("\"") + text + "\"" : "null"; }

// One line per field, in a fixed form that tests compare as text.
std::string describe(const SnmpMessage& message) {
    std::string out;
    char line[96];
    // getVersion can throw an int, which is shown as "version none".
    try {
        std::snprintf(line, sizeof line, "version %d\n", static_cast<int>(message.getVersion()));
        out += line;
    } catch (int) {
        out += "version none\n";
    }
    out += "community " + orNull(message.getCommunity()) + "\n";
    std::snprintf(line, sizeof line, "pdu %02X request-id %d error-status %d error-index %d\n", message.getPduType(),
                  static_cast<int>(message.getRequestId()), static_cast<int>(message.getErrorStatus()),
                  static_cast<int>(message.getErrorIndex()));
    out += line;
    std::snprintf(line, sizeof line, "generic %d specific %d time-stamp %u\n",
                  static_cast<int>(message.getGenericTrap()), static_cast<int>(message.getSpecificTrap()),
                  static_cast<unsigned>(message.getTimeStamp()));
    out += line;
    // The agent address may live in a buffer of the sockets library; it is
    // copied before anything else can overwrite it.
    out += "agent " + orNull(message.getAgentAddress()) + "\n";
    out += "enterprise " + orNull(message.getEnterprise()) + "\n";
    const std::int32_t count = message.getVarbindCount();
    // Bindings are numbered from 1.
    for (std::int32_t i = 1; i <= count; ++i) {
        const Varbind* binding = message.getVarbinds()->at(i);
        // null when the binding has no name.
        const char* nameType = binding->getName() != nullptr ? binding->getName()->getTypeName() : nullptr;
        std::snprintf(line, sizeof line, "binding %d ", static_cast<int>(i));
        out += line;
        out += orNull(nameType) + " " + orNull(message.getOidText(i)) + " = " + orNull(message.getValueTypeName(i)) +
               " " + orNull(message.getValueText(i)) + "\n";
    }
    return out;
}

}  // namespace test
}  // namespace quillow
