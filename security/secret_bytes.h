// SPDX-License-Identifier: MIT
// Bytes that must not outlive their use, such as keys and passwords, and a
// view of bytes held elsewhere, such as an engine ID or a datagram.
#pragma once

#include <quillow/export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillow {
namespace security {

// Bytes owned by someone else, for as long as the call that takes them. A
// password and an engine ID are bytes, not text: they are compared and
// hashed byte for byte.
struct ByteView {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    ByteView() = default;
    ByteView(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}
    ByteView(const std::vector<std::uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}
    ByteView(const std::string& text) : data(reinterpret_cast<const std::uint8_t*>(text.data())), size(text.size()) {}
};

// Zeroes `size` bytes with stores that the compiler may not leave out, even
// when the bytes are never read again.
QUILLOW_API void wipeBytes(void* data, std::size_t size);

// A block of secret bytes on the heap that zeroes itself before it frees
// it: when it is destroyed, cleared, or given new content. It moves (the
// block changes owner, no byte is copied) but does not copy, so that a key
// exists in as few places as the code asks for. Memory that runs out makes
// assign() and allocate() return false and leave the block empty; nothing
// throws.
class QUILLOW_API SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // A copy of the given bytes.
    bool assign(ByteView bytes);
    // `size` zero bytes, to be written through data().
    bool allocate(std::size_t size);
    void clear();

    const std::uint8_t* data() const { return bytes_; }
    std::uint8_t* data() { return bytes_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ByteView view() const { return ByteView(bytes_, size_); }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace security
}  // namespace quillow
