// SPDX-License-Identifier: MIT
#include "receiver.h"

#include <chrono>
#include <cstring>
#include <new>

#include "../ber/ber.h"
#include "../ber/cursor.h"
#include "../ber/tags.h"
#include "../message/parser.h"
#include "../pdu/pdu.h"
#include "framing.h"

namespace quillow {
namespace trapd {

namespace {

constexpr std::int64_t kSnmpV1 = 0;
constexpr std::int64_t kSnmpV2c = 1;
constexpr std::int64_t kSnmpV3 = 3;
// Refused sources remembered for their log line; past this many the
// oldest entries are forgotten, so that a flood of forged sources costs a
// bounded amount of memory (and at worst a few more log lines).
constexpr std::size_t kMostRefusedSources = 4096;
// Batches read from one socket in a row before the others get their turn.
constexpr int kBatchesPerTurn = 16;

// The message's version, read ahead of the decoder, which knows only the
// community-based layout: an SNMPv3 message must be told apart before it is
// read as one. -1 when the datagram does not start with a SEQUENCE and an
// INTEGER of at most four content bytes.
std::int64_t versionOf(const std::uint8_t* bytes, std::size_t size) {
    DecodeCursor cursor(bytes, size);
    if (cursor.readByte() != kTagSequence) return -1;
    berReadLength(cursor);
    if (cursor.readByte() != kTagInteger) return -1;
    const std::uint32_t length = berReadLength(cursor);
    if (cursor.bad() || length == 0 || length > 4) return -1;
    const std::uint8_t* content = cursor.take(length);
    if (content == nullptr) return -1;
    std::int64_t value = (content[0] & 0x80) != 0 ? -1 : 0;
    for (std::uint32_t i = 0; i < length; ++i) value = value * 256 + content[i];
    return value;
}

// One element of a received datagram: where it starts (at its tag) and its
// whole size. False when it does not fit in the datagram.
bool nextElement(DecodeCursor& cursor, std::size_t& start, std::size_t& size) {
    start = cursor.offset();
    cursor.readByte();
    const std::uint32_t length = berReadLength(cursor);
    cursor.take(length);
    size = cursor.offset() - start;
    return cursor.good();
}

// The Response to an inform, made from the inform's own bytes: its version,
// community, request-id and binding list copied as they came, the PDU's tag
// turned into a Response's and both error fields 0. Copying rather than
// re-encoding echoes every binding exactly, exceptions and unusual
// encodings included. False when the datagram does not have that layout
// (the decoder has accepted it, so this does not happen).
bool buildResponse(const std::uint8_t* bytes, std::size_t size, std::vector<std::uint8_t>& out) {
    DecodeCursor cursor(bytes, size);
    cursor.readByte();
    berReadLength(cursor);
    std::size_t versionAt = 0, versionSize = 0, communityAt = 0, communitySize = 0;
    if (!nextElement(cursor, versionAt, versionSize) || !nextElement(cursor, communityAt, communitySize)) return false;
    cursor.readByte();
    berReadLength(cursor);
    std::size_t idAt = 0, idSize = 0, skipAt = 0, skipSize = 0, listAt = 0, listSize = 0;
    if (!nextElement(cursor, idAt, idSize) || !nextElement(cursor, skipAt, skipSize) ||
        !nextElement(cursor, skipAt, skipSize) || !nextElement(cursor, listAt, listSize)) {
        return false;
    }
    static const std::uint8_t kNoError[] = {kTagInteger, 1, 0, kTagInteger, 1, 0};
    const std::size_t pduContent = idSize + sizeof kNoError + listSize;
    const std::size_t messageContent = versionSize + communitySize + berElementSize(pduContent);
    if (messageContent > 0xFFFFFFFFu) return false;
    out.resize(berElementSize(messageContent));
    std::uint8_t* at = out.data();
    *at++ = kTagSequence;
    berWriteLength(at, static_cast<std::uint32_t>(messageContent));
    auto copy = [&at, bytes](std::size_t from, std::size_t count) {
        std::memcpy(at, bytes + from, count);
        at += count;
    };
    copy(versionAt, versionSize);
    copy(communityAt, communitySize);
    *at++ = kTagGetResponse;
    berWriteLength(at, static_cast<std::uint32_t>(pduContent));
    copy(idAt, idSize);
    std::memcpy(at, kNoError, sizeof kNoError);
    at += sizeof kNoError;
    copy(listAt, listSize);
    return true;
}

// A name from the wire for a log line: printable ASCII as it is, any other
// byte as \xHH, so that a forged name cannot write a line of its own.
std::string printable(const std::uint8_t* bytes, std::size_t size) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\' && bytes[i] != '"') {
            text += static_cast<char>(bytes[i]);
        } else {
            text += "\\x";
            text += kHex[bytes[i] >> 4];
            text += kHex[bytes[i] & 0x0F];
        }
    }
    return text;
}

