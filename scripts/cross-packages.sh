#!/usr/bin/env bash
# Installs what building and testing Velkid for another processor needs on a Debian 12 amd64
# machine: the cross compiler, qemu-user, and the target's Qt, GoogleTest and MPFR beside the
# amd64 packages (multiarch). Only what is missing is installed.
#   scripts/cross-packages.sh ARCH        (ARCH = aarch64 or s390x)
set -euo pipefail
case "${1:-}" in
  aarch64) debian=arm64 ;;
  s390x) debian=s390x ;;
  *) echo "usage: $0 aarch64|s390x" >&2; exit 2 ;;
esac
arch="$1"

packages=(
  "g++-$arch-linux-gnu" qemu-user cmake pkg-config
  "libgtest-dev:$debian" "libmpfr-dev:$debian" "libgmp-dev:$debian"
  "qt6-base-dev:$debian" "qt6-svg-dev:$debian"
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx "$debian"; then
  $sudo dpkg --add-architecture "$debian"
  updated=no
else
  updated=yes
fi
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "cross-packages: installing ${missing[*]}"
  # Another apt run may hold the lock for a while: wait for it rather than fail.
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if { [ "$updated" = yes ] || $sudo apt-get update -q; } &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}"; then
      exit 0
    fi
    updated=no
    echo "cross-packages: apt failed (attempt $attempt), retrying in 30 s" >&2
    sleep 30
  done
  exit 1
fi
