// SPDX-License-Identifier: MIT
// The reading of a PDU and its bindings, the library's own business: the
// community decoder (parser.cpp) and the SNMPv3 one (v3_pdu.cpp) read a PDU
// through this one function, so that a binding means the same to both.
#pragma once

#include "../ber/cursor.h"
#include "message.h"

namespace quillow {
namespace detail {

// Reads the PDU element at the cursor into the message: its tag (a tag
// without a class leaves the message without a PDU), its length (read, not
// used), its header fields and its binding list. False when an allocation
// fails; a read that would pass the end marks the cursor bad.
bool readPduAndBindings(DecodeCursor& cursor, SnmpMessage& message);

}  // namespace detail
}  // namespace quillow
