// SPDX-License-Identifier: MIT
#include "secret_bytes.h"

#include <cstring>
#include <new>
#include <utility>

namespace quillow {
namespace security {

void wipeBytes(void* data, std::size_t size) {
    // Stores through a volatile pointer are observable behaviour, which the
    // optimiser must keep although nothing reads the bytes afterwards.
    volatile std::uint8_t* bytes = static_cast<volatile std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

SecretBytes::~SecretBytes() { clear(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool SecretBytes::allocate(std::size_t size) {
    clear();
    if (size == 0) return true;
    bytes_ = new (std::nothrow) std::uint8_t[size]();
    if (bytes_ == nullptr) return false;
    size_ = size;
    return true;
}

bool SecretBytes::assign(ByteView bytes) {
    // The source may lie inside this very block; it is copied out first.
    SecretBytes copy;
    if (!copy.allocate(bytes.size)) {
        clear();
        return false;
    }
    if (bytes.size > 0) std::memcpy(copy.bytes_, bytes.data, bytes.size);
    *this = std::move(copy);
    return true;
}

void SecretBytes::clear() {
    if (bytes_ != nullptr) {
        wipeBytes(bytes_, size_);
        delete[] bytes_;
    }
    bytes_ = nullptr;
    size_ = 0;
}

}  // namespace security
}  // namespace quillow
