#!/usr/bin/env bash
# The main job: installs and builds what is missing, then has our host save a
# sample photograph through Kestrel4.dll as a JPEG file, and opens the result
# again through the plug-in. Output goes to build/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
"$root/tools/build.sh" "$build"
out=$build/sample
mkdir -p "$out"
cp "$build/deps/testimages/testorig.ppm" "$out/sample.ppm"
rm -f "$out/sample.ppm.revert"
cd "$out"
"$root/kestrel" save sample.ppm sample.jpg --quality 75
"$root/kestrel" open sample.jpg reopened.ppm
echo "sample: wrote $out/sample.jpg ($(stat -c %s sample.jpg) bytes) and $out/reopened.ppm"
