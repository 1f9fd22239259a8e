#!/usr/bin/env bash
# Builds the third-party libraries for i686 Windows into BUILD/deps, once:
#  - libjpeg-turbo from Debian's source package: static, libjpeg 6.2 API, SIMD,
#    with unwind tables (our error exit throws through the library's frames);
#  - GoogleTest from Debian's googletest sources.
# Usage: tools/build-deps.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "$1" && cd "$1" && pwd)
deps=$build/deps
prefix=$deps/prefix
toolchain=$root/cmake/mingw-i686.cmake
jobs=$(nproc)
mkdir -p "$deps"

if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  rm -rf "$deps/src" "$deps/jpeg-build"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get source -qq libjpeg-turbo >/dev/null 2>"$deps/src/fetch.log") || {
    cat "$deps/src/fetch.log" >&2
    echo "build-deps: could not fetch Debian's libjpeg-turbo source (run tools/setup.sh as root)" >&2
    exit 1
  }
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
  cmake -S "$src" -B "$deps/jpeg-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-fexceptions" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DWITH_JPEG7=OFF -DWITH_JPEG8=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/jpeg-configure.log"
  cmake --build "$deps/jpeg-build" -j "$jobs" >"$deps/jpeg-build.log"
  cmake --install "$deps/jpeg-build" >/dev/null
  # The library's own test images: real files for our tests and benchmark.
  mkdir -p "$deps/testimages"
  cp "$src"/testimages/*.jpg "$src"/testimages/*.ppm "$deps/testimages/"
fi

if [ ! -f "$prefix/lib/libgtest.a" ]; then
  rm -rf "$deps/gtest-build"
  cmake -S /usr/src/googletest -B "$deps/gtest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -Dgtest_disable_pthreads=ON \
    -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/gtest-configure.log"
  cmake --build "$deps/gtest-build" -j "$jobs" >"$deps/gtest-build.log"
  cmake --install "$deps/gtest-build" >/dev/null
fi
