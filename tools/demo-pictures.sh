#!/usr/bin/env bash
# The pictures of `./run demo`, which the README shows from docs/images:
# each one explode-preview's output for a file of the source tree. The
# docs.pictures test remakes them and compares them with docs/images.
# Usage: tools/demo-pictures.sh TOOL DIR (writes into DIR and lists what it wrote)
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 TOOL DIR" >&2
    exit 2
fi
tool=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

# The fireball example as a contact sheet and an animation.
"$tool" "$root/examples/fireball.txt" -o "$dir/fireball.png" --gif "$dir/fireball.gif" >/dev/null
echo "contact sheet: $dir/fireball.png"
echo "animation:     $dir/fireball.gif"

# The fireball beside two variants of it: smaller, and grown fast and faded long.
"$tool" "$root/examples/fireball.txt" --variant size=1.2 --variant "grow=200,fade_time=900" \
    -r 160x160 --cells 6 -o "$dir/fireball-variants.png" --no-gif >/dev/null
echo "variants:      $dir/fireball-variants.png"

# The fireball as a flipbook of 16 frames, with its JSON beside it.
"$tool" "$root/examples/fireball.txt" --flipbook "$dir/fireball-flipbook.png" \
    --flipbook-frames 16 --flipbook-cell 64 --no-sheet --no-gif >/dev/null
echo "flipbook:      $dir/fireball-flipbook.png"

# A model of three arrows (X one head, Y two, Z three) on an event with the
# preview's identity axes, seen from up and to the right of it: the effect
# turns model X onto the event's row 1 (up), Y onto row 2 (towards the
# viewer, to the left) and Z onto row 0 (to the right).
"$tool" --set model="$root/docs/axes.obj" --set shader=uv --set duration=100 --set size=50 \
    --set rotate=0 -r 320x320 --camera 60,45,85 --target 0,14,0 --cells 1 --columns 1 \
    -o "$dir/model-axes.png" --no-gif >/dev/null
echo "model axes:    $dir/model-axes.png"

# The uv shader on three sprites turned by their random roll (69.6, 172.8
# and 296.2 degrees at seed 1): u runs black to red, v black to green.
"$tool" --set shader=uv --set duration=100 --set size=1.2 --set sprite=1 -n 3 --spacing 70 \
    -r 360x160 --camera 0,0,160 --target 0,0,0 --cells 1 --columns 1 \
    -o "$dir/uv-shader.png" --no-gif >/dev/null
echo "uv shader:     $dir/uv-shader.png"
