#!/usr/bin/env bash
# Test of the slot check itself: on objects built from framework headers in
# which two declarations trade places, check-vftables.sh must fail, and
# name exactly the slots the swap moved.
#
#   vftables-swap-test.sh "CLASS:SLOT,SLOT ..." EXPECTED OBJECT...
set -uo pipefail

moved=$1
shift
here=$(dirname "$0")

output=$(bash "$here/check-vftables.sh" "$@")
status=$?
printf '%s\n' "$output"

if [ "$status" -eq 0 ]; then
    echo "swap test: the check passed on the swapped build; is the swap still in the header?"
    exit 1
fi
if [ "$status" -ne 1 ]; then
    echo "swap test: the check could not read the tables (status $status)"
    exit 1
fi

want=$(for entry in $moved; do
    class=${entry%%:*}
    for slot in $(echo "${entry#*:}" | tr ',' ' '); do
        echo "$class slot $slot"
    done
done | sort)
found=$(printf '%s\n' "$output" | sed -n 's/^\([A-Za-z_0-9]*\) slot \([0-9]*\): expected .*/\1 slot \2/p' | sort)

if [ "$want" != "$found" ]; then
    echo "swap test: slots reported differ from those the swap moved"
    echo "moved:"
    printf '%s\n' "$want" | sed 's/^/  /'
    echo "reported:"
    printf '%s\n' "$found" | sed 's/^/  /'
    exit 1
fi
echo "swap test: the check caught the swap ($(printf '%s\n' "$want" | wc -l) slots)"
