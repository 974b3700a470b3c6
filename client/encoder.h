// SPDX-License-Identifier: MIT
// The datagrams of requests: built through the library's message classes,
// and for a request shaped like the one before it, copied from that one with
// the request-id changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../message/message.h"
#include "result.h"

namespace quillow {
namespace client {

// Everything a datagram carries but its request-id. Exactly one of the
// three kinds of binding list is given: identifiers (`oids`, `oidCount`),
// one name's encoded content (a walk's step), or values (a Set).
struct RequestShape {
    Version version = Version::V2c;
    std::uint8_t pduTag = 0;
    const std::string* community = nullptr;
    std::int32_t nonRepeaters = 0;
    std::int32_t maxRepetitions = 0;
    const std::string* oids = nullptr;
    std::size_t oidCount = 0;
    const std::vector<std::uint8_t>* name = nullptr;
    const std::vector<SetValue>* values = nullptr;
};

// The encoded size of the bindings of these identifiers, each with a NULL
// value; 0 for an identifier the library refuses.
std::size_t bindingSize(const std::string& oid);
// The encoded size of a request's datagram around bindings of this size.
std::size_t datagramSize(std::size_t community, std::size_t bindings);

class RequestEncoder {
public:
    // Writes the request's datagram with the request-id into `out`: Ok,
    // InvalidValue for a Set value that does not fit its type, or
    // OutOfMemory. Throws std::bad_alloc when `out` cannot grow.
    Status encode(const RequestShape& shape, std::int32_t requestId, std::vector<std::uint8_t>& out);

    // The same for an SNMPv3 request's ScopedPDU alone (the plaintext that
    // is encrypted), with its context.
    Status encodeScoped(const RequestShape& shape, const std::string& contextEngineId, const std::string& contextName,
                        std::int32_t requestId, std::vector<std::uint8_t>& out);

    // The request's message as the library's classes hold it (PDU, header,
    // bindings): Ok, InvalidValue for a Set value that does not fit its
    // type, or OutOfMemory. Its version and community are the caller's.
    static Status buildMessage(const RequestShape& shape, std::int32_t requestId, SnmpMessage& message);

    // Whether the last request of identifiers encoded had exactly these
    // identifiers and this community: they are then known to be good, and
    // to fit in one datagram of the size that request had.
    bool knows(const std::vector<std::string>& oids, const std::string& community) const {
        return community_.valid && community == community_.key && oids == community_.oids;
    }
    std::size_t templateSize() const { return community_.bytes.size(); }

    // Where the binding list's content starts in the datagram last encoded
    // by encode(), for a GetRequest; 0 otherwise.
    std::size_t namesAt() const { return namesAt_; }

private:
    // The last request of identifiers encoded, and where its request-id
    // stands: polling many agents for the same objects sends the same bytes
    // but for four, and copying them saves building a message each time.
    // Measured in the client benchmark's throughput run under callgrind
    // (docs/BENCHMARKS.md): 6,517 instructions a request in all with the
    // copy, 9,948 with every request built afresh. `key` and
    // `context` are what else the bytes carry: the community, or an SNMPv3
    // ScopedPDU's context engine ID and context name.
    struct Template {
        bool valid = false;
        Version version = Version::V2c;
        std::uint8_t pduTag = 0;
        std::string key;
        std::string context;
        std::int32_t nonRepeaters = 0;
        std::int32_t maxRepetitions = 0;
        std::vector<std::string> oids;
        std::vector<std::uint8_t> bytes;
        std::size_t idOffset = 0;
        std::size_t namesAt = 0;

        bool fits(const RequestShape& shape, const std::string& key, const std::string& context) const;
        // Copies the bytes into `out` with the request-id put in.
        void copy(std::int32_t requestId, std::vector<std::uint8_t>& out) const;
        void keep(const RequestShape& shape, const std::string& key, const std::string& context,
                  const std::vector<std::uint8_t>& bytes, std::size_t idOffset, std::size_t namesAt);
    };

    Status build(const RequestShape& shape, std::int32_t requestId, std::vector<std::uint8_t>& out);
    void keepTemplate(const RequestShape& shape, const std::vector<std::uint8_t>& bytes);

    Template community_;
    Template scoped_;
    std::size_t namesAt_ = 0;
};

}  // namespace client
}  // namespace quillow
