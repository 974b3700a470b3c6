// SPDX-License-Identifier: MIT
// Writes messages that the library builds, one a line as "NAME HEX", for a
// strict independent BER reader to read back (check.py, with pysnmp). The
// values sit at the edges where a number's top bit is set: a reader that
// takes such content as negative, or refuses it, shows a fault here.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "message/message.h"
#include "message/v3_encode.h"
#include "values/counter64.h"
#include "values/numbers.h"
#include "values/oid.h"
#include "values/strings.h"

namespace {

using namespace quillow;

// Counter, Gauge and Counter64 have no constructor from a number: a value is
// decoded from a zero and then set, as a caller does.
template <typename Value, typename Number>
SnmpValue* number(Number value) {
    // The two bytes are a length of 1 and a content byte of 0x00, the form that follows a tag for
    // the value zero. The decoding constructor reads them, and setValue then puts in the wanted
    // number.
    const std::uint8_t zero[] = {0x01, 0x00};
    DecodeCursor cursor(zero, sizeof zero);
    Value* made = new Value(cursor);
    made->setValue(value);
    return made;
}

// The OID is given as dotted text. A null value is passed for the request varbinds below.
void add(SnmpMessage& message, const char* name, SnmpValue* value) {
    message.addVarbind(makeVarbind(new SnmpOid(name), value));
}

void printBytes(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::printf("%s ", name);
    for (std::uint8_t byte : bytes) std::printf("%02x", byte);
    std::printf("\n");
}

// The buffer is sized by encodedSize first. encode then writes through a cursor that starts at the
// vector's data.
void print(const char* name, const SnmpMessage& message) {
    std::vector<std::uint8_t> bytes(message.encodedSize());
    std::uint8_t* cursor = bytes.data();
    message.encode(cursor);
    printBytes(name, bytes);
}

// The numbers straddle the sign boundary. An unsigned 32-bit value with its top bit set needs a
// leading zero content byte: 2147483648 is 00 80 00 00 00, and TimeTicks 128 is 00 80. Counter64
// is added only when asked; the v1 response leaves it out.
void responseWithNumbers(const char* name, std::int32_t version, bool counter64) {
    SnmpMessage message(kTagGetResponse, version);
    message.setCommunity("harbour");
    message.setRequestId(2147483647);
    add(message, "1.3.6.1.2.1.2.2.1.10.1", number<SnmpCounter>(2147483648u));
    add(message, "1.3.6.1.2.1.2.2.1.10.2", number<SnmpCounter>(4294967295u));
    add(message, "1.3.6.1.2.1.2.2.1.5.1", number<SnmpGauge>(2147483648u));
    add(message, "1.3.6.1.2.1.2.2.1.5.2", number<SnmpGauge>(4294967295u));
    add(message, "1.3.6.1.2.1.1.3.0", new SnmpTimeTicks(2147483648u));
    add(message, "1.3.6.1.2.1.1.3.1", new SnmpTimeTicks(4294967295u));
    add(message, "1.3.6.1.2.1.1.3.2", new SnmpTimeTicks(128));
    add(message, "1.3.6.1.4.1.32473.1", new SnmpInteger(-1));
    // -2147483647 - 1 spells the 32-bit minimum, because the literal 2147483648 does not fit in an
    // int.
    add(message, "1.3.6.1.4.1.32473.2", new SnmpInteger(-2147483647 - 1));
    add(message, "1.3.6.1.4.1.32473.3", new SnmpInteger(2147483647));
    if (counter64) {
        add(message, "1.3.6.1.2.1.31.1.1.1.6.1", number<SnmpCounter64>(std::uint64_t{200}));
        // 2^63 and 2^64-1 both have their top bit set, so each needs nine content bytes.
        add(message, "1.3.6.1.2.1.31.1.1.1.6.2", number<SnmpCounter64>(std::uint64_t{1} << 63));
        add(message, "1.3.6.1.2.1.31.1.1.1.6.3", number<SnmpCounter64>(~std::uint64_t{0}));
        add(message, "1.3.6.1.2.1.31.1.1.1.6.4", number<SnmpCounter64>(std::uint64_t{4294967295u}));
    }
    print(name, message);
}

// The time stamp is where these traps carry the top-bit value.
void v1Trap(const char* name, std::uint32_t timeStamp) {
    SnmpMessage message(kTagTrap, 0);
    message.setCommunity("harbour");
    message.setEnterprise("1.3.6.1.4.1.32473.2.3");
    message.setAgentAddress("192.0.2.1");
    message.setGenericTrap(6);
    message.setSpecificTrap(17);
    message.setTimeStamp(timeStamp);
    add(message, "1.3.6.1.2.1.1.5.0", new SnmpOctetString("core-switch"));
    print(name, message);
}

void v2Trap(const char* name, std::uint32_t timeStamp) {
    SnmpMessage message(kTagTrapV2, 1);
    message.setCommunity("harbour");
    message.setRequestId(4242);
    add(message, "1.3.6.1.2.1.2.2.1.1.7", new SnmpInteger(7));
    message.buildV2TrapVarbinds(timeStamp, "1.3.6.1.4.1.32473.2.3", 6, -1);
    print(name, message);
}

// The SNMPv3 messages: every header and USM field away from its default,
// numbers whose top content bit is set, and each form of msgData.
const std::uint8_t kEngineId[] = {0x80, 0x00, 0x7E, 0xD9, 0x04, 'q', 'u', 'i', 'l', 'l', 'o', 'w'};

// Each number sits at an edge. The low byte of msgId is 0x80, engineBoots 128 needs a leading
// zero, and engineTime is the largest 32-bit signed value. A macLength of 24 matches SHA-256's
// truncated MAC.
V3MessageFields v3Fields(const SnmpMessage* pdu) {
    V3MessageFields f;
    f.msgId = 0x7FFFFF80;
    f.maxSize = 65507;
    f.flags = kV3FlagAuth | kV3FlagReportable;
    f.engineId = ByteSpan{kEngineId, sizeof kEngineId};
    f.engineBoots = 128;
    f.engineTime = 2147483647;
    f.userName = textSpan("harbour");
    f.macLength = 24;
    f.scoped.contextEngineId = f.engineId;
    f.scoped.contextName = textSpan("bridge1");
    f.scoped.pdu = pdu;
    return f;
}

// When the size is zero or encoding fails, the name goes to stderr and no line is printed. The
// reader then finds the message missing rather than malformed.
void printV3(const char* name, const V3MessageFields& fields) {
    std::vector<std::uint8_t> bytes(v3EncodedSize(fields));
    if (bytes.empty() || !encodeV3Message(fields, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: not encoded\n", name);
        return;
    }
    printBytes(name, bytes);
}

void v3Messages() {
    printBytes("v3-discovery-probe", encodeDiscoveryProbe(0x12345678, 0x2A3B4C5D));

    SnmpMessage get(kTagGetRequest, 3);
    // The low byte 0x80 sets the top bit of the request-id's last content byte.
    get.setRequestId(0x01000080);
    add(get, "1.3.6.1.2.1.1.1.0", nullptr);
    add(get, "1.3.6.1.2.1.1.3.0", nullptr);
    printV3("v3-get-auth", v3Fields(&get));

    SnmpMessage bulk(kTagGetBulkRequest, 3);
    GetBulkRequestPdu* bulkPdu = new GetBulkRequestPdu();
    bulkPdu->setRequestId(0x01000081);
    bulkPdu->setNonRepeaters(1);
    bulkPdu->setMaxRepetitions(25);
    // The bulk PDU replaces the message's default PDU, so non-repeaters and max-repetitions reach
    // the encoding.
    bulk.setPdu(bulkPdu);
    add(bulk, "1.3.6.1.2.1.1.3.0", nullptr);
    add(bulk, "1.3.6.1.2.1.2.2.1.10", nullptr);
    printV3("v3-get-bulk", v3Fields(&bulk));

    SnmpMessage trap(kTagTrapV2, 3);
    trap.setRequestId(4242);
    add(trap, "1.3.6.1.2.1.31.1.1.1.6.3", number<SnmpCounter64>(~std::uint64_t{0}));
    trap.buildV2TrapVarbinds(4294967295u, "1.3.6.1.4.1.32473.2.3", 6, -1);
    V3MessageFields trapFields = v3Fields(&trap);
    // The trap goes out without authentication, so the flags and the MAC length are both cleared
    // together.
    trapFields.flags = 0;
    trapFields.macLength = 0;
    printV3("v3-trap", trapFields);

    // The report frame has no PDU and an empty user name. encodeReport builds its own content from
    // the statistic and the counter 2147483648.
    V3MessageFields frame = v3Fields(nullptr);
    frame.flags = 0;
    frame.macLength = 0;
    frame.userName = ByteSpan();
    printBytes("v3-report", encodeReport(frame, 0x2A3B4C5D, UsmStat::UnknownEngineIds, 2147483648u));

    // The salt and cipher bytes include 0x80 and 0xFF, so they also reach the reader with their
    // top bits set.
    const std::uint8_t salt[] = {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t cipher[] = {0x9C, 0x01, 0x80, 0x00, 0x7F, 0xFF, 0x30, 0x82};
    V3MessageFields encrypted = v3Fields(nullptr);
    encrypted.flags = kV3FlagAuth | kV3FlagPriv | kV3FlagReportable;
    // 48 is SHA-512's truncated MAC length, the longest in use.
    encrypted.macLength = 48;
    encrypted.privParameters = ByteSpan{salt, sizeof salt};
    encrypted.encryptedPdu = ByteSpan{cipher, sizeof cipher};
    printV3("v3-encrypted", encrypted);
}

}  // namespace

// Each call prints one line, or several for v3Messages, in this order.
int main() {
    responseWithNumbers("v1-response", 0, false);
    responseWithNumbers("v2c-response", 1, true);
    v1Trap("v1-trap-2^31", 2147483648u);
    v1Trap("v1-trap-2^32-1", 4294967295u);
    v2Trap("v2-trap-2^31", 2147483648u);
    v2Trap("v2-trap-2^32-1", 4294967295u);
    v3Messages();
    return 0;
}
