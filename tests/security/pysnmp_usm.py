#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The user-based security model as pysnmp (Debian's python3-pysnmp4), an
independent implementation, does it: the tests compare the library's keys,
signatures and ciphertexts with these. Names as operators type them (MD5
SHA SHA-224 SHA-256 SHA-384 SHA-512; DES AES AES192 AES256 AES192C
AES256C), bytes in hexadecimal.

    pysnmp_usm.py keys AUTH:PRIV:PASSWORD:ENGINE_ID ...
        one line per argument: Ku and Kul of the password under the
        authentication protocol, then Ku and the key material of the
        privacy protocol from the same password (for AES192 and AES256
        stretched as that protocol's form says)
    pysnmp_usm.py sign AUTH KEY MESSAGE
        the message signed with the localised key: pysnmp puts the MAC where
        the message holds the MAC's length of zeros
    pysnmp_usm.py decrypt PRIV KEY BOOTS TIME SALT CIPHERTEXT
        the plaintext, with pysnmp's padding cut to the ciphertext's length
"""
import sys

from pyasn1.type.univ import OctetString
from pysnmp.hlapi import (usmAesBlumenthalCfb192Protocol, usmAesBlumenthalCfb256Protocol, usmAesCfb128Protocol,
                          usmAesCfb192Protocol, usmAesCfb256Protocol, usmDESPrivProtocol,
                          usmHMAC128SHA224AuthProtocol, usmHMAC192SHA256AuthProtocol,
                          usmHMAC256SHA384AuthProtocol, usmHMAC384SHA512AuthProtocol, usmHMACMD5AuthProtocol,
                          usmHMACSHAAuthProtocol)
from pysnmp.proto.secmod.rfc3414.service import SnmpUSMSecurityModel

AUTH = {
    "MD5": usmHMACMD5AuthProtocol,
    "SHA": usmHMACSHAAuthProtocol,
    "SHA-224": usmHMAC128SHA224AuthProtocol,
    "SHA-256": usmHMAC192SHA256AuthProtocol,
    "SHA-384": usmHMAC256SHA384AuthProtocol,
    "SHA-512": usmHMAC384SHA512AuthProtocol,
}
# pysnmp's usmAesBlumenthalCfb192/256Protocol append hashes of the localised
# key; its usmAesCfb192/256Protocol run password-to-key again over it (our C
# forms).
PRIV = {
    "DES": usmDESPrivProtocol,
    "AES": usmAesCfb128Protocol,
    "AES192": usmAesBlumenthalCfb192Protocol,
    "AES256": usmAesBlumenthalCfb256Protocol,
    "AES192C": usmAesCfb192Protocol,
    "AES256C": usmAesCfb256Protocol,
}
MODEL = SnmpUSMSecurityModel()


def keys(cases):
    for case in cases:
        auth_name, priv_name, password_hex, engine_hex = case.split(":")
        auth_oid, priv_oid = AUTH[auth_name], PRIV[priv_name]
        auth, priv = MODEL.authServices[auth_oid], MODEL.privServices[priv_oid]
        password = bytes.fromhex(password_hex)
        engine_id = OctetString(hexValue=engine_hex)
        ku = auth.hashPassphrase(password)
        kul = auth.localizeKey(ku, engine_id)
        priv_ku = priv.hashPassphrase(auth_oid, password)
        priv_key = priv.localizeKey(auth_oid, priv_ku, engine_id)
        print(" ".join(bytes(key).hex() for key in (ku, kul, priv_ku, priv_key)))


def sign(auth_name, key_hex, message_hex):
    auth = MODEL.authServices[AUTH[auth_name]]
    signed = auth.authenticateOutgoingMsg(OctetString(hexValue=key_hex), bytes.fromhex(message_hex))
    print(bytes(signed).hex())


def decrypt(priv_name, key_hex, boots, time, salt_hex, ciphertext_hex):
    priv = MODEL.privServices[PRIV[priv_name]]
    ciphertext = OctetString(hexValue=ciphertext_hex)
    plain = priv.decryptData(OctetString(hexValue=key_hex), (int(boots), int(time), OctetString(hexValue=salt_hex)),
                             ciphertext)
    print(bytes(plain)[:len(ciphertext)].hex())


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "keys":
        keys(arguments)
    elif command == "sign":
        sign(*arguments)
    elif command == "decrypt":
        decrypt(*arguments)
    else:
        print("unknown command " + command, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
