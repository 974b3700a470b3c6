// SPDX-License-Identifier: MIT
#include "engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <queue>
#include <random>
#include <unordered_map>

#include "../message/message.h"
#include "../message/parser.h"
#include "../pdu/pdu.h"
#include "../sockets/sockets.h"
#include "../values/counter64.h"
#include "../values/numbers.h"
#include "../values/oid.h"
#include "../values/strict.h"
#include "../values/strings.h"
#include "target.h"

namespace quillow {
namespace client {

namespace {

using Clock = std::chrono::steady_clock;
using sockets::Endpoint;
using sockets::Family;

// A reply may be as long as a UDP datagram can be; a GetBulk reply often
// passes the 4,096 bytes that the one-request transport takes.
constexpr std::size_t kDatagramRoom = 65536;
// Datagrams read in one call where the platform can.
constexpr std::size_t kBatch = 32;
// The receive buffer asked of the system for each socket: replies to a full
// window arrive in bursts.
constexpr std::size_t kReceiveBuffer = std::size_t{4} << 20;
// How many of the last request-ids given out count as known, so that a late
// reply or a duplicate is told apart from a stranger's datagram.
constexpr std::size_t kRememberedIds = 65536;
// Request-ids are taken from this range, where every one is an INTEGER of
// four content bytes: a request's encoding then has the same length whatever
// its request-id, and a request like the one before it (the same GET to
// another agent) is that encoding with four bytes changed.
constexpr std::int32_t kFirstRequestId = 0x01000000;
constexpr std::int32_t kLastRequestId = 0x7FFFFFFF;

// Moves the cursor over an element's tag and length, to its content.
void enterElement(DecodeCursor& cursor) {
    cursor.readByte();
    berReadLength(cursor);
}

// Moves the cursor over a whole element.
void skipElement(DecodeCursor& cursor) {
    cursor.readByte();
    cursor.take(berReadLength(cursor));
}

// Moves the cursor over a message's outer header, version, community and the
// PDU's tag and length, to the PDU's first header field.
void skipToPduHeader(DecodeCursor& cursor) {
    enterElement(cursor);
    skipElement(cursor);
    skipElement(cursor);
    enterElement(cursor);
}

// Where the request-id's four content bytes stand in an encoded request:
// behind the request-id's own tag and length (02 04) at the PDU's first
// header field. 0 when they are not there.
std::size_t requestIdOffset(const std::vector<std::uint8_t>& datagram) {
    DecodeCursor cursor(datagram.data(), datagram.size());
    skipToPduHeader(cursor);
    const std::size_t at = cursor.offset();
    if (cursor.bad() || cursor.readByte() != kTagInteger || cursor.readByte() != 4 || cursor.remaining() < 4) return 0;
    return at + 2;
}

void putRequestId(std::vector<std::uint8_t>& datagram, std::size_t offset, std::int32_t id) {
    const auto bits = static_cast<std::uint32_t>(id);
    for (std::size_t i = 0; i < 4; ++i) datagram[offset + i] = static_cast<std::uint8_t>(bits >> (24 - 8 * i));
}

// Moves the cursor over a request's outer header, version, community, PDU
// header and the binding list's header, to its first binding.
bool skipToBindings(DecodeCursor& cursor) {
    skipToPduHeader(cursor);
    for (int field = 0; field < 3; ++field) skipElement(cursor);
    enterElement(cursor);
    return cursor.good();
}

// The next binding's name content; false when there is none.
bool nextName(DecodeCursor& cursor, const std::uint8_t*& content, std::size_t& size) {
    cursor.readByte();
    const std::uint32_t bindingLength = berReadLength(cursor);
    const std::size_t end = cursor.offset() + bindingLength;
    if (cursor.readByte() != kTagObjectIdentifier) return false;
    size = berReadLength(cursor);
    content = cursor.take(size);
    if (content == nullptr || end > cursor.size()) return false;
    cursor.take(end - cursor.offset());
    return cursor.good();
}

// Whether two requests go out as the same bytes but for their request-ids.
bool sameEncoding(const Request& a, const Request& b) {
    return a.version == b.version && a.operation == b.operation && a.community == b.community && a.oids == b.oids &&
           (a.operation != Operation::GetBulk ||
            (a.nonRepeaters == b.nonRepeaters && a.maxRepetitions == b.maxRepetitions));
}

// The arcs of an identifier's content; false when the content is not a whole
// identifier (empty, or ending inside a subidentifier).
bool arcsOf(const std::uint8_t* content, std::size_t size, std::vector<std::uint32_t>& arcs) {
    arcs.clear();
    if (size == 0) return false;
    DecodeCursor cursor(content, size);
    bool first = true;
    while (cursor.remaining() > 0) {
        const std::uint32_t sub = berReadSubidentifier(cursor);
        if (cursor.bad()) return false;
        if (first) {
            const std::uint32_t x = sub < 40 ? 0 : sub < 80 ? 1 : 2;
            arcs.push_back(x);
            arcs.push_back(sub - 40 * x);
            first = false;
        } else {
            arcs.push_back(sub);
        }
    }
    return true;
}

bool isUnder(const std::vector<std::uint32_t>& root, const std::vector<std::uint32_t>& name) {
    return name.size() > root.size() && std::equal(root.begin(), root.end(), name.begin());
}

Exception exceptionOf(std::uint8_t receivedTag) {
    switch (receivedTag) {
        case kTagNoSuchObject: return Exception::NoSuchObject;
        case kTagNoSuchInstance: return Exception::NoSuchInstance;
        case kTagEndOfMibView: return Exception::EndOfMibView;
        default: return Exception::None;
    }
}

// Reads a whole decimal number within [low, high]: digits only, an optional
// '-' first where low is negative.
bool readNumber(const std::string& text, long double low, long double high, std::uint64_t& magnitude, bool& negative) {
    std::size_t at = 0;
    negative = !text.empty() && text[0] == '-' && low < 0;
    if (negative) at = 1;
    if (at == text.size()) return false;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    const long double signedValue = negative ? -static_cast<long double>(value) : static_cast<long double>(value);
    if (signedValue < low || signedValue > high) return false;
    magnitude = value;
    return true;
}

// A value of the type from its text, or null when the text does not fit the
// type (or the allocation failed: then `outOfMemory`).
SnmpValue* makeValue(const SetValue& value, bool& outOfMemory) {
    outOfMemory = false;
    std::uint64_t n = 0;
    bool negative = false;
    SnmpValue* made = nullptr;
    switch (value.type) {
        case ValueType::Integer:
            if (!readNumber(value.value, -2147483648.0L, 2147483647.0L, n, negative)) return nullptr;
            made = new (std::nothrow) SnmpInteger(negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(n))
                                                           : static_cast<std::int32_t>(n));
            break;
        case ValueType::Counter:
        case ValueType::Gauge:
        case ValueType::TimeTicks: {
            if (!readNumber(value.value, 0, 4294967295.0L, n, negative)) return nullptr;
            const auto v = static_cast<std::uint32_t>(n);
            if (value.type == ValueType::Counter) made = new (std::nothrow) SnmpCounter(v);
            if (value.type == ValueType::Gauge) made = new (std::nothrow) SnmpGauge(v);
            if (value.type == ValueType::TimeTicks) made = new (std::nothrow) SnmpTimeTicks(v);
            break;
        }
        case ValueType::Counter64:
            if (!readNumber(value.value, 0, 18446744073709551615.0L, n, negative)) return nullptr;
            made = new (std::nothrow) SnmpCounter64(n);
            break;
        case ValueType::OctetString:
            // The content is the text's bytes; a NUL in them would cut it.
            if (value.value.size() > 0xFFFF || value.value.find('\0') != std::string::npos) return nullptr;
            made = new (std::nothrow) SnmpOctetString(value.value.c_str());
            break;
        case ValueType::ObjectIdentifier: {
            SnmpOid* oid = new (std::nothrow) SnmpOid(value.value.c_str());
            if (oid != nullptr && oid->getContentLength() == 0) {
                delete oid;
                return nullptr;
            }
            made = oid;
            break;
        }
        case ValueType::IpAddress: {
            // Four dotted numbers of 0 to 255 each: the library's lenient
            // reading would turn a typing error into another address.
            std::size_t at = 0;
            for (int part = 0; part < 4; ++part) {
                if (part > 0 && (at >= value.value.size() || value.value[at++] != '.')) return nullptr;
                const std::size_t start = at;
                unsigned number = 0;
                while (at < value.value.size() && at - start < 3 && value.value[at] >= '0' && value.value[at] <= '9') {
                    number = number * 10 + static_cast<unsigned>(value.value[at++] - '0');
                }
                if (at == start || number > 255) return nullptr;
            }
            if (at != value.value.size()) return nullptr;
            made = new (std::nothrow) SnmpIpAddress(value.value.c_str());
            break;
        }
    }
    outOfMemory = made == nullptr;
    return made;
}

// An identifier from its content bytes, exactly as they came.
SnmpOid* oidFromContent(const std::vector<std::uint8_t>& content) {
    std::vector<std::uint8_t> element(5 + content.size());
    std::uint8_t* at = element.data();
    berWriteLength(at, static_cast<std::uint32_t>(content.size()));
    if (!content.empty()) std::memcpy(at, content.data(), content.size());
    at += content.size();
    DecodeCursor cursor(element.data(), static_cast<std::size_t>(at - element.data()));
    SnmpOid* oid = new (std::nothrow) SnmpOid(cursor);
    if (oid != nullptr && (cursor.bad() || oid->getContentLength() != content.size())) {
        delete oid;
        return nullptr;
    }
    return oid;
}

// One request from the moment it starts until its result is handed over.
struct Flight {
    bool inUse = false;
    bool finished = false;  // completed; the result waits for next()
    RequestHandle handle = 0;
    Request request;
    Endpoint to;
    int socket = 0;  // 0: IPv4, 1: IPv6
    std::vector<std::uint8_t> datagram;
    std::int32_t requestId = 0;
    bool idRegistered = false;
    std::uint32_t attempts = 0;
    std::uint64_t timer = 0;  // the serial of the timer that counts
    // A walk: the root's arcs, the last name's arcs and content.
    std::vector<std::uint32_t> root;
    std::vector<std::uint32_t> lastArcs;
    std::vector<std::uint8_t> nextName;
    Result result;
};

struct Timer {
    Clock::time_point deadline;
    std::uint64_t serial;
    std::size_t slot;
    bool operator>(const Timer& other) const { return deadline > other.deadline; }
};

}  // namespace

const char* statusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::AgentError: return "agentError";
        case Status::Timeout: return "timeout";
        case Status::Unresolved: return "unresolved";
        case Status::InvalidTarget: return "invalidTarget";
        case Status::InvalidOid: return "invalidOid";
        case Status::InvalidValue: return "invalidValue";
        case Status::InvalidRequest: return "invalidRequest";
        case Status::InvalidTimeout: return "invalidTimeout";
        case Status::InvalidWindow: return "invalidWindow";
        case Status::CommunityTooLong: return "communityTooLong";
        case Status::AgentLoop: return "agentLoop";
        case Status::SendFailed: return "sendFailed";
        case Status::OutOfMemory: return "outOfMemory";
    }
    return "unknown";
}