// What a refusal's log line says was refused.
std::string refusalText(Verdict verdict, const V3MessageView* view) {
    if (view == nullptr) return "with a community that is not configured";
    const std::string user = "of SNMPv3 user \"" + printable(view->userName.data, view->userName.size) + "\"";
    switch (verdict) {
        case Verdict::UnknownEngine:
            return user + " from engine ID " +
                   (view->engineId.size == 0 ? std::string("(none)")
                                             : hexText(view->engineId.data, view->engineId.size)) +
                   ", which is neither this receiver's nor configured for the user";
        case Verdict::UnknownUser: return user + ", who is not configured";
        case Verdict::UnsupportedLevel: return user + " at another security level than the user's";
        case Verdict::WrongDigest:
            return user + " whose digest is wrong (another authentication pass phrase or protocol?)";
        case Verdict::NotInTimeWindow:
            return user + " outside the time window (boots " + std::to_string(view->engineBoots) + ", time " +
                   std::to_string(view->engineTime) + ")";
        case Verdict::DecryptionError:
            return user + " that does not decrypt (another privacy pass phrase or protocol?)";
        default: break;
    }
    return user;
}

}  // namespace

std::string endpointText(const sockets::Endpoint& endpoint) {
    char text[64];
    if (!sockets::addressText(endpoint, text, sizeof text)) return "?";
    return text;
}

Stamp now() {
    Stamp stamp;
    stamp.unixMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    stamp.monotonicMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return stamp;
}

std::string informKey(const sockets::Endpoint& sender, std::int32_t requestId, SecurityModel model, const char* name,
                      std::size_t nameSize, const std::uint8_t* engineId, std::size_t engineIdSize) {
    // Fixed-width fields first, then the name's length and bytes, then the
    // engine ID's: no two different senders can give the same key.
    const auto length = static_cast<std::uint32_t>(nameSize);
    std::string key;
    key.reserve(1 + 16 + 4 + 2 + 4 + 1 + 4 + nameSize + engineIdSize);
    key.push_back(static_cast<char>(sender.family));
    key.append(reinterpret_cast<const char*>(sender.address), 16);
    key.append(reinterpret_cast<const char*>(&sender.scope), sizeof sender.scope);
    key.append(reinterpret_cast<const char*>(&sender.port), sizeof sender.port);
    key.append(reinterpret_cast<const char*>(&requestId), sizeof requestId);
    key.push_back(static_cast<char>(model));
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key.append(name, nameSize);
    if (engineIdSize > 0) key.append(reinterpret_cast<const char*>(engineId), engineIdSize);
    return key;
}

void DuplicateFilter::expire(std::int64_t nowMs) {
    while (!order_.empty() && (order_.front().first <= nowMs || order_.size() > capacity_)) {
        auto found = expiry_.find(order_.front().second);
        // An entry remembered again later has a later expiry of its own.
        if (found != expiry_.end() && found->second == order_.front().first) expiry_.erase(found);
        order_.pop_front();
    }
}

bool DuplicateFilter::seen(const std::string& key, std::int64_t nowMs) {
    expire(nowMs);
    auto found = expiry_.find(key);
    return found != expiry_.end() && found->second > nowMs;
}

void DuplicateFilter::remember(const std::string& key, std::int64_t nowMs) {
    if (capacity_ == 0) return;
    const std::int64_t until = nowMs + windowMs_;
    order_.emplace_back(until, key);
    try {
        expiry_[key] = until;
    } catch (...) {
        order_.pop_back();
        throw;
    }
    while (order_.size() > capacity_) expire(nowMs);
}

Receiver::Receiver(const Access& access, Counters& counters, const ReceiverOptions& options)
    : access_(access),
      counters_(counters),
      options_(options),
      batch_(options.batchSize, options.datagramSize),
      duplicates_(options.duplicateWindowMs, options.duplicateCapacity),
      usm_(new Usm(access)) {}

