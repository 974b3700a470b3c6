// SPDX-License-Identifier: MIT
// The seeds of the SNMPv3 fuzz target, which make_corpus writes (--v3).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/wire.h"

namespace quillow {
namespace seeds {

// The binding lists the community seeds use, shared so that both kinds of
// seed carry every value tag.
struct Bindings {
    std::vector<wire::Bytes> request;       // names with NULL values
    std::vector<wire::Bytes> everyValue;    // one binding of every value tag
    std::vector<wire::Bytes> notification;  // sysUpTime.0, snmpTrapOID.0, then every value
};

// Well-formed v3 datagrams with every header, USM and context field, every
// PDU a v3 message carries, both forms of msgData; and ScopedPDUs alone, as
// the plaintext of an encrypted message.
std::map<std::string, wire::Bytes> v3Seeds(const Bindings& bindings);

}  // namespace seeds
}  // namespace quillow
