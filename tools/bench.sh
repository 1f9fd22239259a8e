#!/usr/bin/env bash
# The benchmark command: installs and builds what is missing, makes sure real
# photographs are at hand (Debian's mate-backgrounds package: one of at least 8
# megapixels, and its largest, 5640 x 3172, for the dialog's estimate, whose
# rows the benchmark repeats up to 18 megapixels, and for the target-size
# search), then runs build/bin/kestrel_bench.exe on them under Wine on an Xvfb
# display of its own. It prints the module's ratios against plain libjpeg, the
# dialog's estimate, "Find" against its own trials, and the find command
# against ImageMagick's and jpegoptim's own searches for the same target size
# (Debian's imagemagick and jpegoptim), less Wine's own start; and the sizing
# engine: Find in process with 1 to 8 workers beside ImageMagick's whole
# search, the 101-quality curve and the costs of every option against plain
# compressions. --dialog-only measures only the dialog; --sizing-only only the
# curve and the costs; --find-only only the whole find runs beside ImageMagick
# and jpegoptim; --batch-only only the batches of many photographs beside
# cjpeg and ImageMagick run by xargs; --smaller-only only the smaller file
# against the standard coding and the peers (bytes at equal SSIMULACRA2, one
# thread, the whole save of LARGE); --input-only only the dialog under real X
# input (xdotool), in the benchmark's prefix and in one made as ./kestrel
# makes its own.
#   tools/bench.sh [PHOTO.jpg [LARGE.jpg]]
#                  [--dialog-only | --sizing-only | --find-only | --batch-only | --smaller-only |
#                   --input-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KESTREL_BUILD:-$root/build}
# 3840 x 2160 (8.3 megapixels) and 5640 x 3172 (17.9), photographs of elephants.
default_photo=/usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg
default_large=/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
options=()
photos=()
for argument in "$@"; do
  case $argument in
    --*) options+=("$argument") ;;
    *) photos+=("$argument") ;;
  esac
done
photo=${photos[0]:-$default_photo}
large=${photos[1]:-${photos[0]:-$default_large}}
# The target of the size searches: 500 K of 1024 bytes.
target_k=500
target_bytes=$((target_k * 1024))

# Installs Debian packages that are missing for what the benchmark needs.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs root to install ${missing[*]}" >&2
    exit 1
  fi
  echo "bench: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# mate-backgrounds also gives the batch lines their photographs.
# xdotool gives the dialog its real X input.
packages=(imagemagick jpegoptim libjpeg-turbo-progs time mate-backgrounds xdotool)
install_missing "${packages[@]}"
[ -f "$photo" ] || { echo "bench: no photograph at $photo" >&2; exit 1; }
[ -f "$large" ] || { echo "bench: no photograph at $large" >&2; exit 1; }

