#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A strict independent BER reader (pysnmp) reads back, field for field,
the messages that the library builds (messages.cpp). Its decoder checks
every value against its type's range, so an unsigned number written with
its top bit set and no leading 0x00 (read as negative) fails the message.

    check.py PATH/TO/strict_reader_messages
"""
import subprocess
import sys

from pyasn1.codec.ber import decoder
from pyasn1.type import univ
from pysnmp.proto import api, rfc1155, rfc1902

V1, V2C = 0, 1

NUMBERS = [
    ("1.3.6.1.2.1.2.2.1.10.1", "Counter", 2147483648),
    ("1.3.6.1.2.1.2.2.1.10.2", "Counter", 4294967295),
    ("1.3.6.1.2.1.2.2.1.5.1", "Gauge", 2147483648),
    ("1.3.6.1.2.1.2.2.1.5.2", "Gauge", 4294967295),
    ("1.3.6.1.2.1.1.3.0", "TimeTicks", 2147483648),
    ("1.3.6.1.2.1.1.3.1", "TimeTicks", 4294967295),
    ("1.3.6.1.2.1.1.3.2", "TimeTicks", 128),
    ("1.3.6.1.4.1.32473.1", "Integer", -1),
    ("1.3.6.1.4.1.32473.2", "Integer", -2147483648),
    ("1.3.6.1.4.1.32473.3", "Integer", 2147483647),
]
COUNTER64 = [
    ("1.3.6.1.2.1.31.1.1.1.6.1", "Counter64", 200),
    ("1.3.6.1.2.1.31.1.1.1.6.2", "Counter64", 2**63),
    ("1.3.6.1.2.1.31.1.1.1.6.3", "Counter64", 2**64 - 1),
    ("1.3.6.1.2.1.31.1.1.1.6.4", "Counter64", 4294967295),
]
TRAP_BINDING = [("1.3.6.1.2.1.1.5.0", "OctetString", b"core-switch")]


def v2_trap_bindings(stamp):
    return [
        ("1.3.6.1.2.1.1.3.0", "TimeTicks", stamp),
        ("1.3.6.1.6.3.1.1.4.1.0", "ObjectIdentifier", "1.3.6.1.4.1.32473.2.3.0.4294967295"),
        ("1.3.6.1.2.1.2.2.1.1.7", "Integer", 7),
    ]


RESPONSE = {"tag": 0xA2, "request-id": 2147483647, "error-status": 0, "error-index": 0}
EXPECTED = {
    "v1-response": dict(version=V1, pdu=RESPONSE, bindings=NUMBERS),
    "v2c-response": dict(version=V2C, pdu=RESPONSE, bindings=NUMBERS + COUNTER64),
    "v1-trap-2^31": dict(version=V1, pdu={"tag": 0xA4, "enterprise": "1.3.6.1.4.1.32473.2.3",
                                          "agent-addr": "192.0.2.1", "generic-trap": 6,
                                          "specific-trap": 17, "time-stamp": 2147483648},
                         bindings=TRAP_BINDING),
    "v1-trap-2^32-1": dict(version=V1, pdu={"tag": 0xA4, "enterprise": "1.3.6.1.4.1.32473.2.3",
                                            "agent-addr": "192.0.2.1", "generic-trap": 6,
                                            "specific-trap": 17, "time-stamp": 4294967295},
                           bindings=TRAP_BINDING),
    "v2-trap-2^31": dict(version=V2C, pdu={"tag": 0xA7, "request-id": 4242, "error-status": 0,
                                           "error-index": 0},
                         bindings=v2_trap_bindings(2147483648)),
    "v2-trap-2^32-1": dict(version=V2C, pdu={"tag": 0xA7, "request-id": 4242, "error-status": 0,
                                             "error-index": 0},
                           bindings=v2_trap_bindings(4294967295)),
}

# What each SMI type name stands for among pysnmp's classes (v1 and v2c).
TYPES = {
    "Counter": (rfc1155.Counter, rfc1902.Counter32),
    "Gauge": (rfc1155.Gauge, rfc1902.Gauge32),
    "TimeTicks": (rfc1155.TimeTicks, rfc1902.TimeTicks),
    "Integer": (univ.Integer,),
    "Counter64": (rfc1902.Counter64,),
    "OctetString": (univ.OctetString,),
    "ObjectIdentifier": (univ.ObjectIdentifier,),
}


def plain(value):
    if isinstance(value, univ.ObjectIdentifier):
        return ".".join(str(arc) for arc in value)
    if isinstance(value, univ.OctetString):
        return bytes(value)
    return int(value)


def read(data):
    """Every field of the message as pysnmp reads it."""
    version = int(api.decodeMessageVersion(data))
    module = api.protoModules[version]
    message, rest = decoder.decode(data, asn1Spec=module.Message())
    if rest:
        raise ValueError("%d bytes after the message" % len(rest))
    pdu = module.apiMessage.getPDU(message)
    tag = pdu.tagSet[0]
    fields = {"tag": tag.tagClass | tag.tagFormat | tag.tagId}
    if pdu.isSameTypeWith(api.v1.TrapPDU()):
        trap = module.apiTrapPDU
        fields.update({"enterprise": plain(trap.getEnterprise(pdu)),
                       "agent-addr": trap.getAgentAddr(pdu).prettyPrint(),
                       "generic-trap": int(trap.getGenericTrap(pdu)),
                       "specific-trap": int(trap.getSpecificTrap(pdu)),
                       "time-stamp": int(trap.getTimeStamp(pdu))})
        bindings = trap.getVarBinds(pdu)
    else:
        fields.update({"request-id": int(module.apiPDU.getRequestID(pdu)),
                       "error-status": int(module.apiPDU.getErrorStatus(pdu)),
                       "error-index": int(module.apiPDU.getErrorIndex(pdu))})
        bindings = module.apiPDU.getVarBinds(pdu)
    return version, bytes(module.apiMessage.getCommunity(message)), fields, bindings


def main():
    produced = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout.split("\n")
    seen = set()
    failures = 0
    for line in filter(None, produced):
        name, hexbytes = line.split(" ")
        expected = EXPECTED[name]
        seen.add(name)
        problems = []
        try:
            version, community, fields, bindings = read(bytes.fromhex(hexbytes))
        except Exception as error:  # pysnmp refuses the message
            problems.append("refused: %s: %s" % (type(error).__name__, error))
        else:
            if version != expected["version"]:
                problems.append("version %d, expected %d" % (version, expected["version"]))
            if community != b"harbour":
                problems.append("community %r" % community)
            for field, want in expected["pdu"].items():
                if fields.get(field) != want:
                    problems.append("%s is %r, expected %r" % (field, fields.get(field), want))
            if len(bindings) != len(expected["bindings"]):
                problems.append("%d bindings, expected %d" % (len(bindings), len(expected["bindings"])))
            for (oid, value), (want_oid, want_type, want_value) in zip(bindings, expected["bindings"]):
                got = (plain(oid), plain(value))
                if got != (want_oid, want_value) or not isinstance(value, TYPES[want_type]):
                    problems.append("binding %s = %s %r, expected %s = %s %r" % (
                        got[0], type(value).__name__, got[1], want_oid, want_type, want_value))
        status = "ok  " if not problems else "FAIL"
        print("%s %s" % (status, name))
        for problem in problems:
            print("       " + problem)
        failures += bool(problems)
    missing = set(EXPECTED) - seen
    if missing:
        print("FAIL messages never produced: %s" % ", ".join(sorted(missing)))
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
