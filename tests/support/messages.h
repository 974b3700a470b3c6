// SPDX-License-Identifier: MIT
// The library's messages as the tests build and read them: the quillow
// tool's request, and everything a reader can ask of a message as one text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "message/message.h"

namespace quillow {
namespace test {

// Fills a GetRequest message made with (kTagGetRequest, 0) the way the
// quillow tool fills its request: the community (null keeps the default
// one), the request-id and one binding of the identifier with no value.
void fillToolRequest(SnmpMessage& request, const char* community, std::int32_t requestId, const char* oid);
std::unique_ptr<SnmpMessage> makeToolRequest(const char* community, std::int32_t requestId, const char* oid);

// A text, quoted, or null.
std::string orNull(const char* text);

// Everything a reader can ask of a decoded message, as one text, so that two
// messages can be compared field by field and a difference shows where it is.
std::string describe(const SnmpMessage& message);

}  // namespace test
}  // namespace quillow
