#!/usr/bin/env bash
# Starts an installed Caldrine as a user would and checks that it works: the options answer, the manual
# pages open, the program connects to a decoder that already listens, and with nothing else running the
# program opened from its desktop entry starts and supervises its own practice decoder, and headless
# capture writes the practice flight's rows to a data file.
# Usage: bash scripts/check-installed.sh PREFIX   (/usr for the package, any other for cmake --install)
set -euo pipefail

prefix="${1:?usage: check-installed.sh PREFIX}"
bin="$prefix/bin"
work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check-installed: $*" >&2
    exit 1
}

# Each answer is read whole before it is searched: grep -q stops reading at its first match, and a program
# still writing a long help text would then die of SIGPIPE, which pipefail reports as a failure.
answer() {
    "$@" 2>&1 || fail "$* ended with status $?"
}
answer "$bin/caldrine" --version | grep -x "caldrine [0-9.]*" >/dev/null || fail "caldrine --version"
answer "$bin/caldrine" --help | grep "^Usage: caldrine" >/dev/null || fail "caldrine --help"
answer "$bin/caldrine-cw" --help | grep "simulate" >/dev/null || fail "caldrine-cw --help"
answer "$bin/caldrine-cw" --version | grep -x "caldrine-cw [0-9.]*" >/dev/null || fail "caldrine-cw --version"
for page in caldrine caldrine-cw; do
    file="$prefix/share/man/man1/$page.1.gz"
    [[ -f "$file" ]] || fail "no manual page $file"
    MANWIDTH=80 man -l "$file" | grep "^NAME" >/dev/null || fail "the manual page of $page does not open"
done
if [[ "$prefix" == /usr ]]; then
    man -w caldrine >/dev/null || fail "man caldrine does not find the page"
fi

# A private runtime folder holds the decoder's socket and the program's settings; the user's stay untouched.
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$HOME"
"$bin/caldrine-cw" simulate >"$work/decoder.log" 2>&1 &
decoder_pid=$!
started+=("$decoder_pid")
socket="$XDG_RUNTIME_DIR/caldrine/decoder.sock"
for _ in $(seq 50); do
    [[ -S "$socket" ]] && break
    kill -0 "$decoder_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -S "$socket" ]] || { cat "$work/decoder.log" >&2; fail "the decoder program did not start"; }

# The program runs until the timeout ends it; meanwhile the decoder must hold a connection from it.
status=0
QT_QPA_PLATFORM=offscreen timeout 6 "$bin/caldrine" >"$work/caldrine.log" 2>&1 &
program_pid=$!
connected=0
for _ in $(seq 40); do
    if ss -x state established | grep -F "$socket" >/dev/null; then
        connected=1
        break
    fi
    sleep 0.1
done
wait "$program_pid" || status=$?
cat "$work/caldrine.log"
[[ $status -eq 124 ]] || fail "caldrine ended by itself (status $status) instead of running"
grep -q "no decoder" "$work/caldrine.log" && fail "caldrine did not reach the decoder"
[[ $connected -eq 1 ]] || fail "caldrine did not connect to the decoder's socket"
kill "$decoder_pid"
wait "$decoder_pid" 2>/dev/null || true

# Nothing else runs now. The settings choose practice, and the program is started as the desktop entry
# says; it must start its own decoder as its child and hold both its sockets: characters and status.
entry="$prefix/share/applications/org.caldrine.Caldrine.desktop"
[[ -f "$entry" ]] || fail "no desktop entry $entry"
read -ra exec_line <<<"$(sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed 's/ %[fFuUick]//g')"
[[ ${#exec_line[@]} -gt 0 ]] || fail "the desktop entry has no Exec line"
mkdir -p "$XDG_CONFIG_HOME/Caldrine"
printf '[Receiver]\nSource=practice\n' >"$XDG_CONFIG_HOME/Caldrine/Caldrine.conf"
[[ -S "$socket" ]] && fail "a decoder still listens on $socket"
# The entry names the program as the menu starts it: found on the PATH, here the installed tree's first.
PATH="$bin:$PATH" QT_QPA_PLATFORM=offscreen "${exec_line[@]}" >"$work/desktop.log" 2>&1 &
program_pid=$!
started+=("$program_pid")
status_socket="$XDG_RUNTIME_DIR/caldrine/decoder.status.sock"
child=""
receiving=0
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    [[ -z "$child" ]] && child=$(pgrep -P "$program_pid" -x caldrine-cw || true)
    established=$(ss -x state established)
    if [[ -n "$child" ]] && grep -F "$socket" <<<"$established" >/dev/null &&
        grep -F "$status_socket" <<<"$established" >/dev/null; then
        receiving=1
        break
    fi
    sleep 0.1
done
# A few seconds more: the program must keep running, and its decoder with it.
sleep 3
kill -0 "$program_pid" 2>/dev/null || { cat "$work/desktop.log"; fail "caldrine from the desktop entry ended"; }
[[ -n "$child" ]] || { cat "$work/desktop.log"; fail "caldrine did not start its decoder"; }
[[ $receiving -eq 1 ]] || { cat "$work/desktop.log"; fail "caldrine and its decoder did not connect"; }
kill -0 "$child" 2>/dev/null || { cat "$work/desktop.log"; fail "the practice decoder died"; }
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
# The decoder ends with the program that started it.
for _ in $(seq 50); do
    kill -0 "$child" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$child" 2>/dev/null && fail "the practice decoder outlived the program"

# Headless capture starts the same decoder and writes the practice flight's rows after the data file's four
# header lines. The practice sonde sends its configuration on the ground, so the first row takes a minute
# and a half.
flight="$work/flight.txt"
"$bin/caldrine" --headless --receiver practice --config 4BR:TPUVNNNF --elevation 150 --file "$flight" \
    >"$work/headless.log" 2>&1 &
headless_pid=$!
started+=("$headless_pid")
rows=0
deadline=$((SECONDS + 150))
while ((SECONDS < deadline)); do
    kill -0 "$headless_pid" 2>/dev/null || break
    [[ -f "$flight" ]] && rows=$(($(wc -l <"$flight") - 4))
    ((rows >= 1)) && break
    sleep 0.2
done
kill -TERM "$headless_pid" 2>/dev/null || true
status=0
wait "$headless_pid" || status=$?
cat "$work/headless.log"
((rows >= 1)) || fail "headless capture from the practice decoder wrote no row"
[[ $status -eq 0 ]] || fail "headless capture ended with status $status"
grep "Stopped; every frame is in" "$work/headless.log" >/dev/null || fail "headless capture did not stop cleanly"
echo "check-installed: $prefix works: options, manual pages, a listening decoder, the desktop entry's" \
    "practice decoder, headless rows"
