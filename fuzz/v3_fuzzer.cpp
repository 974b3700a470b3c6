// SPDX-License-Identifier: MIT
// Fuzz target over the SNMPv3 views: any bytes at all, read as a datagram
// and, where that view refuses them, as a decrypted ScopedPDU (padding
// allowed). Beyond "no crash, no read outside the bytes, no leak" (the
// sanitizers' part) it checks:
//
//  - every span a view hands out lies inside the input;
//  - what the views accept, the encoder writes again (MAC zeroed), and
//    those bytes read back to the same fields and the same message, and
//    encode again to themselves;
//  - where the input has every length in its shortest form and its PDU is
//    one the library writes back unchanged, the encoder gives back exactly
//    the input, its MAC zeroed;
//  - the community decoder finds no PDU in a datagram the v3 view accepts.
//
// Built with libFuzzer (QUILLOW_FUZZ) or with replay_main.cpp, which runs it
// over saved inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "message/parser.h"
#include "message/v3.h"
#include "message/v3_encode.h"
#include "support/messages.h"
#include "support/wire.h"

namespace {

using namespace quillow;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "property violated: %s\n%s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

Bytes bytesOf(const ByteSpan& span) { return span.size == 0 ? Bytes() : Bytes(span.data, span.data + span.size); }

void expectWithin(const ByteSpan& span, const std::uint8_t* data, std::size_t size, const char* what) {
    if (span.size == 0) return;
    if (span.data < data || span.data + span.size > data + size) fail("a span outside the input", what);
}

// Whether every length field, down through the containers, is in its
// shortest form: the only form the encoder writes.
bool shortestForm(const Bytes& bytes) {
    wire::Reader reader(bytes);
    while (!reader.atEnd()) {
        const wire::Reader::Element e = reader.next(false);
        if (reader.bad()) return false;
        if (e.start - e.headerStart - 1 != wire::lengthField(e.length).size()) return false;
        const bool constructed = e.tag == 0x30 || (e.tag >= 0xA0 && e.tag <= 0xA8);
        if (constructed && !shortestForm(reader.content(e))) return false;
    }
    return true;
}

// The content of msgSecurityParameters, which holds elements of its own.
Bytes securityParameters(const Bytes& datagram) {
    wire::Reader reader(datagram);
    reader.next(true);
    reader.next(false);
    reader.next(false);
    return reader.content(reader.next(false));
}

// The PDU element as the library writes it back.
Bytes pduAgain(const SnmpMessage& message) {
    Bytes bytes(message.pduEncodedSize());
    std::uint8_t* cursor = bytes.data();
    message.encodePdu(cursor);
    return bytes;
}

Bytes encodeScoped(const ScopedPduFields& fields) {
    const std::size_t size = scopedPduEncodedSize(fields);
    if (size == 0) fail("the encoder refuses a ScopedPDU the view accepted");
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
    if (!encodeScopedPdu(fields, exact.get(), size)) fail("encodeScopedPdu refused its own size");
    return Bytes(exact.get(), exact.get() + size);
}

// A ScopedPDU's view, spans checked, and its message; null message when the
// PDU has no class here or does not read whole.
std::unique_ptr<SnmpMessage> readScoped(const std::uint8_t* data, std::size_t size, const ScopedPduView& view) {
    expectWithin(view.contextEngineId, data, size, "contextEngineID");
    expectWithin(view.contextName, data, size, "contextName");
    expectWithin(view.pdu, data, size, "PDU");
    expectWithin(view.bindings, data, size, "bindings");
    if (view.requestIdBytes.offset + view.requestIdBytes.length > size) fail("request-id outside the input");
    return decodeV3Pdu(view);
}

// The same context and message, written again and read again.
void roundTripScoped(const ScopedPduView& view, const SnmpMessage& message, const Bytes& written) {
    ScopedPduView again;
    if (!decodeScopedPdu(written.data(), written.size(), again)) fail("a written ScopedPDU is refused");
    if (bytesOf(again.contextEngineId) != bytesOf(view.contextEngineId) ||
        bytesOf(again.contextName) != bytesOf(view.contextName) || again.pduType != view.pduType ||
        again.requestId != view.requestId || again.errorStatus != view.errorStatus ||
        again.errorIndex != view.errorIndex) {
        fail("a written ScopedPDU reads back to other fields");
    }
    const std::unique_ptr<SnmpMessage> second = decodeV3Pdu(again);
    const std::string first = test::describe(message);
    if (second == nullptr) fail("a written PDU is refused", first);
    if (test::describe(*second) != first) fail("a written PDU reads back to another message", first);
}

V3MessageFields fieldsOf(const V3MessageView& view) {
    V3MessageFields f;
    f.msgId = view.msgId;
    f.maxSize = view.maxSize;
    f.flags = view.flags;
    f.engineId = view.engineId;
    f.engineBoots = view.engineBoots;
    f.engineTime = view.engineTime;
    f.userName = view.userName;
    f.macLength = view.authParameters.size;
    f.privParameters = view.privParameters;
    if (view.encrypted) f.encryptedPdu = view.msgData;
    return f;
}

Bytes encodeMessage(const V3MessageFields& fields) {
    const std::size_t size = v3EncodedSize(fields);
    if (size == 0) fail("the encoder refuses what the view accepted");
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
    if (!encodeV3Message(fields, exact.get(), size)) fail("encodeV3Message refused its own size");
    return Bytes(exact.get(), exact.get() + size);
}

void checkSameHeader(const V3MessageView& a, const V3MessageView& b) {
    if (a.msgId != b.msgId || a.maxSize != b.maxSize || a.flags != b.flags || a.engineBoots != b.engineBoots ||
        a.engineTime != b.engineTime || bytesOf(a.engineId) != bytesOf(b.engineId) ||
        bytesOf(a.userName) != bytesOf(b.userName) || a.authParameters.size != b.authParameters.size ||
        bytesOf(a.privParameters) != bytesOf(b.privParameters) || a.encrypted != b.encrypted) {
        fail("a written message reads back to other header fields");
    }
    if (bytesOf(b.authParameters) != Bytes(b.authParameters.size, 0)) fail("the MAC is not written as zeros");
}

// Bytes read as the plaintext of an encrypted message: a ciphertext as it
// came, or bytes that are no datagram at all.
void checkDecrypted(const std::uint8_t* data, std::size_t size) {
    ScopedPduView view;
    if (!decodeScopedPdu(data, size, view, ScopedPduEnd::BlockPadding)) return;
    const std::unique_ptr<SnmpMessage> message = readScoped(data, size, view);
    if (message == nullptr) return;
    const Bytes written = encodeScoped(ScopedPduFields{view.contextEngineId, view.contextName, message.get()});
    roundTripScoped(view, *message, written);
    const bool exact = written.size() <= size && shortestForm(Bytes(data, data + written.size())) &&
                       pduAgain(*message) == bytesOf(view.pdu);
    if (exact && !std::equal(written.begin(), written.end(), data)) {
        fail("the encoder does not give back the ScopedPDU the view read");
    }
}

void checkDatagram(const std::uint8_t* data, std::size_t size, const V3MessageView& view) {
    for (const ByteSpan& span :
         {view.engineId, view.userName, view.authParameters, view.privParameters, view.msgData}) {
        expectWithin(span, data, size, "a field of the datagram");
    }
    if (view.authParameters.size > 0 && view.authParameters.data != data + view.authParametersOffset) {
        fail("the MAC's offset does not match its span");
    }
    const std::unique_ptr<SnmpMessage> community = MessageParser(data, static_cast<std::int32_t>(size)).release();
    if (community != nullptr && community->getPdu() != nullptr) fail("the community decoder found a PDU in v3");

    V3MessageFields fields = fieldsOf(view);
    ScopedPduView scoped;
    std::unique_ptr<SnmpMessage> message;
    if (!view.encrypted) {
        if (!decodeScopedPdu(view.msgData.data, view.msgData.size, scoped)) return;
        message = readScoped(data, size, scoped);
        if (message == nullptr) return;
        fields.scoped = ScopedPduFields{scoped.contextEngineId, scoped.contextName, message.get()};
    }
    const Bytes written = encodeMessage(fields);
    V3MessageView again;
    if (!decodeV3Message(written.data(), written.size(), again)) fail("a written message is refused");
    checkSameHeader(view, again);
    if (message != nullptr) {
        roundTripScoped(scoped, *message, bytesOf(again.msgData));
    } else if (bytesOf(again.msgData) != bytesOf(view.msgData)) {
        fail("the ciphertext is not written as it came");
    }

    Bytes zeroed(data, data + size);
    if (view.authParameters.size > 0)
        std::memset(zeroed.data() + view.authParametersOffset, 0, view.authParameters.size);
    const bool exact = shortestForm(zeroed) && shortestForm(securityParameters(zeroed)) &&
                       (message == nullptr || pduAgain(*message) == bytesOf(scoped.pdu));
    if (exact && written != zeroed) fail("the encoder does not give back the bytes the view read");
    if (view.encrypted) checkDecrypted(view.msgData.data, view.msgData.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    V3MessageView view;
    if (decodeV3Message(data, size, view)) {
        checkDatagram(data, size, view);
    } else {
        checkDecrypted(data, size);
    }
    return 0;
}