"$root/tools/build.sh" "$build"
# A prefix of its own with unmanaged windows: with no window manager on the
# display, Wine would wait about two seconds for each closed dialog (the
# target search's progress box among them) to be withdrawn.
export KESTREL_WINEPREFIX="$build/wineprefix-bench"
export KESTREL_WINE_UNMANAGED=1
source "$root/tools/xvfb.sh"
start_xvfb "$build/wine-run"
# The same target for three searches, each a whole process from the JPEG file
# to the file written: the best wall-clock time of three runs, and where each
# lands. ImageMagick is given the target in bytes (its K is 1000); jpegoptim
# takes kilobytes of 1024.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; stop_xvfb' EXIT
source "$root/tools/bench-batch.sh"
case " ${options[*]:-} " in *" --batch-only "*) batch_lines; exit 0 ;; esac
now_ms() { echo $(($(date +%s%N) / 1000000)); }
fresh_copy() { cp "$large" "$scratch/jpegoptim.jpg"; }
nothing() { :; }
# best_ms BEFORE COMMAND...: BEFORE (a function) runs untimed before each run.
best_ms() {
  local before=$1 best="" start elapsed
  shift
  for _ in 1 2 3; do
    "$before"
    start=$(now_ms)
    "$@" >"$scratch/output.txt" 2>&1 || { cat "$scratch/output.txt" >&2; return 1; }
    elapsed=$(($(now_ms) - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  echo "$best"
}
landing() {
  local name=$1 ms=$2 file=$3 size
  size=$(stat -c %s "$file")
  awk -v name="$name" -v ms="$ms" -v size="$size" -v target="$target_bytes" 'BEGIN {
    printf "  %-34s %7.3f s  %8d bytes  %5.1f%% of the target%s\n", name, ms / 1000, size,
           100 * size / target, (size > target ? ", over" : "")
  }'
}
kestrel_find() {
  "$build/wine-run" "$build/bin/kestrel-host.exe" --unattended find "Z:$(realpath "$large")" \
    "Z:$scratch/$1.jpg" --target "${target_k}K" --smoothing 0 "${@:2}"
}

# The options dialog under real X input (bench/DialogInputProbe.cpp), run by
# the given command: the program asks for each input on its output, which
# this loop gives with xdotool on the benchmark's display, and prints the rest.
input_lines() {
  local line words storm=""
  coproc INPUT_BENCH { "$@" 2>&1; }
  local pid=$INPUT_BENCH_PID out in
  # Copies: bash closes a coprocess's own descriptors as soon as it ends,
  # before its last lines are read.
  exec {out}<&"${INPUT_BENCH[0]}" {in}>&"${INPUT_BENCH[1]}"
  while IFS= read -r line <&"$out"; do
    line=${line%$'\r'}
    read -ra words <<<"${line#* }"
    case $line in
      "@xdo "*) xdotool "${words[@]}" >/dev/null 2>&1 || true; echo done >&"$in" ;;
      "@xdo& "*) { xdotool "${words[@]}" >/dev/null 2>&1 || true; } & storm=$!; echo done >&"$in" ;;
      "@wait") [ -z "$storm" ] || wait "$storm" || true; storm=""; echo done >&"$in" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
  exec {out}<&- {in}>&-
  wait "$pid"
}
dialog_input_lines() {
  local bench=("$build/bin/kestrel_bench.exe" "Z:$(realpath "$large")" --input-only)
  echo
  echo "the options dialog under real X input, in the benchmark's prefix (unmanaged windows):"
  input_lines "$build/wine-run" "${bench[@]}" | grep -v '^speed ratios\|^$'
  echo
  echo "the same in a prefix made as ./kestrel makes its own (managed windows, no window manager):"
  KESTREL_WINEPREFIX="$build/wineprefix-bench-managed" KESTREL_WINE_UNMANAGED=0 \
    input_lines "$build/wine-run" "${bench[@]}" | grep -v '^speed ratios\|^$'
}
case " ${options[*]:-} " in *" --input-only "*) dialog_input_lines; exit 0 ;; esac

dialog_only=0
case " ${options[*]:-} " in
  *" --dialog-only "* | *" --sizing-only "* | *" --smaller-only "*) dialog_only=1 ;;
esac
find_only=0
case " ${options[*]:-} " in *" --find-only "*) find_only=1 ;; esac
search=()
if [ "$dialog_only" -eq 0 ] && [ "$find_only" -eq 0 ]; then
  # ImageMagick's whole search first, for the in-process Find to stand beside.
  magick_ms=$(best_ms nothing convert "$large" -define "jpeg:extent=$target_bytes" \
    "$scratch/magick.jpg")
  search=(--target "$target_k" --magick-seconds "$(awk -v ms="$magick_ms" 'BEGIN { print ms / 1000 }')")
fi
if [ "$find_only" -eq 0 ]; then
  "$build/wine-run" "$build/bin/kestrel_bench.exe" "Z:$(realpath "$photo")" "Z:$(realpath "$large")" \
    ${options[@]+"${options[@]}"} ${search[@]+"${search[@]}"}
  case " ${options[*]:-} " in
    *" --sizing-only "* | *" --smaller-only "*) ;;
    *) dialog_input_lines ;;
  esac
fi
# The tuned coding against the standard one and the peers (jpegli, and
# mozjpeg through npm's sharp): bytes saved at equal SSIMULACRA2 over scores
# 60 to 90, the median over the tuning's validation photographs, kept apart
# from those the tables were tuned on; then the score at each quality with
# and without the switch. The measure needs the peer tools beside the
# project (../shared/tools/peers) and says so when they are absent; its
# results are kept in build/tuning, so a second run measures only what
# changed (a rebuilt module is measured again).
smaller_quality_lines() {
  echo
  echo "Smaller file at equal SSIMULACRA2 against the standard coding (goals: at least 18 %"
  echo "baseline and 23 % progressive, each ahead of jpegli and mozjpeg at the same settings):"
  /usr/bin/python3 "$root/tools/tuning/photos.py" >/dev/null
  KESTREL_BUILD=$build /usr/bin/python3 "$root/tools/tuning/rdmeasure.py" --set validation \
    --coders standard,kestrel-smaller,kestrel-smaller-progressive,jpegli-seq,jpegli-prog,mozjpeg-baseline,mozjpeg \
    --goals kestrel-smaller=18:jpegli-seq+mozjpeg-baseline,kestrel-smaller-progressive=23:jpegli-prog+mozjpeg \
    | grep 'bytes saved\| goal: '
  echo "the score at each quality, with the switch and without (goal: not below, within 0.5):"
  KESTREL_BUILD=$build /usr/bin/python3 "$root/tools/tuning/calibrate.py" \
    --check-coder './kestrel save {in} {out} --quality {q} --smaller' | grep -v '^calibrate:'
}
case " ${options[*]:-} " in *" --smaller-only "*) smaller_quality_lines ;; esac
[ "$dialog_only" -eq 1 ] && exit 0
[ "$find_only" -eq 1 ] || smaller_quality_lines

