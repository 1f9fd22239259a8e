#!/usr/bin/env bash
# The test command: installs and builds what is missing, then runs every test
# under Wine on an Xvfb display of its own. Extra arguments go to ctest
# (for example -R Pipl).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
"$root/tools/build.sh" "$build"
# The tests' own Wine prefix, apart from the one ./kestrel uses for people.
export KESTREL_WINEPREFIX="$build/wineprefix-tests"
export KESTREL_WINE_UNMANAGED=1
export KESTREL_WINE_RETRY_ON_SIGNAL=1
source "$root/tools/xvfb.sh"
start_xvfb "$build/wine-run"
"$build/wine-run" cmd /c exit >/dev/null 2>&1 || true  # creates the Wine prefix once
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure "$@"
