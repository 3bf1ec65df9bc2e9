#!/usr/bin/env bash
# Fails when a build configured without the Qt program still found or linked Qt: the libraries and the
# decoder program must build on the standard library and their own dependencies alone.
# Usage: bash scripts/check-no-qt.sh BUILD_FOLDER   (CI passes the fuzz build, which has no Qt program)
set -euo pipefail
build="${1:?usage: check-no-qt.sh BUILD_FOLDER}"
if ! grep -q "^CALDRINE_BUILD_UI:BOOL=OFF" "$build/CMakeCache.txt"; then
    echo "check-no-qt: $build was configured with the Qt program" >&2
    exit 1
fi
if grep -q "^Qt6_DIR:" "$build/CMakeCache.txt" || ldd "$build/bin/caldrine-cw" | grep -qi libqt; then
    echo "check-no-qt: the build without the Qt program still uses Qt" >&2
    exit 1
fi
echo "check-no-qt: $build builds without Qt"
