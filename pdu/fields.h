// SPDX-License-Identifier: MIT
// Helpers for PDU header fields held as optional owned values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "../ber/ber.h"

namespace quillow {
namespace fields {

template <typename Value>
std::size_t sizeOf(const std::unique_ptr<Value>& field) {
    return field != nullptr ? field->encodedSize() : 0;
}

template <typename Value>
void encodeIfPresent(const std::unique_ptr<Value>& field, std::uint8_t*& out) {
    if (field != nullptr) field->encode(out);
}

// Deletes the field's value, then makes the new one; the field is absent if
// that allocation fails.
template <typename Value, typename Argument>
void replace(std::unique_ptr<Value>& field, Argument argument) {
    field.reset();
    field.reset(new (std::nothrow) Value(argument));
}

// The field's number as the caller's type, or 0 when the field is absent.
template <typename Number, typename Value>
Number numberOf(const std::unique_ptr<Value>& field) {
    return field != nullptr ? static_cast<Number>(field->getValue()) : 0;
}

template <typename Value>
const char* textOf(const std::unique_ptr<Value>& field) {
    return field != nullptr ? field->toText() : nullptr;
}

// Reads a tag and, when it is the expected one, the field's new value after
// it, in place; any other tag leaves the field as it was, with the cursor
// just past that tag.
template <typename Value>
void decode(DecodeCursor& cursor, std::uint8_t tag, Value& field) {
    if (berReadTag(cursor) != tag || cursor.bad()) return;
    field.read(cursor);
}

// The same for a field that may be absent. A value that cannot be allocated
// marks the cursor bad. A field that is there already re-reads itself in
// place, which saves a trip through the allocator.
template <typename Value>
void decode(DecodeCursor& cursor, std::uint8_t tag, std::unique_ptr<Value>& field) {
    if (berReadTag(cursor) != tag || cursor.bad()) return;
    if (field != nullptr) {
        field->read(cursor);
        return;
    }
    Value* decoded = new (std::nothrow) Value(cursor);
    if (decoded == nullptr) {
        cursor.markBad();
        return;
    }
    field.reset(decoded);
}

}  // namespace fields
}  // namespace quillow
