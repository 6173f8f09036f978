#!/usr/bin/env bash
# same-outputs.sh LINUX_TOOL WINDOWS_TOOL EXAMPLE BACKGROUND WORK [EMULATOR...]:
# the Windows explode-preview (run through EMULATOR, e.g. wine) and the
# Linux one make the same bytes from EXAMPLE for every kind of output: the
# sheet, the GIF, the trace, numbered frames, the flipbook, a schedule with
# the grid, variants, a comparison and a scatter over BACKGROUND. Exit 77
# (skipped) when there is no Linux tool to compare with.
set -u
linux=$1 windows=$2 example=$3 background=$4 work=$5
shift 5
[ -x "$linux" ] || { echo "no Linux explode-preview at $linux: skipped"; exit 77; }
folder=$(dirname "$example")
name=$(basename "$example" .txt)
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
cp "$example" "$folder/fireball.txt" "$background" "$work/"
# The effect files' own folder holds the models they name.
cp "$folder"/*.obj "$work/" 2>/dev/null || true
bg=$(basename "$background")

# run SIDE CASE ARGS...: one run of one tool in WORK/SIDE/CASE, its status kept.
run() {
    local side=$1 case=$2
    shift 2
    mkdir -p "$work/$side/$case"
    (
        cd "$work/$side/$case" || exit 1
        if [ "$side" = linux ]; then
            "$linux" "$@" >stdout.txt 2>stderr.txt
        else
            "$@" >stdout.txt 2>stderr.txt
        fi
        echo $? >status.txt
    )
}
cases() {
    local side=$1 tool=()
    [ "$side" = windows ] && tool=("${emulator[@]}" "$windows")
    run "$side" all "${tool[@]}" "../../$name.txt" --sheet sheet.png --gif anim.gif --trace trace.txt \
        --frames frames --flipbook flip.png &
    run "$side" schedule "${tool[@]}" "../../$name.txt" --schedule 0,100,350 --grid --background 203040 \
        --sheet sheet.png --gif anim.gif --trace trace.txt &
    run "$side" variant "${tool[@]}" "../../$name.txt" --variant size=40,grow=2 --sheet sheet.png \
        --gif anim.gif &
    run "$side" compare "${tool[@]}" "../../$name.txt" --compare ../../fireball.txt --sheet sheet.png \
        --no-gif &
    run "$side" scatter "${tool[@]}" "../../$name.txt" -n 5 --layout scatter --box 100,50,100 --seed 7 \
        --background-image "../../$bg" --sheet sheet.png --no-gif &
    wait
}
emulator=("$@")
cases linux
cases windows
# What each run printed names its files, which on Windows have backslashes.
find "$work/windows" -name 'std*.txt' -exec sed -i 's|\\|/|g' {} +
if diff -r "$work/linux" "$work/windows"; then
    echo "$name: the same bytes from both tools"
    exit 0
fi
exit 1
