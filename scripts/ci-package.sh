#!/usr/bin/env bash
# The packaging step of CI: the plain libraries and the decoder program configure without Qt; the Debian
# package builds with the distribution's flags (from CALDRINE_DEB_TREE when set, see build-deb.sh) and passes
# lintian; installed with apt, its programs start and connect; then the package is removed again.
# Usage: ci-package.sh [build|install]: the first half (build and lintian), the second (install, check, remove),
# or both; CI runs the second beside the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi
jobs="${JOBS:-$(nproc)}"

build_package() {
    # Every configured tree refuses a core folder that links Qt (cmake/QtFreeCore.cmake); here the core is
    # also configured on its own, without finding Qt at all, as a machine without it would.
    echo "== Without the Qt program"
    cmake -S . -B build/noqt -DCALDRINE_BUILD_UI=OFF -DCALDRINE_BUILD_TESTS=OFF -DCALDRINE_BUILD_BENCH=OFF >/dev/null
    if grep -q "^Qt6_DIR:" build/noqt/CMakeCache.txt; then
        echo "ci-package: the configuration without the Qt program still looks for Qt" >&2
        exit 1
    fi

    echo "== Debian package"
    CALDRINE_WERROR=ON JOBS="$jobs" bash scripts/build-deb.sh
    deb=$(ls caldrine_*.deb)
    ls -l "$deb"
    lintian --fail-on error "$deb"
}

install_package() {
    deb=$(ls caldrine_*.deb)
    if dpkg-query -W -f='${Status}' caldrine 2>/dev/null | grep -q "install ok installed"; then
        echo "ci-package: caldrine is installed already; this check installs and removes it, so remove it first" >&2
        exit 1
    fi
    remove_package() {
        "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq caldrine >/dev/null || true
}
trap remove_package EXIT
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null

echo "== The installed programs"
# The menu entry starts what its Exec line names, found on the user's path.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/org.caldrine.Caldrine.desktop)
[[ "$(command -v "${exec_line%% *}")" == /usr/bin/caldrine ]] || {
    echo "ci-package: the desktop entry starts '$exec_line', not the installed program" >&2
    exit 1
}
bash scripts/check-installed.sh /usr

remove_package
trap - EXIT
if [[ -e /usr/bin/caldrine || -e /usr/bin/caldrine-cw ]]; then
    echo "ci-package: removing the package left its programs behind" >&2
    exit 1
fi
echo "== Package installed, started and removed"
}

case $step in
build) build_package ;;
install) install_package ;;
all)
    build_package
    install_package
    ;;
*)
    echo "usage: ci-package.sh [build|install]" >&2
    exit 2
    ;;
esac
