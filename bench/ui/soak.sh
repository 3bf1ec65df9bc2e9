#!/usr/bin/env bash
# The long-flight soak: a day of simulated flights through the whole program, offscreen.
# Usage: bash bench/ui/soak.sh [BUILD_FOLDER]; SOAK_FLIGHTS, SOAK_HOURS and SOAK_SPEEDUP shorten or
# lengthen it (defaults: 4 flights of 6 simulated hours at 900 times real time, about 2 minutes).
set -euo pipefail
build="${1:-build/default}"
cmake --build "$build" --target ui_soak >/dev/null
QT_QPA_PLATFORM=offscreen LANG=C LC_ALL=C "$build/bin/ui_soak"
