#!/usr/bin/env bash
# Times continuous integration as a fresh machine and a second run see it: the commit is cloned into a
# scratch folder and .ci/run runs there twice, first with empty compiler and clang-tidy caches (cold), then
# in a new clone at the same place with the caches the first run filled (warm). Prints both runs' step times.
# Usage: bash bench/ci/time-ci.sh [COMMIT] [CPUS]   (COMMIT defaults to HEAD; CPUS, e.g. 0-3, pins the runs
# to those processors with taskset and sets JOBS to their count, as on a smaller machine)
# The package step installs and removes caldrine, so nothing else may have it installed meanwhile.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
cpus=${2:-}
scratch=${CI_TIMING_FOLDER:-/tmp/caldrine-ci-timing}
pin=()
if [[ -n $cpus ]]; then
    pin=(taskset -c "$cpus")
    export JOBS=$("${pin[@]}" nproc)
fi
rm -rf "$scratch"
mkdir -p "$scratch/cache"
export XDG_CACHE_HOME=$scratch/cache
for run in cold warm; do
    rm -rf "$scratch/clone"
    git clone -q "$repo" "$scratch/clone"
    git -C "$scratch/clone" checkout -q "$commit"
    echo "== $run run of $(git -C "$scratch/clone" log --oneline -1)"
    "${pin[@]}" bash "$scratch/clone/.ci/run" >"$scratch/$run.log" 2>&1 || {
        tail -40 "$scratch/$run.log"
        echo "time-ci: the $run run failed; its log is $scratch/$run.log" >&2
        exit 1
    }
    sed -n '/^deps /,/^total /p' "$scratch/$run.log"
done
