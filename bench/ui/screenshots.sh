#!/usr/bin/env bash
# Redraws the screenshots in docs/ on a virtual screen, against a simulated flight on a private socket.
# Usage: bash bench/ui/screenshots.sh BUILD_FOLDER [OUTPUT_FOLDER]
set -euo pipefail
build="${1:?usage: screenshots.sh BUILD_FOLDER [OUTPUT_FOLDER]}"
output="${2:-docs}"
mkdir -p "$output"
scratch=$(mktemp -d)
"$build/bin/caldrine-cw" simulate --speedup 60 --ground 900 --rebroadcast 60 --seed 3 --elevation 150 \
    --socket "$scratch/decoder.sock" </dev/null >/dev/null &
decoder=$!
trap 'kill "$decoder" 2>/dev/null || true; wait "$decoder" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do
    [[ -S "$scratch/decoder.sock" ]] && break
    sleep 0.05
done
DXSOFTEX_SOCKET="$scratch/decoder.sock" xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/bin/caldrine_screenshots" "$output"
