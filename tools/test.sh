#!/usr/bin/env bash
# The test command: installs and builds what is missing, then runs every test
# under Wine on an Xvfb display of its own. Extra arguments go to ctest
# (for example -R Pipl).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
source "$root/tools/progress.sh"
step "build" "$root/tools/build.sh" "$build"
# The tests' own Wine prefix, apart from the one ./kestrel uses for people.
export KESTREL_WINEPREFIX="$build/wineprefix-tests"
export KESTREL_WINE_UNMANAGED=1
export KESTREL_WINE_RETRY_ON_SIGNAL=1
source "$root/tools/xvfb.sh"
start_xvfb "$build/wine-run"
# Creates the Wine prefix once.
step "Wine prefix" bash -c '"$1" cmd /c exit >/dev/null 2>&1 || true' _ "$build/wine-run"
# build/bin is the folder of ./kestrel, where the module keeps a user's
# presets: the tests run from their own folder and must leave it as it was.
before=$(ls -l --time-style=+%s.%N "$build/bin")
status=0
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure "$@" || status=$?
if [ "$(ls -l --time-style=+%s.%N "$build/bin")" != "$before" ]; then
  echo "test: the tests changed $build/bin, the folder of ./kestrel:" >&2
  diff <(echo "$before") <(ls -l --time-style=+%s.%N "$build/bin") >&2 || true
  status=1
fi
exit $status
