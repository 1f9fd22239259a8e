#!/usr/bin/env bash
# What the host does to a document before the module sees it, checked against
# independent programs: an alpha channel flattened onto a colour (ImageMagick's
# -flatten, djpeg's decoding, numpy comparing them).
source "$(dirname "$0")/common.sh" "$@"
python=/usr/bin/python3
cd "$work"

# Pixel arrays side by side: compare.py A B MEAN MAX [REGION-CHECK].
cat >compare.py <<'PY'
import sys
import numpy as np

def read(path):
    data = open(path, 'rb').read()
    if data[:2] == b'P7':
        end = data.index(b'ENDHDR\n') + len(b'ENDHDR\n')
        fields = dict(l.split(' ', 1) for l in data[:end].decode().split('\n')[1:-2])
        shape = (int(fields['HEIGHT']), int(fields['WIDTH']), int(fields['DEPTH']))
        return np.frombuffer(data[end:], np.uint8).reshape(shape)
    parts, at = [], 0
    while len(parts) < 4:
        while data[at:at + 1].isspace(): at += 1
        start = at
        while not data[at:at + 1].isspace(): at += 1
        parts.append(data[start:at])
    width, height = int(parts[1]), int(parts[2])
    depth = 3 if parts[0] == b'P6' else 1
    return np.frombuffer(data[at + 1:], np.uint8).reshape(height, width, depth)

a, b = read(sys.argv[1]).astype(float), read(sys.argv[2]).astype(float)
assert a.shape == b.shape, (a.shape, b.shape)
difference = np.abs(a - b)
mean, largest = difference.mean(), difference.max()
print('mean %.3f, largest %d' % (mean, largest))
assert mean <= float(sys.argv[3]) and largest <= float(sys.argv[4]), 'too far apart'
PY

# A 96 x 64 RGBA picture: the left third transparent over pure green, the
# middle third a ramp of alpha, the right third opaque; and its gray twin.
"$python" - <<'PY'
import numpy as np
h, w = 64, 96
y, x = np.mgrid[0:h, 0:w]
rgba = np.zeros((h, w, 4), np.uint8)
rgba[..., 0] = (x * 255 // (w - 1))
rgba[..., 1] = 255 - (y * 255 // (h - 1))
rgba[..., 2] = 90
rgba[:, :32, :3] = (0, 255, 0)
rgba[..., 3] = np.clip((x - 32) * 255 // 31, 0, 255)
def pam(path, pixels, tuple_type):
    with open(path, 'wb') as f:
        f.write(b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n'
                % (w, h, pixels.shape[2], tuple_type))
        f.write(pixels.tobytes())
pam('rgba.pam', rgba, b'RGB_ALPHA')
gray = np.stack([rgba[..., 1], rgba[..., 3]], axis=2)
pam('graya.pam', np.ascontiguousarray(gray), b'GRAYSCALE_ALPHA')
PY

# Flattened onto a colour, as ImageMagick flattens it.
for colour in white '#3366cc'; do
  out=$("$kestrel" save rgba.pam flat.jpg --quality 98 --better-image --background "$colour" 2>&1) ||
    { echo "$out"; fail "save --background $colour failed"; continue; }
  grep -q "flattened onto #" <<<"$out" || fail "$colour: the save does not say it flattened"
  ! grep -q "alpha channel is not stored" <<<"$out" || fail "$colour: warned after flattening"
  djpeg -pnm flat.jpg >flat.ppm
  convert rgba.pam -background "$colour" -flatten -depth 8 ppm:magick.ppm
  "$python" compare.py flat.ppm magick.ppm 1.5 12 || fail "$colour: not ImageMagick's flattening"
done
out=$("$kestrel" save graya.pam gray.jpg --quality 98 --background black 2>&1) || fail "gray: $out"
djpeg -pnm gray.jpg >gray.pgm
convert graya.pam -background black -flatten -colorspace gray -depth 8 pgm:magick.pgm
"$python" compare.py gray.pgm magick.pgm 1.5 12 || fail "gray: not ImageMagick's flattening"

# Without --background: the colour under the transparent pixels, with a word.
out=$("$kestrel" save rgba.pam kept.jpg --quality 98 --better-image 2>&1) || fail "save: $out"
grep -q "warning: the alpha channel is not stored in a JPEG file" <<<"$out" ||
  fail "no word that the alpha channel is not kept: $out"
[ "$(grep -c "alpha channel is not stored" <<<"$out")" = 1 ] || fail "said more than once"
djpeg -pnm kept.jpg >kept.ppm
convert rgba.pam -alpha off -depth 8 ppm:opaque.ppm
"$python" compare.py kept.ppm opaque.ppm 1.5 12 || fail "the colours under the alpha changed"
# An opaque document: not a word.
out=$("$kestrel" save opaque.ppm plain.jpg --quality 80 2>&1) || fail "save: $out"
! grep -q "alpha\|flattened" <<<"$out" || fail "an opaque document got a word: $out"
# In a batch the note stands on the file's line.
mkdir -p many
out=$("$kestrel" save rgba.pam --out-dir many --quality 80 --background white -j 1 2>&1) ||
  fail "batch: $out"
grep -q "rgba.jpg.*flattened onto #ffffff" <<<"$out" || fail "batch line without the note: $out"

# Colours that are not: usage errors.
for colour in '#12345' '#ggg' purple ''; do
  status=0
  "$kestrel" save rgba.pam bad.jpg --background "$colour" >bad.log 2>&1 || status=$?
  [ "$status" = 2 ] || fail "--background '$colour' gave status $status"
  grep -q "background needs a colour" bad.log || fail "--background '$colour' not explained"
done
finish
