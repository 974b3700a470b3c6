// SPDX-License-Identifier: MIT
#include "support/netsnmp.h"

#include <cstdio>
#include <memory>

namespace quillow {
namespace test {

namespace {

// Tab, line feed, carriage return and the ASCII range from space to tilde count as printable; any
// other byte makes a string show in hexadecimal.
bool printable(unsigned byte) { return byte == 9 || byte == 10 || byte == 13 || (byte >= 0x20 && byte <= 0x7E); }

// A string as net-snmp shows it with -Ox ("6C 6F"), as the library prints it.
// The bytes of net-snmp's hexadecimal text ("00 FF 41").
std::vector<unsigned> bytesOfHex(const std::string& hex) {
    std::vector<unsigned> bytes;
    // Each byte takes two digits and a space, so reading two characters at every third position
    // covers "00 FF 41" at 0, 3 and 6; the loop runs while i is below the text's size.
    for (std::size_t i = 0; i + 1 < hex.size() + 1; i += 3) {
        bytes.push_back(static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Whether the library shows these bytes in hexadecimal: some byte is not
// printable (a single NUL at the very end allowed).
bool shownInHex(const std::vector<unsigned>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only the last byte may be NUL: "41 42 00" stays text, while "41 00 42" or "00 41" turn
        // to hexadecimal.
        if (!printable(bytes[i]) && !(i + 1 == bytes.size() && bytes[i] == 0)) return true;
    }
    return false;
}

std::string fromHex(const std::string& hex) {
    const std::vector<unsigned> bytes = bytesOfHex(hex);
    const bool binary = shownInHex(bytes);
    std::string text;
    char digits[3];
    // In hexadecimal every byte is kept, a trailing NUL too, so "00 41" gives "0041"; as text a
    // trailing NUL is dropped, so "41 42 00" gives "AB".
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (binary) {
            std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
            text += digits;
        } else if (!(i + 1 == bytes.size() && bytes[i] == 0)) {
            text += static_cast<char>(bytes[i]);
        }
    }
    return text;
}

}  // namespace

std::string netSnmpCommand(const std::string& tool, const std::string& version, const std::string& community,
                           const std::string& target, const std::string& extra, const std::string& oids) {
    // -m '' loads no MIB modules, so identifiers and types come out in the numeric, untranslated
    // forms that readNetSnmp parses.
    return tool + " -m '' -On -Oe -Ot -Ox " + extra + " -v" + version + " -c " + community + " " + target + " " + oids +
           " 2>/dev/null";
}

std::map<std::string, NetSnmpObject> readNetSnmp(const std::string& command, std::vector<std::string>* order) {
    std::map<std::string, NetSnmpObject> seen;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (pipe == nullptr) return seen;
    char line[8192];
    std::string last;
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const std::size_t equals = text.find(" = ");
        // A long string goes on over further lines, 16 bytes each.
        if ((equals == std::string::npos || text[0] != '.') && !last.empty() && !text.empty()) {
            seen[last].value += " " + text;
            continue;
        }
        if (equals == std::string::npos || text[0] != '.') continue;
        const std::string oid = text.substr(1, equals - 1);
        std::string rest = text.substr(equals + 3);
        NetSnmpObject s;
        const std::size_t colon = rest.find(": ");
        // The "TYPE: VALUE" form counts only when the colon comes before any space; "= 12345" from
        // -Ot has none, and an empty string prints as "" with no type, read here as an empty
        // Hex-STRING.
        if (colon != std::string::npos && rest.find(' ') > colon) {
            s.type = rest.substr(0, colon);
            s.value = rest.substr(colon + 2);
        } else {
            s.type = rest == "\"\"" ? "Hex-STRING" : "Timeticks";
            s.value = rest == "\"\"" ? "" : rest;
        }
        // An identifier printed twice keeps its later value in the map but appears twice in order.
        if (order != nullptr) order->push_back(oid);
        seen[oid] = s;
        last = oid;
    }
    return seen;
}

LibraryType libraryType(const NetSnmpObject& object) {
    static const std::map<std::string, LibraryType> map = {
        {"INTEGER", {"Integer", true}}, {"STRING", {"String", true}},       {"Hex-STRING", {"String", true}},
        {"OID", {"OID", true}},         {"IpAddress", {"IpAddress", true}}, {"Counter32", {"Counter", false}},
        {"Gauge32", {"Gauge", false}},  {"Timeticks", {"TimeTick", false}}, {"Counter64", {"Counter64", false}},
    };
    const auto found = map.find(object.type);
    // An empty Hex-STRING has no bytes, so it stays "String"; a type missing from the map gives an
    // empty name and stable false.
    if (object.type == "Hex-STRING" && shownInHex(bytesOfHex(object.value))) return {"HexString", true};
    return found != map.end() ? found->second : LibraryType();
}

std::string asLibraryPrints(const NetSnmpObject& object) {
    if (object.type == "Hex-STRING") return fromHex(object.value);
    // -On prints ".1.3.6.1...", so dropping the first character gives "1.3.6.1...".
    if (object.type == "OID") return object.value.substr(1);
    return object.value;
}

}  // namespace test
}  // namespace quillow
