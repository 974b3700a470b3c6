// SPDX-License-Identifier: MIT
// The values a Set carries, made from the caller's texts.
#pragma once

#include "../values/value.h"
#include "request.h"

namespace quillow {
namespace client {

// A new value of the type from its text, or null when the text does not fit
// the type (`outOfMemory` false) or the allocation failed (true). Numbers
// and addresses are read strictly: a typing error is refused rather than
// read as some other number.
SnmpValue* makeSetValue(const SetValue& value, bool& outOfMemory);

}  // namespace client
}  // namespace quillow
