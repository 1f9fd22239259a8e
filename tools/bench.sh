#!/usr/bin/env bash
# The benchmark command: installs and builds what is missing, makes sure real
# photographs are at hand (Debian's mate-backgrounds package: one of at least 8
# megapixels, and its largest, 5640 x 3172, for the dialog's estimate, whose
# rows the benchmark repeats up to 18 megapixels), then runs
# build/bin/kestrel_bench.exe on them under Wine on an Xvfb display of its own.
# It prints the module's ratios against plain libjpeg.
#   tools/bench.sh [PHOTO.jpg [LARGE.jpg]] [--dialog-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
# 3840 x 2160 (8.3 megapixels), a photograph of elephants.
default_photo=/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg
default_large=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
options=()
photos=()
for argument in "$@"; do
  case $argument in
    --*) options+=("$argument") ;;
    *) photos+=("$argument") ;;
  esac
done
photo=${photos[0]:-$default_photo}
large=${photos[1]:-${photos[0]:-$default_large}}

if { [ "$photo" = "$default_photo" ] || [ "$large" = "$default_large" ]; } &&
  { [ ! -f "$photo" ] || [ ! -f "$large" ]; }; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs root to install mate-backgrounds for $photo" >&2
    exit 1
  fi
  echo "bench: installing mate-backgrounds for its photographs" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    mate-backgrounds >/dev/null
fi
[ -f "$photo" ] || { echo "bench: no photograph at $photo" >&2; exit 1; }
[ -f "$large" ] || { echo "bench: no photograph at $large" >&2; exit 1; }

"$root/tools/build.sh" "$build"
source "$root/tools/xvfb.sh"
start_xvfb
"$build/wine-run" "$build/bin/kestrel_bench.exe" "Z:$(realpath "$photo")" "Z:$(realpath "$large")" \
  ${options[@]+"${options[@]}"}