Receiver::~Receiver() {
    for (sockets::SocketHandle handle : sockets_) sockets::closeSocket(handle);
}

bool Receiver::setEngine(const LocalEngine& engine, std::string& error) {
    const security::Status status = usm_->setEngine(engine);
    if (status == security::Status::Ok) return true;
    error = std::string("the SNMPv3 users' keys cannot be made: ") + security::statusText(status);
    return false;
}

const LocalEngine& Receiver::engine() const { return usm_->engine(); }

bool Receiver::listen(const sockets::Endpoint& local, int& error) {
    // The wait takes a bounded set of sockets.
    constexpr std::size_t kMostSockets = 16;
    if (sockets_.size() >= kMostSockets) {
        error = 0;
        return false;
    }
    const sockets::SocketHandle handle = sockets::openListeningSocket(local, options_.receiveBufferBytes);
    if (handle == sockets::kInvalidSocket) {
        error = sockets::lastError();
        return false;
    }
    sockets_.push_back(handle);
    return true;
}

std::uint16_t Receiver::boundPort(std::size_t i) const {
    sockets::Endpoint local;
    return sockets::localEndpoint(sockets_[i], local) ? local.port : 0;
}

namespace {

class SocketReplier : public Replier {
public:
    explicit SocketReplier(sockets::SocketHandle handle) : handle_(handle) {}
    bool reply(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& to) override {
        return sockets::sendTo(handle_, bytes, size, to) == static_cast<long>(size);
    }

private:
    sockets::SocketHandle handle_;
};

}  // namespace

long Receiver::poll(int timeoutMs, const Sink& sink) {
    if (sockets_.empty() || !ready()) return -1;
    bool readable[16];
    const int waiting = sockets::waitAny(sockets_.data(), sockets_.size(), timeoutMs, readable);
    if (waiting < 0) return -1;
    long total = 0;
    for (std::size_t s = 0; s < sockets_.size(); ++s) {
        if (!readable[s]) continue;
        SocketReplier replier(sockets_[s]);
        for (int turn = 0; turn < kBatchesPerTurn; ++turn) {
            const long count = sockets::receiveMany(sockets_[s], batch_);
            if (count <= 0) break;
            // One reading of the clocks serves the whole batch: it was read
            // in one call.
            const Stamp stamp = now();
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                const std::size_t size = batch_.truncated(i) ? 0 : batch_.size(i);
                if (handle(batch_.data(i), size, batch_.from(i), stamp, replier, scratch_) == Verdict::Accepted) {
                    sink(scratch_);
                }
            }
            total += count;
            if (static_cast<std::size_t>(count) < batch_.capacity()) break;
        }
    }
    return total;
}

Verdict Receiver::handle(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from, const Stamp& stamp,
                         Replier& replier, Notification& out) {
    count(counters_.received);
    Verdict verdict;
    try {
        verdict = handleMessage(bytes, size, from, stamp, replier, out);
    } catch (const std::bad_alloc&) {
        verdict = Verdict::NoMemory;
    }
    switch (verdict) {
        case Verdict::Accepted: count(counters_.accepted); break;
        case Verdict::NotAuthorised: count(counters_.notAuthorised); break;
        case Verdict::Undecodable: count(counters_.undecodable); break;
        case Verdict::Unsupported: count(counters_.unsupported); break;
        case Verdict::Duplicate: count(counters_.duplicate); break;
        case Verdict::NoMemory: count(counters_.noMemory); break;
        case Verdict::Discovery: count(counters_.discovery); break;
        case Verdict::UnknownEngine: count(counters_.unknownEngine); break;
        case Verdict::UnknownUser: count(counters_.unknownUser); break;
        case Verdict::UnsupportedLevel: count(counters_.unsupportedLevel); break;
        case Verdict::WrongDigest: count(counters_.wrongDigest); break;
        case Verdict::NotInTimeWindow: count(counters_.notInTimeWindow); break;
        case Verdict::DecryptionError: count(counters_.decryptionError); break;
    }
    return verdict;
}

// The security step of a community-based message: it speaks for its
// community, which it carries in clear and which proves nothing but that
// the sender knows it. An SNMPv3 message takes the user-based model
// instead (handleV3).
Principal Receiver::secure(const SnmpMessage& message, bool v1) {
    const SnmpOctetString* community = message.getCommunityValue();
    Principal principal;
    principal.model = v1 ? SecurityModel::V1 : SecurityModel::V2c;
    principal.name = reinterpret_cast<const char*>(community->getContent());
    principal.size = community->getContentLength();
    return principal;
}

