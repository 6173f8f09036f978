#!/usr/bin/env bash
# The package tests: a package as an integrator meets it. Unpacks ARCHIVE
# into an empty folder and checks that it holds exactly the files of its
# contents list (packaging/contents/<flavour>.txt) and no path of the source
# or build tree it was made from, and so does its symbols archive, which
# symbolises an address of the stripped module to its source line; that the module exports CreateObjClass
# alone (on Windows: as its .def says) and carries the version; that the
# headers compile, and link with the import library, with the build's own
# compiler; and runs it: the Windows DLL, loaded from the unpacked folder, by
# the test host of its ABI under wine, the Linux tools on an example, whose
# pictures must equal those of the build's own tool, and the Windows tools
# under wine on every example, whose outputs must equal the Linux tool's;
# and builds the sample host and stand-in modules of sdk/ from the package
# alone, as the guide says, and runs it (under wine for Windows).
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
# unpack ARCHIVE DIR: ARCHIVE into the new folder DIR, which it must fill
# with the one folder $name.
unpack() {
    local tops
    mkdir "$2"
    case $1 in
        *.zip) unzip -q "$1" -d "$2" ;;
        *.tar.gz) tar -xzf "$1" -C "$2" ;;
    esac || fail "cannot unpack $(basename "$1")"
    tops=$(ls -A "$2")
    [ "$tops" = "$name" ] || fail "$(basename "$1") holds $(echo $tops) instead of one folder $name"
}
unpack "$archive" "$work/unpacked"
root=$work/unpacked/$name

# check_contents TREE LIST: TREE holds exactly the files of LIST, none
# missing, none besides.
check_contents() {
    local tree=$1 expected=$2 missing extra path
    if [ ! -f "$expected" ]; then
        fail "no contents list $expected"
        return
    fi
    missing=$(LC_ALL=C comm -23 <(grep -v '^#' "$expected" | grep . | LC_ALL=C sort) \
        <(cd "$tree" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort))
    extra=$(LC_ALL=C comm -13 <(grep -v '^#' "$expected" | grep . | LC_ALL=C sort) \
        <(cd "$tree" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort))
    for path in $missing; do fail "missing $path"; done
    for path in $extra; do fail "not in the contents list: $path"; done
}

# check_names TREE [FILE...]: nothing in TREE but the FILEs named names the
# trees it was made from (a source file, a build product, an rpath), as it
# is or as tools mangle a path into a symbol (slashes as underscores): it
# would point into a machine the integrator lacks.
check_names() {
    local tree=$1 form path
    shift
    for form in "$source" "$build" "$(printf %s "$source" | tr / _)" "$(printf %s "$build" | tr / _)"; do
        for path in $(grep -rlaF -- "$form" "$tree"); do
            case " $* " in *" ${path#"$tree"/} "*) continue ;; esac
            fail "${path#"$tree"/} names $form"
        done
    done
}

contents=$source/packaging/contents/$flavour.txt
# The Windows tools of a build that has the studio carry it too.
studio=
if [ "$flavour" = windows-x86-tools ] && [ -f "$build/bin/explode-studio.exe" ]; then
    studio=$root/bin/explode-studio.exe
    cat "$contents" "$source/packaging/contents/windows-x86-tools-studio.txt" >"$work/contents.txt"
    contents=$work/contents.txt
fi
check_contents "$root" "$contents"
check_names "$root"

