#!/usr/bin/env bash
# A save killed (SIGKILL, no chance to clean up) at each step of putting its
# files in place leaves OUT and OUT.revert as the old pair, the new pair, or
# the new OUT beside a record that names the old one, which the next open
# recognises and ignores; the next save then leaves no working file behind.
source "$(dirname "$0")/common.sh" "$@"

out=$work/out.jpg
new_save=(save "$images/testorig.ppm" "$out" --quality 90)

# The old pair: a save at quality 10; with `untied`, its record as hosts wrote
# it before records named their file (the module's 20 bytes alone).
put_old_pair() {
  rm -f "$work"/out.*
  "$kestrel" save "$images/testorig.ppm" "$out" --quality 10 >/dev/null 2>&1 || fail "old save"
  [ "${1:-}" = untied ] && truncate -s 20 "$out.revert"
  cp "$out" "$work/old.jpg"
  cp "$out.revert" "$work/old.revert"
}

# The module's record in a record file, without the host's tie to its JPEG.
module_record() { head -c 20 "$1" 2>/dev/null | od -An -tx1; }
# Which pair the disk holds: old, new, new-with-old-record, or something else.
# The old record may have been tied to the old file in place: the same record.
pair_state() {
  if same_file "$out" "$work/old.jpg" &&
     [ "$(module_record "$out.revert")" = "$(module_record "$work/old.revert")" ]; then
    echo old
  elif same_file "$out" "$work/new.jpg" && same_file "$out.revert" "$work/new.revert"; then
    echo new
  elif same_file "$out" "$work/new.jpg" &&
       [ "$(module_record "$out.revert")" = "$(module_record "$work/old.revert")" ]; then
    echo new-with-old-record
  else
    echo "other: $(ls -l "$work" | tr '\n' ';')"
  fi
}

# The new pair, as a whole save writes it.
put_old_pair
"$kestrel" "${new_save[@]}" >/dev/null 2>&1 || fail "new save"
cp "$out" "$work/new.jpg"
cp "$out.revert" "$work/new.revert"

for untied in "" untied; do
  for point in save-written place-begin place-record-tied place-jpeg-done; do
    what="${untied:-tied} record, killed at $point"
    put_old_pair $untied
    note=$work/note
    rm -f "$note"
    KESTREL_HOST_PAUSE_AT=$point KESTREL_HOST_PAUSE_NOTE=$(windows_path "$note") \
      "$kestrel" "${new_save[@]}" >"$work/run.log" 2>&1 &
    launcher=$!
    if wait_for_note "$note"; then
      kill -KILL "$(host_process "$launcher")"
    else
      fail "$what: the host never reached the point"
    fi
    wait "$launcher" || true
    state=$(pair_state)
    case $state in
      old)
        "$kestrel" open "$out" "$work/check.ppm" >"$work/open.log" 2>&1 || fail "$what: open failed"
        ! grep -q "belongs to another version of" "$work/open.log" ||
          fail "$what: the old record no longer names the old file"
        ;;
      new) ;;
      new-with-old-record)
        "$kestrel" open "$out" "$work/check.ppm" >"$work/open.log" 2>&1 || fail "$what: open failed"
        grep -q "belongs to another version of" "$work/open.log" ||
          { cat "$work/open.log"; fail "$what: the mismatched record was not recognised"; }
        ;;
      *) fail "$what: $state" ;;
    esac
    echo "$what: $state"
    # A set-aside record that an older host left behind goes with the next save.
    echo stale >"$out.revert.old"
    "$kestrel" "${new_save[@]}" >"$work/next.log" 2>&1 || { cat "$work/next.log"; fail "$what: the next save failed"; }
    leftovers=$(find "$work" -name 'out.jpg.*' ! -name out.jpg.revert)
    [ -z "$leftovers" ] || fail "$what: the next save left $leftovers"
    [ "$(pair_state)" = new ] || fail "$what: the next save did not make the new pair"
  done
done
finish
