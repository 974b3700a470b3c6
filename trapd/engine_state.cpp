// SPDX-License-Identifier: MIT
#include "engine_state.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

#include "users.h"

namespace quillow {
namespace trapd {

namespace {

namespace fs = std::filesystem;

// 32473 with the top bit set, then the format: bytes of the engine's choosing.
constexpr std::uint8_t kEngineIdPrefix[] = {0x80, 0x00, 0x7E, 0xD9, 0x05};
// Four 32-bit draws, with the 5-byte prefix, give a 21-byte engine ID.
constexpr std::size_t kRandomBytes = 16;
// A state file is a few lines; anything longer is another file.
constexpr std::uintmax_t kMaxStateFileSize = 4096;

std::string systemReason(const std::error_code& code) { return code.message(); }

// Writes the text beside the file, then puts it in the file's place, so that
// the file holds either the old state or the new one whole.
bool writeState(const std::string& path, const std::string& text, std::string& reason) {
    // A stale ".new" left by an earlier failed write is truncated and reused.
    const std::string temporary = path + ".new";
    {
        // The stream lives in its own block so it is closed before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            reason = temporary + ": " + std::strerror(errno);
            return false;
        }
        out << text;
        // Flushing first surfaces a write error here, before the rename. On such an error the
        // partial temporary file is removed.
        out.flush();
        if (!out) {
            reason = temporary + ": cannot be written";
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        // Where a rename does not replace a file that is there (some Windows
        // run-times), the old one goes first: a crash in between leaves no
        // file, which the next start takes for a first start.
        std::error_code removed;
        // The removal's own error is ignored: if it failed, the second rename reports it.
        fs::remove(path, removed);
        code.clear();
        fs::rename(temporary, path, code);
    }
    // On failure the temporary file is removed, and whatever state file is still in place stays.
    if (code) {
        reason = path + ": " + systemReason(code);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t LocalEngine::timeAt(std::int64_t monotonicMs) const {
    // Integer division truncates. For example, start 5000 and now 12999 give 7 seconds; an earlier
    // time gives 0; the result is capped at kMaxBoots.
    const std::int64_t seconds = (monotonicMs - startMs) / 1000;
    if (seconds <= 0) return 0;
    return seconds >= static_cast<std::int64_t>(kMaxBoots) ? kMaxBoots : static_cast<std::uint32_t>(seconds);
}

std::string makeEngineId() {
    std::string id(reinterpret_cast<const char*>(kEngineIdPrefix), sizeof kEngineIdPrefix);
    // The system's source of randomness: an engine ID needs to be unique,
    // not secret, and this serves on every platform.
    std::random_device random;
    for (std::size_t i = 0; i < kRandomBytes; i += 4) {
        const std::uint32_t word = random();
        // Each word is appended low byte first.
        for (std::size_t k = 0; k < 4; ++k) id += static_cast<char>((word >> (8 * k)) & 0xFF);
    }
    return id;
}

LocalEngine transientEngine(std::int64_t startMs) {
    LocalEngine engine;
    engine.engineId = makeEngineId();
    engine.boots = 1;
    engine.startMs = startMs;
    return engine;
}

// The lines match what parseEngineState reads: a keyword and one value per line, with '#' lines as
// comments.
std::string engineStateText(const LocalEngine& engine) {
    return "# quillow-trapd's SNMPv3 engine: its engine ID, and how often it has started.\n"
           "# Written at every start; senders of informs localise their keys with the ID.\n"
           "engineId " +
           hexText(engine.engineId) + "\nboots " + std::to_string(engine.boots) + "\n";
}

// Each keyword is accepted once. A repeat, an unknown keyword, a missing value or a third word
// makes the text invalid. Outputs may be partly assigned when this returns false.
bool parseEngineState(const std::string& text, std::string& engineId, std::uint32_t& boots) {
    std::istringstream lines(text);
    std::string line;
    bool haveId = false, haveBoots = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword, value, extra;
        if (!(words >> keyword) || keyword[0] == '#') continue;
        if (!(words >> value) || (words >> extra)) return false;
        if (keyword == "engineId" && !haveId) {
            if (!parseEngineId(value, engineId)) return false;
            haveId = true;
        } else if (keyword == "boots" && !haveBoots) {
            // At most ten digits keeps stoull far from overflow; the range check then refuses 0
            // and anything above kMaxBoots.
            if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            const unsigned long long number = std::stoull(value);
            if (number < 1 || number > kMaxBoots) return false;
            boots = static_cast<std::uint32_t>(number);
            haveBoots = true;
        } else {
            return false;
        }
    }
    return haveId && haveBoots;
}

bool startEngine(const std::string& path, std::int64_t startMs, LocalEngine& engine, std::string& note,
                 std::string& error) {
    engine = LocalEngine();
    engine.startMs = startMs;
    note.clear();
    // Replaces the engine whole and always returns true, so the run continues with an ID that is
    // never written to the file.
    auto forThisRun = [&](const std::string& why) {
        engine = transientEngine(startMs);
        note = why + ": the SNMPv3 engine ID " + hexText(engine.engineId) +
               " serves this run alone (senders of informs discover it again)";
        return true;
    };
    if (path.empty()) return forThisRun("no state file");

    std::error_code code;
    const fs::file_status status = fs::status(path, code);
    std::string text;
    // A missing file is a first start: `text` stays empty and is treated as blank below.
    if (status.type() == fs::file_type::not_found) {
        // The first start.
    } else if (code) {
        return forThisRun("the state file " + path + " cannot be read (" + systemReason(code) + ")");
    } else {
        // The size is asked only of a regular file. A directory, a device or a file over 4096
        // bytes is refused untouched.
        const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, code) : 0;
        if (!fs::is_regular_file(status) || code || size > kMaxStateFileSize) {
            error = path + ": not an engine state file of quillow-trapd (it is left as it is)";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return forThisRun("the state file " + path + " cannot be read (" + std::strerror(errno) + ")");
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return forThisRun("the state file " + path + " cannot be read");
    }

    // A file of only whitespace is taken as a write cut short, the same as a missing one.
    bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (!blank) {
        if (!parseEngineState(text, engine.engineId, engine.boots)) {
            error = path + ": not an engine state file of quillow-trapd (it is left as it is)";
            return false;
        }
        // Stored boots of 2147483646 or more give a new engine ID rather than a raise to
        // kMaxBoots.
        if (engine.boots >= kMaxBoots - 1) {
            note = "the engine's boots reached their end: a new engine ID is made";
            blank = true;
        } else {
            ++engine.boots;
        }
    }
    if (blank) {
        engine.engineId = makeEngineId();
        engine.boots = 1;
        // A note already set by the boots branch is kept.
        if (note.empty()) note = "a new SNMPv3 engine ID is made and kept in " + path;
    }
    std::string reason;
    // The raised boots must be on disk before the ID serves this run. If the write fails, a
    // transient engine replaces the kept ID.
    if (!writeState(path, engineStateText(engine), reason)) {
        return forThisRun("the state file cannot be written (" + reason + ")");
    }
    return true;
}

}  // namespace trapd
}  // namespace quillow
