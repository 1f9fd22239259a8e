#!/usr/bin/env bash
# A CMYK JPEG opened to .pam reads in other programs as it looks: TUPLTYPE
# CMYK with 0 = no ink, checked against ImageMagick's own reading of the same
# JPEG (numpy compares the rasters), and on a picture whose left half is white
# paper (no ink) and right half black.
source "$(dirname "$0")/common.sh" "$@"
python=/usr/bin/python3

# White on the left, black on the right, 64 x 32.
{ printf 'P6\n64 32\n255\n'
  for _ in $(seq 32); do
    for _ in $(seq 32); do printf '\377\377\377'; done
    for _ in $(seq 32); do printf '\0\0\0'; done
  done; } >"$work/halves.ppm"

for name in halves testorig; do
  source_image=$work/halves.ppm
  [ "$name" = testorig ] && source_image=$images/testorig.ppm
  # ImageMagick writes CMYK JPEG files as Adobe's programs do (Adobe marker, inverted).
  convert "$source_image" -colorspace CMYK -quality 95 "$work/$name.jpg"
  convert "$work/$name.jpg" "$work/$name-magick.pam"
  "$kestrel" open "$work/$name.jpg" "$work/$name.pam" >"$work/open.log" 2>&1 ||
    { cat "$work/open.log"; fail "$name: open failed"; continue; }
  grep -q "CMYK" "$work/open.log" || fail "$name: not opened as CMYK"
  "$python" - "$work/$name.pam" "$work/$name-magick.pam" "$name" <<'PY' || fail "$name: rasters differ"
import sys
import numpy as np

def read_pam(path):
    data = open(path, 'rb').read()
    end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
    fields = dict(line.split(' ', 1) for line in data[:end].decode().split('\n')[1:-2])
    shape = (int(fields['HEIGHT']), int(fields['WIDTH']), int(fields['DEPTH']))
    return fields.get('TUPLTYPE'), np.frombuffer(data[end:], np.uint8).reshape(shape)

ours_type, ours = read_pam(sys.argv[1])
magick_type, magick = read_pam(sys.argv[2])
assert ours_type == 'CMYK', ours_type
assert magick_type.startswith('CMYK'), magick_type
assert ours.shape == magick[:, :, :4].shape, (ours.shape, magick.shape)
difference = np.abs(ours.astype(int) - magick[:, :, :4].astype(int)).max()
assert difference <= 2, 'largest difference %d' % difference
if sys.argv[3] == 'halves':
    assert ours[:, :24].max() <= 2, 'white paper carries ink: %d' % ours[:, :24].max()
    assert ours[:, 40:, 3].min() >= 200, 'black has no black ink'
PY
done
finish
