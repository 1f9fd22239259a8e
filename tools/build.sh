#!/usr/bin/env bash
# Installs what is missing, builds the libraries we depend on once, then builds
# Kestrel4.dll, the host program, the tests and the benchmark into BUILD_DIR
# (default: build/ in the checkout).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KESTREL_BUILD:-$root/build}}
"$root/tools/setup.sh"
"$root/tools/build-deps.sh" "$build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
if ! cmake --build "$build" -j "$(nproc)" >"$build/build.log" 2>&1; then
  grep -v -E '^\[ *[0-9]+%\]' "$build/build.log" >&2
  echo "build failed (full log: $build/build.log)" >&2
  exit 1
fi
