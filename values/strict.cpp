// SPDX-License-Identifier: MIT
#include "strict.h"

#include <limits>
#include <string>

#include "oid.h"

namespace quillow {

namespace {

// Compares character codes, so only the ASCII digits '0' to '9' count; a sign, a blank or a dot is
// not a digit.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text, which readFixed relies on: "2." has an empty fraction and reads as 2000
// with 3 decimals.
bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// The digits as a number; false when there are none, when anything else
// stands among them, or when the number passes 2^64 - 1.
bool readMagnitude(std::string_view text, std::uint64_t& value) {
    // An empty text is refused here, so every reader built on this one refuses it too; value is
    // written only on success.
    if (text.empty()) return false;
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!isDigit(c)) return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // n * 10 + digit stays within 2^64 - 1 exactly when n is at most (max - digit) / 10: with
        // n = 1844674407370955161, digit 5 passes and gives the maximum, digit 6 is refused.
        if (n > (kMost - digit) / 10) return false;
        n = n * 10 + digit;
    }
    value = n;
    return true;
}

}  // namespace

bool readUnsigned(std::string_view text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    std::uint64_t n = 0;
    // Both bounds are inclusive, and value is left untouched on a refusal.
    if (!readMagnitude(text, n) || n < low || n > high) return false;
    value = n;
    return true;
}

bool readSigned(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // Only '-' is taken as a sign: a '+' reaches readMagnitude and fails there as a non-digit, and
    // "-" alone leaves no digits and is refused.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::uint64_t magnitude = 0;
    if (!readMagnitude(text, magnitude)) return false;
    // Compared as magnitudes, since -INT64_MIN has no int64_t.
    constexpr std::uint64_t kLeastMagnitude = std::uint64_t{1} << 63;
    std::int64_t n = 0;
    if (negative) {
        // A magnitude of 2^63 is allowed only when negative, where it is INT64_MIN; every smaller
        // magnitude negates without overflow.
        if (magnitude > kLeastMagnitude) return false;
        n = magnitude == kLeastMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    } else {
        // 2^63 has no positive int64_t, so it is refused before the cast.
        if (magnitude >= kLeastMagnitude) return false;
        n = static_cast<std::int64_t>(magnitude);
    }
    if (n < low || n > high) return false;
    value = n;
    return true;
}

bool readFixed(std::string_view text, unsigned decimals, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    // scale is built as 10^decimals below, and this bound keeps it within uint64_t.
    if (decimals > 18) return false;
    // With no dot, substr(0, npos) takes the whole text as the whole part and leaves the fraction
    // empty. A second dot lands in the fraction and fails allDigits, so "1.2.3" is refused.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty()) return false;
    if (!allDigits(fraction)) return false;
    std::uint64_t scale = 1;
    for (unsigned i = 0; i < decimals; ++i) scale *= 10;
    std::uint64_t units = 0;
    if (!whole.empty()) {
        std::uint64_t n = 0;
        // Refused when the whole part times scale would pass 2^64 - 1.
        if (!readMagnitude(whole, n) || n > std::numeric_limits<std::uint64_t>::max() / scale) return false;
        units = n * scale;
    }
    std::uint64_t place = scale;
    // Each fraction digit is weighed by a place that falls by ten: with 3 decimals, ".25" adds 2 *
    // 100 and then 5 * 10, giving 250. Digits past the last decimal were checked by allDigits but
    // add nothing.
    for (std::size_t i = 0; i < fraction.size() && i < decimals; ++i) {
        place /= 10;
        const std::uint64_t part = static_cast<std::uint64_t>(fraction[i] - '0') * place;
        if (units > std::numeric_limits<std::uint64_t>::max() - part) return false;
        units += part;
    }
    if (units < low || units > high) return false;
    value = units;
    return true;
}

bool readIpv4(std::string_view text, std::uint8_t (&address)[4]) {
    std::uint8_t bytes[4] = {};
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        // The first three parts must each end at a dot and the last must have none, so "1.2.3" and
        // "1.2.3.4.5" are both refused.
        if (last != (dot == std::string_view::npos)) return false;
        const std::string_view digits = text.substr(0, dot);
        std::uint64_t n = 0;
        // An empty part fails readUnsigned. The length cap and the leading-zero test refuse "010"
        // and "0001" even though their values fit.
        if (digits.size() > 3 || (digits.size() > 1 && digits[0] == '0') || !readUnsigned(digits, 0, 255, n)) {
            return false;
        }
        bytes[part] = static_cast<std::uint8_t>(n);
        if (!last) text.remove_prefix(dot + 1);
    }
    // address changes only once all four parts have been read.
    for (int i = 0; i < 4; ++i) address[i] = bytes[i];
    return true;
}

bool isStrictOid(std::string_view text) {
    std::string_view rest = text;
    // Only one leading dot is skipped, so in "..1.3" the first part is empty and refused.
    if (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
    // Every part between the dots, the first and the last included, holds
    // digits: so no part is empty and nothing but digits and dots is there.
    for (;;) {
        const std::size_t dot = rest.find('.');
        const std::string_view part = rest.substr(0, dot);
        if (part.empty() || !allDigits(part)) return false;
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
    // Digits and dots alone now, so no NUL byte cuts the copy short; the
    // identifier's own rules say the rest.
    return SnmpOid::contentSizeOf(std::string(text).c_str()) != 0;
}

}  // namespace quillow
