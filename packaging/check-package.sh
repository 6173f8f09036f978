#!/usr/bin/env bash
# The package tests: a package as an integrator meets it. Unpacks ARCHIVE
# into an empty folder and checks that it holds exactly the files of its
# contents list (packaging/contents/<flavour>.txt) and no path of the source
# or build tree it was made from; that the module exports CreateObjClass
# alone (on Windows: as its .def says) and carries the version; that the
# headers compile, and link with the import library, with the build's own
# compiler; and runs it: the Windows DLL, loaded from the unpacked folder, by
# the test host of its ABI under wine, the Linux tools on an example, whose
# pictures must equal those of the build's own tool; and builds the sample
# host and stand-in modules of sdk/ from the package alone, as the guide
# says, and runs it (under wine for Windows).
# Usage: packaging/check-package.sh ARCHIVE BUILD-DIR
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 ARCHIVE BUILD-DIR" >&2
    exit 2
fi
archive=$(realpath "$1")
build=$(realpath "$2")
source=$(realpath "$(dirname "$0")/..")

failures=0
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}

# cache NAME: a value of the build's CMake cache.
cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

file=$(basename "$archive")
name=${file%.zip}
name=${name%.tar.gz}
version=$(cache CMAKE_PROJECT_VERSION)
flavour=${name#cusExplode-"$version"-}
if [ "$name" = "$file" ] || [ "$flavour" = "$name" ]; then
    echo "$file: not a package of cusExplode $version" >&2
    exit 2
fi
echo "package $file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/unpacked"
case $file in
    *.zip) unzip -q "$archive" -d "$work/unpacked" ;;
    *.tar.gz) tar -xzf "$archive" -C "$work/unpacked" ;;
esac || fail "cannot unpack"
root=$work/unpacked/$name
tops=$(ls -A "$work/unpacked")
[ "$tops" = "$name" ] || fail "the archive holds $(echo $tops) instead of one folder $name"

# Exactly the listed files: none missing, none besides.
expected=$source/packaging/contents/$flavour.txt
if [ -f "$expected" ]; then
    missing=$(LC_ALL=C comm -23 <(grep -v '^#' "$expected" | grep . | LC_ALL=C sort) \
        <(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort))
    extra=$(LC_ALL=C comm -13 <(grep -v '^#' "$expected" | grep . | LC_ALL=C sort) \
        <(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort))
    for path in $missing; do fail "missing $path"; done
    for path in $extra; do fail "not in the contents list: $path"; done
else
    fail "no contents list $expected"
fi

# Nothing names the trees it was made from (a source file, a build
# product, an rpath), as it is or as tools mangle a path into a symbol
# (slashes as underscores): it would point into a machine the integrator lacks.
for tree in "$source" "$build"; do
    for form in "$tree" "$(printf %s "$tree" | tr / _)"; do
        for path in $(grep -rlaF -- "$form" "$root"); do
            fail "${path#"$root"/} names $tree"
        done
    done
done

# A translation unit that includes every header, as a host or a plug-in
# does, and asks for the export.
{
    (cd "$root/include" && find . -name '*.h' | sed 's|^\./||' | LC_ALL=C sort) |
        sed 's|.*|#include "&"|'
    echo 'extern "C" int kivCheckEntry(void) { return CreateObjClass() != nullptr ? 0 : 1; }'
} >"$work/integration.cpp"

# The build's compiler and flags, and its link options for programs
# (written by cmake/KivPackage.cmake).
mapfile -t compile < <(grep . "$build/packaging/compile-command.txt")
mapfile -t linking < <(grep . "$build/packaging/link-options.txt")
compile+=(-std=c++17 -Wall -Wextra -Werror -I "$root/include")

