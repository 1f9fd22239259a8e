#!/usr/bin/env bash
# The main job: installs and builds what is missing, then has our host save a
# sample photograph as a JPEG file through Kestrel4.dll's options dialog,
# unattended (OK once its first estimate is done), and opens the result again
# through the plug-in. Prints the readout line the dialog showed beside the
# size of the file written. Output goes to build/sample/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
source "$root/tools/progress.sh"
step "build" "$root/tools/build.sh" "$build"
out=$build/sample
mkdir -p "$out"
cp "$build/deps/testimages/testorig.ppm" "$out/sample.ppm"
rm -f "$out/sample.ppm.revert"
cd "$out"
log=$out/save.log

# Saves the sample with the arguments given, showing the host's output and
# keeping it in $log; leaves the host's exit status in $status. Without a
# DISPLAY, ./kestrel runs on an Xvfb of its own, unattended.
save_sample() {
  set +e
  DISPLAY= "$root/kestrel" save sample.ppm sample.jpg "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
}

echo "sample: saving through the options dialog (the first start of Wine makes its prefix)" >&2
save_sample
[ "$status" -eq 0 ] || exit "$status"

readout=$(sed -n 's/^  dialog readout: //p' "$log" | tail -n 1)
"$root/kestrel" open sample.jpg reopened.ppm
size=$(stat -c %s sample.jpg)
if [ -n "$readout" ]; then
  echo "sample: the options dialog showed \"$readout\"; wrote $out/sample.jpg ($size bytes)"
else
  echo "sample: wrote $out/sample.jpg ($size bytes)"
fi
echo "sample: opened it again as $out/reopened.ppm"
