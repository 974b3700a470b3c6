// SPDX-License-Identifier: MIT
// The receiver's SNMPv3 path: the datagram read by the v3 decoder, the
// user-based security model (usm.h), then the same steps as a community's
// notification: the PDU, the acknowledgement of an inform, the repeats,
// the notification.
#include <memory>
#include <new>

#include "../ber/tags.h"
#include "../message/v3.h"
#include "../pdu/pdu.h"
#include "framing.h"
#include "receiver.h"

namespace quillow {
namespace trapd {

namespace {

Verdict verdictOf(UsmVerdict verdict) {
    switch (verdict) {
        case UsmVerdict::Discovery: return Verdict::Discovery;
        case UsmVerdict::UnknownEngine: return Verdict::UnknownEngine;
        case UsmVerdict::UnknownUser: return Verdict::UnknownUser;
        case UsmVerdict::UnsupportedLevel: return Verdict::UnsupportedLevel;
        case UsmVerdict::WrongDigest: return Verdict::WrongDigest;
        case UsmVerdict::NotInTimeWindow: return Verdict::NotInTimeWindow;
        case UsmVerdict::DecryptionError: return Verdict::DecryptionError;
        case UsmVerdict::NoMemory: return Verdict::NoMemory;
        case UsmVerdict::Undecodable:
        case UsmVerdict::Ok: break;
    }
    return Verdict::Undecodable;
}

// Lends a message's bindings to another for as long as it lives, and takes
// them back: the Response to an inform carries the inform's bindings, which
// are then encoded exactly as they were read, without a copy.
class BindingLoan {
public:
    BindingLoan(SnmpMessage& from, SnmpMessage& to) : from_(from), to_(to) {
        to_.getVarbinds()->replaceHead(from_.getVarbinds()->replaceHead(nullptr));
    }
    ~BindingLoan() { from_.getVarbinds()->replaceHead(to_.getVarbinds()->replaceHead(nullptr)); }
    BindingLoan(const BindingLoan&) = delete;
    BindingLoan& operator=(const BindingLoan&) = delete;

private:
    SnmpMessage& from_;
    SnmpMessage& to_;
};

std::string bytesOf(const ByteSpan& span) {
    return span.size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(span.data), span.size);
}

}  // namespace

// The inform's Response: its request-id, no error, its bindings, under the
// inform's user, level and context.
bool Receiver::acknowledgeV3(const V3MessageView& view, const UsmMessage& opened, SnmpMessage& inform,
                             std::int64_t monotonicMs, const sockets::Endpoint& from, Replier& replier) {
    SnmpMessage response(kTagGetResponse, kSnmpVersion3);
    // As for a community's inform: one whose Response memory ran out for is
    // not handed on, and is reported when its sender tries again.
    if (response.getPdu() == nullptr) throw std::bad_alloc();
    // A new Response's error fields are 0.
    response.setRequestId(inform.getRequestId());
    const BindingLoan loan(inform, response);
    return usm_->respond(view, opened, response, monotonicMs, reply_) &&
           replier.reply(reply_.data(), reply_.size(), from);
}

Verdict Receiver::handleV3(const std::uint8_t* bytes, std::size_t size, const sockets::Endpoint& from,
                           const Stamp& stamp, Replier& replier, Notification& out) {
    // decode
    V3MessageView view;
    if (!decodeV3Message(bytes, size, view)) return Verdict::Undecodable;

    // secure and authorise: a user is authorised by being configured at the
    // level the message came at
    UsmMessage opened;
    const UsmVerdict security = usm_->open(bytes, size, view, from, stamp.monotonicMs, opened);
    if (security != UsmVerdict::Ok) {
        if (usm_->report(view, security, opened, stamp.monotonicMs, reply_) &&
            replier.reply(reply_.data(), reply_.size(), from)) {
            count(counters_.reports);
        }
        const Verdict verdict = verdictOf(security);
        // An authentic message with boots and time 0 is a sender's second
        // step of discovery, which asks for the Report of the receiver's
        // clock: nothing amiss to log.
        const bool synchronising = verdict == Verdict::NotInTimeWindow && view.engineBoots == 0 && view.engineTime == 0;
        if (verdict != Verdict::Discovery && verdict != Verdict::Undecodable && verdict != Verdict::NoMemory &&
            !synchronising) {
            refused(from, stamp, verdict, &view);
        }
        return verdict;
    }

    // the PDU: a notification, an inform only to this receiver's engine
    const ScopedPduView& scoped = opened.scoped;
    if (scoped.pduType != kTagTrapV2 && scoped.pduType != kTagInformRequest) return Verdict::Unsupported;
    const bool inform = scoped.pduType == kTagInformRequest;
    if (inform && !opened.ownEngine) {
        refused(from, stamp, Verdict::UnknownEngine, &view);
        return Verdict::UnknownEngine;
    }
    std::unique_ptr<SnmpMessage> message = decodeV3Pdu(scoped);
    // As for a community's message: a refusal and memory running out look
    // alike, and the decoder allocates only what the datagram holds.
    if (message == nullptr) return Verdict::Undecodable;
    if (!isWhole(*message) || !bindingListWellFramed(scoped.bindings.data, scoped.bindings.size)) {
        return Verdict::Undecodable;
    }

    // acknowledge
    if (inform) {
        if (acknowledgeV3(view, opened, *message, stamp.monotonicMs, from, replier)) {
            count(counters_.acknowledged);
        } else {
            count(counters_.acknowledgementFailed);
        }
    }

    // de-duplicate
    std::string key;
    if (inform) {
        key = informKey(from, message->getRequestId(), SecurityModel::Usm,
                        reinterpret_cast<const char*>(view.userName.data), view.userName.size,
                        scoped.contextEngineId.data, scoped.contextEngineId.size);
        if (duplicates_.seen(key, stamp.monotonicMs)) return Verdict::Duplicate;
    }

    // describe
    describe(*message, out);
    out.receivedMs = stamp.unixMs;
    out.sender = from;
    out.senderAddress = endpointText(from);
    out.securityName = bytesOf(view.userName);
    out.securityLevel = opened.level;
    out.engineId = bytesOf(view.engineId);
    out.contextEngineId = bytesOf(scoped.contextEngineId);
    out.contextName = bytesOf(scoped.contextName);
    if (inform) {
        // As for a community's inform: remembered once the notification is
        // whole, and a failure to remember costs at most a second report.
        try {
            duplicates_.remember(key, stamp.monotonicMs);
        } catch (const std::bad_alloc&) {
        }
    }
    return Verdict::Accepted;
}

}  // namespace trapd
}  // namespace quillow
