# SPDX-License-Identifier: MIT
# pysnmp's notification originator (Debian's python3-pysnmp4, run with
# /usr/bin/python3) sends one notification to 127.0.0.1:PORT with two
# bindings, ifIndex.7 = 7 and sysName.0 = "core-7"; a v1 trap also carries
# snmpTrapAddress.0 = 192.168.2.1, which pysnmp makes its agent address.
# SNMPv1 and SNMPv2c go with the community "harbour"; SNMPv3 as USER, with
# AUTH and PRIV (each "none" for none; AES192 and AES256 are pysnmp's
# Blumenthal key stretch, AES192C and AES256C its other one) and pysnmp's
# engine ID ENGINEID, which is a trap's authoritative one (an inform's is
# the receiver's, discovered). Exit status 0 when it was sent and, for an
# inform, acknowledged.
#   pysnmp_send.py trap|inform 1|2c PORT TRAP-OID
#   pysnmp_send.py trap|inform 3 PORT TRAP-OID USER AUTH AUTHPASS PRIV PRIVPASS ENGINEID
import sys

from pysnmp.hlapi import (CommunityData, ContextData, Integer, IpAddress, NotificationType, ObjectIdentity,
                          ObjectType, OctetString, SnmpEngine, UdpTransportTarget, UsmUserData, sendNotification,
                          usmAesBlumenthalCfb192Protocol, usmAesBlumenthalCfb256Protocol,
                          usmAesCfb128Protocol, usmAesCfb192Protocol, usmAesCfb256Protocol, usmDESPrivProtocol,
                          usmHMAC128SHA224AuthProtocol, usmHMAC192SHA256AuthProtocol, usmHMAC256SHA384AuthProtocol,
                          usmHMAC384SHA512AuthProtocol, usmHMACMD5AuthProtocol, usmHMACSHAAuthProtocol,
                          usmNoAuthProtocol, usmNoPrivProtocol)

AUTHS = {
    'none': usmNoAuthProtocol,
    'MD5': usmHMACMD5AuthProtocol,
    'SHA': usmHMACSHAAuthProtocol,
    'SHA-224': usmHMAC128SHA224AuthProtocol,
    'SHA-256': usmHMAC192SHA256AuthProtocol,
    'SHA-384': usmHMAC256SHA384AuthProtocol,
    'SHA-512': usmHMAC384SHA512AuthProtocol,
}
PRIVS = {
    'none': usmNoPrivProtocol,
    'DES': usmDESPrivProtocol,
    'AES': usmAesCfb128Protocol,
    'AES192': usmAesBlumenthalCfb192Protocol,
    'AES256': usmAesBlumenthalCfb256Protocol,
    'AES192C': usmAesCfb192Protocol,
    'AES256C': usmAesCfb256Protocol,
}

kind, version, port, trap_oid = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
notification = NotificationType(ObjectIdentity(trap_oid)).addVarBinds(
    ObjectType(ObjectIdentity('1.3.6.1.2.1.2.2.1.1.7'), Integer(7)),
    ObjectType(ObjectIdentity('1.3.6.1.2.1.1.5.0'), OctetString('core-7')))
if version == '1':
    notification = notification.addVarBinds(ObjectType(ObjectIdentity('1.3.6.1.6.3.18.1.3.0'),
                                                       IpAddress('192.168.2.1')))
if version == '3':
    user, auth, auth_pass, priv, priv_pass, engine_id = sys.argv[5:11]
    engine = SnmpEngine(snmpEngineID=OctetString(hexValue=engine_id))
    security = UsmUserData(user, authKey=None if auth == 'none' else auth_pass,
                           privKey=None if priv == 'none' else priv_pass,
                           authProtocol=AUTHS[auth], privProtocol=PRIVS[priv])
else:
    engine = SnmpEngine()
    security = CommunityData('harbour', mpModel=0 if version == '1' else 1)
error_indication, error_status, _, _ = next(sendNotification(
    engine, security, UdpTransportTarget(('127.0.0.1', port), timeout=3, retries=0), ContextData(), kind,
    notification))
if error_indication or error_status:
    print('not sent or not acknowledged:', error_indication, error_status)
    sys.exit(1)