dll_exports() {
    # lld-link's table starts with an unnamed, empty slot 0.
    llvm-readobj --coff-exports "$1" | sed -n 's/^ *Name: \(..*\)/\1/p' | LC_ALL=C sort
}
def_exports() {
    sed -n '/^EXPORTS/,$p' "$1" | sed '1d; /^;/d; /^$/d; s/[ @].*//' | LC_ALL=C sort
}
# winpath PATH: the path as a program under wine names it (drive Z: is /).
winpath() { printf 'Z:%s' "$(printf %s "$1" | tr / '\\')"; }

# sample_build COMMAND...: builds the package's sample host and stand-in
# modules into $work/sample (CMake's build step follows a configure).
sample_build() {
    local log=$work/sample-build.log
    if "$@" >"$log" 2>&1 && { [ "$1" != cmake ] || cmake --build "$work/sample" >>"$log" 2>&1; }; then
        return 0
    fi
    fail "the sample host does not build:"
    sed 's/^/    /' "$log"
}
# sample_run COMMAND...: runs the built sample host in its folder.
sample_run() {
    [ -d "$work/sample" ] || return
    (cd "$work/sample" && "$@" >"$work/sample.log" 2>&1) ||
        { fail "the sample host fails:"; sed 's/^/    /' "$work/sample.log"; }
}

# link_check OUTPUT LIBRARY...: packaging/check-link.cpp, which calls every
# function the headers declare and do not define inline, compiled with the
# build's compiler and linked against the package's files and the stand-in
# modules the sample build made, into OUTPUT.
link_check() {
    local output=$1
    shift
    "${compile[@]}" -fno-exceptions -fno-rtti "${linking[@]}" "$source/packaging/check-link.cpp" \
        "$@" -o "$output" >"$work/link.log" 2>&1 ||
        { fail "a program calling every function of the headers does not link:"
          sed 's/^/    /' "$work/link.log"; }
}
lib=$root/lib

