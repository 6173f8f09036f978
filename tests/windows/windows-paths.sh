#!/usr/bin/env bash
# windows-paths.sh LINUX_TOOL WINDOWS_TOOL EFFECT MODEL WORK EMULATOR...: an
# effect that names an OBJ file beside it, given to explode-preview.exe as
# cmd.exe and PowerShell users write paths (backslashes, relative and with a
# drive), finds its model there and draws what the Linux tool draws from the
# same files. Exit 77 (skipped) when there is no Linux tool to compare with.
set -u
linux=$1 windows=$2 effect=$3 model=$4 work=$5
shift 5
[ -x "$linux" ] || { echo "no Linux explode-preview at $linux: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work/fx" "$work/elsewhere"
cp "$model" "$work/fx/rock.obj"
sed 's|^model = .*|model = rock.obj|' "$effect" >"$work/fx/effect.txt"
options=(-r 64x64 --cells 4 --length 400)
cd "$work/elsewhere" || exit 1
"$linux" ../fx/effect.txt "${options[@]}" -o linux.png >linux.log 2>&1 || { cat linux.log; exit 1; }
absolute=$(winepath -w "$work/fx/effect.txt" 2>/dev/null)
status=0
for given in '..\fx\effect.txt' "$absolute"; do
    rm -f windows.png
    "$@" "$windows" "$given" "${options[@]}" -o windows.png >windows.log 2>&1
    if grep -q "cannot be loaded" windows.log || ! cmp -s linux.png windows.png; then
        echo "$given: not the Linux tool's picture"
        grep explode-preview windows.log
        status=1
    fi
done
exit $status
