// SPDX-License-Identifier: MIT
// What net-snmp's command-line tools (snmpget, snmpwalk, snmpbulkwalk) read
// from an agent, as the tests compare it with what Quillow reads: run with
// numeric identifiers (-On), numbers for enumerations (-Oe) and time ticks
// (-Ot), and every string in hexadecimal (-Ox). Linux only (it runs them
// through popen).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quillow {
namespace test {

// One object as net-snmp's tools print it: "OID = TYPE: VALUE", or
// "OID = N" for time ticks.
struct NetSnmpObject {
    std::string type;   // net-snmp's type: INTEGER, Hex-STRING, OID, ...
    std::string value;  // as printed; a long string's further lines joined
};

// The command line of net-snmp's `tool` for the version ("1" or "2c"),
// community, target (net-snmp's form: "127.0.0.1", "udp6:[::1]:161"),
// extra options and identifiers, its error output dropped.
std::string netSnmpCommand(const std::string& tool, const std::string& version, const std::string& community,
                           const std::string& target, const std::string& extra, const std::string& oids);

// Runs the command and reads what it printed, by identifier (without the
// leading dot); `order` gets the identifiers in the order printed.
std::map<std::string, NetSnmpObject> readNetSnmp(const std::string& command, std::vector<std::string>* order);

// The library's type name for what net-snmp read ("" for a type it has none
// for; "HexString" for a string the library shows in hexadecimal), and
// whether values of the type stay the same between two reads.
struct LibraryType {
    std::string name;
    bool stable = false;
};
LibraryType libraryType(const NetSnmpObject& object);

// The value's text as the library prints it: a string's bytes when all are
// printable (a single trailing NUL allowed), otherwise two lowercase
// hexadecimal digits a byte; an identifier without its leading dot; other
// values as net-snmp prints them.
std::string asLibraryPrints(const NetSnmpObject& object);

}  // namespace test
}  // namespace quillow
