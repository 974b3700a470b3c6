// SPDX-License-Identifier: MIT
#include "reply.h"

#include <new>

#include "../values/counter64.h"
#include "../values/numbers.h"
#include "../values/oid.h"
#include "../values/oid_content.h"
#include "../values/strings.h"

namespace quillow {
namespace client {

namespace {

// Takes the text of a value made on the stack from the element; the value
// classes are the ones the decoder makes for each tag, so the text is the
// one a decoded message gives.
template <typename Value, typename... Extra>
void take(const BindingSpan& span, Binding& binding, Extra... extra) {
    DecodeCursor cursor(span.valueElement.data, span.valueElement.size);
    const Value value(cursor, extra...);
    // The reader has held the element to its binding and to the longest
    // content a value takes, so a cursor gone bad here means the room for
    // a long content was not there.
    if (cursor.bad()) throw std::bad_alloc();
    const char* text = value.toText();
    if (text == nullptr) throw std::bad_alloc();
    binding.typeName = displayTypeName(value);
    binding.text = text;
}

}  // namespace

void readName(const ByteSpan& name, std::string& text) {
    char scratch[kMaxOidTextPerContentByte * 24];
    if (name.size <= 24) {
        text.assign(scratch, writeOidText(scratch, name.data, name.size));
        return;
    }
    text.resize(kMaxOidTextPerContentByte * name.size);
    char* end = writeOidText(&text[0], name.data, name.size);
    text.resize(static_cast<std::size_t>(end - text.data()));
}

Exception exceptionOf(std::uint8_t receivedTag) {
    switch (receivedTag) {
        case kTagNoSuchObject: return Exception::NoSuchObject;
        case kTagNoSuchInstance: return Exception::NoSuchInstance;
        case kTagEndOfMibView: return Exception::EndOfMibView;
        default: return Exception::None;
    }
}

void readValue(const BindingSpan& span, Binding& binding) {
    switch (span.valueTag) {
        case kTagInteger: take<SnmpInteger>(span, binding); break;
        case kTagOctetString: take<SnmpOctetString>(span, binding); break;
        case kTagObjectIdentifier: take<SnmpOid>(span, binding); break;
        case kTagIpAddress: take<SnmpIpAddress>(span, binding); break;
        case kTagCounter: take<SnmpCounter>(span, binding); break;
        case kTagGauge: take<SnmpGauge>(span, binding); break;
        case kTagTimeTicks: take<SnmpTimeTicks>(span, binding); break;
        case kTagCounter64: take<SnmpCounter64>(span, binding); break;
        default: take<SnmpOpaque>(span, binding, span.valueTag); break;
    }
    binding.tag = span.valueTag;
    binding.exception = exceptionOf(span.valueTag);
}

}  // namespace client
}  // namespace quillow
