#!/usr/bin/env bash
# Runs the benchmarks of a build: codec throughput, data-file loading and appending, the grids.
# Usage: bash bench/run.sh BUILD_FOLDER   (make bench passes build/default)
# The decoder's quality table takes much longer and runs on its own: python3 bench/decoder/quality.py --help
set -euo pipefail
build="${1:-build/default}"
bin="$build/bin"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== Codec: frames decoded into data lines, saved rows restored"
"$bin/bench_codec"

echo "== Data file: loading a saved flight of 1,000,000 lines, and durable appends"
"$bin/datafile_bench" --make "$scratch/flight.txt" 1000000
"$bin/datafile_bench" --baseline "$scratch/flight.txt"
/usr/bin/env time -v "$bin/datafile_bench" --load "$scratch/flight.txt" 2>"$scratch/time.txt" ||
    "$bin/datafile_bench" --load "$scratch/flight.txt"
grep -E "Elapsed|Maximum resident" "$scratch/time.txt" 2>/dev/null || true
"$bin/datafile_bench"

echo "== Grids: a tick into 100,000 rows, memory, a 1,000,000-line saved file"
QT_QPA_PLATFORM=offscreen "$bin/ui_bench"

echo "== Charts: a saved flight of 1,000,000 rows, its memory, redraws and hover"
QT_QPA_PLATFORM=offscreen "$bin/chart_million_bench"

echo "== Sharing: a capture tick publishing to the class's page with 0 and 30 viewers reading"
"$bin/web_tick_bench" 0 30

echo "== Status channel: the decoder's work per 0.1 s block without and with status lines; the program's tick"
"$bin/status_channel_bench"
QT_QPA_PLATFORM=offscreen "$bin/ui_receiver_bench"
