#!/bin/sh
# Builds the sample host and the stand-in engine modules for the Microsoft
# C++ ABI with clang and lld-link, without Visual C++ or the Windows SDK:
# mingw-w64's C headers and import libraries (Debian's mingw-w64-i686-dev)
# stand in for them. With Visual C++ itself, see docs/integration.md.
#
# Usage: sdk/build-msvc.sh OUT
#   OUT/sampleHost.exe, and OUT/plugins/ with cusExplode.dll and the five
#   modules; run it from OUT (under wine elsewhere than Windows).
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUT" >&2
    exit 2
fi
sdk=$(cd "$(dirname "$0")" && pwd)
package=$(dirname "$sdk")
out=$1
mingw=${MINGW_PREFIX:-/usr/i686-w64-mingw32}
mingw_include=${MINGW_INCLUDE:-/usr/share/mingw-w64/include}
mkdir -p "$out/plugins"

# mingw-w64's headers take clang for a GNU compiler only with _X86_ and a GNU
# version; msvcrt.dll's own printf, not mingw's; no inline helpers that call
# what msvcrt.dll lacks. No exceptions, RTTI or thread-safe statics: each
# would need a piece of Visual C++'s runtime.
cflags="--target=i686-pc-windows-msvc -O2 -msse2 -D_X86_=1 -fgnuc-version=4.2.1
 -D__USE_MINGW_ANSI_STDIO=0 -D__CRT__NO_INLINE -isystem $mingw_include
 -I $package/include -I $package -Wall -Wextra"
cxxflags="$cflags -std=c++17 -fno-exceptions -fno-rtti -fno-threadsafe-statics"
# Marked for Windows XP and later; msvcrt.dll and KERNEL32.dll from mingw-w64's
# import libraries (whose objects carry no SEH table, hence /safeseh:no); a
# hash of the output in place of the link time.
linkflags="-fuse-ld=lld-link -nostdlib -Xlinker /osversion:5.1 -Xlinker /Brepro
 -Xlinker /safeseh:no"
# mingw-w64's msvcrt import library leaves out sin and cos (mingw-w64 has
# its own), which the runtime pieces call: an import library of their own.
printf 'LIBRARY msvcrt.dll\nEXPORTS\nsin\ncos\n' >"$out/msvcrt-math.def"
llvm-dlltool -m i386 -d "$out/msvcrt-math.def" -l "$out/msvcrt-math.lib"
system="$out/msvcrt-math.lib $mingw/lib/libmsvcrt.a $mingw/lib/libkernel32.a"

# The few runtime pieces Visual C++'s libraries would give (sdk/msvc/, the
# plug-in's own): the DLL and program entry points, C99 snprintf on
# msvcrt.dll, the stack probe. Built without builtins, so that none of them
# is made into a call of itself.
clang++ $cxxflags -fno-builtin -I "$sdk" -c "$sdk/msvc/MsvcRuntime.cpp" -o "$out/runtime.obj"
clang $cflags -I "$sdk" -c "$sdk/msvc/MsvcProgramEntry.c" -o "$out/entry.obj"

for module in gvsh gvModel gvKernel gvMemLeak gvWorld; do
    clang++ $cxxflags -shared "$sdk/engine/$module.cpp" "$out/runtime.obj" $linkflags \
        -Xlinker "/def:$sdk/engine/$module.def" -Xlinker /entry:_DllMainCRTStartup \
        -Xlinker /subsystem:windows,5.01 $system -o "$out/plugins/$module.dll"
done
cp "$package/bin/cusExplode.dll" "$out/plugins/"

clang++ $cxxflags "$sdk/host/SampleHost.cpp" "$sdk/host/SettingsFile.cpp" \
    "$sdk/host/ModuleLoaderWin32.cpp" "$out/runtime.obj" "$out/entry.obj" $linkflags \
    -Xlinker /entry:mainCRTStartup -Xlinker /subsystem:console,5.01 \
    $system "$mingw/lib/libversion.a" -o "$out/sampleHost.exe"
