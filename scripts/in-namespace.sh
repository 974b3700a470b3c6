#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The one way into the private user, network and mount namespaces that the
# agent, the end-to-end tests and the wine runs live in: port 161 needs no
# privileges there, nothing on the host is touched, and a hosts file of the
# tests' own stands in for /etc/hosts. Two ways to use it:
#   scripts/in-namespace.sh COMMAND [ARGS...]    runs COMMAND inside
#   source scripts/in-namespace.sh               first thing in a script (before
#                                                any cd): runs the script again
#                                                inside
# Already inside, both just go on, so that nested scripts share one loopback
# (the agent, the responder, wine's server and the tool must see each other).
# QUILLOW_NAMESPACE is the one marker: it holds the network namespace that
# was made, so a marker inherited from elsewhere does not pass for it.
set -euo pipefail

namespace_inside() {
    [ "${QUILLOW_NAMESPACE:-}" = "$(readlink /proc/self/ns/net)" ]
}

# The names the tests resolve: localhost (a bare root may lack it, and the
# Winsock tests under wine look it up), one name for the loopback agent, and
# one with an IPv6 address only (not ::1, which the C library turns into
# 127.0.0.1 for an IPv4 lookup).
namespace_hosts() {
    printf '%s\n' '127.0.0.1 localhost' '127.0.0.1 agent.quillow.test' '2001:db8::7 six.quillow.test'
}

# Puts the hosts file in place for this mount namespace only. The file is
# deleted as soon as it is mounted (the mount keeps it), so that nothing is
# left to clean up however the command ends.
namespace_mount_hosts() {
    if [ -e /etc/hosts ]; then
        local hosts
        hosts=$(mktemp)
        namespace_hosts >"$hosts"
        mount --bind "$hosts" /etc/hosts
        rm -f "$hosts"
    else
        # A bare root (a fresh debootstrap one, say) has no hosts file to
        # mount over; a memory file system with a copy of /etc and the hosts
        # file stands in for /etc. Files that cannot be read are left out.
        local copy
        copy=$(mktemp -d)
        cp -a /etc/. "$copy/" 2>/dev/null || true
        namespace_hosts >"$copy/hosts"
        mount -t tmpfs -o mode=0755 quillow-etc /etc
        cp -a "$copy/." /etc/ 2>/dev/null || true
        rm -rf "$copy"
    fi
}

# Runs inside the namespaces just made: loopback up, hosts file in place,
# the marker set, then the command.
namespace_set_up_and_run() {
    ip link set lo up
    namespace_mount_hosts
    QUILLOW_NAMESPACE=$(readlink /proc/self/ns/net)
    export QUILLOW_NAMESPACE
    exec "$@"
}

namespace_script=$(realpath "${BASH_SOURCE[0]}")

if [ "${BASH_SOURCE[0]}" != "$0" ]; then
    # Sourced: the calling script, with its own arguments, runs again inside.
    namespace_inside || exec bash "$namespace_script" bash "$0" "$@"
    return 0
fi

if [ "${1:-}" = --made ]; then
    shift
    namespace_set_up_and_run "$@"
fi
if [ $# -eq 0 ]; then
    echo "usage: scripts/in-namespace.sh COMMAND [ARGS...]" >&2
    exit 2
fi
namespace_inside && exec "$@"
exec unshare --user --map-root-user --net --mount bash "$namespace_script" --made "$@"