echo
echo "target ${target_k}K ($target_bytes bytes) on $(basename "$large"), whole runs, best of 3:"
# As a user runs them: through ./kestrel and its session, the output piped, so
# that a process left holding the pipe counts.
launched() { "$root/kestrel" "$@" | cat; }
kestrel_help() { launched --help; }
launched_find() {
  launched --unattended find "$(realpath "$large")" "$scratch/$1.jpg" --target "${target_k}K" \
    --smoothing 0 "${@:2}"
}
# The same pixels as a PPM file, which the host reads itself: the search and
# what lies around it, without the JPEG's decoding that both sides share.
djpeg "$large" >"$scratch/large.ppm"
launched_find_ppm() {
  launched --unattended find "$scratch/large.ppm" "$scratch/$1.jpg" --target "${target_k}K" \
    --smoothing 0
}
kestrel_help >/dev/null
start_ms=$(best_ms nothing kestrel_help)
find_ms=$(best_ms nothing launched_find kestrel)
landing "./kestrel find (nearest, piped)" "$find_ms" "$scratch/kestrel.jpg"
ms=$(best_ms nothing launched_find kestrel-at-most --at-most)
landing "./kestrel find --at-most" "$ms" "$scratch/kestrel-at-most.jpg"
ms=$(best_ms nothing kestrel_find kestrel-host)
landing "kestrel-host find under wine-run" "$ms" "$scratch/kestrel-host.jpg"
magick_ms=$(best_ms nothing convert "$large" -define "jpeg:extent=$target_bytes" "$scratch/magick.jpg")
landing "ImageMagick -define jpeg:extent" "$magick_ms" "$scratch/magick.jpg"
optim_ms=$(best_ms fresh_copy jpegoptim -q "--size=$target_k" "$scratch/jpegoptim.jpg")
landing "jpegoptim --size" "$optim_ms" "$scratch/jpegoptim.jpg"
ppm_ms=$(best_ms nothing launched_find_ppm kestrel-ppm)
landing "./kestrel find of it as a PPM" "$ppm_ms" "$scratch/kestrel-ppm.jpg"
magick_ppm_ms=$(best_ms nothing convert "$scratch/large.ppm" -define "jpeg:extent=$target_bytes" \
  "$scratch/magick-ppm.jpg")
landing "ImageMagick of it as a PPM" "$magick_ppm_ms" "$scratch/magick-ppm.jpg"
# Wine's own start (the host printing its usage) is no part of the search.
awk -v start="$start_ms" -v find="$find_ms" -v magick="$magick_ms" -v optim="$optim_ms" \
    -v ppm="$ppm_ms" -v magickppm="$magick_ppm_ms" 'BEGIN {
  ours = find - start
  printf "  %-34s %7.3f s;  ./kestrel find less it %7.3f s\n", "./kestrel --help (Wine start)",
         start / 1000, ours / 1000
  printf "  ImageMagick / kestrel find less Wine start %5.2f (goal: at least 3);  jpegoptim / it %5.2f\n",
         magick / ours, optim / ours
  printf "  of the PPM: ImageMagick / kestrel find less Wine start %5.2f (goal: at least 3)\n",
         magickppm / (ppm - start)
}'
[ "$find_only" -eq 1 ] && exit 0

