#!/usr/bin/env bash
# Reads the virtual tables (??_7<class>@@6B@) of the classes named in an
# expectation file from COFF objects of the Microsoft ABI build, slot by
# slot from the tables' relocations, and compares every slot with the file.
#
#   check-vftables.sh [--print] EXPECTED OBJECT...
#
# An OBJECT argument may also be a ';'-separated list of objects.
# Tools: $LLVM_READOBJ and $LLVM_UNDNAME, else llvm-readobj and llvm-undname.
# Exit status: 0 every slot as expected; 1 a slot differs (each one is
# reported as "<class> slot <n>: ..."); 2 the tables could not be read.
# --print writes the tables found, in the file's form, instead of comparing.
set -euo pipefail

print=0
if [ "${1:-}" = "--print" ]; then
    print=1
    shift
fi
if [ $# -lt 2 ]; then
    echo "usage: check-vftables.sh [--print] EXPECTED OBJECT..." >&2
    exit 2
fi
expected=$1
shift
# CMake hands a list of objects over as one argument, separated by ';'.
objects=()
for argument in "$@"; do
    IFS=';' read -ra parts <<<"$argument"
    objects+=("${parts[@]}")
done
readobj=${LLVM_READOBJ:-llvm-readobj}
undname=${LLVM_UNDNAME:-llvm-undname}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Classes wanted, in the file's order.
awk '/^\[.*\]$/ { print substr($0, 2, length($0) - 2) }' "$expected" >"$work/classes"
if [ ! -s "$work/classes" ]; then
    echo "check-vftables: no [class] in $expected" >&2
    exit 2
fi

# One line per slot of each wanted table: class, object, slot, mangled name.
# A table is its symbol's section from the symbol's offset to the section's
# end, every 4 bytes a direct 32-bit relocation naming the function.
for object in "${objects[@]}"; do
    if ! "$readobj" --sections --relocations --symbols "$object" >"$work/dump"; then
        echo "check-vftables: cannot read $object" >&2
        exit 2
    fi
    awk -v object="$object" -v classesFile="$work/classes" '
        BEGIN {
            while ((getline line < classesFile) > 0) wanted["??_7" line "@@6B@"] = line
        }
        /^  Section \{/ { inSection = 1; inSymbol = 0 }
        inSection && /^    Number: / { number = $2 }
        inSection && /^    RawDataSize: / { size[number] = $2; inSection = 0 }
        /^  Section \([0-9]+\) .* \{$/ {
            relocSection = substr($2, 2, length($2) - 2)
            next
        }
        relocSection != "" && /^  \}/ { relocSection = ""; next }
        relocSection != "" && /^    0x/ {
            offset = strtonum_($1)
            kind[relocSection, offset] = $2
            target[relocSection, offset] = $3
            next
        }
        /^  Symbol \{/ { inSymbol = 1; symbolName = ""; next }
        inSymbol && /^    Name: / { symbolName = substr($0, 11) }
        inSymbol && /^    Value: / { symbolValue = $2 + 0 }
        inSymbol && /^    Section: / {
            match($0, /\([0-9]+\)$/)
            symbolSection = substr($0, RSTART + 1, RLENGTH - 2)
            if (symbolName in wanted) {
                tables[symbolName] = symbolSection SUBSEP symbolValue
            }
            inSymbol = 0
        }
        function strtonum_(hex,    i, n, c) {
            n = 0
            hex = tolower(substr(hex, 3))
            for (i = 1; i <= length(hex); i++) {
                c = index("0123456789abcdef", substr(hex, i, 1)) - 1
                n = n * 16 + c
            }
            return n
        }
        END {
            for (symbol in tables) {
                split(tables[symbol], at, SUBSEP)
                section = at[1]
                start = at[2]
                end = size[section] + 0
                if (end <= start || (end - start) % 4 != 0) {
                    printf "check-vftables: %s in %s: table of %d bytes\n", \
                        symbol, object, end - start > "/dev/stderr"
                    exit 2
                }
                for (offset = start; offset < end; offset += 4) {
                    if (!((section, offset) in target) || kind[section, offset] != "IMAGE_REL_I386_DIR32") {
                        printf "check-vftables: %s in %s: no function at offset %d\n", \
                            symbol, object, offset - start > "/dev/stderr"
                        exit 2
                    }
                    print wanted[symbol] "\t" object "\t" (offset - start) / 4 "\t" target[section, offset]
                }
            }
        }' "$work/dump" >>"$work/slots"
done
touch "$work/slots"

# Demangled names, in llvm-undname's spelling.
cut -f4 "$work/slots" | sort -u >"$work/mangled"
"$undname" <"$work/mangled" | awk 'NF > 0' >"$work/undname"
paste -d '\t' - - <"$work/undname" >"$work/names"

# The tables found, one per class; a class whose table differs between two
# objects is an error of its own.
awk -F '\t' -v namesFile="$work/names" -v classesFile="$work/classes" '
    BEGIN {
        while ((getline line < namesFile) > 0) {
            split(line, pair, "\t")
            plain[pair[1]] = pair[2]
        }
        while ((getline line < classesFile) > 0) order[++classes] = line
    }
    {
        class = $1; object = $2; slot = $3 + 0
        name = ($4 in plain) ? plain[$4] : $4
        if (!((class, object) in seen)) {
            seen[class, object] = 1
            objects[class] = objects[class] SUBSEP object
        }
        entry[class, object, slot] = name
        if (slot + 1 > count[class, object]) count[class, object] = slot + 1
    }
    END {
        status = 0
        for (i = 1; i <= classes; i++) {
            class = order[i]
            if (!(class in objects)) {
                printf "check-vftables: no table of %s in the objects given\n", class > "/dev/stderr"
                status = 2
                continue
            }
            n = split(substr(objects[class], 2), list, SUBSEP)
            first = list[1]
            for (k = 2; k <= n; k++) {
                same = count[class, list[k]] == count[class, first]
                for (s = 0; same && s < count[class, first]; s++) {
                    same = entry[class, list[k], s] == entry[class, first, s]
                }
                if (!same) {
                    printf "check-vftables: the tables of %s in %s and %s differ\n", \
                        class, first, list[k] > "/dev/stderr"
                    status = 2
                }
            }
            print "[" class "]"
            for (s = 0; s < count[class, first]; s++) print s " " entry[class, first, s]
            print ""
        }
        exit status
    }' "$work/slots" >"$work/found"

if [ "$print" -eq 1 ]; then
    cat "$work/found"
    exit 0
fi

# Slot by slot: every difference is reported, and a table longer or shorter
# than expected shows as slots missing or extra.
awk '
    FNR == 1 { file++ }
    /^#/ || NF == 0 { next }
    /^\[.*\]$/ { class = substr($0, 2, length($0) - 2); next }
    {
        slot = $1
        name = substr($0, length($1) + 2)
        if (file == 1) {
            want[class, slot] = name
            keys[class, slot] = 1
            if (!(class in classSeen)) { classSeen[class] = 1; order[++classes] = class }
            if (slot + 1 > wantCount[class]) wantCount[class] = slot + 1
        } else {
            have[class, slot] = name
            if (slot + 1 > haveCount[class]) haveCount[class] = slot + 1
        }
    }
    END {
        bad = 0
        slots = 0
        for (i = 1; i <= classes; i++) {
            class = order[i]
            n = wantCount[class] > haveCount[class] ? wantCount[class] : haveCount[class]
            for (s = 0; s < n; s++) {
                w = ((class, s) in want) ? want[class, s] : "(no slot)"
                h = ((class, s) in have) ? have[class, s] : "(no slot)"
                slots++
                if (w != h) {
                    printf "%s slot %d: expected %s\n%s slot %d: found    %s\n", class, s, w, class, s, h
                    bad++
                }
            }
        }
        if (bad > 0) {
            printf "vftables: %d of %d slots differ from the expectation\n", bad, slots
            exit 1
        }
        printf "vftables: %d classes, %d slots as expected\n", classes, slots
    }' "$expected" "$work/found"
