#!/usr/bin/env bash
# Installs what building, running and testing Velkid needs on Debian 12, and only what is
# missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-svg-dev qt6-translations-l10n
  libgtest-dev libbenchmark-dev libmpfr-dev libeigen3-dev
  xvfb xauth imagemagick xdotool
  dpkg-dev lintian
  fonts-ipafont-gothic fonts-ipafont-mincho
  clang libclang-rt-14-dev
  time python3 python3-jsonschema flake8
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-dask
  python3-distributed python3-pytest python3-mpmath python3-venv python3-pip python3-setuptools
  python3-wheel
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
