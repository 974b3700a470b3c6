// SPDX-License-Identifier: MIT
// quillow ipAddress community oid: fetches one SNMP object from one device.
#include "../tools/exit_status.h"
#include "output.h"
#include "request.h"
#include "usage.h"

int main(int argc, char** argv) {
    quillow::cli::holdOutput();
    if (argc != 4) {
        quillow::cli::printUsage(argc > 0 ? argv[0] : nullptr);
        return quillow::cli::finishOutput(quillow::tools::kExitUsage);
    }
    return quillow::cli::finishOutput(quillow::cli::runRequest(argv[1], argv[2], argv[3]));
}
