#!/usr/bin/env bash
# Builds caldrine_<version>_<arch>.deb in the current folder: a Release build with the distribution's
# compiler and linker flags (dpkg-buildflags) in build/deb, packed by CPack from the install rules.
# CALDRINE_WERROR=ON makes warnings fail the build (CI does that).
# CALDRINE_DEB_TREE=DIR packs an existing tree instead, one first configured with the same flags (CI packs the
# tree its tests ran in, so that nothing is built twice and the package holds the programs that were tested).
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/debian-flags.sh
if [[ -n "${CALDRINE_DEB_TREE:-}" ]]; then
    build=$CALDRINE_DEB_TREE
    # The flags and the library folder (lib/<multiarch> under /usr) count only where CMake first met them: a
    # tree configured otherwise is refused.
    libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    grep -qxF -- "CMAKE_CXX_FLAGS:STRING=$CXXFLAGS" "$build/CMakeCache.txt" &&
        grep -qxF "CMAKE_INSTALL_LIBDIR:PATH=$libdir" "$build/CMakeCache.txt" || {
        echo "build-deb: $build was not first configured with the distribution's flags ($CXXFLAGS) and" \
            "the prefix /usr ($libdir)" >&2
        exit 1
    }
    cmake -S . -B "$build" -DCALDRINE_DEBIAN_PACKAGE=ON >/dev/null
else
    build=build/deb
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DCALDRINE_BUILD_TESTS=OFF -DCALDRINE_BUILD_BENCH=OFF -DCALDRINE_DEBIAN_PACKAGE=ON \
        -DCALDRINE_WERROR="${CALDRINE_WERROR:-OFF}" >/dev/null
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}"
rm -f "$build"/caldrine_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
rm -f caldrine_*.deb
cp "$build"/caldrine_*.deb .
ls caldrine_*.deb
