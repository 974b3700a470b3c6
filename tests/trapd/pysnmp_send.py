# SPDX-License-Identifier: MIT
# pysnmp's notification originator (Debian's python3-pysnmp4, run with
# /usr/bin/python3) sends one notification to 127.0.0.1:PORT with the
# community "harbour" and two bindings, ifIndex.7 = 7 and sysName.0 =
# "core-7"; a v1 trap also carries snmpTrapAddress.0 = 192.168.2.1, which
# pysnmp makes its agent address. Exit status 0 when it was sent and, for an
# inform, acknowledged.
#   pysnmp_send.py trap|inform 1|2c PORT TRAP-OID
import sys

from pysnmp.hlapi import (CommunityData, ContextData, Integer, IpAddress, NotificationType, ObjectIdentity,
                          ObjectType, OctetString, SnmpEngine, UdpTransportTarget, sendNotification)

kind, version, port, trap_oid = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
notification = NotificationType(ObjectIdentity(trap_oid)).addVarBinds(
    ObjectType(ObjectIdentity('1.3.6.1.2.1.2.2.1.1.7'), Integer(7)),
    ObjectType(ObjectIdentity('1.3.6.1.2.1.1.5.0'), OctetString('core-7')))
if version == '1':
    notification = notification.addVarBinds(ObjectType(ObjectIdentity('1.3.6.1.6.3.18.1.3.0'),
                                                       IpAddress('192.168.2.1')))
error_indication, error_status, _, _ = next(sendNotification(
    SnmpEngine(), CommunityData('harbour', mpModel=0 if version == '1' else 1),
    UdpTransportTarget(('127.0.0.1', port), timeout=3, retries=0), ContextData(), kind, notification))
if error_indication or error_status:
    print('not sent or not acknowledged:', error_indication, error_status)
    sys.exit(1)
