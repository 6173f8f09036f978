#!/usr/bin/env bash
# `cmake --install` as the README gives it: installs BUILD into a fresh
# prefix, moves the prefix elsewhere, and runs the installed explode-preview
# from a third folder with nothing on the loader's path. Every program and
# library installed must look beside itself alone (RUNPATH $ORIGIN), the run
# must load the installed plug-in and host libraries and none of the build's,
# and draw the example as the build's own tool does.
# Usage: tests/package/check-install.sh BUILD WORK
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD WORK" >&2
    exit 2
fi
build=$(realpath "$1")
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
source=$(cd "$(dirname "$0")/../.." && pwd)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
    { cat "$work/install.log"; exit 1; }
mv "$work/prefix" "$work/moved"
bin=$work/moved/bin

for file in "$bin"/*; do
    runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    # shellcheck disable=SC2016 # the loader's $ORIGIN, not a shell variable
    [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$file") has RUNPATH '$runpath'"
done

# Which files the loader took, on a run of its own.
(cd "$work" && env -u LD_LIBRARY_PATH LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/loader" \
    "$bin/explode-preview" "$work/moved/examples/flash.txt" -r 16x16 -o loader.png --no-gif \
    >/dev/null) || fail "the installed explode-preview failed"
loaded=$(cat "$work"/loader.* 2>/dev/null | sed -n 's/.*calling init: //p')
for library in "$bin"/*.so; do
    # The module's names for a linked program lead to a file loaded by its own.
    [ -L "$library" ] && continue
    grep -qxF "$library" <<<"$loaded" || fail "the installed $(basename "$library") was not loaded"
done
built=$(grep -F "$build/bin/" <<<"$loaded") && fail "loaded from the build: $(echo $built)"

"$source/packaging/check-tool-run.sh" "$work/moved" "$build" "$work/tool-run" ||
    fail "the installed explode-preview does not draw as the build's"
[ "$failures" -eq 0 ]
