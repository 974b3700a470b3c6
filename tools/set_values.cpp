// SPDX-License-Identifier: MIT
#include "set_values.h"

#include <cstdint>

#include "../values/oid.h"
#include "../values/strict.h"
#include "options.h"

namespace quillow {
namespace tools {

namespace {

// An OCTET STRING's length fits in 16 bits in the library.
constexpr std::size_t kMostBytes = 0xFFFF;

// Upper and lower case digits are both accepted; any other character gives -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text cut at any of `separators`, runs of them counting as one; no
// word for an empty text or one of separators only.
std::vector<std::string> parts(const std::string& text, const char* separators) {
    // The cut moves one character past each separator; a run of separators leaves empty pieces,
    // which are not kept: "00::16" gives "00" and "16".
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(separators, at);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > at) out.push_back(text.substr(at, stop - at));
        at = stop + 1;
    }
    return out;
}

// Pairs of hexadecimal digits, in groups apart by colons or blanks, as
// hardware addresses and dumps are written.
bool readHex(const std::string& text, std::string& bytes) {
    // Groups are joined with nothing between them: "0016 3e" gives the bytes 00, 16 and 3e. A
    // group of odd length fails. An empty text gives no bytes and succeeds.
    for (const std::string& group : parts(text, ": \t")) {
        if (group.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < group.size(); i += 2) {
            const int high = hexDigit(group[i]);
            const int low = hexDigit(group[i + 1]);
            if (high < 0 || low < 0) return false;
            bytes += static_cast<char>(high * 16 + low);
        }
    }
    // The length is checked only after every byte has been read, on the appended total.
    return bytes.size() <= kMostBytes;
}

bool readDecimal(const std::string& text, std::string& bytes) {
    for (const std::string& part : parts(text, ". \t")) {
        std::uint64_t byte = 0;
        if (!readUnsigned(part, 0, 255, byte)) return false;
        bytes += static_cast<char>(byte);
    }
    return bytes.size() <= kMostBytes;
}

// The bits as SMIv2's BITS lays them out: bit 0 is the highest of the first
// byte, and the value is as many bytes as the highest bit set needs.
bool readBits(const std::string& text, std::string& bytes) {
    for (const std::string& part : parts(text, ", \t")) {
        std::uint64_t bit = 0;
        // The upper bound keeps the value within 65535 bytes, so no length check is needed
        // afterwards.
        if (!readUnsigned(part, 0, kMostBytes * 8 - 1, bit)) return false;
        const std::size_t at = static_cast<std::size_t>(bit / 8);
        // "0,3,9" sets 0x80 and 0x10 in byte 0, then grows the value to two bytes for bit 9,
        // giving 90 40. A repeated bit is simply set again.
        if (bytes.size() <= at) bytes.resize(at + 1, '\0');
        bytes[at] = static_cast<char>(static_cast<unsigned char>(bytes[at]) | (0x80u >> (bit % 8)));
    }
    return true;
}

bool readNumber(const std::string& text, client::ValueType type, client::SetValue& value) {
    // The type is set before the text is read, so it is set even when reading fails.
    value.type = type;
    if (type == client::ValueType::Integer) {
        std::int64_t n = 0;
        if (!readSigned(text, -2147483648LL, 2147483647LL, n)) return false;
        value.value = std::to_string(n);
        return true;
    }
    // Counter64 takes the full 64 bits; Gauge, Counter and TimeTicks take 32.
    const std::uint64_t high = type == client::ValueType::Counter64 ? ~std::uint64_t{0} : 0xFFFFFFFFu;
    std::uint64_t n = 0;
    if (!readUnsigned(text, 0, high, n)) return false;
    // The value is written again from the number that was read, not copied from the text.
    value.value = std::to_string(n);
    return true;
}

struct Letter {
    char letter;
    client::ValueType type;
    const char* takes;  // what the letter takes, for the message
};

// The number letters are looked up before the switch; each row's text is the one a refusal quotes.
const Letter kNumbers[] = {
    {'i', client::ValueType::Integer, "a whole number from -2147483648 to 2147483647"},
    {'u', client::ValueType::Gauge, "a whole number from 0 to 4294967295"},
    {'c', client::ValueType::Counter, "a whole number from 0 to 4294967295"},
    {'C', client::ValueType::Counter64, "a whole number from 0 to 18446744073709551615"},
    {'t', client::ValueType::TimeTicks, "hundredths of a second from 0 to 4294967295"},
};

// refuse always gives false, so in "read || refuse" the message is set only when the read fails.
bool refuse(const std::string& type, const char* takes, const std::string& text, std::string& why) {
    why = type + " takes " + takes + ", not " + shownArgument(text);
    return false;
}

}  // namespace

bool readSetValue(const std::string& type, const std::string& text, client::SetValue& value, std::string& why) {
    // Cleared first, because the readers for x, d and b append to the value.
    value.value.clear();
    if (type.size() != 1) {
        why = "the type " + shownArgument(type) + " is none of i u c C t a o s x d b";
        return false;
    }
    const char letter = type[0];
    for (const Letter& number : kNumbers) {
        if (number.letter != letter) continue;
        return readNumber(text, number.type, value) || refuse(type, number.takes, text, why);
    }
    switch (letter) {
        case 'a': {
            std::uint8_t address[4];
            value.type = client::ValueType::IpAddress;
            // The address is only checked; the value keeps the text as given.
            value.value = text;
            return readIpv4(text, address) || refuse(type, "a dotted IPv4 address (192.0.2.7)", text, why);
        }
        case 'o': {
            if (!isStrictOid(text)) return refuse(type, "a dotted identifier (1.3.6.1.4.1.32473)", text, why);
            value.type = client::ValueType::ObjectIdentifier;
            const SnmpOid oid(text.c_str());
            // The identifier is stored as SnmpOid writes it back, or as given when it gives no
            // text.
            value.value = oid.toText() != nullptr ? oid.toText() : text;
            return true;
        }
        case 's':
            value.type = client::ValueType::OctetString;
            value.value = text;
            return text.size() <= kMostBytes || refuse(type, "a string of at most 65535 bytes", text, why);
        case 'x':
            value.type = client::ValueType::OctetString;
            return readHex(text, value.value) ||
                   refuse(type, "bytes as pairs of hexadecimal digits (00163e0a1b2c or 00:16:3e:0a:1b:2c)", text, why);
        case 'd':
            value.type = client::ValueType::OctetString;
            return readDecimal(text, value.value) ||
                   refuse(type, "bytes as numbers from 0 to 255 apart by dots or blanks (192.168.1.1)", text, why);
        case 'b':
            value.type = client::ValueType::OctetString;
            return readBits(text, value.value) ||
                   refuse(type, "the numbers of the bits set, apart by commas or blanks (0,3,9)", text, why);
        // n and the Opaque letters are known letters that are refused, each with a message of its
        // own, not the generic one.
        case 'n':
            why = "the type n (NULL) sets nothing: quillow-set writes values of the types i u c C t a o s x d b";
            return false;
        case 'U':
        case 'I':
        case 'F':
        case 'D':
            why = "the type " + type +
                  " (a 64-bit number or floating point inside an Opaque) is not written: quillow-set writes values "
                  "of the types i u c C t a o s x d b";
            return false;
        default: why = "the type " + shownArgument(type) + " is none of i u c C t a o s x d b"; return false;
    }
}

}  // namespace tools
}  // namespace quillow
