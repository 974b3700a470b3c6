// SPDX-License-Identifier: MIT
// quillow-set's values: the type letters operators type for net-snmp's
// snmpset, read strictly into what the client engine writes.
//
//   i  Integer (INTEGER, Integer32)   -2147483648 to 2147483647
//   u  Gauge (Gauge32, Unsigned32)    0 to 4294967295
//   c  Counter (Counter32)            0 to 4294967295
//   C  Counter64                      0 to 18446744073709551615
//   t  TimeTicks, in hundredths       0 to 4294967295
//   a  IpAddress                      192.0.2.7
//   o  OBJECT IDENTIFIER              1.3.6.1.4.1.32473
//   s  OCTET STRING, the text's bytes as they are
//   x  OCTET STRING in hexadecimal    00163e0a1b2c, 00:16:3e:0a:1b:2c or "00 16 3e"
//   d  OCTET STRING in decimal        192.168.1.1 or "0 22 62"
//   b  BITS (an OCTET STRING), the numbers of the bits set: "0,3,9" (bit 0
//      is the first byte's highest)
//
// Refused, since the engine writes no such value: n (NULL, which sets
// nothing), and U, I, F and D (64-bit numbers and floating point wrapped in
// an Opaque, which agents seldom take and the library does not write).
#pragma once

#include <string>

#include "../client/request.h"

namespace quillow {
namespace tools {

// The value of an object to set from its type letter and its text, or false
// with `why` (one line, after "TYPE "), such as "i takes a whole number from
// -2147483648 to 2147483647, not '2147483648'".
bool readSetValue(const std::string& type, const std::string& text, client::SetValue& value, std::string& why);

}  // namespace tools
}  // namespace quillow
