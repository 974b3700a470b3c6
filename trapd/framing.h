// SPDX-License-Identifier: MIT
// Whether a notification is laid out exactly as its kind has it, each
// element with its own tag and lying wholly within the one around it. The
// decoder is lenient: it reads by the fixed order of the layout, takes a
// field of another tag as missing and lets an element run past the end of
// the one around it. A notification that leans on that leniency is refused,
// since what its fields are would depend on how it is read, and an
// acknowledgement must echo exactly what was read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillow {
namespace trapd {

// A community-based message: the PDU ends with the message, its header
// fields (a v1 Trap-PDU's, or request-id and the two error fields) come
// with their own tags, and the binding list ends with the PDU.
bool wellFramed(const std::uint8_t* bytes, std::size_t size, bool v1Trap);

// A binding list, the element whole (an SNMPv3 PDU's, whose header the v3
// decoder has read strictly already): each binding holds exactly a name and
// a value, and the bindings fill the list.
bool bindingListWellFramed(const std::uint8_t* bytes, std::size_t size);

}  // namespace trapd
}  // namespace quillow
