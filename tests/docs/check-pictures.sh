#!/usr/bin/env bash
# The README's pictures are what `./run demo` makes: runs the demo's
# commands (tools/demo-pictures.sh) into WORK and compares every picture it
# makes with the one of that name in docs/images, PNGs by their pixels
# (samePicture), other files byte for byte.
# Usage: tests/docs/check-pictures.sh TOOL SAME-PICTURE WORK
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 TOOL SAME-PICTURE WORK" >&2
    exit 2
fi
tool=$1 same=$2 work=$3
source=$(cd "$(dirname "$0")/../.." && pwd)

rm -rf "$work"
"$source/tools/demo-pictures.sh" "$tool" "$work" >/dev/null || exit 1
failures=0
for made in "$work"/*; do
    name=$(basename "$made")
    committed=$source/docs/images/$name
    if [ ! -f "$committed" ]; then
        echo "docs/images/$name is missing"
        failures=$((failures + 1))
        continue
    fi
    case $name in
        *.png) "$same" "$committed" "$made" ;;
        *) cmp "$committed" "$made" ;;
    esac || failures=$((failures + 1))
done
if [ "$failures" -gt 0 ]; then
    echo "docs/images differs from the demo's pictures: remake them with ./run demo docs/images"
    exit 1
fi