Verdict Receiver::handleMessage(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from,
                                const Stamp& stamp, Replier& replier, Notification& out) {
    // decode
    if (size == 0 || size > 0x7FFFFFFF) return Verdict::Undecodable;
    const std::int64_t version = versionOf(bytes, size);
    if (version < 0) return Verdict::Undecodable;
    if (version == kSnmpV3) return handleV3(bytes, size, from, stamp, replier, out);
    if (version != kSnmpV1 && version != kSnmpV2c) return Verdict::Unsupported;
    MessageParser parser(bytes, static_cast<std::int32_t>(size));
    std::unique_ptr<SnmpMessage> message = parser.release();
    // A datagram the decoder refuses and one that memory ran out for look
    // alike from here; the decoder allocates only what the datagram holds,
    // so a refusal is taken for what it nearly always is.
    if (message == nullptr) return Verdict::Undecodable;
    const std::uint8_t type = message->getPduType();
    const bool v1Trap = version == kSnmpV1 && type == kTagTrap;
    const bool v2Notification = version == kSnmpV2c && (type == kTagTrapV2 || type == kTagInformRequest);
    if (!v1Trap && !v2Notification) return Verdict::Unsupported;
    if (!isWhole(*message) || !wellFramed(bytes, size, v1Trap)) return Verdict::Undecodable;

    // secure
    const Principal principal = secure(*message, v1Trap);

    // authorise
    if (!access_.accepts(principal)) {
        refused(from, stamp, Verdict::NotAuthorised);
        return Verdict::NotAuthorised;
    }

    // acknowledge
    const bool inform = type == kTagInformRequest;
    if (inform) {
        if (buildResponse(bytes, size, reply_) && replier.reply(reply_.data(), reply_.size(), from)) {
            count(counters_.acknowledged);
        } else {
            count(counters_.acknowledgementFailed);
        }
    }

    // de-duplicate
    std::string key;
    if (inform) {
        key = informKey(from, message->getRequestId(), principal.model, principal.name, principal.size);
        if (duplicates_.seen(key, stamp.monotonicMs)) return Verdict::Duplicate;
    }

    // describe
    describe(*message, out);
    out.receivedMs = stamp.unixMs;
    out.sender = from;
    out.senderAddress = endpointText(from);
    if (inform) {
        // Remembered only once the notification is whole: an inform that
        // memory ran out for is then reported when its sender tries again.
        // Failing to remember costs at most a second report of a retry.
        try {
            duplicates_.remember(key, stamp.monotonicMs);
        } catch (const std::bad_alloc&) {
        }
    }
    return Verdict::Accepted;
}

void Receiver::refused(const sockets::Endpoint& from, const Stamp& stamp, Verdict verdict, const V3MessageView* view) {
    if (!log_) return;
    // The line is a courtesy: memory running out while writing it changes
    // nothing about the datagram, which stays refused.
    try {
        logRefusal(from, stamp, verdict, view);
    } catch (const std::bad_alloc&) {
    }
}

void Receiver::logRefusal(const sockets::Endpoint& from, const Stamp& stamp, Verdict verdict,
                          const V3MessageView* view) {
    const std::string source = endpointText(from);
    if (lastRefusalLog_.size() >= kMostRefusedSources) {
        for (auto it = lastRefusalLog_.begin(); it != lastRefusalLog_.end();) {
            it = stamp.monotonicMs - it->second >= options_.refusalLogIntervalMs ? lastRefusalLog_.erase(it)
                                                                                 : std::next(it);
        }
        if (lastRefusalLog_.size() >= kMostRefusedSources) lastRefusalLog_.clear();
    }
    auto found = lastRefusalLog_.find(source);
    if (found != lastRefusalLog_.end() && stamp.monotonicMs - found->second < options_.refusalLogIntervalMs) return;
    lastRefusalLog_[source] = stamp.monotonicMs;
    log_("dropped a notification from " + source + " " + refusalText(verdict, view) + " (more from " + source +
         " are counted, and logged again after " + std::to_string(options_.refusalLogIntervalMs / 1000) + " s)");
}

}  // namespace trapd
}  // namespace quillow
