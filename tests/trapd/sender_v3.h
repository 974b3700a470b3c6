// SPDX-License-Identifier: MIT
// The SNMPv3 modes of quillow_trap_sender (sender_v3.cpp).
#pragma once

namespace quillow {
namespace test {

// argv[1] is the mode (v3trap, v3inform, v3stale, v3probe), argv[2] the
// port. The exit status: 0 sent (and for an inform, its replies printed),
// 1 not sent, 2 a usage error.
int runV3Mode(int argc, char** argv);

}  // namespace test
}  // namespace quillow
