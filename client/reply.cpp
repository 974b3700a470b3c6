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

// The type name beside the text: a string's depends on its text's form.
const char* typeNameOf(const SnmpValue& value) { return value.getTypeName(); }
const char* typeNameOf(const SnmpOctetString& string) { return displayTypeName(string); }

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
    binding.typeName = typeNameOf(value);
    binding.text = text;
}

// A string whose text is its own bytes (nearly every string an agent sends)
// is copied straight from the reply, without a value in between; any other
// goes through the value class. Either way the text is the one isShownInHex
// decides.
void takeString(const BindingSpan& span, Binding& binding) {
    DecodeCursor cursor(span.valueElement.data, span.valueElement.size);
    const std::uint32_t length = berReadLength(cursor);
    const std::uint8_t* bytes = cursor.take(length);
    if (bytes == nullptr || isShownInHex(bytes, length)) {
        take<SnmpOctetString>(span, binding);
        return;
    }
    const std::size_t shown = length > 0 && bytes[length - 1] == 0 ? length - 1 : length;
    binding.text.assign(reinterpret_cast<const char*>(bytes), shown);
    binding.typeName = "String";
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
        case kTagOctetString: takeString(span, binding); break;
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
