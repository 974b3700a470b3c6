// SPDX-License-Identifier: MIT
#include "framing.h"

#include "../ber/ber.h"
#include "../ber/cursor.h"
#include "../ber/tags.h"

namespace quillow {
namespace trapd {

namespace {

// An element's header at the cursor, which must lie before `end` with all
// its content and carry the tag expected (any tag for kAnyTag): the offset
// where its content ends. False otherwise.
constexpr int kAnyTag = -1;

// Reads a one-byte tag and a length, leaving the cursor at the content's start. It fails at `end`,
// on a bad cursor, on a wrong tag, or on content running past `end`.
bool enter(DecodeCursor& cursor, std::size_t end, int tag, std::size_t& contentEnd) {
    if (cursor.offset() >= end) return false;
    const std::uint8_t read = cursor.readByte();
    const std::uint32_t length = berReadLength(cursor);
    // The length is compared against the remaining room rather than added to the offset.
    if (cursor.bad() || (tag != kAnyTag && read != tag) || length > end - cursor.offset()) return false;
    contentEnd = cursor.offset() + length;
    return true;
}

bool skip(DecodeCursor& cursor, std::size_t end, int tag) {
    std::size_t contentEnd = 0;
    if (!enter(cursor, end, tag, contentEnd)) return false;
    // Steps over the content; a cursor that cannot take it turns bad.
    cursor.take(contentEnd - cursor.offset());
    return cursor.good();
}

// The bindings from the cursor to the list's end.
bool bindingsFill(DecodeCursor& cursor, std::size_t listEnd) {
    while (cursor.offset() < listEnd) {
        std::size_t bindingEnd = 0;
        // Each binding must be a SEQUENCE holding an OID and then one value of any tag, filling
        // the binding exactly.
        if (!enter(cursor, listEnd, kTagSequence, bindingEnd) || !skip(cursor, bindingEnd, kTagObjectIdentifier) ||
            !skip(cursor, bindingEnd, kAnyTag) || cursor.offset() != bindingEnd) {
            return false;
        }
    }
    return cursor.good();
}

}  // namespace

bool wellFramed(const std::uint8_t* bytes, std::size_t size, bool v1Trap) {
    DecodeCursor cursor(bytes, size);
    std::size_t messageEnd = 0, pduEnd = 0, listEnd = 0;
    // The message must be a SEQUENCE of an INTEGER version, an OCTET STRING community and a PDU of
    // any tag, and the PDU must end exactly where the message does.
    if (!enter(cursor, size, kTagSequence, messageEnd) || !skip(cursor, messageEnd, kTagInteger) ||
        !skip(cursor, messageEnd, kTagOctetString) || !enter(cursor, messageEnd, kAnyTag, pduEnd) ||
        pduEnd != messageEnd) {
        return false;
    }
    static const int kV1TrapHeader[] = {kTagObjectIdentifier, kTagIpAddress, kTagInteger, kTagInteger, kTagTimeTicks};
    static const int kV2Header[] = {kTagInteger, kTagInteger, kTagInteger};
    const int* header = v1Trap ? kV1TrapHeader : kV2Header;
    const std::size_t fields =
        v1Trap ? sizeof kV1TrapHeader / sizeof *kV1TrapHeader : sizeof kV2Header / sizeof *kV2Header;
    // Each header field must carry its own tag, in order; no field may be missing.
    for (std::size_t field = 0; field < fields; ++field) {
        if (!skip(cursor, pduEnd, header[field])) return false;
    }
    // The binding list must end exactly where the PDU does, so nothing trails it.
    if (!enter(cursor, pduEnd, kTagSequence, listEnd) || listEnd != pduEnd) return false;
    return bindingsFill(cursor, listEnd);
}

bool bindingListWellFramed(const std::uint8_t* bytes, std::size_t size) {
    DecodeCursor cursor(bytes, size);
    std::size_t listEnd = 0;
    // The list must be the whole input, with no bytes after it.
    return enter(cursor, size, kTagSequence, listEnd) && listEnd == size && bindingsFill(cursor, listEnd);
}

}  // namespace trapd
}  // namespace quillow