case $flavour in
    linux-*)
        exports=$(nm -D --defined-only "$root/bin/cusExplode.so" | awk '{print $3}')
        [ "$exports" = CreateObjClass ] || fail "cusExplode.so exports: $(echo $exports)"
        soname=$(readelf -d "$root/bin/cusExplode.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "cusExplode.so.${version%%.*}" ] || fail "soname '$soname'"
        "${compile[@]}" -fsyntax-only "$work/integration.cpp" || fail "the headers do not compile"

        # The sample host as the guide builds it, with nothing on the loader's path.
        sample_build cmake -S "$root/sdk" -B "$work/sample" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
        sample_run env -u LD_LIBRARY_PATH ./sampleHost
        link_check "$work/linked" "$root/bin/cusExplode.so" "$lib/libkivFramework.a" \
            "$lib/libkivPlatform.a" "$lib/libkivMath.a" -L "$work/sample/plugins" \
            -lgvsh -lgvModel -lgvKernel -lgvMemLeak -lgvWorld -lm

        tool=$root/bin/explode-preview
        said=$("$tool" --version 2>&1)
        [ "$said" = "explode-preview $version" ] || fail "--version says '$said'"
        # Outside the build, with nothing on the loader's path.
        "$source/packaging/check-tool-run.sh" "$root" "$build" "$work/tool-run" ||
            fail "explode-preview from the package does not draw as the build's"
        ;;
    windows-*)
        dll=$root/bin/cusExplode.dll
        # Marked for Windows XP, as the guide says: system and subsystem 5.1.
        marked=$(llvm-readobj --file-headers "$dll" |
            sed -n 's/^ *Major\(OperatingSystem\|Subsystem\)Version: //p; s/^ *Minor\(OperatingSystem\|Subsystem\)Version: //p' | xargs)
        [ "$marked" = "5 1 5 1" ] || fail "cusExplode.dll is marked for versions $marked, not 5.1"
        [ "$(dll_exports "$dll")" = "$(def_exports "$root/lib/cusExplode.def")" ] ||
            fail "cusExplode.dll exports $(dll_exports "$dll" | xargs), its .def $(def_exports "$root/lib/cusExplode.def" | xargs)"
        # A host that links the DLL: built against the import library, and run
        # with the package's DLL and this build's host modules on the path.
        if [ "$flavour" = windows-x86-msvc ]; then
            implib=$root/lib/cusExplode.lib
            link=(-fuse-ld=lld-link -nostdlib -Xlinker /entry:kivCheckEntry
                -Xlinker /subsystem:console,5.01)
            host=$build/bin/msvcHost.exe
        else
            implib=$root/lib/libcusExplode.dll.a
            link=(-Wl,-e,_kivCheckEntry -nostartfiles)
            host=$build/bin/packageHost.exe
        fi
        "${compile[@]}" "${linking[@]}" "${link[@]}" "$work/integration.cpp" "$implib" \
            -o "$work/linked.exe" ||
            fail "the headers do not compile or link with $(basename "$implib")"
        if [ -f "$work/linked.exe" ]; then
            (cd "$work" && WINEPATH="$(winpath "$root/bin");$(winpath "$build/bin")" \
                "$build/wine-run" "$work/linked.exe") || fail "the linked host does not run"
        fi
        # The sample host as the guide builds it: with mingw-w64 by CMake, for
        # the Microsoft ABI by sdk/build-msvc.sh; run with only the plug-in
        # folder's modules (WINEPATH unset).
        if [ "$flavour" = windows-x86-msvc ]; then
            sample_build "$root/sdk/build-msvc.sh" "$work/sample"
        else
            sample_build cmake -S "$root/sdk" -B "$work/sample" -DCMAKE_BUILD_TYPE=Release \
                -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=i686-w64-mingw32-gcc \
                -DCMAKE_CXX_COMPILER=i686-w64-mingw32-g++ \
                -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
        fi
        sample_run env -u WINEPATH "$build/wine-run" sampleHost.exe

        # Every function of the headers, linked and run with the package's DLL
        # and the stand-in modules. Without Visual C++'s libraries the
        # Microsoft ABI takes the runtime pieces sdk/build-msvc.sh built.
        if [ "$flavour" = windows-x86-msvc ]; then
            mingw=/usr/i686-w64-mingw32/lib
            link_check "$work/linked-all.exe" -fuse-ld=lld-link -nostdlib \
                -Xlinker /entry:mainCRTStartup -Xlinker /subsystem:console,5.01 \
                -Xlinker /safeseh:no "$work/sample/runtime.obj" "$work/sample/entry.obj" \
                "$lib/cusExplode.lib" "$lib/kivFramework.lib" "$lib/kivPlatform.lib" \
                "$lib/kivMath.lib" "$work/sample/plugins/"gv*.lib "$work/sample/msvcrt-math.lib" \
                "$mingw/libmsvcrt.a" "$mingw/libkernel32.a"
        else
            link_check "$work/linked-all.exe" "$lib/libcusExplode.dll.a" "$lib/libkivFramework.a" \
                "$lib/libkivPlatform.a" "$lib/libkivMath.a" "$work/sample/"lib*.dll.a
        fi
        if [ -f "$work/linked-all.exe" ]; then
            (cd "$work" && WINEPATH="$(winpath "$root/bin");$(winpath "$work/sample/plugins")" \
                "$build/wine-run" "$work/linked-all.exe" >"$work/linked-all.log" 2>&1) ||
                { fail "the program calling every function of the headers fails:"
                  sed 's/^/    /' "$work/linked-all.log"; }
        fi

        # The host of the DLL's ABI loads it by its path in the package and
        # drives it through a whole life; the file version is checked there.
        mkdir "$work/host-run"
        (cd "$work/host-run" && "$build/wine-run" "$host" "$(winpath "$dll")" >"$work/host.log" 2>&1) ||
            { fail "$(basename "$host") with the package's DLL:"; sed 's/^/    /' "$work/host.log"; }
        ;;
    *) fail "no checks for the flavour $flavour" ;;
esac

if [ "$failures" -eq 0 ]; then
    echo "  ok"
    exit 0
fi
exit 1
