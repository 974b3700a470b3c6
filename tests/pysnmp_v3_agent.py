# SPDX-License-Identifier: MIT
# An SNMPv3 agent of pysnmp's (Debian's python3-pysnmp4), for the client
# engine's tests: the same users as the snmpd test's, one for every pair of
# authentication and privacy protocols, one for each authentication protocol
# alone and one without either, all with the pass phrases of the
# environment. It serves pysnmp's own SNMPv2-MIB and one string of the
# test's at 1.3.6.1.4.1.32473.3.1.0, listens on 127.0.0.1:PORT, writes READY
# once it does, and runs until it is killed.
#   python3 tests/pysnmp_v3_agent.py PORT READY
import os
import sys

from pysnmp.carrier.asyncore.dgram import udp
from pysnmp.entity import config, engine
from pysnmp.entity.rfc3413 import cmdrsp, context
from pysnmp.proto.api import v2c

port, ready = int(sys.argv[1]), sys.argv[2]
auth_pass = os.environ['QUILLOW_V3_AUTH_PASS']
priv_pass = os.environ['QUILLOW_V3_PRIV_PASS']
text = os.environ['QUILLOW_V3_SYSDESCR']

AUTHS = {
    'MD5': config.usmHMACMD5AuthProtocol,
    'SHA': config.usmHMACSHAAuthProtocol,
    'SHA-224': config.usmHMAC128SHA224AuthProtocol,
    'SHA-256': config.usmHMAC192SHA256AuthProtocol,
    'SHA-384': config.usmHMAC256SHA384AuthProtocol,
    'SHA-512': config.usmHMAC384SHA512AuthProtocol,
}
PRIVS = {
    'DES': config.usmDESPrivProtocol,
    'AES': config.usmAesCfb128Protocol,
    'AES192': config.usmAesBlumenthalCfb192Protocol,
    'AES256': config.usmAesBlumenthalCfb256Protocol,
    'AES192C': config.usmAesCfb192Protocol,
    'AES256C': config.usmAesCfb256Protocol,
}

snmp = engine.SnmpEngine(snmpEngineID=v2c.OctetString(hexValue='80001f88047079736e6d70'))
config.addTransport(snmp, udp.domainName, udp.UdpTransport().openServerMode(('127.0.0.1', port)))


def user(name, level, *keys):
    config.addV3User(snmp, name, *keys)
    config.addVacmUser(snmp, 3, name, level, (1, 3, 6), (1, 3, 6))


user('u-none', 'noAuthNoPriv')
for auth_name, auth in AUTHS.items():
    user('u-' + auth_name, 'authNoPriv', auth, auth_pass)
    for priv_name, priv in PRIVS.items():
        user('u-%s-%s' % (auth_name, priv_name), 'authPriv', auth, auth_pass, priv, priv_pass)

snmp_context = context.SnmpContext(snmp)
builder = snmp_context.getMibInstrum().getMibBuilder()
MibScalar, MibScalarInstance = builder.importSymbols('SNMPv2-SMI', 'MibScalar', 'MibScalarInstance')
builder.exportSymbols(
    '__QUILLOW_TEST_MIB',
    MibScalar((1, 3, 6, 1, 4, 1, 32473, 3, 1), v2c.OctetString()),
    MibScalarInstance((1, 3, 6, 1, 4, 1, 32473, 3, 1), (0,), v2c.OctetString(text)),
)

cmdrsp.GetCommandResponder(snmp, snmp_context)
cmdrsp.NextCommandResponder(snmp, snmp_context)
cmdrsp.BulkCommandResponder(snmp, snmp_context)
with open(ready, 'w') as f:
    f.write('ready\n')
snmp.transportDispatcher.jobStarted(1)
snmp.transportDispatcher.runDispatcher()
