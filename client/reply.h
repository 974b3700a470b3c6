// SPDX-License-Identifier: MIT
// A reply's bindings as the caller reads them: names and values made into
// texts straight from the received bytes.
#pragma once

#include <string>

#include "../message/reply_reader.h"
#include "result.h"

namespace quillow {
namespace client {

// The binding's name in dotted text (its content must be a well-formed
// identifier). Throws std::bad_alloc when the text cannot be held.
void readName(const ByteSpan& name, std::string& text);

// The value of the binding as the library's value classes read and print
// it: its type name, its text exactly as the quillow tool prints it, the
// tag it came with and the exception it stands for. Throws std::bad_alloc
// when a text cannot be made.
void readValue(const BindingSpan& span, Binding& binding);

// The exception a received tag stands for, or None.
Exception exceptionOf(std::uint8_t receivedTag);

}  // namespace client
}  // namespace quillow
