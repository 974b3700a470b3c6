// SPDX-License-Identifier: MIT
// SnmpMessage: version, community, PDU and variable bindings.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "../pdu/pdu.h"
#include "../pdu/varbind.h"
#include "../values/numbers.h"
#include "../values/strings.h"
#include "packet.h"

namespace quillow {

class QUILLOW_API SnmpMessage : public SnmpPacket {
public:
    // The community every new message carries until one is set.
    static constexpr const char* kDefaultCommunity = "tundra";

    // For sending: an empty list, the default community, the version, and a
    // PDU of the given type (see setPduType).
    SnmpMessage(std::uint32_t pduType, std::int32_t version);
    // For decoding: an empty list and the default community; no version and
    // no PDU.
    SnmpMessage();
    ~SnmpMessage() override;

    void encode(std::uint8_t*& out) const override;
    std::size_t encodedSize() const override;
    // The size of version, community and PDU element, without the outer
    // SEQUENCE's tag and length.
    std::size_t contentSize() const;
    // The PDU element alone (tag, length, header fields and bindings), as an
    // SNMPv3 ScopedPDU carries it: its size, 0 without a PDU, and its bytes
    // written at the cursor, which moves past them.
    std::size_t pduEncodedSize() const;
    void encodePdu(std::uint8_t*& out) const;

    // Throws the integer 0 when the message has no version.
    std::int32_t getVersion() const override;
    // The same without the throw: false, and `version` untouched, when the
    // message has no version.
    bool tryGetVersion(std::int32_t& version) const noexcept;
    // The community's text, or null when there is none.
    const char* getCommunity() const override;
    std::int32_t getVarbindCount() const override;
    // "NULL" for a position without a binding, and for a binding without a
    // name or without a value.
    const char* getOidText(std::int32_t position) const override;
    const char* getValueTypeName(std::int32_t position) const override;
    const char* getValueText(std::int32_t position) const override;

    // Forwarded to the PDU; 0 without one.
    std::int32_t getRequestId() const override;
    std::int32_t getErrorIndex() const override;
    std::int32_t getErrorStatus() const override;

    // For SNMPv2 notifications (PDU tag 0xA7 or 0xA6) the generic-trap is 6
    // and the specific-trap the last arc of binding 2's value; otherwise they
    // are forwarded to the PDU.
    std::int32_t getGenericTrap() const override;
    std::int32_t getSpecificTrap() const override;
    std::uint32_t getTimeStamp() const override;
    const char* getAgentAddress() const override;
    const char* getEnterprise() const override;

    // The PDU object's own tag; 0xFF without a PDU.
    std::uint8_t getPduType() const override;

    // Goes by the recorded PDU type (the one given to the constructor or to
    // setPduType), so a decoded message is never changed.
    void buildV2TrapVarbinds(std::uint32_t timeStamp, const char* enterprise, std::int32_t genericTrap,
                             std::int32_t specificTrap) override;

    // Forwarded to the PDU; nothing without one.
    virtual void setRequestId(std::int32_t value);
    virtual void setErrorIndex(std::int32_t value);
    virtual void setErrorStatus(std::int32_t value);
    virtual void setGenericTrap(std::int32_t value);
    virtual void setSpecificTrap(std::int32_t value);
    virtual void setTimeStamp(std::uint32_t value);
    virtual void setAgentAddress(const char* text);
    virtual void setEnterprise(const char* text);

    // Records the tag. For a tag with a PDU class (0xA0 to 0xA4, 0xA6 to 0xA8)
    // the PDU is replaced by a new one of that class; for any other tag the
    // PDU stays.
    void setPduType(std::uint32_t tag);
    // The tag last given to the constructor or to setPduType; 0 on a decoded
    // message.
    std::uint32_t getRecordedPduType() const { return pduType_; }
    // Takes the PDU over (null allowed); the recorded type is not changed.
    void setPdu(SnmpPdu* pdu);
    SnmpPdu* getPdu() const { return pdu_.get(); }

    // Take the value over.
    void setVersion(SnmpInteger* version);
    void setCommunityValue(SnmpOctetString* community);
    // The community made from the text, kept inside the message. A text
    // whose bytes cannot all be held (a long one, when memory runs out)
    // leaves the message without a community, which isWhole tells.
    void setCommunity(const char* text);
    // The community the message carries: the one set, or the default one
    // while none has been set; null after setCommunityValue(nullptr) or a
    // failed allocation.
    const SnmpOctetString* getCommunityValue() const;

    // For decoding: take the element at the cursor (just after its tag) as
    // the version or the community, kept inside the message.
    void readVersion(DecodeCursor& cursor);
    void readCommunity(DecodeCursor& cursor);

    // Appends the binding (the list takes it over).
    void addVarbind(Varbind* varbind);
    VarbindList* getVarbinds() const { return &varbinds_; }

private:
    QUILLOW_INTERNAL Varbind* varbindAt(std::int32_t position) const;
    QUILLOW_INTERNAL bool isV2Notification() const;
    QUILLOW_INTERNAL std::size_t pduContentSize() const;
    // The content length for a PDU element of the given content length.
    QUILLOW_INTERNAL std::size_t contentSizeAround(std::size_t pduContent) const;
    QUILLOW_INTERNAL void encodePduWith(std::uint8_t*& out, std::size_t pduContent) const;

    const SnmpInteger* versionValue() const {
        return version_ != nullptr ? version_.get() : ownVersion_ ? &*ownVersion_ : nullptr;
    }

    // The community and the version are held inside the message when it
    // makes them (from a text, a number or a datagram), which spares an
    // allocation each, and through a pointer when a caller hands one over.
    std::unique_ptr<SnmpOctetString> community_;
    std::optional<SnmpOctetString> ownCommunity_;
    // Until a community is set the message carries the default one, a single
    // value shared by every message, so that no message allocates a
    // community only to have it replaced.
    bool defaultCommunity_ = true;
    std::unique_ptr<SnmpInteger> version_;
    std::optional<SnmpInteger> ownVersion_;
    std::uint32_t pduType_ = 0;
    std::unique_ptr<SnmpPdu> pdu_;
    // Held by value, so that a message costs one allocation less; mutable
    // because getVarbinds() hands the list out for changes even from a
    // const message.
    mutable VarbindList varbinds_;
};

// Whether the message has every part that its kind needs, so that a caller
// can tell a message that lost a part to a failed allocation from a whole
// one before sending it: a version, a community (but for version 3, whose
// messages carry none), a PDU and a binding list;
// every header field of the PDU's kind (request-id, error-status and
// error-index, or the five v1 trap fields); a name in every binding; and for
// an SNMPv2 notification, sysUpTime.0 and snmpTrapOID.0 with their values as
// its first two bindings. A binding's value is the caller's to check: an
// absent one goes out as NULL, as a request's values do. A PDU of a class
// the library does not know is not vouched for.
QUILLOW_API bool isWhole(const SnmpMessage& message);

}  // namespace quillow
