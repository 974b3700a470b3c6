// SPDX-License-Identifier: MIT
// Strict readers of text that people type: whole numbers within bounds, a
// number with a fraction as whole thousandths, a dotted IPv4 address, and an
// object identifier without empty parts. Each takes the text whole or
// refuses it: nothing is skipped, nothing after the number is ignored, no
// value wraps or is cut to fit, so that a typing error is refused instead of
// being read as some other number, address or object. (DottedArcs in
// values/dotted.h holds the rule for each part of an identifier; the quillow
// tool keeps its documented leniency with empty parts.)
#pragma once

#include <quillow/export.h>

#include <cstdint>
#include <string_view>

namespace quillow {

// One or more decimal digits and nothing else (no sign, no blank), with a
// value from low to high. Leading zeros are allowed: "007" is 7. Any number
// of digits is read without overflow; a value past high is refused.
QUILLOW_API bool readUnsigned(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value);

// The same with one optional '-' before the digits, for a value from low to
// high (INT64_MIN and INT64_MAX included). "+5" and "- 5" are refused.
QUILLOW_API bool readSigned(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value);

// A number with an optional fraction, in units of 10^-decimals: with 3
// decimals "1.5" is 1500, "2" is 2000, ".25" is 250, "0.0004" is 0 (digits
// past the last decimal are dropped, but must be digits). Digits before the
// dot, after it, or both; no sign, no exponent. Then within [low, high], in
// the same units. `decimals` is at most 18.
QUILLOW_API bool readFixed(std::string_view text, unsigned decimals, std::uint64_t low, std::uint64_t high,
                           std::uint64_t& value);

// A dotted IPv4 address: exactly four parts joined by single dots, each one
// to three decimal digits with a value from 0 to 255, and nothing else. A
// part with a leading zero ("010") is refused: the C library's inet_aton and
// the resolvers built on it read it in octal (8), so the text names two
// addresses at once. `address` gets the four bytes in network order.
QUILLOW_API bool readIpv4(std::string_view text, std::uint8_t (&address)[4]);

// Whether the text is an object identifier under the companion tools' and
// the client engine's rule: one optional leading dot, then parts of one or
// more decimal digits joined by single dots, nothing else (no empty part: a
// doubled or trailing dot is a typing error); and every rule of
// SnmpOid::contentSizeOf besides (each arc up to 4294967295, at least two
// arcs, the first at most 2, the second at most 39 under a first of 0 or 1,
// the content within SnmpOid::kMaxTextContent bytes). A text that passes
// gives the same identifier to SnmpOid's constructor.
QUILLOW_API bool isStrictOid(std::string_view text);

}  // namespace quillow
