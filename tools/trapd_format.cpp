// SPDX-License-Identifier: MIT
#include "trapd_format.h"

#include <cstdio>

#include "output.h"

namespace quillow {
namespace tools {

namespace {

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar),
// done by hand: gmtime is not thread-safe, and its safe forms differ between
// POSIX and Windows.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Shifts the count to start at 0000-03-01, so each counted year ends with the leap day; 719468
    // is the number of days from then to 1970-01-01.
    days += 719468;
    // An era is 400 years of 146097 days; subtracting 146096 first makes the division round down
    // for negative counts.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The year within the era, 0 to 399, from the day within it, taking out the leap days of every
    // 4th, 100th and 400th year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March, 0 to 11.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Indexes 10 and 11 are January and February, which belong to the next calendar year, hence
    // the +1 to the year.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // Traced for days 0: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10, day
    // 1, month 1, year 369 + 1600 + 1 = 1970.
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

void appendNumber(std::string& out, std::int64_t value) { out += std::to_string(value); }

// One text of the text form, escaped so that it cannot end the line.
void appendText(std::string& out, const std::string& text) {
    // Only control bytes and backslash are escaped; bytes of 0x80 and above pass unchanged, so
    // UTF-8 text stays as it is.
    static const char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The range test uses the unsigned byte, since char may be signed; byte 0x01 is
                // written as a backslash, x, 0 and 1.
                if (byte < 0x20 || byte == 0x7F) {
                    const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0x0F]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out += c;
                }
        }
    }
}

// Each field begins with a comma, so the object must already hold a first field; appendJsonLine
// starts it with time.
void appendJsonField(std::string& out, const char* key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":\"";
    appendJsonString(out, value);
    out += '"';
}

void appendJsonNumber(std::string& out, const char* key, std::int64_t value) {
    out += ",\"";
    out += key;
    out += "\":";
    appendNumber(out, value);
}

// IPv6 addresses go in brackets so the port's colon stands apart from the address's own:
// [2001:db8::1]:162.
void appendSender(std::string& out, const trapd::Notification& n) {
    if (n.sender.family == sockets::Family::IPv6) {
        out += '[';
        out += n.senderAddress;
        out += ']';
    } else {
        out += n.senderAddress;
    }
    out += ':';
    appendNumber(out, n.sender.port);
}

}  // namespace

void appendIsoTime(std::string& out, std::int64_t unixMs) {
    // Division truncates toward zero, so a negative time is moved back a day: -1 gives day -1 and
    // rest 86399999, written as 1969-12-31T23:59:59.999Z.
    std::int64_t days = unixMs / 86400000;
    std::int64_t rest = unixMs % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char text[40];
    // %04lld pads years below 1000 to four digits; snprintf cuts the text at the buffer's size
    // rather than writing past it.
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(year), month, day,
                  static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                  static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
    out += text;
}

// Fields in a fixed order, each text through appendText so the line holds no line break of its
// own; it ends with one newline.
void appendTextLine(std::string& out, const trapd::Notification& n) {
    appendIsoTime(out, n.receivedMs);
    out += ' ';
    appendSender(out, n);
    out += " v";
    out += trapd::versionText(n.version);
    out += ' ';
    out += trapd::kindText(n.kind);
    // For SNMPv3 securityName holds the user; for SNMPv1 and SNMPv2c the same field holds the
    // community.
    if (n.version == trapd::Version::V3) {
        out += " user=";
        appendText(out, n.securityName);
        out += " level=";
        out += trapd::securityLevelText(n.securityLevel);
        if (n.kind != trapd::Kind::Inform) {
            out += " engineId=";
            out += trapd::hexText(n.engineId);
        }
        out += " contextEngineId=";
        out += trapd::hexText(n.contextEngineId);
        out += " contextName=";
        appendText(out, n.contextName);
    } else {
        out += " community=";
        appendText(out, n.securityName);
    }
    out += " uptime=";
    appendNumber(out, n.uptime);
    out += " trapOid=";
    appendText(out, n.trapOid);
    if (n.kind == trapd::Kind::V1Trap) {
        out += " enterprise=";
        appendText(out, n.enterprise);
        out += " agent=";
        appendText(out, n.agentAddress);
        out += " generic=";
        appendNumber(out, n.genericTrap);
        out += " specific=";
        appendNumber(out, n.specificTrap);
    }
    if (n.kind == trapd::Kind::Inform) {
        out += " requestId=";
        appendNumber(out, n.requestId);
    }
    // Each binding follows " | "; one with an exception shows that text in place of its type and
    // value.
    for (const trapd::Binding& b : n.bindings) {
        out += " | ";
        appendText(out, b.oid);
        if (b.exception != nullptr) {
            out += " = error: ";
            out += b.exception;
        } else {
            out += " = ";
            out += b.type;
            out += ": ";
            appendText(out, b.value);
        }
    }
    out += '\n';
}

// The object opens with time, so every later field can begin with a comma; texts go through
// appendJsonString, numbers are written bare.
void appendJsonLine(std::string& out, const trapd::Notification& n) {
    out += "{\"time\":\"";
    appendIsoTime(out, n.receivedMs);
    out += '"';
    appendJsonField(out, "address", n.senderAddress);
    appendJsonNumber(out, "port", n.sender.port);
    appendJsonField(out, "version", trapd::versionText(n.version));
    if (n.version == trapd::Version::V3) {
        appendJsonField(out, "user", n.securityName);
        appendJsonField(out, "securityLevel", trapd::securityLevelText(n.securityLevel));
        // An inform's engine ID is this receiver's own: it tells nothing.
        if (n.kind != trapd::Kind::Inform) appendJsonField(out, "engineId", trapd::hexText(n.engineId));
        appendJsonField(out, "contextEngineId", trapd::hexText(n.contextEngineId));
        appendJsonField(out, "contextName", n.contextName);
    } else {
        appendJsonField(out, "community", n.securityName);
    }
    appendJsonField(out, "kind", trapd::kindText(n.kind));
    appendJsonNumber(out, "uptime", n.uptime);
    appendJsonField(out, "trapOid", n.trapOid);
    if (n.kind == trapd::Kind::V1Trap) {
        appendJsonField(out, "enterprise", n.enterprise);
        appendJsonField(out, "agentAddress", n.agentAddress);
        appendJsonNumber(out, "genericTrap", n.genericTrap);
        appendJsonNumber(out, "specificTrap", n.specificTrap);
    }
    if (n.kind == trapd::Kind::Inform) appendJsonNumber(out, "requestId", n.requestId);
    out += ",\"bindings\":[";
    // `first` puts commas between binding objects only; with no bindings the array is written as
    // [].
    bool first = true;
    for (const trapd::Binding& b : n.bindings) {
        out += first ? "{\"oid\":\"" : ",{\"oid\":\"";
        first = false;
        appendJsonString(out, b.oid);
        out += '"';
        if (b.exception != nullptr) {
            appendJsonField(out, "error", b.exception);
        } else {
            appendJsonField(out, "type", b.type);
            appendJsonField(out, "value", b.value);
        }
        out += '}';
    }
    // Closes the array and the object and ends the line, so each notification is one line of JSON.
    out += "]}\n";
}

}  // namespace tools
}  // namespace quillow
