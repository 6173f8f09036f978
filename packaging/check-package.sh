#!/usr/bin/env bash
# The package tests: a package as an integrator meets it. Unpacks ARCHIVE
# into an empty folder and checks that it holds exactly the files of its
# contents list (packaging/contents/<flavour>.txt) and no path of the source
# or build tree it was made from; that the module exports CreateObjClass
# alone (on Windows: as its .def says) and carries the version; that the
# headers compile, and link with the import library, with the build's own
# compiler; and runs it: the Windows DLL, loaded from the unpacked folder, by
# the test host of its ABI under wine, the Linux tools on an example, whose
# pictures must equal those of the build's own tool.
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
version=$(cache KIV_VERSION_TEXT)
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
mapfile -t compiler < <(grep . "$build/packaging/compile-command.txt")
mapfile -t linking < <(grep . "$build/packaging/link-options.txt")
compiler+=(-std=c++17 -Wall -Wextra -Werror)
compile=("${compiler[@]}" -I "$root/include")

dll_exports() {
    # lld-link's table starts with an unnamed, empty slot 0.
    llvm-readobj --coff-exports "$1" | sed -n 's/^ *Name: \(..*\)/\1/p' | LC_ALL=C sort
}
def_exports() {
    sed -n '/^EXPORTS/,$p' "$1" | sed '1d; /^;/d; /^$/d; s/[ @].*//' | LC_ALL=C sort
}
# winpath PATH: the path as a program under wine names it (drive Z: is /).
winpath() { printf 'Z:%s' "$(printf %s "$1" | tr / '\\')"; }

# consumer NAME CMAKE-OPTION...: the consumer project (tests/package/consumer)
# configured with the options and built in its own folder; it finds the
# package with find_package(cusExplode) and copies the module to plugins/.
consumer() {
    local dir=$work/consumer-$1
    shift
    cmake -S "$source/tests/package/consumer" -B "$dir" "$@" >"$dir.log" 2>&1 &&
        cmake --build "$dir" >>"$dir.log" 2>&1 ||
        { sed 's/^/    /' "$dir.log"; return 1; }
}

case $flavour in
    linux-*)
        exports=$(nm -D --defined-only "$root/bin/cusExplode.so" | awk '{print $3}')
        [ "$exports" = CreateObjClass ] || fail "cusExplode.so exports: $(echo $exports)"
        soname=$(readelf -d "$root/bin/cusExplode.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
        [ "$soname" = "libcusExplode.so.${version%%.*}" ] || fail "soname '$soname'"
        # The soname's file and the linker's name are links to the module.
        for link in "bin/$soname" bin/libcusExplode.so; do
            [ -L "$root/$link" ] && [ "$(realpath "$root/$link")" = "$root/bin/cusExplode.so" ] ||
                fail "$link is no link to bin/cusExplode.so"
        done
        "${compile[@]}" -fsyntax-only "$work/integration.cpp" || fail "the headers do not compile"
        # A host linked against the module and a reference host library as
        # the guide says, with the flags of the pkg-config file, in bin/ with
        # the rpath $ORIGIN, runs with nothing on the loader's path.
        read -ra pc < <(PKG_CONFIG_PATH=$root/lib/pkgconfig pkg-config --cflags --libs cusExplode)
        # shellcheck disable=SC2016 # the loader's $ORIGIN, not a shell variable
        "${compiler[@]}" "${linking[@]}" "$source/tests/package/LinkedHost.cpp" "${pc[@]}" \
            -lgvKernel -ldl -Wl,-rpath,'$ORIGIN' -o "$root/bin/linkedHost" ||
            fail "a host does not compile and link with pkg-config's $(echo "${pc[@]}")"
        if [ -f "$root/bin/linkedHost" ]; then
            needed=$(readelf -d "$root/bin/linkedHost" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
            grep -qxF "$soname" <<<"$needed" || fail "the linked host needs $(echo $needed)"
            (cd "$work" && env -u LD_LIBRARY_PATH "$root/bin/linkedHost" "$root/bin/cusExplode.so") ||
                fail "the linked host does not run"
        fi
        # A CMake project that finds the package links and runs it.
        if consumer native -DCMAKE_PREFIX_PATH="$root"; then
            env -u LD_LIBRARY_PATH "$work/consumer-native/consumer" >/dev/null ||
                fail "the CMake consumer does not run"
            cmp -s "$work/consumer-native/plugins/cusExplode.so" "$root/bin/cusExplode.so" ||
                fail "the CMake target's file is not the module"
        else
            fail "find_package(cusExplode) or its link failed"
        fi

        tool=$root/bin/explode-preview
        said=$("$tool" --version 2>&1)
        [ "$said" = "explode-preview $version" ] || fail "--version says '$said'"
        # Outside the build, with nothing on the loader's path.
        "$source/packaging/check-tool-run.sh" "$root" "$build" "$work/tool-run" ||
            fail "explode-preview from the package does not draw as the build's"
        ;;
    windows-*)
        dll=$root/bin/cusExplode.dll
        [ "$(dll_exports "$dll")" = "$(def_exports "$root/lib/cusExplode.def")" ] ||
            fail "cusExplode.dll exports $(dll_exports "$dll" | xargs), its .def $(def_exports "$root/lib/cusExplode.def" | xargs)"
        # The version resource's strings (UTF-16) name the package's version.
        hex() { od -An -v -tx1 | tr -d ' \n'; }
        hex <"$dll" | grep -qF "$(printf %s "$version" | iconv -f UTF-8 -t UTF-16LE | hex)" ||
            fail "the DLL's version resource does not say $version"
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
        # A CMake project that finds the package, built with the mingw-w64
        # toolchain, links and runs it; the Microsoft ABI's package refuses it.
        if [ "$flavour" = windows-x86-gnu ]; then
            if consumer mingw -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" \
                -DcusExplode_DIR="$root/lib/cmake/cusExplode"; then
                (cd "$work" && WINEPATH="$(winpath "$root/bin");$(winpath "$build/bin")" \
                    "$build/wine-run" "$work/consumer-mingw/consumer.exe" >/dev/null) ||
                    fail "the CMake consumer does not run"
                cmp -s "$work/consumer-mingw/plugins/cusExplode.dll" "$dll" ||
                    fail "the CMake target's file is not the DLL"
            else
                fail "find_package(cusExplode) or its link failed"
            fi
        else
            consumer mingw -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake" \
                -DcusExplode_DIR="$root/lib/cmake/cusExplode" >/dev/null &&
                fail "a mingw-w64 build takes the Microsoft ABI's CMake package"
            grep -qF "${version%%-*} (windows-x86-msvc)" "$work/consumer-mingw.log" ||
                fail "find_package does not say why it refuses the package"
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
