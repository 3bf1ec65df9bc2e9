#!/usr/bin/env bash
# Starts an installed Caldrine as a user would and checks that it works: the options answer, the manual
# pages open, and the program connects to the installed decoder program.
# Usage: bash scripts/check-installed.sh PREFIX   (/usr for the package, any other for cmake --install)
set -euo pipefail

prefix="${1:?usage: check-installed.sh PREFIX}"
bin="$prefix/bin"
work=$(mktemp -d)
decoder_pid=""
cleanup() {
    if [[ -n "$decoder_pid" ]] && kill -0 "$decoder_pid" 2>/dev/null; then
        kill "$decoder_pid"
        wait "$decoder_pid" 2>/dev/null || true
    fi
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
echo "check-installed: $prefix works: options, manual pages, connection to the decoder"
