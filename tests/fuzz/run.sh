#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60) on its checked-in
# corpus; new inputs go to build/fuzz/corpus, findings to build/fuzz/findings, each target's output to
# build/fuzz/<target>.log. The targets are independent, so up to JOBS of them run at once, each on a core
# of its own for its whole time. Prints executions and coverage per target; fails when a target finds a fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_targets
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}

# One target's run; its result (ok or FAULT) goes to build/fuzz/<target>.result for the table.
fuzz_one() {
    local name=$1 seconds=$2
    local source=tests/fuzz/corpus/$name/ work=build/fuzz/corpus/$name findings=build/fuzz/findings/$name
    local log=build/fuzz/$name.log
    mkdir -p "$work" "$findings"
    rm -f "build/fuzz/$name.result"
    if build/fuzz/fuzz/fuzz_"$name" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$findings/" "$work" "$source" >"$log" 2>&1; then
        echo ok >"build/fuzz/$name.result"
    else
        echo FAULT >"build/fuzz/$name.result"
    fi
}
export -f fuzz_one

names=()
for source in tests/fuzz/corpus/*/; do
    names+=("$(basename "$source")")
done
echo "Fuzzing ${#names[@]} targets for ${seconds} s each, ${jobs} at a time"
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$seconds"

failed=()
printf '%-20s %12s %8s %8s %s\n' target executions cov ft result
for name in "${names[@]}"; do
    log=build/fuzz/$name.log
    result=$(cat "build/fuzz/$name.result" 2>/dev/null || echo FAULT)
    if [[ $result != ok ]]; then
        result="FAULT (see $log)"
        failed+=("$name")
    fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
    printf '%-20s %12s %8s %8s %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
if ((${#failed[@]})); then
    echo "Faults found by: ${failed[*]}" >&2
    exit 1
fi
