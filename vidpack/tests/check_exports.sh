#!/bin/sh
# Checks that each DLL exports exactly the four encoder functions, by
# unadorned name (no leading underscore, no @n suffix), nothing more.
#   check_exports.sh OBJDUMP DLL [OBJDUMP DLL ...]
set -u
expected="AmvEncoder
AmvEncoderClose
AmvEncoderInit
AmvHeaderEncoder"
status=0
while [ $# -ge 2 ]; do
    objdump="$1" dll="$2"
    shift 2
    if [ ! -f "$dll" ]; then
        echo "FAIL: $dll is missing"
        status=1
        continue
    fi
    # The name table follows "[Ordinal/Name Pointer] Table" in objdump -p;
    # each entry reads "[   n] Name" (the hint/ordinal column varies).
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
if [ $# -ne 0 ]; then
    echo "usage: check_exports.sh OBJDUMP DLL [OBJDUMP DLL ...]"
    exit 2
fi
exit $status
