// SPDX-License-Identifier: MIT
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../tools/exit_status.h"
#include "../transport/udp_transport.h"

namespace quillow {
namespace cli {

namespace {

// The longest text the tool prints is the value of a reply that fills the
// receive buffer, an octet string shown as two hexadecimal digits a byte.
// Held whole, it reaches the stream only in finishOutput, so the error that
// a failed write leaves in errno is the one reported; and with standard
// output closed, the transport's socket may take its descriptor meanwhile,
// but nothing is written to it before the socket is closed again.
constexpr std::size_t kOutputBufferSize = 4 * UdpTransport::kBufferSize;
static_assert(kOutputBufferSize > 2 * UdpTransport::kBufferSize + 1, "the longest value text must fit the buffer");

char outputBuffer[kOutputBufferSize];

}  // namespace

void holdOutput() { std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer); }

int finishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "quillow: cannot write the output: %s\n", std::strerror(error));
    return tools::kExitOutputFailed;
}

}  // namespace cli
}  // namespace quillow
