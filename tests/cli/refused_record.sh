#!/usr/bin/env bash
# A save whose record cannot be put in place (OUT.revert is a pipe, a link to
# a device, an immutable file or a folder) fails and leaves OUT and OUT.revert
# as they were, through save, find and a batch; so does one without an old
# OUT, which then leaves none, and a save without a record whose old record
# cannot be removed. No working file stays behind.
source "$(dirname "$0")/common.sh" "$@"
immutable=()
trap 'for f in "${immutable[@]}"; do chattr -i "$f" 2>/dev/null || true; done; rm -rf "$work"' EXIT

# Makes OUT.revert (in $1's folder) into the kind of thing named by $2.
make_record() {
  local record=$1.revert
  rm -rf "$record"
  case $2 in
    pipe) mkfifo "$record" ;;
    device) ln -s /dev/zero "$record" ;;
    folder) mkdir "$record" ;;
    immutable)
      echo "old record" >"$record"
      chattr +i "$record" 2>/dev/null || return 1
      immutable+=("$record")
      ;;
  esac
}

describe_record() { stat -c '%F %s %i' "$1.revert" 2>/dev/null; }

for kind in pipe device immutable folder; do
  for command in save find batch; do
    for old in with-old without-old; do
      what="$kind record, $command, $old OUT"
      dir=$work/$kind-$command-$old
      mkdir -p "$dir"
      out=$dir/in.jpg
      if [ $old = with-old ]; then
        "$kestrel" save "$images/testorig.ppm" "$out" --quality 10 --no-record >/dev/null 2>&1 ||
          fail "$what: old save"
        cp "$out" "$dir/old.jpg"
      fi
      make_record "$out" $kind || { echo "$what: skipped (no chattr here)"; continue; }
      before=$(describe_record "$out")
      case $command in
        save) args=(save "$images/testorig.ppm" "$out" --quality 90) ;;
        find) args=(find "$images/testorig.ppm" "$out" --target 6K) ;;
        batch)
          cp "$images/testorig.ppm" "$dir/in.ppm"
          args=(save "$dir/in.ppm" --out-dir "$dir" --quality 90)
          ;;
      esac
      status=0
      timeout 120 "$kestrel" "${args[@]}" >"$dir/run.log" 2>&1 || status=$?
      [ $status -eq 1 ] || { cat "$dir/run.log"; fail "$what: status $status, not 1"; }
      if [ $old = with-old ]; then
        cmp -s "$out" "$dir/old.jpg" || fail "$what: OUT was replaced"
      else
        [ ! -e "$out" ] || fail "$what: a new OUT was left"
      fi
      [ "$(describe_record "$out")" = "$before" ] || fail "$what: OUT.revert changed"
      leftovers=$(find "$dir" -name '*.part')
      [ -z "$leftovers" ] || fail "$what: working files left: $leftovers"
      [ $command = batch ] || grep -q "was not written" "$dir/run.log" ||
        { cat "$dir/run.log"; fail "$what: no word that OUT was not written"; }
    done
  done
done
# --no-record removes the old record: one that cannot be removed fails the
# save the same way (Wine reports such a removal as done; the record stays).
dir=$work/no-record
mkdir -p "$dir"
out=$dir/out.jpg
"$kestrel" save "$images/testorig.ppm" "$out" --quality 10 >/dev/null 2>&1 || fail "no-record: old save"
cp "$out" "$dir/old.jpg"
cp "$out.revert" "$dir/old.revert"
if chattr +i "$out.revert" 2>/dev/null; then
  immutable+=("$out.revert")
  status=0
  "$kestrel" save "$images/testorig.ppm" "$out" --quality 90 --no-record >"$dir/run.log" 2>&1 ||
    status=$?
  [ $status -eq 1 ] || { cat "$dir/run.log"; fail "no-record: status $status, not 1"; }
  cmp -s "$out" "$dir/old.jpg" || fail "no-record: OUT was replaced"
  cmp -s "$out.revert" "$dir/old.revert" || fail "no-record: OUT.revert changed"
  [ -z "$(find "$dir" -name '*.part')" ] || fail "no-record: working files left"
fi
finish
