#!/usr/bin/env bash
# Builds Velkid for another processor on a Debian 12 amd64 machine (cross compiler, the target's
# Qt, GoogleTest, MPFR and Eigen beside the host's), in build-ARCH/:
#   scripts/cross-build.sh ARCH [TARGET...]     ARCH = aarch64 or s390x
# Without targets it builds velkid-cli, the window (where the target's Qt widgets are installed)
# and the core and CLI test programs. The last line printed is the command that runs the
# cross-built velkid-cli under qemu-user; append its arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-}"
case "$arch" in
  aarch64 | s390x) ;;
  *) echo "usage: $0 aarch64|s390x [TARGET...]" >&2; exit 2 ;;
esac
shift
build="build-$arch"
# aarch64 takes its libraries from the system (multiarch), s390x from a folder of its own.
sysroot=""
prefix="/usr/$arch-linux-gnu"
if [ "$arch" = s390x ]; then
  sysroot="$PWD/$build/sysroot"
  prefix="$sysroot"
fi
bash scripts/cross-packages.sh "$arch" $sysroot >&2

# VELKID_CROSS_WERROR=ON treats warnings as errors (CI).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKID_BENCH=OFF \
  -DVELKID_WERROR="${VELKID_CROSS_WERROR:-OFF}" \
  -DVELKID_CROSS_ARCH="$arch" -DVELKID_CROSS_SYSROOT="$sysroot" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross-linux.cmake" >&2
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(velkid-cli Velkid velkid_model_tests velkid_output_tests velkid_core_tests
    velkid_hostile_input_tests velkid_fast_scan_tests velkid_exp_tests)
fi
cmake --build "$build" -j"${VELKID_JOBS:-2}" --target "${targets[@]}" >&2
echo "qemu-$arch -L $prefix $PWD/$build/cli/velkid-cli"
