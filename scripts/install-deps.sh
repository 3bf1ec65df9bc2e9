#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for building, testing and running Caldrine.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake make g++ pkg-config clang-format
    qt6-base-dev libgl-dev libxcb1-dev fonts-dejavu-core fonts-wine
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libsndfile1-dev libfftw3-dev
    # SDR reception: SoapySDR's device library, liquid-dsp's filters; JSON for SigMF and the status channel.
    libsoapysdr-dev libliquid-dev nlohmann-json3-dev
    locales ccache python3 clang-tidy
    clang libclang-rt-14-dev
    libcpp-httplib-dev libqrencode-dev libjs-chart.js
    chromium chromium-driver python3-selenium
    help2man librsvg2-bin man-db desktop-file-utils appstream iproute2 procps
    dpkg-dev file lintian
    libqcustomplot-dev qt6-svg-dev
    # The flight report's tests read its PDF back (pdftotext, pdffonts, pdfimages, pdftoppm).
    poppler-utils
)
# Extra tools for `make run` and screenshots (openbox and xdotool drive the windows as a person would); tests
# do not need them.
if [[ "${1:-}" == "--run" ]]; then
    packages+=(xvfb xauth x11-apps openbox xdotool scrot)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run the codec under real German and US English locales.
need_gen=0
for loc in de_DE.utf8 en_US.utf8; do
    locale -a 2>/dev/null | grep -qx "$loc" || need_gen=1
done
if ((need_gen)); then
    echo "Generating the de_DE.UTF-8 and en_US.UTF-8 locales"
    "${sudo_cmd[@]}" sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8|en_US\.UTF-8 UTF-8)/\1/' /etc/locale.gen
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
