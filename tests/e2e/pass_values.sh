#!/bin/sh
# SPDX-License-Identifier: MIT
# snmpd's pass handler for the tools' tests, for two subtrees, each
# registered with its own pass line:
#   1.3.6.1.4.1.99999.9   one object of every value type, with the extremes
#                         of each; read-only (a SET is notWritable)
#   1.3.6.1.4.1.99999.10  one writable object of every type that snmpd hands
#                         a pass handler in a SET; a value set is kept in the
#                         agent's state folder ($SNMP_PERSISTENT_DIR) and
#                         served from then on. 10.1 takes an integer from 0
#                         to 100 only, so that a value out of range meets
#                         the agent's wrongValue.
# Served to GET (-g), GETNEXT (-n) and SET (-s) as snmpd's pass protocol has
# it: for a read, three lines (the identifier, the type, the value) or
# nothing when there is no such object; for a SET, nothing when it is done,
# or the error's name. snmpd calls -n with the subtree's root when a walk
# enters it, and each subtree's handler answers within its own subtree.
# (snmpd hands a Counter64 SET over as no type of its protocol, so no
# Counter64 is writable here.)
read_only=.1.3.6.1.4.1.99999.9
writable=.1.3.6.1.4.1.99999.10
state=${SNMP_PERSISTENT_DIR:-}/pass-values

fixed() {
    case "$1" in
        1) printf '%s\n' integer 2147483647 ;;
        2) printf '%s\n' integer -2147483648 ;;
        3) printf '%s\n' counter 4294967295 ;;
        4) printf '%s\n' gauge 4294967295 ;;
        5) printf '%s\n' timeticks 4294967295 ;;
        6) printf '%s\n' ipaddress 192.0.2.255 ;;
        7) printf '%s\n' objectid .1.3.6.1.4.1.4294967295.0.2147483648 ;;
        8) printf '%s\n' objectid .2.1000.4294967295 ;;
        9) printf '%s\n' string 'Printable text: "quoted", 100% & \back\slash' ;;
        10) printf '%s\n' octet '00 ff 10 80 7f 41' ;;
        11) printf '%s\n' string '' ;;
        12) printf '%s\n' counter64 18446744073709551615 ;;
        13) printf '%s\n' integer 0 ;;
    esac
}

# The type of writable object N, and the value it holds before any SET.
writable_type() {
    case "$1" in
        1) echo integer ;; 2) echo gauge ;; 3) echo counter ;; 4) echo timeticks ;;
        5) echo ipaddress ;; 6) echo objectid ;; 7) echo string ;; 8) echo octet ;;
    esac
}
initial() {
    case "$1" in
        1) echo 42 ;; 2) echo 7 ;; 3) echo 1000 ;; 4) echo 4200 ;;
        5) echo 192.0.2.1 ;; 6) echo .1.3.6.1.4.1.32473 ;; 7) echo 'as shipped' ;; 8) echo '00 16 3e 0a 1b 2c' ;;
    esac
}
settable() {
    writable_type "$1"
    if [ -f "$state/$1" ]; then cat "$state/$1"; else initial "$1"; fi
}

# The subtree an identifier falls in, in $base, and its last object in
# $last.
subtree() {
    case "$1" in
        "$writable" | "$writable".*) base=$writable last=8 ;;
        *) base=$read_only last=13 ;;
    esac
}

answer() {
    echo "$base.$1"
    if [ "$base" = "$writable" ]; then settable "$1"; else fixed "$1"; fi
}

# The object's number under $base, or nothing when the identifier names none.
number() {
    case "$1" in
        "$base".*) n=${1#"$base".} ;;
        *) n= ;;
    esac
    case "$n" in
        '' | *[!0-9]*) n= ;;
    esac
}

set_value() {
    oid=$1 type=$2
    shift 2
    value=$*
    number "$oid"
    if [ "$base" = "$read_only" ] || [ -z "$n" ] || [ -z "$(writable_type "$n")" ]; then
        echo not-writable
        return
    fi
    if [ "$type" != "$(writable_type "$n")" ]; then
        echo wrong-type
        return
    fi
    if [ "$n" = 1 ] && { [ "$value" -lt 0 ] || [ "$value" -gt 100 ]; }; then
        echo wrong-value
        return
    fi
    [ -n "${SNMP_PERSISTENT_DIR:-}" ] || { echo not-writable; return; }
    mkdir -p "$state" && printf '%s\n' "$value" >"$state/$n"
}

subtree "$2"
case "$1" in
    -g)
        number "$2"
        [ -n "$n" ] && [ "$n" -ge 1 ] && [ "$n" -le "$last" ] && answer "$n"
        ;;
    -n)
        case "$2" in
            "$base".*)
                n=${2#"$base".}
                n=${n%%.*}
                case "$n" in '' | *[!0-9]*) exit 0 ;; esac
                n=$((n + 1))
                ;;
            *) n=1 ;;
        esac
        [ "$n" -le "$last" ] && answer "$n"
        ;;
    -s)
        shift
        set_value "$@"
        ;;
esac
exit 0
