#!/usr/bin/env bash
# The benchmark command: installs and builds what is missing, makes sure a real
# photograph of at least 8 megapixels is at hand (Debian's mate-backgrounds
# package), then runs build/bin/kestrel_bench.exe on it under Wine on an Xvfb
# display of its own. It prints the module's ratios against plain libjpeg.
#   tools/bench.sh [PHOTO.jpg]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
# 3840 x 2160 (8.3 megapixels), a photograph of elephants.
default_photo=/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg
photo=${1:-$default_photo}

if [ "$photo" = "$default_photo" ] && [ ! -f "$photo" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs root to install mate-backgrounds for $photo" >&2
    exit 1
  fi
  echo "bench: installing mate-backgrounds for its photographs" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    mate-backgrounds >/dev/null
fi
[ -f "$photo" ] || { echo "bench: no photograph at $photo" >&2; exit 1; }

"$root/tools/build.sh" "$build"
source "$root/tools/xvfb.sh"
start_xvfb
"$build/wine-run" "$build/bin/kestrel_bench.exe" "Z:$(realpath "$photo")"