std::string errorStatusName(std::int32_t errorStatus) {
    static const char* const kNames[] = {
        "noError",
        "tooBig",
        "noSuchName",
        "badValue",
        "readOnly",
        "genErr",
        "noAccess",
        "wrongType",
        "wrongLength",
        "wrongEncoding",
        "wrongValue",
        "noCreation",
        "inconsistentValue",
        "resourceUnavailable",
        "commitFailed",
        "undoFailed",
        "authorizationError",
        "notWritable",
        "inconsistentName",
    };
    if (errorStatus >= 0 && static_cast<std::size_t>(errorStatus) < sizeof kNames / sizeof kNames[0]) {
        return kNames[errorStatus];
    }
    return "error-" + std::to_string(errorStatus);
}

const char* exceptionName(Exception exception) {
    switch (exception) {
        case Exception::NoSuchObject: return "noSuchObject";
        case Exception::NoSuchInstance: return "noSuchInstance";
        case Exception::EndOfMibView: return "endOfMibView";
        case Exception::None: break;
    }
    return "";
}

struct Engine::State {
    EngineOptions options;
    Statistics stats;
    bool socketsStarted = false;
    RequestHandle nextHandle = 1;
    std::deque<std::pair<RequestHandle, Request>> queue;
    // Slots are made as the window needs them and then reused; `done` has
    // room for every slot, so handing over a result never allocates.
    std::vector<std::unique_ptr<Flight>> slots;
    std::vector<std::size_t> freeSlots;
    std::vector<std::size_t> done;
    std::size_t doneHead = 0;
    std::size_t active = 0;  // slots in use and not finished
    std::unordered_map<std::int32_t, std::size_t> byId;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers;
    std::uint64_t timerSerial = 0;
    std::int32_t lastId = 0;
    sockets::SocketHandle handles[2] = {sockets::kInvalidSocket, sockets::kInvalidSocket};
    bool socketTried[2] = {false, false};
    std::vector<std::size_t> toSend[2];
    std::unique_ptr<sockets::ReceiveBatch> batch;
    // The bindings of a walk's reply that belong to the walk; kept between
    // replies so that a step allocates nothing for it.
    std::vector<const Varbind*> walkTaken;
    double tokens = 1;
    Clock::time_point tokensAt = Clock::now();
    // The last Get, GetNext or GetBulk encoded, and where its request-id
    // stands: a request that differs only in its target (the common case of
    // polling many agents) reuses it instead of building a message.
    bool haveTemplate = false;
    Request templateRequest;
    std::vector<std::uint8_t> templateBytes;
    std::size_t templateIdOffset = 0;

