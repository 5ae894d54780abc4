#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libncurses-dev libvterm-dev tmux screen xterm dialog
    nasm dosbox
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 fonts-wine
    xvfb xauth xdotool x11-utils imagemagick desktop-file-utils lintian systemd
    locales
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y "${missing[@]}"
fi