# Peak memory of a batch save with standard Huffman codes on the large
# photograph's 17.9 megapixels, each a whole process: the host leaves a PPM's
# rows in the file, as cjpeg reads them; what the module and the library hold
# is the peak less a run on a tiny image, set beside cjpeg's own peak on the
# same file.
printf 'P6\n16 16\n255\n' >"$scratch/tiny.ppm"
head -c 768 /dev/zero >>"$scratch/tiny.ppm"
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
kestrel_plain_save() {
  peak_kb "$build/wine-run" "$build/bin/kestrel-host.exe" --unattended save "Z:$scratch/$1.ppm" \
    "Z:$scratch/$1-plain.jpg" --quality 75 --no-optimize-huffman
}
"$build/wine-run" --start-server 30
kestrel_tiny=$(kestrel_plain_save tiny)
kestrel_large=$(kestrel_plain_save large)
cjpeg_tiny=$(peak_kb cjpeg -quality 75 -outfile "$scratch/cjpeg-tiny.jpg" "$scratch/tiny.ppm")
cjpeg_large=$(peak_kb cjpeg -quality 75 -outfile "$scratch/cjpeg-large.jpg" "$scratch/large.ppm")
echo
echo "peak memory of a plain-Huffman save of $(basename "$large") (17.9 MP) from a PPM, whole processes:"
awk -v kt="$kestrel_tiny" -v kl="$kestrel_large" -v ct="$cjpeg_tiny" -v cl="$cjpeg_large" 'BEGIN {
  printf "  %-46s %8.1f MB (the module and the library; the rows stay in the file)\n",
         "kestrel-host under Wine, beyond its start", (kl - kt) / 1024
  printf "  %-46s %8.1f MB (%.1f MB beyond its start)\n", "cjpeg", cl / 1024, (cl - ct) / 1024
}'

# The options dialog with a preset file of 65,535 records (17 MB, as the
# module itself writes them) against one of a single record: an unattended
# dialog save, from the start to the exit, from a host folder of its own (the
# preset file lies beside the host program), best of 3.
presets=$scratch/presets
mkdir -p "$presets"
cp "$build/bin/kestrel-host.exe" "$build/bin/Kestrel4.dll" "$presets/"
/usr/bin/python3 - "$presets" <<'PY'
import struct, sys
def write(name, count):
    records = b''.join(('preset %05d' % i).encode().ljust(256, b'\0') + bytes([50 + i % 50, 10, 0, 1, 0, 0])
                       for i in range(count))
    open('%s/%s' % (sys.argv[1], name), 'wb').write(b'Kestrel400Pref' + struct.pack('<H', count) + records)
write('one.dat', 1)
write('many.dat', 65535)
PY
dialog_save() {
  "$build/wine-run" "$presets/kestrel-host.exe" --unattended save "Z:$(realpath "$build/deps/testimages/testorig.ppm")" \
    "Z:$presets/out.jpg"
}
use_one() { cp "$presets/one.dat" "$presets/Ks4preffile.dat"; }
use_many() { cp "$presets/many.dat" "$presets/Ks4preffile.dat"; }
one_ms=$(best_ms use_one dialog_save)
many_ms=$(best_ms use_many dialog_save)
echo
echo "options dialog, unattended save of testorig.ppm, whole runs, best of 3:"
awk -v one="$one_ms" -v many="$many_ms" 'BEGIN {
  printf "  %-34s %7.3f s\n", "preset file of 1 record", one / 1000
  printf "  %-34s %7.3f s  (%.3f s more; goal: under 1 s more)\n", "preset file of 65,535 records",
         many / 1000, (many - one) / 1000
}'

