#!/usr/bin/env bash
# Runs the tests that hold the dialog still for a picture (by default those of
# the preview panes' zoom) and takes each picture of the whole Xvfb screen with
# ImageMagick's import, into FOLDER (default build/screenshots), as PNG files
# to look at.
#   tools/screenshots.sh [FOLDER] [ctest pattern]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath -m "${1:-$root/build/screenshots}")
pattern=${2:-PaneZoom}
mkdir -p "$folder"
rm -f "$folder"/*.ready
take() {
  local ready name
  while true; do
    for ready in "$folder"/*.ready; do
      [ -e "$ready" ] || continue
      name=$(basename "$ready" .ready)
      import -display "$(head -n1 "$ready" | tr -d "\r")" -window root "$folder/$name.png" || true
      rm -f "$ready"
    done
    sleep 0.1
  done
}
take &
taker=$!
trap 'kill $taker 2>/dev/null || true' EXIT
KESTREL_SHOTS="Z:$folder" "$root/tools/test.sh" -j 1 -R "$pattern"
