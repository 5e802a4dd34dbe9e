#!/usr/bin/env bash
# Installs what building and testing Velkid for another processor needs on a Debian 12 amd64
# machine: the cross compiler, qemu-user, and the target's Qt, GoogleTest and MPFR, and Eigen
# (headers only, the same package for every processor). Only what is missing is installed.
#   scripts/cross-packages.sh ARCH [SYSROOT]     (ARCH = aarch64 or s390x)
# aarch64: the target's packages install beside the amd64 ones (multiarch).
# s390x: its C library cannot be installed beside an amd64 one that has taken a newer security
# update (dpkg refuses the mismatching versions), so its packages and everything they depend on are
# downloaded and unpacked into SYSROOT (build-s390x/sysroot) instead, without installing them.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  aarch64) debian=arm64 ;;
  s390x) debian=s390x ;;
  *) echo "usage: $0 aarch64|s390x [SYSROOT]" >&2; exit 2 ;;
esac
arch="$1"
sysroot="${2:-}"
if [ "$arch" = s390x ] && [ -z "$sysroot" ]; then sysroot="build-s390x/sysroot"; fi

target=("libgtest-dev:$debian" "libmpfr-dev:$debian" "libgmp-dev:$debian"
  "qt6-base-dev:$debian" "qt6-svg-dev:$debian")
# Eigen is one package for all processors (Architecture: all): aarch64 reads the host's, s390x
# gets it unpacked into its folder, where the cross build looks for its packages.
packages=("g++-$arch-linux-gnu" qemu-user cmake pkg-config libeigen3-dev)
if [ -z "$sysroot" ]; then packages+=("${target[@]}"); fi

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
  installed=no
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if { [ "$updated" = yes ] || $sudo apt-get update -q; } &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends \
        "${missing[@]}"; then
      installed=yes
      updated=yes
      break
    fi
    updated=no
    echo "cross-packages: apt failed (attempt $attempt), retrying in 30 s" >&2
    sleep 30
  done
  [ "$installed" = yes ] || exit 1
fi

# The unpacked target: the packages, their dependencies (the C library among them) and nothing
# else; made once, then kept (delete SYSROOT to refresh it).
if [ -n "$sysroot" ] && [ ! -f "$sysroot/.complete" ]; then
  if [ "$updated" = no ]; then $sudo apt-get update -q; fi
  debs="$(dirname "$sysroot")/debs"
  rm -rf "$sysroot" "$debs"
  mkdir -p "$sysroot" "$debs"
  names="$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "${target[@]}" | grep -E "^[a-z0-9][^ <>]*:$debian\$" | sort -u)"
  echo "cross-packages: unpacking $(wc -w <<<"$names") $debian packages into $sysroot"
  # shellcheck disable=SC2086
  (cd "$debs" && apt-get download -q $names libeigen3-dev) >/dev/null
  for deb in "$debs"/*.deb; do dpkg -x "$deb" "$sysroot"; done
  touch "$sysroot/.complete"
fi