# A dialog save against a batch save of the same image, unattended, in a prefix
# made as ./kestrel makes its own (managed windows, which nothing manages on
# the benchmark's display): what the dialog adds from its start to the exit,
# the closing of the dialog among it, from a host folder of its own, best of 3.
managed=$scratch/managed
mkdir -p "$managed"
cp "$build/bin/kestrel-host.exe" "$build/bin/Kestrel4.dll" "$managed/"
managed_run() {
  KESTREL_WINEPREFIX="$build/wineprefix-bench-managed" KESTREL_WINE_UNMANAGED=0 \
    "$build/wine-run" "$managed/kestrel-host.exe" --unattended "$@"
}
managed_run --help >/dev/null 2>&1 || true
KESTREL_WINEPREFIX="$build/wineprefix-bench-managed" "$build/wine-run" --start-server 30 || true
# The batch is given the settings the dialog opened at, which the prefix's
# remembered ones decide (a JPEG opened before leaves its own there), so
# that both make the same file; "same" keeps the batch's quality as the file's.
dialog_settings_flags() {
  local keep_quality=$1
  shift
  managed_run --verbose save "$@" | awk -v keep_quality="$keep_quality" '
    /^  settings: / { line = $0; getline; line = line " " $0 }
    END {
      n = split(line, words, /[ ,]+/)
      for (i = 1; i <= n; i++) value[words[i]] = words[i + 1]
      if (keep_quality) printf "--quality same"; else printf "--quality %s", value["quality"]
      printf " --smoothing %s --region %s", value["smoothing"], value["region"]
      if (index(line, "progressive yes")) printf " --progressive"
      if (index(line, "better image yes")) printf " --better-image"
      else printf " --sampling %s", substr(value["sampling"], 1, 1) substr(value["sampling"], 3, 1) \
                                    substr(value["sampling"], 5, 1)
      if (index(line, "optimize Huffman no")) printf " --no-optimize-huffman"
      if (index(line, "smaller file yes")) printf " --smaller"
      print ""
    }'
}
managed_dialog() {
  managed_run save "Z:$scratch/large.ppm" "Z:$managed/dialog.jpg"
}
# shellcheck disable=SC2086 # the flags are words of their own
managed_batch() {
  managed_run save "Z:$scratch/large.ppm" "Z:$managed/batch.jpg" $batch_large_flags
}
# Opened from the JPEG itself: the dialog checks whether to offer a save
# without re-compressing (the file's bytes and the document printed).
managed_dialog_jpeg() {
  managed_run save "Z:$(realpath "$large")" "Z:$managed/dialog.jpg"
}
# The dialog opens a JPEG at "Original": the batch keeps the file's own
# settings the same way.
# shellcheck disable=SC2086 # the flags are words of their own
managed_batch_jpeg() {
  managed_run save "Z:$(realpath "$large")" "Z:$managed/batch.jpg" $batch_jpeg_flags
}
managed_dialog_small() {
  managed_run save "Z:$(realpath "$build/deps/testimages/testorig.ppm")" "Z:$managed/dialog.jpg"
}
# shellcheck disable=SC2086 # the flags are words of their own
managed_batch_small() {
  managed_run save "Z:$(realpath "$build/deps/testimages/testorig.ppm")" "Z:$managed/batch.jpg" \
    $batch_small_flags
}
# The JPEG's dialog first: what it leaves remembered is what the others open at.
batch_jpeg_flags=$(dialog_settings_flags 1 "Z:$(realpath "$large")" "Z:$managed/dialog.jpg")
batch_large_flags=$(dialog_settings_flags "" "Z:$scratch/large.ppm" "Z:$managed/dialog.jpg")
batch_small_flags=$(dialog_settings_flags "" \
  "Z:$(realpath "$build/deps/testimages/testorig.ppm")" "Z:$managed/dialog.jpg")
echo "the dialog's settings as a batch's: $(basename "$large" .jpg) $batch_large_flags;" \
  "opened from it $batch_jpeg_flags; testorig $batch_small_flags"
dialog_large_ms=$(best_ms nothing managed_dialog)
batch_large_ms=$(best_ms nothing managed_batch)
dialog_jpeg_ms=$(best_ms nothing managed_dialog_jpeg)
batch_jpeg_ms=$(best_ms nothing managed_batch_jpeg)
dialog_small_ms=$(best_ms nothing managed_dialog_small)
batch_small_ms=$(best_ms nothing managed_batch_small)
echo
echo "unattended save through the dialog against a batch save, managed windows, no window"
echo "manager, whole runs, best of 3:"
awk -v dl="$dialog_large_ms" -v bl="$batch_large_ms" -v ds="$dialog_small_ms" \
    -v bs="$batch_small_ms" -v dj="$dialog_jpeg_ms" -v bj="$batch_jpeg_ms" \
    -v name="$(basename "$large" .jpg)" 'BEGIN {
  printf "  %-34s dialog %7.3f s  batch %7.3f s  %5.2f x (goal: at most 1.5 x)\n",
         name " (17.9 MP)", dl / 1000, bl / 1000, dl / bl
  printf "  %-34s dialog %7.3f s  batch %7.3f s  %5.2f x (goal: at most 1.5 x)\n",
         name ".jpg, opened from it", dj / 1000, bj / 1000, dj / bj
  printf "  %-34s dialog %7.3f s  batch %7.3f s  %5.2f x (goal: at most 1.5 x)\n",
         "testorig.ppm (227 x 149)", ds / 1000, bs / 1000, ds / bs
}'
KESTREL_WINEPREFIX="$build/wineprefix-bench-managed" "$build/wine-run" --stop-server || true
batch_lines
