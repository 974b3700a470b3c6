// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "../values/strict.h"
#include "outcome.h"
#include "progress.h"

namespace quillow {
namespace tools {

namespace {

// Output is written once this much is held: a few system calls for a walk
// of thousands of objects, and little memory.
constexpr std::size_t kFlushAt = 64 * 1024;

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// form, no surrogate, nothing above U+10FFFF (the table of Unicode's
// chapter 3, "Well-Formed UTF-8 Byte Sequences").
std::size_t utf8Sequence(const unsigned char* at, std::size_t left) {
    // The lead byte sets the length and narrows the range of the second byte only: E0 needs A0 to
    // BF, which shuts out overlong three-byte forms; ED stops at 9F, which shuts out the
    // surrogates; F0 needs 90 or more, which shuts out overlong four-byte forms; F4 stops at 8F,
    // which keeps to U+10FFFF. C0, C1, F5 to FF and a stray continuation byte as lead all give 0.
    const unsigned char b = at[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (left < length) return 0;
    if (at[1] < low || at[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at[i] < 0x80 || at[i] > 0xBF) return 0;
    }
    return length;
}

}  // namespace

void appendJsonString(std::string& out, const char* text, std::size_t size) {
    static const char kHex[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < size) {
        const unsigned char c = bytes[at];
        if (c >= 0x80) {
            const std::size_t length = utf8Sequence(bytes + at, size - at);
            if (length == 0) {
                out += "\\ufffd";
                ++at;
            } else {
                out.append(text + at, length);
                at += length;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
                    out.append(escaped, sizeof escaped);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++at;
    }
}

// Ticks are hundredths of a second. The hours are not padded, and "day" is singular only for
// exactly one: 360000 gives "1:00:00.00" with no days part.
std::string durationText(std::uint32_t ticks) {
    const std::uint32_t days = ticks / 8640000;
    const std::uint32_t hours = ticks / 360000 % 24;
    const std::uint32_t minutes = ticks / 6000 % 60;
    const std::uint32_t seconds = ticks / 100 % 60;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%u:%02u:%02u.%02u", static_cast<unsigned>(hours),
                  static_cast<unsigned>(minutes), static_cast<unsigned>(seconds), static_cast<unsigned>(ticks % 100));
    if (days == 0) return clock;
    return std::to_string(days) + (days == 1 ? " day, " : " days, ") + clock;
}

void LineFormat::start(std::string& out, const std::string& agent, const std::string& oid) const {
    // JSON leaves the object open after the oid, for value() or error() to add their fields and
    // close it.
    if (json_) {
        out += "{\"agent\":\"";
        appendJsonString(out, agent);
        out += "\",\"oid\":\"";
        appendJsonString(out, oid);
        out += '"';
        return;
    }
    // The agent prefix comes before every text form, ValueOnly included.
    if (agentPrefix_) {
        out += agent;
        out += ' ';
    }
    if (form_ == LineForm::ValueOnly) return;
    out += oid;
    out += form_ == LineForm::Quick ? " " : " = ";
}

void LineFormat::value(std::string& out, const std::string& agent, const std::string& oid, const char* type,
                       const std::string& text) const {
    start(out, agent, oid);
    if (json_) {
        out += ",\"type\":\"";
        appendJsonString(out, type, std::strlen(type));
        out += "\",\"value\":\"";
        appendJsonString(out, text);
        out += "\"}\n";
        return;
    }
    if (form_ == LineForm::Full) {
        out += type;
        out += ": ";
    }
    out += text;
    std::uint64_t ticks = 0;
    // Only a text line whose type name is exactly "TimeTick" and whose text reads as a whole
    // number of at most 32 bits gets a duration. Any other text is printed alone.
    if (durations_ && std::strcmp(type, "TimeTick") == 0 && readUnsigned(text, 0, 0xFFFFFFFFu, ticks)) {
        out += " (";
        out += durationText(static_cast<std::uint32_t>(ticks));
        out += ')';
    }
    out += '\n';
}

void LineFormat::error(std::string& out, const std::string& agent, const std::string& oid, const char* reason) const {
    start(out, agent, oid);
    if (json_) {
        out += ",\"error\":\"";
        appendJsonString(out, reason, std::strlen(reason));
        out += "\"}\n";
        return;
    }
    out += "error: ";
    out += reason;
    out += '\n';
}

bool Output::flush() {
    // Once a write has failed, every later flush writes nothing and reports the failure again.
    if (error_ != 0) return false;
    if (buffer_.empty()) return true;
    // The progress line is cleared before the write, so that standard output starts on a clean
    // line.
    if (progress_ != nullptr) progress_->hide();
    // errno is cleared first, so a value left by an earlier call is not taken as this write's
    // reason.
    errno = 0;
    const std::size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    if (written == buffer_.size() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        buffer_.clear();
        return true;
    }
    // Some platforms leave no errno behind a failed stream write.
    error_ = errno != 0 ? errno : EIO;
    // What could not be written is dropped.
    buffer_.clear();
    return false;
}

// Below 64 KiB nothing is written, and the result only tells whether an earlier write failed.
bool Output::flushIfLarge() { return buffer_.size() < kFlushAt ? error_ == 0 : flush(); }

int Output::finish(int status) {
    // The result of flush is not needed here: a failure shows in error_, which is read just below.
    flush();
    if (error_ == 0) return status;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", program_, std::strerror(error_));
    return kExitOutputFailed;
}

}  // namespace tools
}  // namespace quillow
