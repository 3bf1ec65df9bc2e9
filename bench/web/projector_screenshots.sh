#!/usr/bin/env bash
# The Share window and its projector view on a virtual 1280x720 screen under openbox, opened with the
# keyboard as a teacher would (View > Share with the class..., start, Show on the projector); saves
# share-window.png and projector-view.png. Usage: bash bench/web/projector_screenshots.sh BUILD_FOLDER [OUTPUT_FOLDER]
set -euo pipefail
build="${1:?usage: projector_screenshots.sh BUILD_FOLDER [OUTPUT_FOLDER]}"
output="$(realpath "${2:-docs}")"
mkdir -p "$output"
scratch=$(mktemp -d)
display=:$((100 + RANDOM % 100))
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
"$build/bin/caldrine-cw" simulate --speedup 60 --ground 900 --seed 3 --elevation 150 \
    --socket "$scratch/decoder.sock" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -S "$scratch/decoder.sock" ]] && break; sleep 0.05; done
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)
# A home of its own: no settings or data folders of the person running this.
HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" DXSOFTEX_SOCKET="$scratch/decoder.sock" \
    "$build/bin/caldrine" >/dev/null 2>&1 &
pids+=($!)
main=$(xdotool search --sync --onlyvisible --class caldrine | head -1)
sleep 1
xdotool windowactivate --sync "$main" key alt+v
sleep 0.5
xdotool key s
share=$(xdotool search --sync --onlyvisible --name '^Share with the class$')
sleep 1
# The focused window with its frame, or the whole screen.
shot() {
    if [[ "$1" == root ]]; then scrot -o "$output/$2"; else scrot -o -u -b "$output/$2"; fi
    echo "wrote $output/$2"
}
# Any free port: the address, port, start button, projector button in the window's tab order.
xdotool windowactivate --sync "$share" key Tab ctrl+a type 0
xdotool key Tab space
sleep 1.5
shot window share-window.png
xdotool key Tab space
sleep 1.5
shot root projector-view.png
xdotool key Escape
