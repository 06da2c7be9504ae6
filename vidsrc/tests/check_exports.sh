#!/bin/sh
# Checks that each vidsrc.dll exports exactly AmvClose, AmvDecoder and
# AmvInforInit by plain name (no leading underscore, no @n suffix).
#   check_exports.sh OBJDUMP DLL [OBJDUMP DLL ...]
set -u
expected="AmvClose
AmvDecoder
AmvInforInit"
status=0
while [ $# -ge 2 ]; do
    objdump="$1" dll="$2"
    shift 2
    if [ ! -f "$dll" ]; then
        echo "FAIL: $dll is missing"
        status=1
        continue
    fi
    names=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([^[:space:]]*\).*$/\1/p' | sort)
    if [ "$names" != "$expected" ]; then
        echo "FAIL: $dll exports:"
        echo "$names"
        status=1
    else
        echo "ok: $dll exports exactly:" $names
    fi
done
[ $# -eq 0 ] || { echo "usage: check_exports.sh OBJDUMP DLL [OBJDUMP DLL ...]"; exit 2; }
exit $status
