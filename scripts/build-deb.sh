#!/usr/bin/env bash
# Builds caldrine_<version>_<arch>.deb in the current folder: a Release build with the distribution's
# compiler and linker flags (dpkg-buildflags) in build/deb, packed by CPack from the install rules.
# CALDRINE_WERROR=ON makes warnings fail the build (CI does that).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/deb
eval "$(dpkg-buildflags --export=sh)"
# CMake takes no CPPFLAGS; the preprocessor flags (_FORTIFY_SOURCE and the like) go with the compiler's.
export CFLAGS="${CPPFLAGS:-} $CFLAGS" CXXFLAGS="${CPPFLAGS:-} $CXXFLAGS"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCALDRINE_BUILD_TESTS=OFF -DCALDRINE_BUILD_BENCH=OFF -DCALDRINE_DEBIAN_PACKAGE=ON \
    -DCALDRINE_WERROR="${CALDRINE_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"
rm -f "$build"/caldrine_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
rm -f caldrine_*.deb
cp "$build"/caldrine_*.deb .
ls caldrine_*.deb
