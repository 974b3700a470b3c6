#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A strict independent BER reader (pysnmp) reads back, field for field,
the messages that the library builds (messages.cpp), SNMPv3 ones with
their USM parameters and ScopedPDU among them. Its decoder checks every
value against its type's range, so an unsigned number written with its top
bit set and no leading 0x00 (read as negative) fails the message.

    check.py PATH/TO/strict_reader_messages
"""
import subprocess
import sys

from pyasn1.codec.ber import decoder
from pyasn1.type import univ
from pysnmp.proto import api, rfc1155, rfc1902
from pysnmp.proto.mpmod.rfc3412 import SNMPv3Message
from pysnmp.proto.secmod.rfc3414.service import UsmSecurityParameters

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

# SNMPv3: the header and USM fields, the context, the PDU and its bindings.
ENGINE = bytes.fromhex("80007ed9047175696c6c6f77")
V3_HEADER = {"msgID": 0x7FFFFF80, "msgMaxSize": 65507, "msgFlags": b"\x05", "msgSecurityModel": 3,
             "engine-id": ENGINE, "boots": 128, "time": 2147483647, "user": b"harbour",
             "auth": bytes(24), "priv": b""}
V3_CLEAR = dict(V3_HEADER, msgFlags=b"\x00", auth=b"")
V3_CONTEXT = (ENGINE, b"bridge1")
NULLS = [("1.3.6.1.2.1.1.3.0", "Null", None), ("1.3.6.1.2.1.2.2.1.10", "Null", None)]
V3_EXPECTED = {
    "v3-discovery-probe": dict(
        header={"msgID": 0x12345678, "msgMaxSize": 65507, "msgFlags": b"\x04", "msgSecurityModel": 3,
                "engine-id": b"", "boots": 0, "time": 0, "user": b"", "auth": b"", "priv": b""},
        context=(b"", b""),
        pdu={"tag": 0xA0, "request-id": 0x2A3B4C5D, "error-status": 0, "error-index": 0}, bindings=[]),
    "v3-get-auth": dict(header=V3_HEADER, context=V3_CONTEXT,
                        pdu={"tag": 0xA0, "request-id": 0x01000080, "error-status": 0, "error-index": 0},
                        bindings=[("1.3.6.1.2.1.1.1.0", "Null", None), NULLS[0]]),
    "v3-get-bulk": dict(header=V3_HEADER, context=V3_CONTEXT,
                        pdu={"tag": 0xA5, "request-id": 0x01000081, "error-status": 1, "error-index": 25},
                        bindings=NULLS),
    "v3-trap": dict(header=V3_CLEAR, context=V3_CONTEXT,
                    pdu={"tag": 0xA7, "request-id": 4242, "error-status": 0, "error-index": 0},
                    bindings=v2_trap_bindings(4294967295)[:2] + [COUNTER64[2]]),
    "v3-report": dict(header=dict(V3_CLEAR, user=b""), context=V3_CONTEXT,
                      pdu={"tag": 0xA8, "request-id": 0x2A3B4C5D, "error-status": 0, "error-index": 0},
                      bindings=[("1.3.6.1.6.3.15.1.1.4.0", "Counter", 2147483648)]),
    "v3-encrypted": dict(header=dict(V3_HEADER, msgFlags=b"\x07", auth=bytes(48),
                                     priv=bytes.fromhex("00000080ffffffff")),
                         encrypted=bytes.fromhex("9c0180007fff3082")),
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
    "Null": (univ.Null,),
}


def plain(value):
    if isinstance(value, univ.Null):
        return None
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


def read_v3(data):
    """Every field of an SNMPv3 message as pysnmp reads it: the header, the
    USM parameters read again from their OCTET STRING, and msgData."""
    message, rest = decoder.decode(data, asn1Spec=SNMPv3Message())
    if rest:
        raise ValueError("%d bytes after the message" % len(rest))
    if int(message["msgVersion"]) != 3:
        raise ValueError("version %d" % int(message["msgVersion"]))
    header = message["msgGlobalData"]
    usm, rest = decoder.decode(bytes(message["msgSecurityParameters"]), asn1Spec=UsmSecurityParameters())
    if rest:
        raise ValueError("%d bytes after the USM parameters" % len(rest))
    fields = {"msgID": int(header["msgID"]), "msgMaxSize": int(header["msgMaxSize"]),
              "msgFlags": bytes(header["msgFlags"]), "msgSecurityModel": int(header["msgSecurityModel"]),
              "engine-id": bytes(usm["msgAuthoritativeEngineId"]),
              "boots": int(usm["msgAuthoritativeEngineBoots"]), "time": int(usm["msgAuthoritativeEngineTime"]),
              "user": bytes(usm["msgUserName"]), "auth": bytes(usm["msgAuthenticationParameters"]),
              "priv": bytes(usm["msgPrivacyParameters"])}
    data = message["msgData"]
    if data.getName() == "encryptedPDU":
        return fields, {"encrypted": bytes(data["encryptedPDU"])}
    scoped = data["plaintext"]
    pdu = scoped["data"].getComponent()
    tag = pdu.tagSet[0]
    numbers = [int(pdu.getComponentByPosition(i)) for i in range(3)]
    apiPdu = api.v2c.apiBulkPDU if tag.tagId == 5 else api.v2c.apiPDU
    return fields, {"context": (bytes(scoped["contextEngineId"]), bytes(scoped["contextName"])),
                    "pdu": dict(zip(["tag", "request-id", "error-status", "error-index"],
                                    [tag.tagClass | tag.tagFormat | tag.tagId] + numbers)),
                    "bindings": apiPdu.getVarBinds(pdu)}


def compare_bindings(bindings, expected, problems):
    if len(bindings) != len(expected):
        problems.append("%d bindings, expected %d" % (len(bindings), len(expected)))
    for (oid, value), (want_oid, want_type, want_value) in zip(bindings, expected):
        got = (plain(oid), plain(value))
        if got != (want_oid, want_value) or not isinstance(value, TYPES[want_type]):
            problems.append("binding %s = %s %r, expected %s = %s %r" % (
                got[0], type(value).__name__, got[1], want_oid, want_type, want_value))


def check_v3(data, expected):
    problems = []
    fields, body = read_v3(data)
    for field, want in expected["header"].items():
        if fields[field] != want:
            problems.append("%s is %r, expected %r" % (field, fields[field], want))
    if "encrypted" in expected:
        if body.get("encrypted") != expected["encrypted"]:
            problems.append("msgData %r, expected the ciphertext" % (body,))
        return problems
    if body.get("context") != expected["context"]:
        problems.append("context %r, expected %r" % (body.get("context"), expected["context"]))
    for field, want in expected["pdu"].items():
        if body["pdu"].get(field) != want:
            problems.append("%s is %r, expected %r" % (field, body["pdu"].get(field), want))
    compare_bindings(body["bindings"], expected["bindings"], problems)
    return problems


def check_community(data, expected):
    problems = []
    version, community, fields, bindings = read(data)
    if version != expected["version"]:
        problems.append("version %d, expected %d" % (version, expected["version"]))
    if community != b"harbour":
        problems.append("community %r" % community)
    for field, want in expected["pdu"].items():
        if fields.get(field) != want:
            problems.append("%s is %r, expected %r" % (field, fields.get(field), want))
    compare_bindings(bindings, expected["bindings"], problems)
    return problems


def main():
    produced = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout.split("\n")
    seen = set()
    failures = 0
    for line in filter(None, produced):
        name, hexbytes = line.split(" ")
        seen.add(name)
        try:
            if name in V3_EXPECTED:
                problems = check_v3(bytes.fromhex(hexbytes), V3_EXPECTED[name])
            else:
                problems = check_community(bytes.fromhex(hexbytes), EXPECTED[name])
        except Exception as error:  # pysnmp refuses the message
            problems = ["refused: %s: %s" % (type(error).__name__, error)]
        status = "ok  " if not problems else "FAIL"
        print("%s %s" % (status, name))
        for problem in problems:
            print("       " + problem)
        failures += bool(problems)
    missing = (set(EXPECTED) | set(V3_EXPECTED)) - seen
    if missing:
        print("FAIL messages never produced: %s" % ", ".join(sorted(missing)))
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
