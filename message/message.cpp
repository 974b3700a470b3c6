// SPDX-License-Identifier: MIT
#include "message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "../pdu/trap.h"
#include "../values/dotted.h"
#include "../values/oid.h"
#include "v3.h"

namespace quillow {

namespace {

// The text returned for a missing binding, name or value; getSpecificTrap finds no dot in it and
// so yields 0.
constexpr const char* kNullText = "NULL";
constexpr const char* kSysUpTime = "1.3.6.1.2.1.1.3.0";
constexpr const char* kSnmpTrapOid = "1.3.6.1.6.3.1.1.4.1.0";
// It is an array rather than a pointer so that sizeof gives its length (18 characters) in the
// static_assert below.
constexpr char kStandardTrapPrefix[] = "1.3.6.1.6.3.1.1.5.";
// The SNMPv2 form of every v1 trap has generic-trap 6.
constexpr std::int32_t kEnterpriseSpecific = 6;

// The default community of every message, built once with its text so that
// all later uses only read it. Its six content bytes live inside the value.
struct DefaultCommunity {
    // The value is built from the six-byte default text, and toText runs once in the constructor
    // so that later calls to it on the shared instance only read.
    SnmpOctetString value{SnmpMessage::kDefaultCommunity};
    DefaultCommunity() { value.toText(); }
};

// Whether the binding is named by exactly the identifier that the dotted
// text gives.
bool isNamed(const Varbind& binding, const char* dotted) {
    // A name that is not an SnmpOid fails the cast and counts as not matching.
    const SnmpOid* name = dynamic_cast<const SnmpOid*>(binding.getName());
    // The two identifiers are compared by their encoded content bytes, not by their texts.
    const SnmpOid expected(dotted);
    return name != nullptr && name->getContentLength() == expected.getContentLength() &&
           std::memcmp(name->getContent(), expected.getContent(), expected.getContentLength()) == 0;
}

// A function-local static, so it is built on first use, and C++ guarantees that this
// initialisation happens once even under concurrent calls.
const SnmpOctetString& defaultCommunity() {
    static const DefaultCommunity shared;
    return shared.value;
}

// The texts of a notification's identifier are formatted into buffers of
// these sizes, which hold every input: the standard prefix with the one digit
// of generic-trap + 1 (1 to 6) and the terminator, and behind an enterprise
// ".0." with an unsigned 32-bit number ("4294967295" at the longest) and the
// terminator.
constexpr std::size_t kStandardTrapTextSize = 20;
constexpr std::size_t kEnterpriseTrapTextExtra = 103;
// digits10 of uint32_t is 9, so this is 10, the length of "4294967295".
constexpr std::size_t kLongestUint32Text = std::numeric_limits<std::uint32_t>::digits10 + 1;
// 18 prefix characters, one digit and a terminator make exactly 20.
static_assert(sizeof kStandardTrapPrefix - 1 + 1 + 1 <= kStandardTrapTextSize,
              "a standard trap identifier must fit its buffer");
// ".0." (3), ten digits and a terminator need 14 of the 103 extra bytes.
static_assert(sizeof ".0." - 1 + kLongestUint32Text + 1 <= kEnterpriseTrapTextExtra,
              "an enterprise trap identifier must fit its buffer");

}  // namespace

// The version is built in place; the PDU comes from setPduType, so a tag without a class leaves
// the message without a PDU.
SnmpMessage::SnmpMessage(std::uint32_t pduType, std::int32_t version) : ownVersion_(std::in_place, version) {
    setPduType(pduType);
}

SnmpMessage::SnmpMessage() = default;

SnmpMessage::~SnmpMessage() = default;

// Only valid with a PDU: every caller checks pdu_ first.
std::size_t SnmpMessage::pduContentSize() const { return pdu_->headerSize() + varbinds_.encodedSize(); }

// A missing version or community adds nothing, so the size follows exactly what encode writes.
std::size_t SnmpMessage::contentSizeAround(std::size_t pduContent) const {
    std::size_t size = 0;
    const SnmpInteger* version = versionValue();
    if (version != nullptr) size += version->encodedSize();
    const SnmpOctetString* community = getCommunityValue();
    if (community != nullptr) size += community->encodedSize();
    // berElementSize adds the PDU's tag and length bytes to its content size.
    if (pdu_ != nullptr) size += berElementSize(pduContent);
    return size;
}

std::size_t SnmpMessage::contentSize() const { return contentSizeAround(pdu_ != nullptr ? pduContentSize() : 0); }

std::size_t SnmpMessage::encodedSize() const { return berElementSize(contentSize()); }

std::size_t SnmpMessage::pduEncodedSize() const { return pdu_ != nullptr ? berElementSize(pduContentSize()) : 0; }

void SnmpMessage::encodePdu(std::uint8_t*& out) const {
    if (pdu_ != nullptr) encodePduWith(out, pduContentSize());
}

void SnmpMessage::encodePduWith(std::uint8_t*& out, std::size_t pduContent) const {
    *out++ = pdu_->getPduType();
    // The length field holds 32 bits; the content size is narrowed to fit it.
    berWriteLength(out, static_cast<std::uint32_t>(pduContent));
    pdu_->encode(out);
    varbinds_.encode(out);
}

void SnmpMessage::encode(std::uint8_t*& out) const {
    // The PDU's content length is worked out once and serves both the
    // message's length field and the PDU's own.
    const std::size_t pduContent = pdu_ != nullptr ? pduContentSize() : 0;
    // Writing goes through a copy of the cursor, so the caller's `out` stays at the message's
    // start, as SnmpPacket::encode promises.
    std::uint8_t* at = out;
    *at++ = kTagSequence;
    berWriteLength(at, static_cast<std::uint32_t>(contentSizeAround(pduContent)));
    const SnmpInteger* version = versionValue();
    if (version != nullptr) version->encode(at);
    const SnmpOctetString* community = getCommunityValue();
    if (community != nullptr) community->encode(at);
    if (pdu_ != nullptr) encodePduWith(at, pduContent);
}

std::int32_t SnmpMessage::getVersion() const {
    std::int32_t version = 0;
    // The message has no version, as on a decoded message whose first element was not an INTEGER.
    if (!tryGetVersion(version)) throw 0;
    return version;
}

bool SnmpMessage::tryGetVersion(std::int32_t& version) const noexcept {
    const SnmpInteger* value = versionValue();
    if (value == nullptr) return false;
    // The INTEGER's value is narrowed to 32 bits.
    version = static_cast<std::int32_t>(value->getValue());
    return true;
}

// Precedence is: a value handed over by pointer, then one made inside the message, then the shared
// default while no community has been set.
const SnmpOctetString* SnmpMessage::getCommunityValue() const {
    if (community_ != nullptr) return community_.get();
    if (ownCommunity_) return &*ownCommunity_;
    return defaultCommunity_ ? &defaultCommunity() : nullptr;
}

const char* SnmpMessage::getCommunity() const {
    const SnmpOctetString* community = getCommunityValue();
    return community != nullptr ? community->toText() : nullptr;
}

std::int32_t SnmpMessage::getVarbindCount() const { return varbinds_.count(); }

Varbind* SnmpMessage::varbindAt(std::int32_t position) const { return varbinds_.at(position); }

const char* SnmpMessage::getOidText(std::int32_t position) const {
    const Varbind* varbind = varbindAt(position);
    if (varbind == nullptr || varbind->getName() == nullptr) return kNullText;
    return varbind->getName()->toText();
}

const char* SnmpMessage::getValueTypeName(std::int32_t position) const {
    const Varbind* varbind = varbindAt(position);
    if (varbind == nullptr || varbind->getValue() == nullptr) return kNullText;
    return varbind->getValue()->getTypeName();
}

const char* SnmpMessage::getValueText(std::int32_t position) const {
    const Varbind* varbind = varbindAt(position);
    if (varbind == nullptr || varbind->getValue() == nullptr) return kNullText;
    return varbind->getValue()->toText();
}

std::int32_t SnmpMessage::getRequestId() const { return pdu_ != nullptr ? pdu_->getRequestId() : 0; }
std::int32_t SnmpMessage::getErrorIndex() const { return pdu_ != nullptr ? pdu_->getErrorIndex() : 0; }
std::int32_t SnmpMessage::getErrorStatus() const { return pdu_ != nullptr ? pdu_->getErrorStatus() : 0; }

// This goes by the PDU object's tag, not by the recorded type that buildV2TrapVarbinds uses.
bool SnmpMessage::isV2Notification() const {
    const std::uint8_t type = getPduType();
    return type == kTagTrapV2 || type == kTagInformRequest;
}

std::int32_t SnmpMessage::getGenericTrap() const {
    if (pdu_ == nullptr) return 0;
    return isV2Notification() ? kEnterpriseSpecific : pdu_->getGenericTrap();
}

std::int32_t SnmpMessage::getSpecificTrap() const {
    if (pdu_ == nullptr) return 0;
    if (!isV2Notification()) return pdu_->getSpecificTrap();
    // Binding 2 is snmpTrapOID.0; its value's last arc is the specific-trap.
    const char* text = getValueText(2);
    if (text == nullptr) return 0;
    // Both a missing binding and a missing value give "NULL", which has no dot, so the result is
    // 0.
    const char* lastDot = std::strrchr(text, '.');
    if (lastDot == nullptr) return 0;
    return toSigned32(readDecimal(lastDot + 1));
}

std::uint32_t SnmpMessage::getTimeStamp() const { return pdu_ != nullptr ? pdu_->getTimeStamp() : 0; }
const char* SnmpMessage::getAgentAddress() const { return pdu_ != nullptr ? pdu_->getAgentAddress() : nullptr; }
const char* SnmpMessage::getEnterprise() const { return pdu_ != nullptr ? pdu_->getEnterprise() : nullptr; }

std::uint8_t SnmpMessage::getPduType() const { return pdu_ != nullptr ? pdu_->getPduType() : kNoPduType; }

void SnmpMessage::buildV2TrapVarbinds(std::uint32_t timeStamp, const char* enterprise, std::int32_t genericTrap,
                                      std::int32_t specificTrap) {
    // A message of another recorded type, including every decoded one (pduType_ 0), is left
    // unchanged.
    if (pduType_ != kTagTrapV2 && pduType_ != kTagInformRequest) return;

    // A binding that cannot be made, or whose name cannot, is left out; one
    // whose value fails is kept without it (a missing value goes out as
    // NULL). isWhole tells a caller that either happened.
    Varbind* first = makeVarbind(new (std::nothrow) SnmpOid(kSysUpTime), new (std::nothrow) SnmpTimeTicks(timeStamp));

    SnmpOid* trapOidName = new (std::nothrow) SnmpOid(kSnmpTrapOid);
    // The enterprise is used only for generic-trap outside 0 to 5; a missing
    // one counts as empty. Both texts are formatted with their bound (see the
    // sizes above), so neither is ever cut.
    const char* base = enterprise != nullptr ? enterprise : "";
    // For generic-trap 0 to 5 the identifier is the standard one with last arc genericTrap + 1.
    // For example, 2 gives 1.3.6.1.6.3.1.1.5.3.
    const bool standard = genericTrap >= 0 && genericTrap <= 5;
    // An enterprise of length n needs n plus at most 14 more bytes; the 103 extra bytes cover
    // that.
    const std::size_t capacity = standard ? kStandardTrapTextSize : std::strlen(base) + kEnterpriseTrapTextExtra;
    // If this allocation fails, trapOid stays null and the snmpTrapOID.0 binding goes out without
    // a value.
    std::unique_ptr<char[]> text(new (std::nothrow) char[capacity]);
    SnmpOid* trapOid = nullptr;
    if (text != nullptr) {
        if (standard) {
            std::snprintf(text.get(), capacity, "%s%d", kStandardTrapPrefix, static_cast<int>(genericTrap + 1));
        } else {
            // The arc carries the specific-trap's 32 bits as an unsigned
            // number (-1 becomes 4294967295), which reads back as the
            // number it came from; a sign would make the text no
            // identifier at all.
            std::snprintf(text.get(), capacity, "%s.0.%u", base,
                          static_cast<unsigned>(static_cast<std::uint32_t>(specificTrap)));
        }
        trapOid = new (std::nothrow) SnmpOid(text.get());
    }
    Varbind* second = makeVarbind(trapOidName, trapOid);

    // The new sysUpTime binding becomes the head. The chain that was in the list before is put
    // back after the trap binding, so a list [a, b] becomes [sysUpTime.0, snmpTrapOID.0, a, b].
    Varbind* former = varbinds_.replaceHead(first);
    varbinds_.append(second);
    varbinds_.append(former);
}

bool isWhole(const SnmpMessage& message) {
    std::int32_t version = 0;
    if (!message.tryGetVersion(version)) return false;
    const SnmpPdu* pdu = message.getPdu();
    const VarbindList* list = message.getVarbinds();
    // Version 3 is the only version allowed without a community.
    if ((message.getCommunityValue() == nullptr && version != kSnmpVersion3) || pdu == nullptr) return false;

    const std::uint8_t type = pdu->getPduType();
    // Only the two known PDU classes are checked field by field; any other class makes the message
    // not whole.
    if (const BasicPdu* basic = dynamic_cast<const BasicPdu*>(pdu)) {
        if (!basic->hasEveryField()) return false;
    } else if (const TrapPdu* trap = dynamic_cast<const TrapPdu*>(pdu)) {
        if (!trap->hasEveryField()) return false;
    } else {
        return false;
    }

    for (const Varbind* binding = list->getHead(); binding != nullptr; binding = binding->getNext()) {
        if (binding->getName() == nullptr) return false;
    }
    if (type == kTagTrapV2 || type == kTagInformRequest) {
        // Positions are 1-based, so these are the first two bindings.
        const Varbind* first = list->at(1);
        const Varbind* second = list->at(2);
        if (first == nullptr || second == nullptr || !isNamed(*first, kSysUpTime) || !isNamed(*second, kSnmpTrapOid) ||
            first->getValue() == nullptr || second->getValue() == nullptr) {
            return false;
        }
    }
    return true;
}

void SnmpMessage::setRequestId(std::int32_t value) {
    if (pdu_ != nullptr) pdu_->setRequestId(value);
}
void SnmpMessage::setErrorIndex(std::int32_t value) {
    if (pdu_ != nullptr) pdu_->setErrorIndex(value);
}
void SnmpMessage::setErrorStatus(std::int32_t value) {
    if (pdu_ != nullptr) pdu_->setErrorStatus(value);
}
void SnmpMessage::setGenericTrap(std::int32_t value) {
    if (pdu_ != nullptr) pdu_->setGenericTrap(value);
}
void SnmpMessage::setSpecificTrap(std::int32_t value) {
    if (pdu_ != nullptr) pdu_->setSpecificTrap(value);
}
void SnmpMessage::setTimeStamp(std::uint32_t value) {
    if (pdu_ != nullptr) pdu_->setTimeStamp(value);
}
void SnmpMessage::setAgentAddress(const char* text) {
    if (pdu_ != nullptr) pdu_->setAgentAddress(text);
}
void SnmpMessage::setEnterprise(const char* text) {
    if (pdu_ != nullptr) pdu_->setEnterprise(text);
}

// The tag is recorded even when it has no class, and getRecordedPduType then returns it.
void SnmpMessage::setPduType(std::uint32_t tag) {
    pduType_ = tag;
    if (!hasPduClass(tag)) return;
    // The old PDU is freed before the new one is made. If makePdu fails, the message is left with
    // no PDU rather than the old one, which isWhole reports.
    pdu_.reset();
    pdu_.reset(makePdu(tag));
}

void SnmpMessage::setPdu(SnmpPdu* pdu) {
    // Resetting with the pointer already held would delete the object the message keeps, so a
    // repeated call is skipped.
    if (pdu != pdu_.get()) pdu_.reset(pdu);
}

void SnmpMessage::setVersion(SnmpInteger* version) {
    if (version != version_.get()) version_.reset(version);
    // With a null argument both holders end up empty and the message has no version.
    ownVersion_.reset();
}

void SnmpMessage::setCommunityValue(SnmpOctetString* community) {
    if (community != community_.get()) community_.reset(community);
    ownCommunity_.reset();
    // Clearing the default flag means that a null community leaves the message with none, rather
    // than falling back to the shared default.
    defaultCommunity_ = false;
}

void SnmpMessage::setCommunity(const char* text) {
    community_.reset();
    defaultCommunity_ = false;
    // A null text is passed through as it is; the expected length is then 0.
    ownCommunity_.emplace(text);
    const std::size_t length = text != nullptr ? std::strlen(text) : 0;
    // A 10-byte text must come out as 10 content bytes. Any shortfall, such as from a failed
    // allocation inside the value, drops the community, so getCommunityValue returns null.
    if (ownCommunity_->getContentLength() != std::min<std::size_t>(length, 0xFFFF)) ownCommunity_.reset();
}

void SnmpMessage::readVersion(DecodeCursor& cursor) {
    // A version handed over earlier would otherwise win over the one just read, because
    // versionValue prefers the pointer.
    version_.reset();
    ownVersion_.emplace(cursor);
}

void SnmpMessage::readCommunity(DecodeCursor& cursor) {
    community_.reset();
    // A decoded message no longer carries the default community, even when the element cannot be
    // held.
    defaultCommunity_ = false;
    ownCommunity_.emplace(cursor);
}

// Bindings are not checked here; isWhole reports one that has no name.
void SnmpMessage::addVarbind(Varbind* varbind) { varbinds_.append(varbind); }

}  // namespace quillow
