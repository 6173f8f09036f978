#!/usr/bin/env bash
# The Linux tools of an installed or unpacked TREE run as an integrator runs
# them: TREE/bin/explode-preview, from a folder outside the build with
# nothing on the loader's path (the rpath alone finds the libraries, the
# module is the one beside the tool), must draw TREE's fireball example
# exactly as the build's own tool does. Used by check-package.sh and the
# install test (tests/package/check-install.sh).
# Usage: packaging/check-tool-run.sh TREE BUILD-DIR WORK
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 TREE BUILD-DIR WORK" >&2
    exit 2
fi
tree=$1 build=$2 work=$3
mkdir -p "$work/tree-run" "$work/build-run" || exit 2

failed=0
options=(-r 64x64 --fps 25 --cells 4 -o sheet.png --gif anim.gif --trace trace.csv)
(cd "$work/tree-run" && env -u LD_LIBRARY_PATH "$tree/bin/explode-preview" \
    "$tree/examples/fireball.txt" "${options[@]}" >/dev/null) ||
    { echo "$tree/bin/explode-preview failed"; failed=1; }
(cd "$work/build-run" && "$build/bin/explode-preview" "$tree/examples/fireball.txt" \
    "${options[@]}" >/dev/null) || { echo "the build's explode-preview failed"; failed=1; }
for output in sheet.png anim.gif trace.csv; do
    cmp -s "$work/tree-run/$output" "$work/build-run/$output" ||
        { echo "$output differs from the build's"; failed=1; }
done
exit "$failed"
