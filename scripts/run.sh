#!/usr/bin/env bash
# Opens Caldrine beside a simulated flight: starts the decoder program caldrine-cw simulating an Ulvane
# unless a decoder already listens, runs the program, and stops the decoder it started when the program closes.
# Usage: bash scripts/run.sh BINARY_FOLDER   (make run passes build/default/bin)
set -euo pipefail

bin="${1:-build/default/bin}"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run.sh: no display: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
    echo "Caldrine is a desktop program. Start it from a graphical session, or try it on a virtual" >&2
    echo "screen with: xvfb-run -a bash scripts/run.sh $bin" >&2
    exit 1
fi
for file in caldrine caldrine-cw libdxsoftex.so; do
    if [[ ! -e "$bin/$file" ]]; then
        echo "run.sh: $bin/$file is missing; build first (make build)." >&2
        exit 1
    fi
done

# A frame of the simulated sonde takes about 20 s of Morse at 20 WPM; 6 times faster a row appears every
# 3 s or so. The sonde stays 150 s on the ground and repeats its configuration broadcast there, so that
# automatic detection succeeds for a while after the start; then it climbs.
decoder_log=$(mktemp)
decoder_pid=""
stop_decoder() {
    if [[ -n "$decoder_pid" ]] && kill -0 "$decoder_pid" 2>/dev/null; then
        kill "$decoder_pid"
        wait "$decoder_pid" 2>/dev/null || true
    fi
    rm -f "$decoder_log"
}
trap stop_decoder EXIT

# The terminal stays the decoder's input: pressing Enter there switches the simulated sonde off and on
# again, so that its configuration broadcasts start over.
"$bin/caldrine-cw" simulate --speedup 6 --ground 900 --rebroadcast 60 <&0 >"$decoder_log" 2>&1 &
decoder_pid=$!

# Wait for the line that says where it listens, or for its refusal to start.
for _ in $(seq 50); do
    if [[ -s "$decoder_log" ]] || ! kill -0 "$decoder_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! kill -0 "$decoder_pid" 2>/dev/null; then
    wait "$decoder_pid" 2>/dev/null || true
    decoder_pid=""
    if grep -q "already listens" "$decoder_log"; then
        echo "A decoder already listens; Caldrine uses it."
    else
        echo "run.sh: the decoder program did not start:" >&2
        cat "$decoder_log" >&2
        exit 1
    fi
else
    head -n 1 "$decoder_log"
    echo "Press Enter here to switch the simulated sonde off and on again."
fi

"$bin/caldrine"
