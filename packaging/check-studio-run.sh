#!/usr/bin/env bash
# The studio of an unpacked Windows tools' package serves as a user meets
# it: PROGRAM (its bin/explode-studio.exe), started under wine by the
# build's WINE-RUN on a workspace of its own and any free port, serves the
# package's page, offers the package's examples as presets and draws one's
# thumbnail in a worker on the package's DLLs. Used by check-package.sh.
# Usage: packaging/check-studio-run.sh PROGRAM WINE-RUN WORK
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 PROGRAM WINE-RUN WORK" >&2
    exit 2
fi
program=$(realpath "$1") wine_run=$2 work=$3
tree=$(dirname "$(dirname "$program")")
mkdir -p "$work/workspace" || exit 2
# winpath PATH: the path as a program under wine names it (drive Z: is /).
winpath() { printf 'Z:%s' "$(printf %s "$1" | tr / '\\')"; }

log=$work/studio.log
(cd "$work" && exec "$wine_run" --live "$program" --workspace "$(winpath "$work/workspace")" \
    --port 0) >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT
# wine's first start in a prefix takes a while.
url=
for _ in $(seq 1 240); do
    url=$(grep -ao 'http://127\.0\.0\.1:[0-9]*/' "$log" | head -n 1)
    [ -n "$url" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
if [ -z "$url" ]; then
    echo "explode-studio did not start:"
    sed 's/^/    /' "$log"
    exit 1
fi

failed=0
curl -fsS --max-time 60 "$url" -o "$work/index.html" &&
    cmp -s "$work/index.html" "$tree/share/explode-studio/web/index.html" ||
    { echo "GET / is not the package's share/explode-studio/web/index.html"; failed=1; }
presets=$(curl -fsS --max-time 60 "${url}api/presets")
for example in "$tree"/examples/*.txt; do
    grep -qF "\"$(basename "$example")\"" <<<"$presets" ||
        { echo "the presets lack the example $(basename "$example"): $presets"; failed=1; }
done
curl -fsS --max-time 120 "${url}api/presets/thumbnail?from=examples&name=fireball.txt" \
    -o "$work/thumbnail.png" && [ "$(head -c 4 "$work/thumbnail.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
    { echo "the thumbnail of examples/fireball.txt is not a PNG:"; head -c 300 "$work/thumbnail.png"; echo;
      sed 's/^/    /' "$log"; failed=1; }
exit "$failed"
