// SPDX-License-Identifier: MIT
#include "v3_encode.h"

#include <new>

#include "../ber/ber.h"
#include "../values/numbers.h"
#include "../values/oid.h"

namespace quillow {

namespace {

// Lengths are written in at most four bytes, and msgMaxSize cannot tell a
// peer of anything larger.
constexpr std::size_t kMaxEncodedSize = 0x7FFFFFFF;

// The shortest content of a number from 0 to 2147483647.
std::size_t numberContentSize(std::int32_t v) { return v < 0x80 ? 1 : v < 0x8000 ? 2 : v < 0x800000 ? 3 : 4; }
std::size_t numberSize(std::int32_t v) { return berElementSize(numberContentSize(v)); }

void writeHeader(std::uint8_t*& out, std::uint8_t tag, std::size_t length) {
    *out++ = tag;
    berWriteLength(out, static_cast<std::uint32_t>(length));
}

// Writes the number and tells where its content went, for the ids a caller
// changes in place.
void writeNumber(std::uint8_t*& out, std::int32_t v, const std::uint8_t* base = nullptr, ByteRange* where = nullptr) {
    const std::size_t n = numberContentSize(v);
    writeHeader(out, kTagInteger, n);
    if (where != nullptr) *where = ByteRange{static_cast<std::size_t>(out - base), n};
    for (std::size_t i = n; i > 0; --i)
        *out++ = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * (i - 1)));
}

void writeOctets(std::uint8_t*& out, const ByteSpan& span) {
    writeHeader(out, kTagOctetString, span.size);
    if (span.size > 0) std::memcpy(out, span.data, span.size);
    out += span.size;
}

// A span within its bound, and with bytes behind it unless it is empty: a
// caller's null pointer never reaches memcpy.
bool fits(const ByteSpan& span, std::size_t maxSize) {
    return span.size <= maxSize && (span.size == 0 || span.data != nullptr);
}

std::size_t scopedContentSize(const ScopedPduFields& f) {
    return berElementSize(f.contextEngineId.size) + berElementSize(f.contextName.size) + f.pdu->pduEncodedSize();
}

// Checked before any size is worked out, so that scopedContentSize meets a
// PDU that is there and of a kind v3 carries.
bool scopedFits(const ScopedPduFields& f) {
    return fits(f.contextEngineId, kMaxEngineIdSize) && fits(f.contextName, kMaxContextNameSize) && f.pdu != nullptr &&
           isV3PduType(f.pdu->getPduType()) && f.pdu->pduEncodedSize() <= kMaxEncodedSize;
}

// Writes the ScopedPDU and finds the request-id's content in the PDU just
// written: the PDU object alone knows how it lays out its header.
void writeScoped(std::uint8_t*& out, const ScopedPduFields& f, const std::uint8_t* base, ByteRange* requestId) {
    writeHeader(out, kTagSequence, scopedContentSize(f));
    writeOctets(out, f.contextEngineId);
    writeOctets(out, f.contextName);
    std::uint8_t* pdu = out;
    f.pdu->encodePdu(out);
    if (requestId == nullptr) return;
    DecodeCursor cursor(pdu, static_cast<std::size_t>(out - pdu));
    cursor.readByte();
    berReadLength(cursor);
    if (cursor.readByte() != kTagInteger) return;
    const std::uint32_t length = berReadLength(cursor);
    if (cursor.good()) *requestId = ByteRange{static_cast<std::size_t>(pdu - base) + cursor.offset(), length};
}

// The content sizes of the message's parts, by the one size rule.
struct Sizes {
    std::size_t global = 0;
    std::size_t usm = 0;
    std::size_t data = 0;  // msgData's content
    std::size_t message = 0;
};

bool measure(const V3MessageFields& f, Sizes& sizes) {
    const bool auth = (f.flags & kV3FlagAuth) != 0;
    const bool priv = (f.flags & kV3FlagPriv) != 0;
    if (f.msgId < 0 || f.maxSize < kMinV3MaxSize || f.engineBoots < 0 || f.engineTime < 0 || (priv && !auth) ||
        !fits(f.engineId, kMaxEngineIdSize) || !fits(f.userName, kMaxUserNameSize) ||
        f.macLength > kMaxAuthParametersSize || !fits(f.privParameters, kMaxPrivParametersSize)) {
        return false;
    }
    if (priv ? !fits(f.encryptedPdu, kMaxEncodedSize) : !scopedFits(f.scoped)) return false;
    sizes.global = numberSize(f.msgId) + numberSize(f.maxSize) + berElementSize(1) + numberSize(kUsmSecurityModel);
    sizes.usm = berElementSize(f.engineId.size) + numberSize(f.engineBoots) + numberSize(f.engineTime) +
                berElementSize(f.userName.size) + berElementSize(f.macLength) + berElementSize(f.privParameters.size);
    sizes.data = priv ? f.encryptedPdu.size : scopedContentSize(f.scoped);
    sizes.message = numberSize(kSnmpVersion3) + berElementSize(sizes.global) +
                    berElementSize(berElementSize(sizes.usm)) + berElementSize(sizes.data);
    return berElementSize(sizes.message) <= kMaxEncodedSize;
}