    explicit State(const EngineOptions& o) : options(o) {
        socketsStarted = sockets::startup() == 0;
        // Request-ids start at a random point, so that a datagram meant for
        // an earlier run of the program (or guessed by a stranger) rarely
        // matches a request in flight.
        std::uint32_t seed = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count());
        try {
            std::random_device device;
            seed ^= device();
        } catch (...) {
            // No source of randomness: the clock alone seeds the start.
        }
        std::mt19937 generator(seed);
        lastId = kFirstRequestId + static_cast<std::int32_t>(generator() % (kLastRequestId - kFirstRequestId));
    }
    ~State() {
        for (sockets::SocketHandle handle : handles) sockets::closeSocket(handle);
        if (socketsStarted) sockets::cleanup();
    }

    std::size_t finished() const { return done.size() - doneHead; }

    // A free slot, made if need be; none when memory runs out, in which case
    // the request stays queued until a slot frees.
    Flight* takeSlot(std::size_t& index) {
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            try {
                done.reserve(slots.size() + 1);
                freeSlots.reserve(slots.size() + 1);
                std::unique_ptr<Flight> slot(new Flight());
                slots.push_back(std::move(slot));
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            index = slots.size() - 1;
        }
        Flight& flight = *slots[index];
        flight.inUse = true;
        flight.finished = false;
        return &flight;
    }

    void forgetId(Flight& flight) {
        if (!flight.idRegistered) return;
        byId.erase(flight.requestId);
        flight.idRegistered = false;
    }

    // Whether the request-id is one of the last ones given out: request-ids
    // are given out in turn, so such an id that no request in flight holds
    // belongs to a request already answered or timed out, and its datagram
    // is a late reply or a duplicate rather than a stranger's.
    bool issuedRecently(std::int32_t id) const {
        if (id < kFirstRequestId) return false;
        const std::int64_t range = static_cast<std::int64_t>(kLastRequestId) - kFirstRequestId + 1;
        const std::int64_t back = (static_cast<std::int64_t>(lastId) - id + range) % range;
        return back < static_cast<std::int64_t>(kRememberedIds);
    }

    // Completes the request in the slot with the status; its result waits
    // for next(). Allocates nothing.
    void complete(std::size_t index, Status status) {
        Flight& flight = *slots[index];
        if (flight.finished) return;
        forgetId(flight);
        ++flight.timer;  // any timer of this flight no longer counts
        flight.finished = true;
        flight.result.status = status;
        flight.result.handle = flight.handle;
        flight.result.userData = flight.request.userData;
        flight.result.operation = flight.request.operation;
        flight.result.target.swap(flight.request.target);
        if (status == Status::OutOfMemory) flight.result.bindings.clear();
        if (status == Status::Timeout) ++stats.timeouts;
        ++stats.requestsCompleted;
        --active;
        // Room for every slot was reserved as the slots were made; results
        // already handed over make way first, so this never allocates.
        if (done.size() == done.capacity() && doneHead > 0) {
            done.erase(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(doneHead));
            doneHead = 0;
        }
        done.push_back(index);
    }

    std::int32_t newRequestId() {
        for (;;) {
            lastId = lastId >= kLastRequestId ? kFirstRequestId : lastId + 1;
            if (byId.find(lastId) == byId.end()) return lastId;
        }
    }

    sockets::SocketHandle socketFor(int family) {
        if (!socketTried[family]) {
            socketTried[family] = true;
            handles[family] = sockets::openEndpointSocket(family == 0 ? Family::IPv4 : Family::IPv6, kReceiveBuffer);
        }
        return handles[family];
    }

    // Every identifier of the request is one the library takes, and there
    // are as many as its operation needs.
    static Status checkIdentifiers(const Request& r) {
        const auto refused = [](const std::string& oid) { return !isStrictOid(oid); };
        if (r.operation == Operation::Set) {
            if (r.values.empty()) return Status::InvalidRequest;
            for (const SetValue& v : r.values) {
                if (refused(v.oid)) return Status::InvalidOid;
            }
            return Status::Ok;
        }
        if (r.oids.empty()) return Status::InvalidOid;
        if (r.operation == Operation::Walk && r.oids.size() != 1) return Status::InvalidRequest;
        for (const std::string& oid : r.oids) {
            if (refused(oid)) return Status::InvalidOid;
        }
        return Status::Ok;
    }

    // Checks the request and everything it needs that can be known before
    // sending; the status it fails with, or Ok.
    Status check(Flight& flight) {
        const Request& r = flight.request;
        if (options.window == 0) return Status::InvalidWindow;
        if (r.timeoutMs == 0) return Status::InvalidTimeout;
        if (r.community.size() > kMaxCommunity || r.community.find('\0') != std::string::npos) {
            return Status::CommunityTooLong;
        }
        if (r.operation == Operation::GetBulk && r.version == Version::V1) return Status::InvalidRequest;
        // A request encoded like the last one has identifiers already found
        // good.
        const bool known =
            haveTemplate &&
            (r.operation == Operation::Get || r.operation == Operation::GetNext || r.operation == Operation::GetBulk) &&
            sameEncoding(r, templateRequest);
        if (!known) {
            const Status identifiers = checkIdentifiers(r);
            if (identifiers != Status::Ok) return identifiers;
        }
        if (r.operation == Operation::GetBulk || r.operation == Operation::Walk) {
            if (r.nonRepeaters < 0 || r.maxRepetitions < 1) return Status::InvalidRequest;
        }
        TargetText target;
        if (!parseTarget(r.target, target)) {
            return Status::InvalidTarget;
        }
        if (sockets::resolve(target.host.c_str(), target.port, target.family, flight.to) != 0)
            return Status::Unresolved;
        flight.socket = flight.to.family == Family::IPv6 ? 1 : 0;
        if (r.operation == Operation::Walk) {
            const SnmpOid root(r.oids[0].c_str());
            if (root.getContentLength() == 0) return Status::OutOfMemory;
            if (!arcsOf(root.getContent(), root.getContentLength(), flight.root)) return Status::InvalidOid;
            flight.lastArcs = flight.root;
            flight.nextName.assign(root.getContent(), root.getContent() + root.getContentLength());
        }
        return Status::Ok;
    }

    // Builds the request's next datagram under a new request-id.
    Status build(std::size_t index) {
        Flight& flight = *slots[index];
        const Request& r = flight.request;
        const bool reusable =
            r.operation == Operation::Get || r.operation == Operation::GetNext || r.operation == Operation::GetBulk;
        if (reusable && haveTemplate && sameEncoding(r, templateRequest)) {
            const std::int32_t id = newRequestId();
            flight.datagram = templateBytes;
            putRequestId(flight.datagram, templateIdOffset, id);
            return registered(index, id);
        }
        const std::int32_t version = r.version == Version::V1 ? 0 : 1;
        std::uint8_t type = kTagGetRequest;
        switch (r.operation) {
            case Operation::Get: type = kTagGetRequest; break;
            case Operation::GetNext: type = kTagGetNextRequest; break;
            case Operation::GetBulk: type = kTagGetBulkRequest; break;
            case Operation::Set: type = kTagSetRequest; break;
            case Operation::Walk: type = r.version == Version::V1 ? kTagGetNextRequest : kTagGetBulkRequest; break;
        }
        SnmpMessage message(type, version);
        if (type == kTagGetBulkRequest) {
            GetBulkRequestPdu* bulk = new (std::nothrow) GetBulkRequestPdu();
            if (bulk == nullptr) return Status::OutOfMemory;
            bulk->setNonRepeaters(r.operation == Operation::Walk ? 0 : r.nonRepeaters);
            bulk->setMaxRepetitions(r.maxRepetitions);
            message.setPdu(bulk);
        }
        message.setCommunity(r.community.c_str());
        if (r.operation == Operation::Set) {
            for (const SetValue& v : r.values) {
                bool outOfMemory = false;
                SnmpValue* value = makeValue(v, outOfMemory);
                if (value == nullptr) return outOfMemory ? Status::OutOfMemory : Status::InvalidValue;
                Varbind* binding = makeVarbind(new (std::nothrow) SnmpOid(v.oid.c_str()), value);
                if (binding == nullptr) return Status::OutOfMemory;
                message.addVarbind(binding);
            }
        } else if (r.operation == Operation::Walk) {
            Varbind* binding = makeVarbind(oidFromContent(flight.nextName), nullptr);
            if (binding == nullptr) return Status::OutOfMemory;
            message.addVarbind(binding);
        } else {
            for (const std::string& oid : r.oids) {
                Varbind* binding = makeVarbind(new (std::nothrow) SnmpOid(oid.c_str()), nullptr);
                if (binding == nullptr) return Status::OutOfMemory;
                message.addVarbind(binding);
            }
        }
        const std::size_t expected = r.operation == Operation::Set    ? r.values.size()
                                     : r.operation == Operation::Walk ? 1
                                                                      : r.oids.size();
        const std::int32_t id = newRequestId();
        message.setRequestId(id);
        if (!isWhole(message) || static_cast<std::size_t>(message.getVarbindCount()) != expected) {
            return Status::OutOfMemory;
        }
        flight.datagram.resize(message.encodedSize());
        std::uint8_t* at = flight.datagram.data();
        message.encode(at);
        if (reusable) {
            const std::size_t offset = requestIdOffset(flight.datagram);
            haveTemplate = false;
            if (offset != 0) {
                templateRequest.version = r.version;
                templateRequest.operation = r.operation;
                templateRequest.community = r.community;
                templateRequest.oids = r.oids;
                templateRequest.nonRepeaters = r.nonRepeaters;
                templateRequest.maxRepetitions = r.maxRepetitions;
                templateBytes = flight.datagram;
                templateIdOffset = offset;
                haveTemplate = true;
            }
        }
        return registered(index, id);
    }

    // Records the flight under its new request-id.
    Status registered(std::size_t index, std::int32_t id) {
        Flight& flight = *slots[index];
        byId.emplace(id, index);
        flight.requestId = id;
        flight.idRegistered = true;
        flight.attempts = 0;
        return Status::Ok;
    }

    void schedule(std::size_t index, Clock::time_point now) {
        Flight& flight = *slots[index];
        ++flight.timer;
        timers.push(Timer{now + std::chrono::milliseconds(flight.request.timeoutMs), flight.timer, index});
    }

    void queueSend(std::size_t index) {
        Flight& flight = *slots[index];
        toSend[flight.socket].push_back(index);
    }

    // Builds and queues the request's next datagram, or completes it with
    // the reason it cannot go.
    void sendNext(std::size_t index) {
        Flight& flight = *slots[index];
        try {
            const Status built = build(index);
            if (built != Status::Ok) {
                complete(index, built);
                return;
            }
            if (socketFor(flight.socket) == sockets::kInvalidSocket) {
                complete(index, Status::SendFailed);
                return;
            }
            queueSend(index);
        } catch (const std::bad_alloc&) {
            complete(index, Status::OutOfMemory);
        }
    }

    bool rateAllows(Clock::time_point now) {
        if (options.maxRequestsPerSecond <= 0) return true;
        const double rate = options.maxRequestsPerSecond;
        const double burst = std::max(1.0, rate / 100.0);
        tokens = std::min(burst, tokens + std::chrono::duration<double>(now - tokensAt).count() * rate);
        tokensAt = now;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    // Milliseconds until the rate lets the next request start.
    int msUntilToken() const {
        if (options.maxRequestsPerSecond <= 0 || tokens >= 1) return 0;
        return static_cast<int>(std::ceil((1 - tokens) / options.maxRequestsPerSecond * 1000.0));
    }

    void startQueued(Clock::time_point now) {
        const std::size_t window = options.window == 0 ? 1 : options.window;
        while (!queue.empty() && active < window) {
            if (options.window != 0 && !rateAllows(now)) break;
            std::size_t index = 0;
            Flight* flight = takeSlot(index);
            if (flight == nullptr) break;
            flight->handle = queue.front().first;
            flight->request = std::move(queue.front().second);
            queue.pop_front();
            flight->result = Result();
            flight->idRegistered = false;
            flight->root.clear();
            flight->lastArcs.clear();
            flight->nextName.clear();
            ++active;
            Status status = Status::Ok;
            try {
                status = check(*flight);
            } catch (const std::bad_alloc&) {
                status = Status::OutOfMemory;
            }
            if (status != Status::Ok) {
                complete(index, status);
                continue;
            }
            sendNext(index);
        }
    }

    void flushSends(Clock::time_point now) {
        for (int family = 0; family < 2; ++family) {
            std::vector<std::size_t>& list = toSend[family];
            std::size_t at = 0;
            while (at < list.size()) {
                sockets::Outgoing batchOut[64];
                std::size_t count = 0;
                while (count < 64 && at + count < list.size()) {
                    const Flight& f = *slots[list[at + count]];
                    batchOut[count].bytes = f.datagram.data();
                    batchOut[count].size = f.datagram.size();
                    batchOut[count].to = f.to;
                    ++count;
                }
                const std::size_t sent = sockets::sendMany(handles[family], batchOut, count);
                for (std::size_t i = 0; i < sent; ++i) {
                    const std::size_t index = list[at + i];
                    Flight& f = *slots[index];
                    ++stats.datagramsSent;
                    if (f.attempts > 0) ++stats.retries;
                    ++f.attempts;
                    try {
                        schedule(index, now);
                    } catch (const std::bad_alloc&) {
                        complete(index, Status::OutOfMemory);
                    }
                }
                at += sent;
                if (sent < count) {
                    if (sockets::wouldBlock()) break;
                    // This datagram the platform refuses; the rest go on.
                    complete(list[at], Status::SendFailed);
                    ++at;
                }
            }
            list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }

    bool sendsWaiting() const { return !toSend[0].empty() || !toSend[1].empty(); }

    // A reply's binding as the caller reads it; bad_alloc when a text could
    // not be made.
    // `asked`, when not null, is the text of the identifier the request
    // named in this binding's place; where the reply names the same object,
    // as an agent answering a Get does, that text is taken rather than the
    // name formatted anew.
    static Binding bindingOf(const Varbind& varbind, const std::string* asked, const std::uint8_t* askedContent,
                             std::size_t askedSize) {
        Binding binding;
        const SnmpValue* name = varbind.getName();
        const SnmpValue* value = varbind.getValue();
        const SnmpOid* oid = dynamic_cast<const SnmpOid*>(name);
        const bool same = asked != nullptr && oid != nullptr && oid->getContentLength() == askedSize &&
                          std::memcmp(oid->getContent(), askedContent, askedSize) == 0;
        const char* nameText = same ? asked->c_str() : name != nullptr ? name->toText() : nullptr;
        const char* valueText = value != nullptr ? value->toText() : nullptr;
        if (nameText == nullptr || valueText == nullptr) throw std::bad_alloc();
        binding.oid = nameText;
        binding.typeName = displayTypeName(*value);
        binding.text = valueText;
        binding.tag = value->getReceivedTag();
        binding.exception = exceptionOf(binding.tag);
        return binding;
    }

    void handleReply(std::size_t index, const SnmpMessage& reply) {
        Flight& flight = *slots[index];
        Result& result = flight.result;
        const Request& r = flight.request;
        forgetId(flight);
        ++flight.timer;
        result.errorStatus = reply.getErrorStatus();
        result.errorIndex = reply.getErrorIndex();
        if (r.operation != Operation::Walk) {
            if (result.errorStatus != 0) {
                complete(index, Status::AgentError);
                return;
            }
            // A Get names its objects in the request's order; the request's
            // datagram holds their encodings to compare the reply's with.
            DecodeCursor names(flight.datagram.data(), flight.datagram.size());
            const bool sameNames = r.operation == Operation::Get && skipToBindings(names);
            std::size_t i = 0;
            for (const Varbind* b = reply.getVarbinds()->getHead(); b != nullptr; b = b->getNext(), ++i) {
                const std::uint8_t* content = nullptr;
                std::size_t size = 0;
                const bool asked = sameNames && i < r.oids.size() && nextName(names, content, size);
                result.bindings.push_back(bindingOf(*b, asked ? &r.oids[i] : nullptr, content, size));
            }
            complete(index, Status::Ok);
            return;
        }
        // A walk: an SNMPv1 agent ends its view with noSuchName.
        if (result.errorStatus != 0) {
            const bool end = r.version == Version::V1 && result.errorStatus == 2;
            if (end) result.errorStatus = result.errorIndex = 0;
            complete(index, end ? Status::Ok : Status::AgentError);
            return;
        }
        // The names are checked first, and the next request goes out before
        // the bindings' texts are made: making them is most of what a step
        // costs here, and the agent works on the next step meanwhile, so a
        // walk takes little more than the agent's own time.
        std::vector<std::uint32_t> arcs;
        walkTaken.clear();
        bool more = reply.getVarbinds()->getHead() != nullptr;
        Status end = Status::Ok;
        for (const Varbind* b = reply.getVarbinds()->getHead(); b != nullptr; b = b->getNext()) {
            const SnmpOid* name = dynamic_cast<const SnmpOid*>(b->getName());
            const SnmpValue* value = b->getValue();
            if (name == nullptr || value == nullptr || exceptionOf(value->getReceivedTag()) != Exception::None ||
                !arcsOf(name->getContent(), name->getContentLength(), arcs) || !isUnder(flight.root, arcs)) {
                more = false;
                break;
            }
            if (!std::lexicographical_compare(flight.lastArcs.begin(), flight.lastArcs.end(), arcs.begin(),
                                              arcs.end())) {
                more = false;
                end = Status::AgentLoop;
                break;
            }
            walkTaken.push_back(b);
            flight.lastArcs.swap(arcs);
            flight.nextName.assign(name->getContent(), name->getContent() + name->getContentLength());
        }
        if (more) {
            sendNext(index);
            flushSends(Clock::now());
        }
        // A step that could not be sent for want of memory leaves no bindings
        // behind, like any request that runs out of memory.
        if (flight.finished && result.status == Status::OutOfMemory) return;
        for (const Varbind* b : walkTaken) result.bindings.push_back(bindingOf(*b, nullptr, nullptr, 0));
        if (!more) complete(index, end);
    }

    static bool versionOf(const SnmpMessage& message, std::int32_t& version) noexcept {
        try {
            version = message.getVersion();
            return true;
        } catch (int) {
            return false;
        }
    }

    void handleDatagram(const std::uint8_t* bytes, std::size_t size, bool cut, const Endpoint& from) {
        ++stats.datagramsReceived;
        if (cut || size == 0 || size > 0x7FFFFFFF) {
            ++stats.droppedUndecodable;
            return;
        }
        MessageParser parser(bytes, static_cast<std::int32_t>(size));
        const std::unique_ptr<SnmpMessage> reply = parser.release();
        // The decoder passes over a version whose tag is wrong and reads on,
        // so an accepted datagram may have none; such a reply answers
        // nothing. (Every other part a reply needs the decoder either finds
        // or refuses the datagram for; the whole check of isWhole would cost
        // a twentieth of a request here.)
        std::int32_t version = 0;
        if (reply == nullptr || !versionOf(*reply, version)) {
            ++stats.droppedUndecodable;
            return;
        }
        if (reply->getPduType() != kTagGetResponse) {
            ++stats.droppedNotResponse;
            return;
        }
        const std::int32_t id = reply->getRequestId();
        const auto found = byId.find(id);
        if (found == byId.end()) {
            if (issuedRecently(id)) {
                ++stats.droppedLate;
            } else {
                ++stats.droppedUnknownRequestId;
            }
            return;
        }
        const std::size_t index = found->second;
        if (slots[index]->to != from) {
            ++stats.droppedOtherSender;
            return;
        }
        // A reply of another version than the request's is read by another
        // set of rules (an SNMPv1 error-status where SNMPv2c has an
        // exception), so it answers no request of ours.
        if (version != (slots[index]->request.version == Version::V1 ? 0 : 1)) {
            ++stats.droppedOtherVersion;
            return;
        }
        ++stats.repliesMatched;
        try {
            handleReply(index, *reply);
        } catch (const std::bad_alloc&) {
            complete(index, Status::OutOfMemory);
        }
    }

    void receiveAll(const bool* readable) {
        for (int family = 0; family < 2; ++family) {
            if (!readable[family] || handles[family] == sockets::kInvalidSocket) continue;
            if (batch == nullptr || batch->capacity() == 0) continue;
            for (;;) {
                const long count = sockets::receiveMany(handles[family], *batch);
                if (count <= 0) break;
                for (long i = 0; i < count; ++i) {
                    const std::size_t at = static_cast<std::size_t>(i);
                    handleDatagram(batch->data(at), batch->size(at), batch->truncated(at), batch->from(at));
                }
                if (static_cast<std::size_t>(count) < batch->capacity()) break;
            }
        }
    }

    void expire(Clock::time_point now) {
        while (!timers.empty() && timers.top().deadline <= now) {
            const Timer timer = timers.top();
            timers.pop();
            Flight& flight = *slots[timer.slot];
            if (!flight.inUse || flight.finished || flight.timer != timer.serial) continue;
            if (flight.attempts <= flight.request.retries) {
                // The same datagram again, under the same request-id.
                try {
                    queueSend(timer.slot);
                } catch (const std::bad_alloc&) {
                    complete(timer.slot, Status::OutOfMemory);
                }
            } else {
                complete(timer.slot, Status::Timeout);
            }
        }
    }

    // Milliseconds until the earliest live deadline; -1 when there is none.
    int msUntilDeadline(Clock::time_point now) {
        while (!timers.empty()) {
            const Timer& top = timers.top();
            const Flight& flight = *slots[top.slot];
            if (flight.inUse && !flight.finished && flight.timer == top.serial) break;
            timers.pop();
        }
        if (timers.empty()) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(timers.top().deadline - now).count();
        if (left <= 0) return 0;
        return static_cast<int>(std::min<long long>((left + 999) / 1000, 0x7FFFFFFF));
    }
};

Engine::Engine(const EngineOptions& options) {
    // An engine that cannot be made queues nothing: add() answers 0.
    try {
        state_.reset(new State(options));
        state_->batch.reset(new sockets::ReceiveBatch(kBatch, kDatagramRoom));
        // One slot from the start, so that a queued request can always start
        // once a slot is free, however short memory runs later.
        std::size_t first = 0;
        if (state_->takeSlot(first) == nullptr) throw std::bad_alloc();
        state_->slots[first]->inUse = false;
        state_->freeSlots.push_back(first);
    } catch (const std::bad_alloc&) {
        state_.reset();
    }
}

Engine::~Engine() = default;

RequestHandle Engine::add(Request request) noexcept {
    if (state_ == nullptr) return 0;
    State& s = *state_;
    try {
        s.queue.emplace_back(s.nextHandle, std::move(request));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    ++s.stats.requestsAdded;
    return s.nextHandle++;
}

std::size_t Engine::room() const noexcept {
    if (state_ == nullptr) return 0;
    const State& s = *state_;
    const std::size_t used = s.queue.size() + s.active + s.finished();
    return used >= s.options.window ? 0 : s.options.window - used;
}

std::size_t Engine::perform(int waitMs) noexcept {
    if (state_ == nullptr) return 0;
    State& s = *state_;
    Clock::time_point now = Clock::now();
    s.startQueued(now);
    s.flushSends(now);

    int wait = waitMs;
    const auto shorten = [&wait](int ms) {
        if (ms >= 0 && (wait < 0 || ms < wait)) wait = ms;
    };
    if (s.finished() > 0) shorten(0);
    shorten(s.msUntilDeadline(now));
    if (!s.queue.empty() && s.active < std::max<std::size_t>(s.options.window, 1)) shorten(s.msUntilToken());
    // A socket without room for more datagrams gets a moment to drain.
    if (s.sendsWaiting()) shorten(1);
    if (s.active == 0 && s.queue.empty()) shorten(0);

    bool readable[2] = {false, false};
    sockets::SocketHandle open[2];
    int openFamily[2];
    std::size_t openCount = 0;
    for (int family = 0; family < 2; ++family) {
        if (s.handles[family] == sockets::kInvalidSocket) continue;
        open[openCount] = s.handles[family];
        openFamily[openCount] = family;
        ++openCount;
    }
    if (openCount > 0) {
        bool ready[2] = {false, false};
        if (sockets::waitAny(open, openCount, wait, ready) > 0) {
            for (std::size_t i = 0; i < openCount; ++i) readable[openFamily[i]] = ready[i];
        }
    }

    s.receiveAll(readable);
    now = Clock::now();
    s.expire(now);
    s.startQueued(now);
    s.flushSends(now);
    return running();
}

std::optional<Result> Engine::next() noexcept {
    if (state_ == nullptr) return std::nullopt;
    State& s = *state_;
    if (s.doneHead == s.done.size()) return std::nullopt;
    const std::size_t index = s.done[s.doneHead++];
    if (s.doneHead == s.done.size()) {
        s.done.clear();
        s.doneHead = 0;
    }
    Flight& flight = *s.slots[index];
    std::optional<Result> result(std::move(flight.result));
    flight.result = Result();
    flight.inUse = false;
    flight.finished = false;
    // freeSlots has room for every slot: it was reserved as the slot was made.
    s.freeSlots.push_back(index);
    return result;
}

std::size_t Engine::takeBindings(RequestHandle handle, std::vector<Binding>& into) noexcept {
    if (state_ == nullptr || handle == 0) return 0;
    for (const std::unique_ptr<Flight>& slot : state_->slots) {
        Flight& flight = *slot;
        if (!flight.inUse || flight.handle != handle || flight.request.operation != Operation::Walk) continue;
        std::vector<Binding>& read = flight.result.bindings;
        const std::size_t count = read.size();
        if (count == 0) return 0;
        try {
            into.reserve(into.size() + count);
        } catch (const std::exception&) {
            return 0;
        }
        // Moving a binding allocates nothing once the room is there.
        std::move(read.begin(), read.end(), std::back_inserter(into));
        read.clear();
        return count;
    }
    return 0;
}

bool Engine::hasResult() const noexcept { return state_ != nullptr && state_->finished() > 0; }

std::size_t Engine::running() const noexcept {
    if (state_ == nullptr) return 0;
    return state_->queue.size() + state_->active;
}

const Statistics& Engine::statistics() const noexcept {
    static const Statistics none;
    return state_ != nullptr ? state_->stats : none;
}

}  // namespace client
}  // namespace quillow
