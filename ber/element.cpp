// SPDX-License-Identifier: MIT
#include "element.h"

#include "arena.h"

namespace quillow {

// The throwing form leaves failure handling to allocateElementOrThrow; the nothrow form must not
// throw, so it returns whatever allocateElement gives.
void* BerElement::operator new(std::size_t size) { return detail::allocateElementOrThrow(size); }
void* BerElement::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return detail::allocateElement(size);
}
// Both deletes release through releaseElement, so a block from either new comes back the same way.
void BerElement::operator delete(void* block) noexcept { detail::releaseElement(block); }
void BerElement::operator delete(void* block, const std::nothrow_t&) noexcept { detail::releaseElement(block); }

}  // namespace quillow