void writeUsm(std::uint8_t*& out, const V3MessageFields& f, const Sizes& sizes, const std::uint8_t* base,
              V3Offsets& offsets) {
    writeHeader(out, kTagOctetString, berElementSize(sizes.usm));
    writeHeader(out, kTagSequence, sizes.usm);
    writeOctets(out, f.engineId);
    writeNumber(out, f.engineBoots);
    writeNumber(out, f.engineTime);
    writeOctets(out, f.userName);
    writeHeader(out, kTagOctetString, f.macLength);
    offsets.authParameters = ByteRange{static_cast<std::size_t>(out - base), f.macLength};
    if (f.macLength > 0) std::memset(out, 0, f.macLength);
    out += f.macLength;
    writeOctets(out, f.privParameters);
}

// Builds a message of the given PDU as a caller would, or null when an
// allocation fails or the bindings could not all be made.
template <typename Fill>
std::unique_ptr<SnmpMessage> makePduMessage(std::uint32_t tag, std::int32_t requestId, Fill fill) {
    std::unique_ptr<SnmpMessage> message(new (std::nothrow) SnmpMessage(tag, kSnmpVersion3));
    if (message == nullptr) return nullptr;
    message->setRequestId(requestId);
    fill(*message);
    return isWhole(*message) ? std::move(message) : nullptr;
}

// The whole encoding in a buffer of its own; empty when the fields are
// refused or memory runs out.
std::vector<std::uint8_t> encodeToVector(const V3MessageFields& fields, V3Offsets* offsets) {
    const std::size_t size = v3EncodedSize(fields);
    if (size == 0) return {};
    try {
        std::vector<std::uint8_t> bytes(size);
        encodeV3Message(fields, bytes.data(), bytes.size(), offsets);
        return bytes;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

std::size_t v3EncodedSize(const V3MessageFields& fields) {
    Sizes sizes;
    return measure(fields, sizes) ? berElementSize(sizes.message) : 0;
}

bool encodeV3Message(const V3MessageFields& f, std::uint8_t* out, std::size_t size, V3Offsets* offsets) {
    Sizes sizes;
    if (out == nullptr || !measure(f, sizes) || size != berElementSize(sizes.message)) return false;
    const std::uint8_t* base = out;
    V3Offsets found;
    writeHeader(out, kTagSequence, sizes.message);
    writeNumber(out, kSnmpVersion3);
    writeHeader(out, kTagSequence, sizes.global);
    writeNumber(out, f.msgId, base, &found.msgId);
    writeNumber(out, f.maxSize);
    writeHeader(out, kTagOctetString, 1);
    *out++ = f.flags;
    writeNumber(out, kUsmSecurityModel);
    writeUsm(out, f, sizes, base, found);
    if ((f.flags & kV3FlagPriv) != 0) {
        writeOctets(out, f.encryptedPdu);
    } else {
        writeScoped(out, f.scoped, base, &found.requestId);
    }
    if (offsets != nullptr) *offsets = found;
    return true;
}

std::size_t scopedPduEncodedSize(const ScopedPduFields& fields) {
    return scopedFits(fields) ? berElementSize(scopedContentSize(fields)) : 0;
}

bool encodeScopedPdu(const ScopedPduFields& fields, std::uint8_t* out, std::size_t size, ByteRange* requestId) {
    if (out == nullptr || size == 0 || size != scopedPduEncodedSize(fields)) return false;
    ByteRange found;
    writeScoped(out, fields, out, &found);
    if (requestId != nullptr) *requestId = found;
    return true;
}

std::vector<std::uint8_t> encodeDiscoveryProbe(std::int32_t msgId, std::int32_t requestId, V3Offsets* offsets,
                                               std::int32_t maxSize) {
    const std::unique_ptr<SnmpMessage> probe = makePduMessage(kTagGetRequest, requestId, [](SnmpMessage&) {});
    if (probe == nullptr) return {};
    V3MessageFields fields;
    fields.msgId = msgId;
    fields.maxSize = maxSize;
    fields.flags = kV3FlagReportable;
    fields.scoped.pdu = probe.get();
    return encodeToVector(fields, offsets);
}

std::vector<std::uint8_t> encodeReport(const V3MessageFields& frame, std::int32_t requestId, UsmStat stat,
                                       std::uint32_t count, V3Offsets* offsets) {
    const char* oid = usmStatOid(stat);
    if (oid == nullptr || (frame.flags & kV3FlagPriv) != 0) return {};
    const std::unique_ptr<SnmpMessage> report = makePduMessage(kTagReport, requestId, [oid, count](SnmpMessage& m) {
        m.addVarbind(makeVarbind(new (std::nothrow) SnmpOid(oid), new (std::nothrow) SnmpCounter(count)));
    });
    if (report == nullptr || report->getVarbindCount() != 1 ||
        report->getVarbinds()->getHead()->getValue() == nullptr) {
        return {};
    }
    V3MessageFields fields = frame;
    fields.flags = static_cast<std::uint8_t>(frame.flags & ~kV3FlagReportable);
    fields.scoped.pdu = report.get();
    return encodeToVector(fields, offsets);
}

}  // namespace quillow
