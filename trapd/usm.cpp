// SPDX-License-Identifier: MIT
#include "usm.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "../message/v3_encode.h"
#include "../security/keys.h"

namespace quillow {
namespace trapd {

namespace {

// Senders' clocks remembered at most; past it those not heard from for an
// hour are forgotten, and if that is not enough, all. A forgotten sender's
// next trap sets its clock again.
constexpr std::size_t kMostSenderClocks = 65536;
// One hour in milliseconds, 3,600,000: a sender clock learnt longer ago than this may be dropped
// when the table is full.
constexpr std::int64_t kForgetClockAfterMs = 3600 * 1000;

// Orders by length first, then bytes; an empty span never reaches memcmp.
int compareBytes(const std::uint8_t* a, std::size_t aSize, const std::uint8_t* b, std::size_t bSize) {
    if (aSize != bSize) return aSize < bSize ? -1 : 1;
    return aSize == 0 ? 0 : std::memcmp(a, b, aSize);
}

bool sameBytes(const ByteSpan& span, const std::string& text) {
    return compareBytes(span.data, span.size, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) == 0;
}

// A view into the string's bytes, valid only while the string lives unchanged.
ByteSpan spanOf(const std::string& text) {
    return ByteSpan{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Milliseconds of the steady clock, which here only seeds the transient engine the constructor
// starts with.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The PDUs a Report may answer: those a sender waits for a reply to. A
// trap, a Response and a Report are never answered, whatever their flags.
bool isConfirmed(std::uint8_t pduType) {
    return pduType != kTagTrapV2 && pduType != kTagGetResponse && pduType != kTagReport;
}

// The counter a Report names for a verdict; Discovery and UnknownEngine share unknownEngineIDs,
// and Other means no counter is kept and no Report is sent.
UsmStat statOf(UsmVerdict verdict) {
    switch (verdict) {
        case UsmVerdict::Discovery:
        case UsmVerdict::UnknownEngine: return UsmStat::UnknownEngineIds;
        case UsmVerdict::UnknownUser: return UsmStat::UnknownUserNames;
        case UsmVerdict::UnsupportedLevel: return UsmStat::UnsupportedSecLevels;
        case UsmVerdict::WrongDigest: return UsmStat::WrongDigests;
        case UsmVerdict::NotInTimeWindow: return UsmStat::NotInTimeWindows;
        case UsmVerdict::DecryptionError: return UsmStat::DecryptionErrors;
        case UsmVerdict::Ok:
        case UsmVerdict::Undecodable:
        case UsmVerdict::NoMemory: break;
    }
    return UsmStat::Other;
}

// The privacy flag alone is read as authPriv whatever the authentication flag says.
SecurityLevel levelOf(std::uint8_t flags) {
    if ((flags & kV3FlagPriv) != 0) return SecurityLevel::AuthPriv;
    return (flags & kV3FlagAuth) != 0 ? SecurityLevel::AuthNoPriv : SecurityLevel::NoAuthNoPriv;
}

}  // namespace

// Orders keys by user index, then engine bytes; the two overloads taking a KeyView let keysFor
// search with a span of the datagram without building a string.
bool Usm::KeyIdLess::operator()(const KeyId& a, const KeyId& b) const {
    if (a.user != b.user) return a.user < b.user;
    return a.engineId < b.engineId;
}

bool Usm::KeyIdLess::operator()(const KeyId& a, const KeyView& b) const {
    if (a.user != b.user) return a.user < b.user;
    const ByteSpan engine = spanOf(a.engineId);
    return std::lexicographical_compare(engine.data, engine.data + engine.size, b.engineId.data,
                                        b.engineId.data + b.engineId.size);
}

bool Usm::KeyIdLess::operator()(const KeyView& a, const KeyId& b) const {
    if (a.user != b.user) return a.user < b.user;
    const ByteSpan engine = spanOf(b.engineId);
    return std::lexicographical_compare(a.engineId.data, a.engineId.data + a.engineId.size, engine.data,
                                        engine.data + engine.size);
}

// Until setEngine is called, the USM works under a transient engine derived from the steady clock.
Usm::Usm(const Access& access) : access_(access), engine_(transientEngine(steadyMs())) {}

Usm::~Usm() = default;

// For authentication, a configured localised key is copied as it is, while a pass phrase is
// localised with the engine ID through cache_; the privacy key is derived with both protocols
// either way. The first failing status is returned, possibly with the authentication key already
// set in `keys`.
security::Status Usm::derive(const User& user, const ByteSpan& engineId, UserKeys& keys) {
    const security::ByteView engine(engineId.data, engineId.size);
    if (user.auth != security::AuthProtocol::None) {
        security::SecretBytes key;
        security::Status status = security::Status::Ok;
        if (user.authIsKey) {
            if (!key.assign(user.authSecret.view())) status = security::Status::OutOfMemory;
        } else {
            status = cache_.localisedKey(user.auth, user.authSecret.view(), engine, key);
        }
        if (status == security::Status::Ok) status = keys.auth.setKey(user.auth, key.view());
        if (status != security::Status::Ok) return status;
    }
    if (user.priv != security::PrivProtocol::None) {
        security::SecretBytes key;
        security::Status status = user.privIsKey
                                      ? security::privacyKey(user.priv, user.auth, user.privSecret.view(), engine, key)
                                      : cache_.privacyKey(user.priv, user.auth, user.privSecret.view(), engine, key);
        if (status == security::Status::Ok) status = keys.priv.setKey(user.priv, key.view());
        if (status != security::Status::Ok) return status;
    }
    return security::Status::Ok;
}

// The user's index in access_.users() identifies it, so `user` must be an element of that vector.
// Keys are cached per user and engine ID; a failed derivation stores nothing, so a later call
// tries again.
UserKeys* Usm::keysFor(const User& user, const ByteSpan& engineId, security::Status& status) {
    const std::size_t index = static_cast<std::size_t>(&user - access_.users().data());
    const auto found = keys_.find(KeyView{index, engineId});
    if (found != keys_.end()) {
        status = security::Status::Ok;
        return found->second.get();
    }
    std::unique_ptr<UserKeys> keys(new (std::nothrow) UserKeys);
    if (keys == nullptr) {
        status = security::Status::OutOfMemory;
        return nullptr;
    }
    status = derive(user, engineId, *keys);
    if (status != security::Status::Ok) return nullptr;
    KeyId id{index, std::string(reinterpret_cast<const char*>(engineId.data), engineId.size)};
    return keys_.emplace(std::move(id), std::move(keys)).first->second.get();
}

// Replaces the engine and drops every cached key, since keys are localised with engine IDs, then
// derives keys ahead for each authenticated user: the own engine when the user serves it, and each
// named sender engine. It stops at the first failure with keys_ partly filled; keysFor fills the
// rest on demand.
security::Status Usm::setEngine(const LocalEngine& engine) {
    engine_ = engine;
    keys_.clear();
    for (const User& user : access_.users()) {
        if (user.auth == security::AuthProtocol::None) continue;
        security::Status status = security::Status::Ok;
        if (user.servesOwnEngine && keysFor(user, spanOf(engine_.engineId), status) == nullptr) return status;
        for (const std::string& engineId : user.engines) {
            if (keysFor(user, spanOf(engineId), status) == nullptr) return status;
        }
    }
    return security::Status::Ok;
}

// Time window for traps from other engines, judged against the latest boots and time remembered
// for the same engine ID at the same address.
bool Usm::inTimeForSender(const V3MessageView& view, const sockets::Endpoint& from, std::int64_t monotonicMs) {
    const auto boots = static_cast<std::uint32_t>(view.engineBoots);
    const auto time = static_cast<std::uint32_t>(view.engineTime);
    // A sender at the boots maximum is never in time.
    if (boots >= kMaxBoots) return false;
    // The engine ID, then the address (not the port): fixed widths after a
    // length, so no two senders share a key.
    std::string key;
    key.reserve(1 + view.engineId.size + 1 + sizeof from.address + sizeof from.scope);
    // The length byte first keeps an ID's end from shifting into the address bytes.
    key.push_back(static_cast<char>(view.engineId.size));
    key.append(reinterpret_cast<const char*>(view.engineId.data), view.engineId.size);
    key.push_back(static_cast<char>(from.family));
    key.append(reinterpret_cast<const char*>(from.address), sizeof from.address);
    key.append(reinterpret_cast<const char*>(&from.scope), sizeof from.scope);

    const auto found = clocks_.find(key);
    if (found != clocks_.end()) {
        SenderClock& clock = found->second;
        // Whole seconds since the clock was learnt, never negative. Example: time 1000 learnt at
        // 5,000 ms, now 65,000 ms, gives passed 60 and estimated 1060, so with the same boots a
        // time below 1060 minus kTimeWindowSeconds is refused.
        const std::int64_t passed = std::max<std::int64_t>(0, (monotonicMs - clock.learnedMs) / 1000);
        const std::int64_t estimated = static_cast<std::int64_t>(clock.latestTime) + passed;
        if (boots < clock.boots ||
            (boots == clock.boots && static_cast<std::int64_t>(time) + kTimeWindowSeconds < estimated)) {
            return false;
        }
        // Only a newer boots or time moves the clock; an older message still in the window is
        // accepted without changing it.
        if (boots > clock.boots || time > clock.latestTime) clock = SenderClock{boots, time, monotonicMs};
        return true;
    }
    // When full, clocks learnt more than an hour ago are erased first, and everything only if that
    // frees no room.
    if (clocks_.size() >= kMostSenderClocks) {
        for (auto it = clocks_.begin(); it != clocks_.end();) {
            it = monotonicMs - it->second.learnedMs > kForgetClockAfterMs ? clocks_.erase(it) : std::next(it);
        }
        if (clocks_.size() >= kMostSenderClocks) clocks_.clear();
    }
    // A sender's first message is accepted unchecked and sets its clock.
    clocks_.emplace(std::move(key), SenderClock{boots, time, monotonicMs});
    return true;
}

// Returns the counter's new value, or 0 for a verdict that has no counter.
std::uint32_t Usm::counted(UsmVerdict verdict) {
    const UsmStat stat = statOf(verdict);
    if (stat == UsmStat::Other) return 0;
    // Counter32 wraps, as the counters the Reports name do.
    std::uint32_t& value = stats_[static_cast<int>(stat)];
    // Adding in 32 bits wraps: 4294967295 plus 1 becomes 0.
    value = static_cast<std::uint32_t>(value + 1u);
    return value;
}

UsmVerdict Usm::open(const std::uint8_t* bytes, std::size_t size, const V3MessageView& view,
                     const sockets::Endpoint& from, std::int64_t monotonicMs, UsmMessage& out) {
    // Reset so nothing from an earlier call survives; the checks run in a lambda so each of its
    // returns passes through counted.
    out = UsmMessage();
    const UsmVerdict verdict = [&]() {
        const bool auth = (view.flags & kV3FlagAuth) != 0;
        const bool reportable = (view.flags & kV3FlagReportable) != 0;
        out.level = levelOf(view.flags);

        // engine
        if (view.engineId.size == 0) return !auth && reportable ? UsmVerdict::Discovery : UsmVerdict::UnknownEngine;
        // Own engine means the message's engine ID equals the receiver's; any other engine must be
        // known to access_.
        out.ownEngine = sameBytes(view.engineId, engine_.engineId);
        if (!out.ownEngine && !access_.knowsEngine(view.engineId.data, view.engineId.size)) {
            return UsmVerdict::UnknownEngine;
        }

        // user
        out.user = access_.findUser(view.userName.data, view.userName.size, view.engineId.data, view.engineId.size,
                                    out.ownEngine);
        if (out.user == nullptr) {
            // A user configured for other engines: the engine is the fault.
            const bool known = access_.knowsUserName(view.userName.data, view.userName.size);
            return !out.ownEngine && known ? UsmVerdict::UnknownEngine : UsmVerdict::UnknownUser;
        }

        // level
        if (out.user->level() != out.level) return UsmVerdict::UnsupportedLevel;
        // Without authentication there is no digest, no time check and no keys: the scoped PDU is
        // read as it came.
        if (!auth) {
            return decodeScopedPdu(view.msgData.data, view.msgData.size, out.scoped) ? UsmVerdict::Ok
                                                                                     : UsmVerdict::Undecodable;
        }

        // digest
        security::Status status = security::Status::Ok;
        // Keys for the user and the message's engine ID, derived on first use.
        out.keys = keysFor(*out.user, view.engineId, status);
        if (out.keys == nullptr) {
            // Running out of memory becomes an exception; any other derivation failure is reported
            // as NoMemory.
            if (status == security::Status::OutOfMemory) throw std::bad_alloc();
            return UsmVerdict::NoMemory;
        }
        // The digest covers the whole datagram; the decoder's offset says where the authentication
        // parameters lie in it.
        if (out.keys->auth.verify(bytes, size, view.authParametersOffset, view.authParameters.size) !=
            security::Status::Ok) {
            return UsmVerdict::WrongDigest;
        }

        // time
        if (out.ownEngine) {
            // Against the receiver's own clock the boots must match exactly and the time be within
            // kTimeWindowSeconds either way; once the own boots reach the maximum nothing is in
            // time.
            const std::int64_t ours = engine_.timeAt(monotonicMs);
            const std::int64_t difference = static_cast<std::int64_t>(view.engineTime) - ours;
            if (engine_.boots >= kMaxBoots || static_cast<std::uint32_t>(view.engineBoots) != engine_.boots ||
                difference > kTimeWindowSeconds || difference < -static_cast<std::int64_t>(kTimeWindowSeconds)) {
                return UsmVerdict::NotInTimeWindow;
            }
        } else if (!inTimeForSender(view, from, monotonicMs)) {
            return UsmVerdict::NotInTimeWindow;
        }

        // privacy
        if (!view.encrypted) {
            return decodeScopedPdu(view.msgData.data, view.msgData.size, out.scoped) ? UsmVerdict::Ok
                                                                                     : UsmVerdict::Undecodable;
        }
        // At least one byte, so data() is usable when msgData is empty; decryption writes into
        // this buffer.
        plain_.resize(std::max<std::size_t>(view.msgData.size, 1));
        const security::EngineClock clock{static_cast<std::uint32_t>(view.engineBoots),
                                          static_cast<std::uint32_t>(view.engineTime)};
        // A decryption failure and a plaintext that does not parse as a scoped PDU, block padding
        // allowed after it, both give DecryptionError.
        if (out.keys->priv.decrypt(view.msgData.data, view.msgData.size, clock,
                                   security::ByteView(view.privParameters.data, view.privParameters.size),
                                   plain_.data(), plain_.size()) != security::Status::Ok ||
            !decodeScopedPdu(plain_.data(), view.msgData.size, out.scoped, ScopedPduEnd::BlockPadding)) {
            return UsmVerdict::DecryptionError;
        }
        return UsmVerdict::Ok;
    }();
    // Every verdict is counted once here, before report reads the same counter.
    counted(verdict);
    return verdict;
}

// Builds a Report only for a reportable message whose verdict has a counter; false means nothing
// is to be sent.
bool Usm::report(const V3MessageView& view, UsmVerdict verdict, const UsmMessage& opened, std::int64_t monotonicMs,
                 std::vector<std::uint8_t>& out) {
    const UsmStat stat = statOf(verdict);
    if ((view.flags & kV3FlagReportable) == 0 || stat == UsmStat::Other) return false;
    // The request-id of the PDU when it can be read, and no Report for a
    // PDU that is never answered; an encrypted one is not read for it, and
    // the sender matches the Report by its msgID.
    std::int32_t requestId = 0;
    if (!view.encrypted) {
        ScopedPduView scoped;
        if (decodeScopedPdu(view.msgData.data, view.msgData.size, scoped)) {
            if (!isConfirmed(scoped.pduType)) return false;
            requestId = scoped.requestId;
        }
    }
    // NotInTimeWindow is only reached after the digest was verified, so that Report is signed with
    // the same user's keys; every other Report goes out unauthenticated.
    const bool authenticated = verdict == UsmVerdict::NotInTimeWindow && opened.keys != nullptr;
    V3MessageFields frame;
    frame.msgId = view.msgId;
    frame.flags = authenticated ? kV3FlagAuth : 0;
    frame.engineId = spanOf(engine_.engineId);
    // Carries the receiver's boots and current time, from which the sender can set its clock for
    // this engine.
    frame.engineBoots = static_cast<std::int32_t>(engine_.boots);
    frame.engineTime = static_cast<std::int32_t>(engine_.timeAt(monotonicMs));
    frame.userName = view.userName;
    frame.macLength = authenticated ? opened.keys->auth.macLength() : 0;
    frame.scoped.contextEngineId = spanOf(engine_.engineId);
    V3Offsets offsets;
    // The counter value that open already incremented for this message.
    out = encodeReport(frame, requestId, stat, stats_[static_cast<int>(stat)], &offsets);
    // An empty encoding means the Report could not be built.
    if (out.empty()) return false;
    if (authenticated) {
        return opened.keys->auth.sign(out.data(), out.size(), offsets.authParameters.offset,
                                      offsets.authParameters.length) == security::Status::Ok;
    }
    return true;
}

bool Usm::respond(const V3MessageView& view, const UsmMessage& opened, const SnmpMessage& response,
                  std::int64_t monotonicMs, std::vector<std::uint8_t>& out) {
    const bool auth = (view.flags & kV3FlagAuth) != 0;
    const bool priv = (view.flags & kV3FlagPriv) != 0;
    // open accepts an authenticated message only once its keys are found, so an accepted inform at
    // that level has them.
    if (auth && opened.keys == nullptr) return false;
    const std::uint32_t time = engine_.timeAt(monotonicMs);
    V3MessageFields fields;
    fields.msgId = view.msgId;
    // The Response keeps the inform's authentication and privacy flags and drops reportable.
    fields.flags = static_cast<std::uint8_t>(view.flags & (kV3FlagAuth | kV3FlagPriv));
    fields.engineId = spanOf(engine_.engineId);
    fields.engineBoots = static_cast<std::int32_t>(engine_.boots);
    fields.engineTime = static_cast<std::int32_t>(time);
    fields.userName = view.userName;
    fields.macLength = auth ? opened.keys->auth.macLength() : 0;
    const ScopedPduFields scoped{opened.scoped.contextEngineId, opened.scoped.contextName, &response};
    std::uint8_t salt[security::kSaltLength];
    if (priv) {
        // 0 means the scoped PDU could not be sized.
        const std::size_t plainSize = scopedPduEncodedSize(scoped);
        if (plainSize == 0) return false;
        const std::size_t cipherSize = security::Privacy::encryptedSize(opened.keys->priv.protocol(), plainSize);
        // One buffer large enough for the plaintext and the ciphertext: the scoped PDU is encoded
        // into it and encrypted in place, and encrypt fills `salt`, sent as the privacy
        // parameters.
        scratch_.resize(std::max(plainSize, cipherSize));
        if (!encodeScopedPdu(scoped, scratch_.data(), plainSize) ||
            opened.keys->priv.encrypt(scratch_.data(), plainSize, security::EngineClock{engine_.boots, time},
                                      scratch_.data(), scratch_.size(), salt) != security::Status::Ok) {
            return false;
        }
        fields.encryptedPdu = ByteSpan{scratch_.data(), cipherSize};
        fields.privParameters = ByteSpan{salt, sizeof salt};
    } else {
        fields.scoped = scoped;
    }
    const std::size_t size = v3EncodedSize(fields);
    if (size == 0) return false;
    out.resize(size);
    V3Offsets offsets;
    if (!encodeV3Message(fields, out.data(), size, &offsets)) return false;
    // Signing comes last because the digest covers the whole encoded message and is written into
    // the authentication parameters the offsets locate.
    return !auth || opened.keys->auth.sign(out.data(), size, offsets.authParameters.offset,
                                           offsets.authParameters.length) == security::Status::Ok;
}

}  // namespace trapd
}  // namespace quillow
