#!/usr/bin/env bash
# unicode-paths.sh WINDOWS_TOOL EXAMPLE WORK EMULATOR...: explode-preview.exe
# reads an effect and writes a sheet, a GIF, a trace and frames in folders
# and under names no ANSI code page holds together (German, Greek and
# Japanese), given on its command line in UTF-8.
set -u
tool=$1 example=$2 work=$3
shift 3
folder="$work/Ärger-έκρηξη"
rm -rf "$work"
mkdir -p "$folder"
cp "$example" "$folder/爆発.txt"
cd "$work" || exit 1
"$@" "$tool" "Ärger-έκρηξη/爆発.txt" -r 64x64 --cells 4 --length 300 -o "Ärger-έκρηξη/bild-ü.png" \
    --gif "Ärger-έκρηξη/κίνηση.gif" --trace "Ärger-έκρηξη/追跡.txt" --frames "Ärger-έκρηξη/frames-ö" ||
    exit 1
status=0
for made in bild-ü.png κίνηση.gif 追跡.txt frames-ö/frame-0000.png; do
    if [ ! -s "$folder/$made" ]; then
        echo "not written: $made"
        status=1
    fi
done
exit $status
