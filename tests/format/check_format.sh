#!/bin/sh
# The house layout: every C and C++ file of the tree as clang-format-14 lays
# it out with the .clang-format at the root.
#
#   tests/format/check_format.sh ROOT [CLANG_FORMAT]
#
# Build trees at the root (build*/), the demonstration host and the fuzz
# seeds (data, whatever their names) are not the tree's code.  Prints each
# place that differs and ends with status 1 when one does; run clang-format-14
# -i on the file to lay it out.
set -eu
root=$1
format=${2:-clang-format-14}
files=$(find "$root" \( -path "$root/build*" -o -path "$root/demo-host" -o -path "$root/fuzz/corpus" \
    -o -path "$root/.git" \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sort)
if [ -z "$files" ]; then
    echo "check_format: no C or C++ file under $root" >&2
    exit 2
fi
# The paths of the tree hold no white space.
if ! echo "$files" | xargs "$format" --style=file --dry-run -Werror; then
    echo "check_format: these files differ from the house layout; run $format -i on them" >&2
    exit 1
fi
