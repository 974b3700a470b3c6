// SPDX-License-Identifier: MIT
// pysnmp as the tests' independent implementation of the user-based
// security model: security/pysnmp_usm.py, run at test time with Debian's
// Python, prints what pysnmp makes of the arguments. Not on Windows, whose
// tests run under wine without Python.
#pragma once

#ifdef QUILLOW_PYSNMP_USM

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quillow {
namespace test {

// Lower case without blanks, as the script reads and prints bytes.
inline std::string plainHex(const std::uint8_t* bytes, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

inline std::string plainHex(const std::vector<std::uint8_t>& bytes) { return plainHex(bytes.data(), bytes.size()); }

// The lines the script prints for one command and its arguments (none of
// which may hold a blank or a quote); a script that fails fails the test.
inline std::vector<std::string> pysnmp(const std::string& commandAndArguments) {
    const std::string command = std::string(QUILLOW_PYTHON3) + " " + QUILLOW_PYSNMP_USM + " " + commandAndArguments;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command.substr(0, 200);
        return lines;
    }
    std::string line;
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    EXPECT_EQ(pclose(pipe), 0) << command.substr(0, 200);
    return lines;
}

}  // namespace test
}  // namespace quillow

#endif
