#!/bin/sh
# SPDX-License-Identifier: MIT
# snmpd's pass handler for the tools' tests: one object of every value type
# under 1.3.6.1.4.1.99999.9, with the extremes of each, served to GET (-g)
# and GETNEXT (-n) as snmpd's pass protocol has it (three lines: the
# identifier, the type, the value; nothing when there is no such object).
base=.1.3.6.1.4.1.99999.9
last=13

object() {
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

serve() {
    echo "$base.$1"
    object "$1"
}

case "$1" in
    -g)
        case "$2" in
            "$base".*) n=${2#"$base".} ;;
            *) exit 0 ;;
        esac
        case "$n" in
            '' | *[!0-9]*) exit 0 ;;
        esac
        [ "$n" -ge 1 ] && [ "$n" -le "$last" ] && serve "$n"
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
        [ "$n" -le "$last" ] && serve "$n"
        ;;
esac
exit 0
