#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Keys as pysnmp (Debian's python3-pysnmp4), an independent implementation
of the user-based security model, derives them: the tests compare the
library's keys with these.

    pysnmp_keys.py AUTH:PRIV:PASSWORD_HEX:ENGINE_ID_HEX ...

prints, for each argument, one line of four hexadecimal fields: Ku and Kul
of the password under the authentication protocol, then Ku and the key
material of the privacy protocol from the same password (for AES192 and
AES256, stretched as that protocol's form says). Names as operators type
them: MD5 SHA SHA-224 SHA-256 SHA-384 SHA-512 and DES AES AES192 AES256
AES192C AES256C.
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


def main():
    model = SnmpUSMSecurityModel()
    for case in sys.argv[1:]:
        auth_name, priv_name, password_hex, engine_hex = case.split(":")
        auth_oid, priv_oid = AUTH[auth_name], PRIV[priv_name]
        auth, priv = model.authServices[auth_oid], model.privServices[priv_oid]
        password = bytes.fromhex(password_hex)
        engine_id = OctetString(hexValue=engine_hex)
        ku = auth.hashPassphrase(password)
        kul = auth.localizeKey(ku, engine_id)
        priv_ku = priv.hashPassphrase(auth_oid, password)
        priv_key = priv.localizeKey(auth_oid, priv_ku, engine_id)
        print(" ".join(bytes(key).hex() for key in (ku, kul, priv_ku, priv_key)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