# A translation unit that includes every header, as a host or a plug-in
# does, and asks for the export.
{
    (cd "$root/include" 2>/dev/null && find . -name '*.h' | sed 's|^\./||' | LC_ALL=C sort) |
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

# configure_consumer NAME CMAKE-OPTION...: the consumer project
# (tests/package/consumer) configured with the options in a folder of its
# own, its output in that folder's .log; it finds the package with
# find_package(cusExplode).
configure_consumer() {
    local dir=$work/consumer-$1
    shift
    cmake -S "$source/tests/package/consumer" -B "$dir" "$@" >"$dir.log" 2>&1
}
# consumer NAME CMAKE-OPTION...: configured and built; the build copies
# the module to plugins/.
consumer() {
    local dir=$work/consumer-$1
    if ! configure_consumer "$@" || ! cmake --build "$dir" >>"$dir.log" 2>&1; then
        sed 's/^/    /' "$dir.log"
        return 1
    fi
}
# refused NAME FLAVOUR CMAKE-OPTION...: find_package refuses the package
# for a build of another ABI, saying which one the package is for.
refused() {
    local name=$1 other=$2
    shift 2
    configure_consumer "$name" "$@" && fail "a build for $other takes the $flavour CMake package"
    grep -qF "${version%%-*} ($flavour)" "$work/consumer-$name.log" ||
        fail "find_package does not say why a build for $other refuses the package"
}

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
        [ "$soname" = "libcusExplode.so.${version%%.*}" ] || fail "soname '$soname'"
        # Every library's soname, the name a linked program asks the loader
        # for, is a file beside it.
        for library in "$root"/bin/*.so; do
            [ -L "$library" ] && continue
            named=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
            [ -n "$named" ] && [ -e "$root/bin/$named" ] ||
                fail "$(basename "$library") has the soname '$named', which is no file beside it"
        done
        # The soname's file and the linker's name are links to the module.
        for link in "bin/$soname" bin/libcusExplode.so; do
            [ -L "$root/$link" ] && [ "$(realpath "$root/$link")" = "$root/bin/cusExplode.so" ] ||
                fail "$link is no link to bin/cusExplode.so"
        done
        "${compile[@]}" -fsyntax-only "$work/integration.cpp" || fail "the headers do not compile"
        # A host linked against the module as the guide says, and against
        # the kernel whose engine function it calls itself, with the flags of
        # the pkg-config file, in bin/ with the rpath $ORIGIN, runs with
        # nothing on the loader's path.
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
        # The sample host as the guide builds it, with nothing on the loader's path.
        sample_build cmake -S "$root/sdk" -B "$work/sample" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
        sample_run env -u LD_LIBRARY_PATH ./sampleHost

        # A CMake project that finds the package links and runs it, and puts
        # the module with the sample's stand-in modules into its plugins/.
        engine=$(printf '%s;' "$work"/sample/plugins/libgv*.so)
        if consumer native -DCMAKE_PREFIX_PATH="$root" -DENGINE_MODULES="${engine%;}"; then
            env -u LD_LIBRARY_PATH "$work/consumer-native/consumer" >/dev/null ||
                fail "the CMake consumer does not run"
            cmp -s "$work/consumer-native/plugins/cusExplode.so" "$root/bin/cusExplode.so" ||
                fail "the CMake target's file is not the module"
            for module in "$work"/sample/plugins/libgv*.so; do
                cmp -s "$work/consumer-native/plugins/$(basename "$module")" "$module" ||
                    fail "the CMake consumer's plugins/ lacks $(basename "$module")"
            done
        else
            fail "find_package(cusExplode) or its link failed"
        fi

        # Every function of the headers, run with the stand-in modules and the
        # module by its soname (the stand-ins first, so the module takes them).
        link_check "$work/linked" "$root/bin/cusExplode.so" "$lib/libkivFramework.a" \
            "$lib/libkivPlatform.a" "$lib/libkivMath.a" -L "$work/sample/plugins" \
            -lgvsh -lgvModel -lgvKernel -lgvMemLeak -lgvWorld -lm \
            -Wl,-rpath,"$work/sample/plugins:$root/bin"
        if [ -f "$work/linked" ]; then
            (cd "$work" && env -u LD_LIBRARY_PATH "$work/linked" >"$work/linked-all.log" 2>&1) ||
                { fail "the program calling every function of the headers fails:"
                  sed 's/^/    /' "$work/linked-all.log"; }
        fi

        tool=$root/bin/explode-preview
        said=$("$tool" --version 2>&1)
        [ "$said" = "explode-preview $version" ] || fail "--version says '$said'"
        # Outside the build, with nothing on the loader's path.
        "$source/packaging/check-tool-run.sh" "$root" "$build" "$work/tool-run" ||
            fail "explode-preview from the package does not draw as the build's"
        ;;
    windows-x86-tools)
        # The very DLL of the windows-x86-gnu package made with it.
        gnu=cusExplode-$version-windows-x86-gnu
        if [ -f "$(dirname "$archive")/$gnu.zip" ]; then
            unzip -p "$(dirname "$archive")/$gnu.zip" "$gnu/bin/cusExplode.dll" |
                cmp -s - "$root/bin/cusExplode.dll" ||
                fail "bin/cusExplode.dll is not the one of $gnu.zip"
        else
            fail "no $gnu.zip beside it"
        fi
        said=$(cd "$work" && "$build/wine-run" "$root/bin/explode-preview.exe" --version 2>&1)
        [ "$said" = "explode-preview $version" ] || fail "--version says '$said'"
        # The unpacked studio serves its page from where it is installed.
        if [ -n "$studio" ]; then
            said=$(cd "$work" && "$build/wine-run" "$studio" --version 2>&1)
            [ "$said" = "explode-studio $version" ] || fail "explode-studio --version says '$said'"
            "$source/packaging/check-studio-run.sh" "$studio" "$build/wine-run" "$work/studio-run" ||
                fail "explode-studio from the package does not serve its page"
        fi
        # Every example of the package drawn by the unpacked tool under wine
        # as the Linux build's tool draws it, to the byte.
        for example in "$root"/examples/*.txt; do
            example_name=$(basename "$example" .txt)
            "$source/tests/windows/same-outputs.sh" "$(cache KIV_LINUX_PREVIEW)" \
                "$root/bin/explode-preview.exe" "$example" "$source/docs/images/fireball.png" \
                "$work/same/$example_name" "$build/wine-run" >"$work/same.log" 2>&1 ||
                { fail "$example_name: not the Linux tool's bytes:"; sed 's/^/    /' "$work/same.log" | head -20; }
        done
        ;;
    windows-*)
        dll=$root/bin/cusExplode.dll
        # Marked for Windows XP, as the guide says: system and subsystem 5.1.
        marked=$(llvm-readobj --file-headers "$dll" |
            sed -n 's/^ *Major\(OperatingSystem\|Subsystem\)Version: //p; s/^ *Minor\(OperatingSystem\|Subsystem\)Version: //p' | xargs)
        [ "$marked" = "5 1 5 1" ] || fail "cusExplode.dll is marked for versions $marked, not 5.1"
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
        # A CMake project that finds the package, built with the toolchain
        # of its ABI, links (and, with mingw-w64, runs) it; one of the other
        # ABI is refused.
        mingw=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-i686.cmake"
            -DcusExplode_DIR="$root/lib/cmake/cusExplode")
        msvc=(-DCMAKE_TOOLCHAIN_FILE="$source/cmake/msvc-i686.cmake"
            -DcusExplode_DIR="$root/lib/cmake/cusExplode")
        if [ "$flavour" = windows-x86-gnu ]; then
            if consumer mingw "${mingw[@]}"; then
                (cd "$work" && WINEPATH="$(winpath "$root/bin");$(winpath "$build/bin")" \
                    "$build/wine-run" "$work/consumer-mingw/consumer.exe" >/dev/null) ||
                    fail "the CMake consumer does not run"
                cmp -s "$work/consumer-mingw/plugins/cusExplode.dll" "$dll" ||
                    fail "the CMake target's file is not the DLL"
            else
                fail "find_package(cusExplode) or its link failed"
            fi
            refused msvc "the Microsoft ABI" "${msvc[@]}"
        else
            # The project's Microsoft ABI toolchain links no C library, so
            # the consumer is only configured.
            configure_consumer msvc "${msvc[@]}" ||
                { sed 's/^/    /' "$work/consumer-msvc.log"; fail "find_package(cusExplode) failed"; }
            refused mingw mingw-w64 "${mingw[@]}"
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

# The Windows tools' package has no symbols archive: its DLL is the gnu
# package's, whose symbols are that package's.
if [ "$flavour" = windows-x86-tools ]; then
    [ "$failures" -eq 0 ] && echo "  ok"
    exit $((failures > 0))
fi

# The symbols archive beside the package: exactly its listed files, under
# the package's top folder. The module in the package is stripped: an
# address inside the effect's spawn function, taken from the link map, has
# no source line until the symbols are unpacked over the package; then the
# module's link to them (debug link, PDB name) gives its file and line.
symbols=${archive%.zip}
symbols=${symbols%.tar.gz}-symbols.${file#"$name".}
echo "  and $(basename "$symbols")"
unpack "$symbols" "$work/symbols"
check_contents "$work/symbols/$name" "$source/packaging/contents/$flavour-symbols.txt"
spawn=$source/code/customs/cusExplode/ExplodeSpawn.cpp
first=$(grep -n '^long kivExplodeClass::CreateCustomDynamic(' "$spawn" | cut -d: -f1)
last=$(awk -v first="$first" 'NR > first && /^}/ { print NR; exit }' "$spawn")
case $flavour in
    windows-x86-msvc)
        # The PDB keeps the compilers' command lines, which name the build's
        # folders (docs/integration.md, "Symbols").
        check_names "$work/symbols/$name" bin/cusExplode.pdb
        map=bin/cusExplode.map
        address=$(awk '$2 == "?CreateCustomDynamic@kivExplodeClass@@UAEJQAM@Z" { print "0x" $3; exit }' \
            "$work/symbols/$name/$map")
        symbolise() { llvm-symbolizer --obj="$root/bin/cusExplode.dll" "$1"; }
        ;;
    *)
        check_names "$work/symbols/$name"
        if [ "$flavour" = windows-x86-gnu ]; then
            map=bin/cusExplode.dll.map
            symbolise() { i686-w64-mingw32-addr2line -f -e "$root/bin/cusExplode.dll" "$1" | c++filt -n; }
        else
            map=bin/cusExplode.so.map
            symbolise() { addr2line -f -C -e "$root/bin/cusExplode.so" "$1"; }
        fi
        address=$(awk '$2 == "kivExplodeClass::CreateCustomDynamic(float*)" { print $1; exit }' \
            "$work/symbols/$name/$map")
        ;;
esac
if [ -z "$address" ] || [ -z "$first" ] || [ -z "$last" ]; then
    fail "no address of kivExplodeClass::CreateCustomDynamic in $map or no lines in $spawn"
else
    address=$(printf '0x%x' $((address + 16)))
    without=$(symbolise "$address" 2>/dev/null | sed -n 2p)
    case $without in *ExplodeSpawn.cpp:[1-9]*) fail "the package's module has its own lines: $without" ;; esac
    cp -R "$work/symbols/$name/." "$root/"
    said=$(symbolise "$address" 2>&1)
    where=$(sed -n 2p <<<"$said")
    line=$(sed -n 's|^/cusExplode/code/customs/cusExplode/ExplodeSpawn.cpp:\([0-9]*\).*|\1|p' <<<"$where")
    # The name demangled, as the guide has it printed.
    if ! grep -qF "kivExplodeClass::CreateCustomDynamic(float" <<<"$said" || [ -z "$line" ] ||
        [ "$line" -lt "$first" ] || [ "$line" -gt "$last" ]; then
        fail "$address symbolises to $(echo $said), not to ExplodeSpawn.cpp:$first-$last"
    fi
fi

if [ "$failures" -eq 0 ]; then
    echo "  ok"
    exit 0
fi
exit 1
