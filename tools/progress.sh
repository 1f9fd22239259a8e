# step NAME COMMAND...: runs one step of a set-up or build script, saying on
# stderr what it does and, once done, how long it took, so that a long first
# run on a fresh machine never sits silent.
step() {
  local name=$1 start status=0
  shift
  start=$(date +%s.%N)
  echo "$(basename "$0"): $name ..." >&2
  "$@" || status=$?
  local took
  took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  if [ "$status" -eq 0 ]; then
    echo "$(basename "$0"): $name done (${took} s)" >&2
  else
    echo "$(basename "$0"): $name failed after ${took} s" >&2
  fi
  return "$status"
}
