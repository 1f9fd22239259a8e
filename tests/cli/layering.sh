#!/usr/bin/env bash
# The layering check: the checkout passes it, and a copy with an include
# planted the wrong way (between the module's folders, between the engine's
# rooms, a file outside every room) fails it, naming the include.
source "$(dirname "$0")/common.sh" "$@"
check=$root/tools/layering.py
python3 "$check" "$root" >"$work/out" || fail "the checkout fails the check: $(cat "$work/out")"

planted() {  # FILE LINE: a copy of the sources with LINE added to FILE fails, naming FILE
  local copy=$work/copy
  rm -rf "$copy"
  mkdir -p "$copy"
  (cd "$root" && cp -r api shell about dialog persist engine support host "$copy/")
  mkdir -p "$(dirname "$copy/$1")"
  printf '%s\n' "$2" >>"$copy/$1"
  if python3 "$check" "$copy" >"$work/out"; then
    fail "$1 with '$2' passes the check"
  elif ! grep -q "$1" "$work/out"; then
    fail "the check does not name $1: $(cat "$work/out")"
  fi
}
planted engine/codec/CodecErrors.h '#include "engine/job/CompressionJob.h"'
planted engine/sizing/SizingRun.h '#include "engine/preview/PreviewTiles.h"'
planted engine/job/CompressionJob.cpp '#include "engine/job/../sizing/SizingRun.h"'
planted support/FileStream.h '#include "engine/codec/CodecErrors.h"'
planted engine/Loose.h '#include "engine/codec/CodecErrors.h"'
planted persist/PresetFile.h '#include "dialog/Presets.h"'
[ $failures -eq 0 ] && echo "layering: all cases pass"
exit $((failures > 0))
