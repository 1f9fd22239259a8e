# The benchmark's batch lines, sourced by tools/bench.sh (which has set
# $build, $scratch and the Wine prefix): 40 photographs of about 4.4
# megapixels, made once from Debian's mate-backgrounds and kept outside the
# repository, saved and searched in one batch of `nproc` files at once, each
# set beside the same work done by xargs -P with cjpeg (the same settings give
# the same bytes, which is checked) or ImageMagick; the times are whole runs
# through ./kestrel, best of 3, and once more with Wine's own start
# (./kestrel --help) taken off. The memory line sets the batch's whole-process peak beside the sum of
# the peaks of as many cjpeg processes as run at once.

# 2560 x 1728 PPM files, cropped from three places of each photograph.
batch_photos() {
  local folder=${KESTREL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrel-bench}/batch-photos
  if [ "$(ls "$folder"/*.ppm 2>/dev/null | wc -l)" -ne 40 ]; then
    rm -rf "$folder"
    mkdir -p "$folder"
    local sources=(/usr/share/backgrounds/mate/nature/*.jpg
                   /usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg
                   /usr/share/backgrounds/mate/abstract/Elephants_3840x2160.jpg
                   /usr/share/backgrounds/mate/desktop/GreenTraditional.jpg)
    local i=0 round source gravity flip
    for round in center northwest southeast; do
      case $round in center) flip=() ;; northwest) flip=(-flop) ;; *) flip=(-flip) ;; esac
      for source in "${sources[@]}"; do
        [ "$i" -ge 40 ] && break 2
        [ -f "$source" ] || continue
        convert "$source" "${flip[@]}" -resize '2560x1728^' -gravity "$round" -extent 2560x1728 \
          -depth 8 "$folder/$(printf 'photo%02d' "$i").ppm"
        i=$((i + 1))
      done
    done
    [ "$i" -eq 40 ] || { echo "bench: only $i batch photographs" >&2; return 1; }
  fi
  echo "$folder"
}

batch_lines() {
  local folder jobs=$(nproc) out=$scratch/batch
  folder=$(batch_photos)
  local inputs=("$folder"/*.ppm) windows=() input
  for input in "${inputs[@]}"; do windows+=("Z:$input"); done
  mkdir -p "$out"
  "$build/wine-run" --start-server 60
  local host=("$build/wine-run" "$build/bin/kestrel-host.exe")
  local plain=(--quality 75 --smoothing 0 --no-optimize-huffman)
  batch_ms() {
    local best="" start elapsed
    for _ in 1 2 3; do
      start=$(date +%s%N)
      "$@" >"$scratch/batch-output.txt" 2>&1 || { cat "$scratch/batch-output.txt" >&2; return 1; }
      elapsed=$((($(date +%s%N) - start) / 1000000))
      if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    echo "$best"
  }
  # Timed as a user runs them: through ./kestrel and its session (which keeps
  # Wine's desktop between calls; a bare kestrel-host started it at each
  # call, and one call after another then waited up to a second for the
  # last one's to go), the output piped.
  launched() { "$root/kestrel" "$@" | cat; }
  kestrel_batch() { launched --unattended "$1" "${inputs[@]}" --out-dir "$out/$2" "${@:3}" -j "$jobs"; }
  xargs_cjpeg() {
    printf '%s\n' "${inputs[@]}" |
      xargs -P "$jobs" -I{} sh -c 'cjpeg '"$2"' -outfile "'"$out/$1"'/$(basename {} .ppm).jpg" {}'
  }
  xargs_magick() {
    printf '%s\n' "${inputs[@]}" |
      xargs -P "$jobs" -I{} sh -c 'convert {} -define jpeg:extent=512000 "'"$out"'/magick/$(basename {} .ppm).jpg"'
  }
  # How many outputs of folder $1 have the size of their namesake in folder $2.
  same_bytes() {
    local same=0 file
    for file in "$out/$1"/*.jpg; do
      [ "$(stat -c %s "$file")" = "$(stat -c %s "$out/$2/$(basename "$file")" 2>/dev/null)" ] &&
        same=$((same + 1))
    done
    echo "$same"
  }
  mkdir -p "$out/cjpeg" "$out/cjpeg-opt" "$out/magick"
  local start_ms plain_ms cjpeg_ms opt_ms cjpeg_opt_ms find_ms magick_ms
  launched --help >/dev/null
  start_ms=$(batch_ms launched --help)
  plain_ms=$(batch_ms kestrel_batch save plain "${plain[@]}")
  cjpeg_ms=$(batch_ms xargs_cjpeg cjpeg "-quality 75")
  opt_ms=$(batch_ms kestrel_batch save optimised --quality 75 --smoothing 0)
  cjpeg_opt_ms=$(batch_ms xargs_cjpeg cjpeg-opt "-quality 75 -optimize")
  find_ms=$(batch_ms kestrel_batch find found --target 500K --smoothing 0)
  magick_ms=$(batch_ms xargs_magick)
  echo
  echo "batches of ${#inputs[@]} photographs of 2560 x 1728 ($folder), $jobs at once, whole runs, best of 3:"
  awk -v start="$start_ms" -v plain="$plain_ms" -v cjpeg="$cjpeg_ms" -v opt="$opt_ms" \
      -v cjpegopt="$cjpeg_opt_ms" -v find="$find_ms" -v magick="$magick_ms" \
      -v same="$(same_bytes plain cjpeg)" -v sameopt="$(same_bytes optimised cjpeg-opt)" \
      -v n="${#inputs[@]}" 'BEGIN {
    line = "  %-44s %7.3f s  %5.2f x %-10s less Wine start %5.2f x (goal: %s)\n"
    printf "  %-44s %7.3f s\n", "./kestrel --help (Wine start)", start / 1000
    printf line, "save, plain Huffman, q 75", plain / 1000, plain / cjpeg, "cjpeg", (plain - start) / cjpeg, "1.5"
    printf "  %-44s %7.3f s  (same bytes in %d of %d files)\n", "xargs cjpeg -quality 75", cjpeg / 1000, same, n
    printf line, "save, optimised Huffman, q 75", opt / 1000, opt / cjpegopt, "cjpeg", (opt - start) / cjpegopt, "1.5"
    printf "  %-44s %7.3f s  (same bytes in %d of %d files)\n", "xargs cjpeg -quality 75 -optimize", cjpegopt / 1000, sameopt, n
    printf line, "find --target 500K", find / 1000, find / magick, "ImageMagick", (find - start) / magick, "1"
    printf "  %-44s %7.3f s\n", "xargs convert -define jpeg:extent=512000", magick / 1000
  }'
  # Memory: the batch's whole-process peak, and the peaks of the cjpeg
  # processes, of which `jobs` run at once: their summed peak is taken as the
  # sum of the `jobs` largest.
  peak_of() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
  cjpeg_peaks() {
    local input
    for input in "${inputs[@]}"; do
      peak_of cjpeg $1 -quality 75 -outfile "$out/peak.jpg" "$input"
    done | sort -n -r | head -n "$jobs" | awk '{ sum += $1 } END { print sum }'
  }
  local plain_kb opt_kb cjpeg_kb cjpeg_opt_kb
  plain_kb=$(peak_of "${host[@]}" --unattended save "${windows[@]}" --out-dir "Z:$out/plain" \
    "${plain[@]}" -j "$jobs")
  opt_kb=$(peak_of "${host[@]}" --unattended save "${windows[@]}" --out-dir "Z:$out/optimised" \
    --quality 75 --smoothing 0 -j "$jobs")
  cjpeg_kb=$(cjpeg_peaks "")
  cjpeg_opt_kb=$(cjpeg_peaks -optimize)
  echo "peak memory of those batch saves, whole processes:"
  awk -v plain="$plain_kb" -v opt="$opt_kb" -v cjpeg="$cjpeg_kb" -v cjpegopt="$cjpeg_opt_kb" \
      -v jobs="$jobs" 'BEGIN {
    printf "  %-44s %7.1f MB  %5.2f x cjpeg (goal: 2, in bands)\n", "kestrel-host, plain Huffman", plain / 1024, plain / cjpeg
    printf "  %-44s %7.1f MB\n", "cjpeg, the " jobs " largest peaks summed", cjpeg / 1024
    printf "  %-44s %7.1f MB  %5.2f x cjpeg -optimize\n", "kestrel-host, optimised Huffman", opt / 1024, opt / cjpegopt
    printf "  %-44s %7.1f MB\n", "cjpeg -optimize, the " jobs " largest summed", cjpegopt / 1024
  }'
}
