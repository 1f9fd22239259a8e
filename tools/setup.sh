#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine:
# the i686 mingw-w64 toolchain, nasm, cmake, 32-bit Wine and its fonts (the
# dialogs ask for its bitmap MS Sans Serif), Xvfb, GoogleTest's
# sources, Python 3 (it draws the artwork), ImageMagick, numpy and djpeg (the
# command-line tests read our files back with them; pgrep finds the host
# there), and a deb-src entry so that
# libjpeg-turbo's source package can be fetched. Run as root; a quick no-op
# when everything is already there.
set -euo pipefail

packages=(
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  nasm cmake make dpkg-dev
  wine wine32:i386 fonts-wine
  xvfb xauth x11-utils
  googletest clang-format python3
  libimage-exiftool-perl libjpeg-turbo-progs imagemagick python3-numpy python3-skimage procps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

has_deb_src() {
  grep -rqs -E '^\s*(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}

if [ ${#missing[@]} -eq 0 ] && has_deb_src; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "setup: needs root to install ${missing[*]:-a deb-src entry}" >&2
  exit 1
fi

need_update=0
if ! has_deb_src; then
  # Mirror the configured binary suites.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >/etc/apt/sources.list.d/kestrel-deb-src.sources
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
      >/etc/apt/sources.list.d/kestrel-deb-src.list
  fi
  need_update=1
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  echo "setup: installing ${missing[*]:-source lists}" >&2
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
