// SPDX-License-Identifier: MIT
// Reading dotted text: object identifiers and IPv4 addresses, as the
// library's values read them from text. The strict readers of whole texts
// that people type (numbers within bounds, dotted IPv4 addresses, and
// identifiers without empty parts) are in values/strict.h.
#pragma once

#include <cstdint>

namespace quillow {

// Reads a decimal number the way the C library's atoi reads it: leading white
// space, one optional sign, then digits up to the first other character. The
// result is taken modulo 2^32, so "-1" gives 4294967295 and no text overflows.
std::uint32_t readDecimal(const char* text);

// Walks the parts of a text split at '.', skipping empty parts, and reads
// each part with readDecimal.
class DottedParts {
public:
    explicit DottedParts(const char* text) : at_(text != nullptr ? text : "") {}

    // Gives the next part's number; false when no part is left.
    bool next(std::uint32_t& value);

private:
    const char* at_;
};

// Walks the arcs of a dotted object identifier, skipping empty parts (a
// leading, trailing or doubled dot). Every other part must be one or more
// decimal digits with a value up to 4294967295: no sign, no blank, no letter.
// A part that is anything else makes the whole text invalid, because reading
// it leniently would name some other object (1.3.6.1.2.1.1.5a.0 would fetch
// sysName.0) without a word.
class DottedArcs {
public:
    explicit DottedArcs(const char* text) : at_(text != nullptr ? text : "") {}

    // Gives the next arc; false when no arc is left or when a part is
    // invalid, which valid() then tells.
    bool next(std::uint32_t& arc);
    bool valid() const { return valid_; }

private:
    const char* at_;
    bool valid_ = true;
};

}  // namespace quillow
