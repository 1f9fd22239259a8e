# Helpers of the command-line tests: they drive ./kestrel as a user does, in a
# scratch folder of their own, on the tests' Wine prefix and display
# (tools/test.sh), never on a user's files.
#   source common.sh ROOT BUILD
set -euo pipefail
root=$1
build=$2
export KESTREL_BUILD=$build KESTREL_UNATTENDED=1
kestrel=$root/kestrel
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
images=$build/deps/testimages
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# The Windows form of a Unix path, for the host's environment variables.
windows_path() { echo "Z:${1//\//\\}"; }
# Bytes of files side by side: "same" when both are missing or equal.
same_file() {
  if [ ! -e "$1" ] && [ ! -e "$2" ]; then return 0; fi
  cmp -s "$1" "$2"
}
# Waits (a minute at most) for the host to reach its pause point.
wait_for_note() {
  local note=$1 tries=0
  while [ ! -s "$note" ] && [ $tries -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
  [ -s "$note" ]
}
# The host's process: the launcher's child (wine-run hands over to Wine with exec).
host_process() { pgrep -P "$1" | head -n 1; }
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
