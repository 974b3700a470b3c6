// SPDX-License-Identifier: MIT
#include "pdu.h"

#include <ctime>
#include <new>

#include "../sockets/sockets.h"
#include "fields.h"
#include "trap.h"

namespace quillow {

namespace {

// Keeps only the low 32 bits of the calendar time before turning them into a signed value, so a
// time past 32 bits wraps instead of overflowing: a time of 0x100000005 seconds gives 5.
std::int32_t currentTimeSeconds() {
    const std::time_t now = std::time(nullptr);
    return toSigned32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) & 0xFFFFFFFFu));
}

}  // namespace

// Two PDUs built within the same second start with the same request-id unless the caller sets one.
BasicPdu::BasicPdu() : requestId_(currentTimeSeconds()), errorStatus_(0), errorIndex_(0) {}

// The fields go out in wire order (request-id, error-status, error-index), and headerSize sums the
// same three so the length the message writes matches what is written here.
void BasicPdu::encode(std::uint8_t*& out) const {
    requestId_.encode(out);
    errorStatus_.encode(out);
    errorIndex_.encode(out);
}

void BasicPdu::setRequestId(std::int32_t value) { requestId_.setValue(value); }
std::int32_t BasicPdu::getRequestId() const { return static_cast<std::int32_t>(requestId_.getValue()); }
void BasicPdu::setErrorIndex(std::int32_t value) { errorIndex_.setValue(value); }
std::int32_t BasicPdu::getErrorIndex() const { return static_cast<std::int32_t>(errorIndex_.getValue()); }
void BasicPdu::setErrorStatus(std::int32_t value) { errorStatus_.setValue(value); }
std::int32_t BasicPdu::getErrorStatus() const { return static_cast<std::int32_t>(errorStatus_.getValue()); }

std::size_t BasicPdu::headerSize() const {
    return requestId_.encodedSize() + errorStatus_.encodedSize() + errorIndex_.encodedSize();
}

// Reads in the same order encode writes them; each read returns at once when the cursor has gone
// bad, so the remaining fields keep the values they had.
void BasicPdu::decodeHeader(DecodeCursor& cursor) {
    fields::decode(cursor, kTagInteger, requestId_);
    fields::decode(cursor, kTagInteger, errorStatus_);
    fields::decode(cursor, kTagInteger, errorIndex_);
}

// The request-id and both error fields stay as they were, so the response carries the id of the
// request it answers.
void BasicPdu::makeResponse() { pduType_ = kTagGetResponse; }

GetRequestPdu::GetRequestPdu() { pduType_ = kTagGetRequest; }
GetNextRequestPdu::GetNextRequestPdu() { pduType_ = kTagGetNextRequest; }
GetResponsePdu::GetResponsePdu() { pduType_ = kTagGetResponse; }
SetRequestPdu::SetRequestPdu() { pduType_ = kTagSetRequest; }
GetBulkRequestPdu::GetBulkRequestPdu() { pduType_ = kTagGetBulkRequest; }
InformRequestPdu::InformRequestPdu() { pduType_ = kTagInformRequest; }
TrapV2Pdu::TrapV2Pdu() { pduType_ = kTagTrapV2; }
ReportPdu::ReportPdu() { pduType_ = kTagReport; }

// Always the all-ones address given at construction, since no setter of this class changes it.
const char* NotificationPdu::getAgentAddress() const { return sockets::addressToText(agentAddress_); }

// There is no case for GetBulk (0xA5), in line with hasPduClass; 0xA4 makes the SNMPv1 TrapPdu.
// The caller owns the result.
SnmpPdu* makePdu(std::uint32_t tag) {
    switch (tag) {
        case kTagGetRequest: return new (std::nothrow) GetRequestPdu();
        case kTagGetNextRequest: return new (std::nothrow) GetNextRequestPdu();
        case kTagGetResponse: return new (std::nothrow) GetResponsePdu();
        case kTagSetRequest: return new (std::nothrow) SetRequestPdu();
        case kTagTrap: return new (std::nothrow) TrapPdu();
        case kTagInformRequest: return new (std::nothrow) InformRequestPdu();
        case kTagTrapV2: return new (std::nothrow) TrapV2Pdu();
        case kTagReport: return new (std::nothrow) ReportPdu();
        default: return nullptr;
    }
}

}  // namespace quillow
