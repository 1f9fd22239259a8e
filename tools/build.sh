#!/usr/bin/env bash
# Installs what is missing, builds the libraries we depend on once, then builds
# Kestrel4.dll, the host program, the tests and the benchmark into BUILD_DIR
# (default: build/ in the checkout). Each step says what it does and how long
# it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KESTREL_BUILD:-$root/build}}
source "$root/tools/progress.sh"
step "set-up (Debian packages)" "$root/tools/setup.sh"
step "libjpeg-turbo and GoogleTest" "$root/tools/build-deps.sh" "$build"
step "configure" cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  >/dev/null
compile() {
  if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
    grep -v -E '^\[ *[0-9]+%\]' "$build/build.log" >&2
    echo "build failed (full log: $build/build.log)" >&2
    return 1
  fi
}
step "compile" compile
