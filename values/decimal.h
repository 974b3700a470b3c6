// SPDX-License-Identifier: MIT
// Writing numbers in decimal, for the text forms of the values. snprintf
// would do the same, but parsing its format and going through the C
// library's stream machinery cost it twenty times the work of the digits
// themselves, on the path that every value read takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillow {

// The most characters writeDecimal writes: 18446744073709551615.
constexpr std::size_t kMaxDecimalDigits = 20;

namespace detail {

// "00" to "99", two characters a number, so that the digits go out two at a
// time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace detail

// The number of decimal digits of v: 1 to 20.
template <typename Unsigned>
std::size_t decimalDigits(Unsigned v) {
    std::size_t n = 1;
    for (;;) {
        if (v < 10u) return n;
        if (v < 100u) return n + 1;
        if (v < 1000u) return n + 2;
        if (v < 10000u) return n + 3;
        v = static_cast<Unsigned>(v / 10000u);
        n += 4;
    }
}

// Writes v in decimal at out, with no leading zeros and no terminator, and
// returns the position after the last digit. Unsigned is std::uint32_t or
// std::uint64_t; the 32-bit form keeps to 32-bit arithmetic.
template <typename Unsigned>
char* writeDecimal(char* out, Unsigned v) {
    char* const end = out + decimalDigits(v);
    char* at = end;
    while (v >= 100u) {
        const std::size_t pair = static_cast<std::size_t>(v % 100u) * 2;
        v = static_cast<Unsigned>(v / 100u);
        *--at = detail::kDigitPairs[pair + 1];
        *--at = detail::kDigitPairs[pair];
    }
    if (v >= 10u) {
        const std::size_t pair = static_cast<std::size_t>(v) * 2;
        *--at = detail::kDigitPairs[pair + 1];
        *--at = detail::kDigitPairs[pair];
    } else {
        *--at = static_cast<char>('0' + v);
    }
    return end;
}

// Writes the 32-bit pattern read as a two's-complement number: a '-' and the
// magnitude for a negative one, so -2147483648 needs no special case.
inline char* writeSignedDecimal(char* out, std::uint32_t bits) {
    if ((bits & 0x80000000u) == 0) return writeDecimal(out, bits);
    *out++ = '-';
    return writeDecimal(out, static_cast<std::uint32_t>(0u - bits));
}

}  // namespace quillow
