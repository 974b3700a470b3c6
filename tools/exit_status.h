// SPDX-License-Identifier: MIT
// The exit statuses of every Quillow program, in one place, so that a script
// reads them all alike: each number means the same kind of outcome in each
// program that gives it.
//
//   status  quillow                  quillow-get, -walk, -set         trap receiver
//   0       the value was printed    every object gave a value        ran and stopped cleanly
//                                    (or was set)
//   1       usage text               a bad argument (one line), or    a bad argument
//                                    settings that cannot be used
//   2       no reply                 some agent gave no answer        cannot bind its address
//   3       a reply to another       (never: such a reply is dropped
//           request                  and the wait goes on)
//   4       an error-status          an object came back as an error,
//                                    or an SNMPv3 agent refused us
//   5       the output could not be written, and standard error says why in one line
//
// The manual pages and README give each program's statuses in full.
#pragma once

namespace quillow {
namespace tools {

enum ExitStatus : int {
    kExitOk = 0,
    kExitUsage = 1,
    // Nothing came back from the network where something had to: quillow
    // got no usable reply, an agent of quillow-get or quillow-walk stayed
    // silent through every retry, did not resolve or could not be sent to.
    // A name that does not resolve is this and not 4: no agent was asked, so
    // nothing is known of its objects, where 4 tells a script that the agent
    // itself answered and refused an object.
    kExitNoAnswer = 2,
    // The trap receiver's counterpart: it cannot listen where it was told.
    kExitCannotBind = kExitNoAnswer,
    // quillow's one request was answered by a reply to another. The client
    // engine under the other programs drops such a reply and waits on.
    kExitOtherRequest = 3,
    // The agent answered, and refused an object: an error-status, an
    // exception, an object left out, a walk that looped. Or an SNMPv3 agent
    // refused the request itself for its user, level or keys
    // (unknownUserName, unsupportedSecurityLevel, wrongDigest,
    // decryptionError, unknownEngineID, notInTimeWindow, another Report):
    // that is 4 and not 2 because the agent answered, in a Report, so it is
    // up and reachable and a script's next look need not be at the network;
    // and trying it again as it stands will not help, where a silent agent
    // may answer the next time. What must change is our settings, as for a
    // refused object. (An agent given a wrong privacy pass phrase may stay
    // silent instead, as net-snmp's does: that is 2, since nothing came.)
    kExitObjectError = 4,
    kExitOutputFailed = 5,
};

}  // namespace tools
}  // namespace quillow
