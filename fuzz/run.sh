#!/bin/sh
# Runs every fuzz target of a fuzz build tree for a bounded time each, from
# its seed corpus in fuzz/corpus/TARGET.  New corpus entries, crash inputs
# and logs go to BUILD/fuzz-out/TARGET, never into the source tree.
#
#   fuzz/run.sh BUILD SECONDS [TARGET...]
#
# Ends with status 1 when a target found something (its log and the input
# that shows it are named).
set -u
build=$1
seconds=$2
shift 2
src=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    set -- $(cd "$src/corpus" && ls)
fi
failed=0
for target in "$@"; do
    program=$build/fuzz/fuzz_$target
    out=$build/fuzz-out/$target
    mkdir -p "$out/corpus" "$out/artifacts"
    echo "fuzz_$target: $seconds s"
    if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/" "$out/corpus" "$src/corpus/$target" >"$out/log" 2>&1; then
        grep -E '^#[0-9]+.*DONE|^stat::number_of_executed_units' "$out/log" | tail -2
    else
        echo "fuzz_$target: FOUND SOMETHING, see $out/log and $out/artifacts/" >&2
        failed=1
    fi
done
exit $failed
