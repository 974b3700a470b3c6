// SPDX-License-Identifier: MIT
// Runs of bytes that belong to someone else: a received datagram read in
// place, or a text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillow {

// Bytes by where they start and how many there are.
struct ByteSpan {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// A run of bytes inside an encoding, by where it starts and how long it is.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
};

}  // namespace quillow
