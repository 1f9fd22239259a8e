#!/usr/bin/python3
"""The sizing commands of kestrel-host.exe checked against independent programs.

Each figure the module's sizing engine reports is checked against a batch save
of the same settings through the same host (the file's size), and its SSIM and
PSNR against scikit-image and numpy on what djpeg (libjpeg's default
decompression) makes of that file:
  - curve: sampled rows equal batch saves; SSIM within 1e-4 of scikit-image's
    structural_similarity(gaussian_weights=True, sigma=1.5,
    use_sample_covariance=False, data_range=255) on luma 0.299 R + 0.587 G +
    0.114 B in float64; PSNR over all channels, "inf" for an identical file
  - estimate: every cost equals the difference of two batch saves, with the
    smaller file on as well
  - find --min-ssim: the chosen quality meets the floor and the one below
    does not; with --target as well, a choice below the floor writes nothing

usage: sizing_reference_check.py WINE_RUN KESTREL_HOST_EXE PHOTO.ppm
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np
from skimage.metrics import structural_similarity

WINE_RUN, HOST, PHOTO = sys.argv[1:4]
failures = []
ssim_deviations = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, flush=True)


def host(*arguments, expect=0):
    env = dict(os.environ, KESTREL_UNATTENDED="1")
    run = subprocess.run([WINE_RUN, HOST] + list(arguments), env=env, capture_output=True,
                         text=True, errors="replace", timeout=600)
    output = run.stdout + run.stderr
    if run.returncode != expect:
        raise SystemExit("kestrel-host %s exited %d, not %d:\n%s" %
                         (" ".join(arguments), run.returncode, expect, output))
    return output


def read_pnm(path):
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"P7"):
        header, _, body = data.partition(b"ENDHDR\n")
        fields = dict(line.split(b" ", 1) for line in header.split(b"\n")[1:] if b" " in line)
        w, h, depth = int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]), int(fields[b"DEPTH"])
        return np.frombuffer(body, np.uint8)[:w * h * depth].reshape(h, w, depth)
    header = re.match(rb"(P[56])\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    magic, w, h = header.group(1), int(header.group(2)), int(header.group(3))
    body = data[header.end():]
    channels = 3 if magic == b"P6" else 1
    return np.frombuffer(body, np.uint8)[:w * h * channels].reshape(h, w, channels)


def write_pnm(path, pixels):
    h, w, channels = pixels.shape
    with open(path, "wb") as f:
        if channels == 4:
            f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" %
                    (w, h))
        else:
            f.write(b"%s\n%d %d\n255\n" % (b"P6" if channels == 3 else b"P5", w, h))
        f.write(np.ascontiguousarray(pixels).tobytes())


def luma(pixels):
    pixels = pixels.astype(np.float64)
    if pixels.shape[2] == 1:
        return pixels[..., 0]
    return 0.299 * pixels[..., 0] + 0.587 * pixels[..., 1] + 0.114 * pixels[..., 2]


def reference_measures(source, jpeg, folder):
    decoded_path = os.path.join(folder, "decoded.pnm")
    subprocess.run(["djpeg", "-pnm", "-outfile", decoded_path, jpeg], check=True)
    decoded = read_pnm(decoded_path)
    colour = source[..., :3] if source.shape[2] >= 3 else source
    ssim = structural_similarity(luma(colour), luma(decoded), data_range=255,
                                 gaussian_weights=True, sigma=1.5, use_sample_covariance=False)
    mse = np.mean((colour.astype(np.float64) - decoded.astype(np.float64)) ** 2)
    psnr = float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)
    return ssim, psnr


def batch_save(image, out, quality, extra=()):
    host("save", image, out, "--quality", str(quality), *extra)
    return os.path.getsize(out)


def check_curve(image, source, folder, extra=()):
    csv = os.path.join(folder, "curve.csv")
    host("curve", image, "--csv", csv, *extra)
    with open(csv) as f:
        lines = f.read().splitlines()
    check(lines[0] == "quality,bytes,ssim,psnr", "curve's CSV header: " + lines[0])
    rows = {int(q): (int(b), s, p) for q, b, s, p in (line.split(",") for line in lines[1:])}
    check(sorted(rows) == list(range(101)), "curve has a row for every quality")
    for quality in (0, 23, 50, 77, 100):
        out = os.path.join(folder, "q%d.jpg" % quality)
        size, ssim_text, psnr_text = rows[quality]
        check(batch_save(image, out, quality, extra) == size,
              "%s %s: curve's size at quality %d equals the batch save" % (image, extra, quality))
        ssim, psnr = reference_measures(source, out, folder)
        ssim_deviations.append(abs(float(ssim_text) - ssim))
        check(abs(float(ssim_text) - ssim) < 1e-4,
              "%s %s q%d: SSIM %s against scikit-image's %.6f" % (image, extra, quality, ssim_text, ssim))
        check(psnr_text == "inf" if psnr == float("inf") else abs(float(psnr_text) - psnr) < 1e-3,
              "%s %s q%d: PSNR %s against numpy's %.4f" % (image, extra, quality, psnr_text, psnr))


CHANGE_ARGUMENTS = {
    "progressive on": ["--progressive"], "better image on": ["--better-image"],
    "optimize Huffman off": ["--no-optimize-huffman"],
    "smaller file on": ["--smaller"],
    "sampling 4:2:2": ["--sampling", "422"], "sampling 4:2:0": ["--sampling", "420"],
    "region both": [], "region fore": ["--region", "fore"], "region back": ["--region", "back"],
}


def arguments_of(label, smoothing, base_arguments):
    """The batch save's arguments for the settings one change away."""
    if label == "smaller file off":
        return [a for a in base_arguments if a != "--smaller"] + ["--smoothing", str(smoothing)]
    if label.startswith("smoothing "):
        return base_arguments + ["--smoothing", label.split()[1]]
    if label.startswith("region "):
        others = [a for a in base_arguments if a not in ("--region", "both", "fore", "back")]
        return others + ["--smoothing", str(smoothing)] + CHANGE_ARGUMENTS[label]
    if label.startswith("sampling ") or label.startswith("better image"):
        others = [a for a in base_arguments if a not in ("--sampling", "420", "422", "444")]
        return others + ["--smoothing", str(smoothing)] + CHANGE_ARGUMENTS[label]
    return base_arguments + ["--smoothing", str(smoothing)] + CHANGE_ARGUMENTS[label]


def check_costs(image, folder, smoothing, base_arguments):
    output = host("estimate", image, "--quality", "60", "--smoothing", str(smoothing),
                  *base_arguments)
    exact = int(re.search(r"exact size: (\d+) bytes", output).group(1))
    base = batch_save(image, os.path.join(folder, "base.jpg"), 60,
                      ["--smoothing", str(smoothing)] + base_arguments)
    check(exact == base, "%s: estimate's exact size %d equals the batch save's %d" %
          (image, exact, base))
    rows = re.findall(r"^  (\S.*?\S)\s+(\d+)  ([+-]\d+\.\d K \([+-]\d+\.\d %\))$", output, re.M)
    labels = [label for label, _, _ in rows]
    expected = {"progressive on", "better image on", "optimize Huffman off", "smoothing 0"}
    check(expected <= set(labels), "%s: estimate lists %s" % (image, labels))
    for label, size, cost in rows:
        arguments = arguments_of(label, smoothing, base_arguments)
        saved = batch_save(image, os.path.join(folder, "change.jpg"), 60, arguments)
        check(int(size) == saved, "%s: %s measures %s where a batch save writes %d" %
              (image, label, size, saved))
        difference = saved - base
        text = "%+.1f K (%+.1f %%)" % (difference / 1024.0, 100.0 * difference / base)
        check(cost == text, "%s: %s costs %s, the saves differ by %s" % (image, label, cost, text))
    return labels


def check_floor(image, source, folder, floor):
    out = os.path.join(folder, "floor.jpg")
    output = host("find", image, out, "--min-ssim", str(floor))
    chosen = int(re.search(r"by bisection: quality (\d+)", output).group(1))
    ssim, _ = reference_measures(source, out, folder)
    check(ssim >= floor - 1e-4, "%s: the floor's choice %d has SSIM %.6f >= %s" %
          (image, chosen, ssim, floor))
    if chosen > 0:
        below = os.path.join(folder, "below.jpg")
        batch_save(image, below, chosen - 1)
        below_ssim, _ = reference_measures(source, below, folder)
        check(below_ssim < floor + 1e-4, "%s: quality %d below the choice has SSIM %.6f < %s" %
              (image, chosen - 1, below_ssim, floor))
    # With a target whose choice lies below the floor: exit 1, nothing written.
    refused = os.path.join(folder, "refused.jpg")
    output = host("find", image, refused, "--target", "2K", "--min-ssim", str(floor), expect=1)
    check(not os.path.exists(refused), "a choice below the floor writes nothing")
    check(re.search(r"SSIM at quality \d+: 0\.\d+, the floor 0\.\d+: below it", output) is not None,
          "the refusal prints both figures:\n" + output)


def hard_images(photo):
    """Small sources where the measures' fast paths are at their edges: windows
    that only just fit, widths no vector width divides, flat 255 beside black,
    black against white, gray."""
    rng = np.random.default_rng(13)
    flat = np.full((23, 29, 3), 255, np.uint8)
    flat[6:15, 9:20] = 0
    checks = (((np.arange(19)[:, None] + np.arange(29)[None, :] // 2) % 2) * 255).astype(np.uint8)
    return {
        "single-window.ppm": photo[:11, :11],
        "two-windows.ppm": photo[40:51, 60:72],
        "flat-255-and-black.ppm": flat,
        "black-white-checks.ppm": np.repeat(checks[..., None], 3, axis=2),
        "noise-37-wide.ppm": rng.integers(0, 256, (17, 37, 3), dtype=np.uint8),
        "gray-13-wide.pgm": np.round(luma(photo[:11, 100:113])).astype(np.uint8)[..., None],
    }


def main():
    folder = tempfile.mkdtemp(prefix="kestrel-sizing-")
    photo = read_pnm(PHOTO)
    gray_path = os.path.join(folder, "gray.pgm")
    gray = np.round(luma(photo)).astype(np.uint8)[:101, :150, None]
    write_pnm(gray_path, gray)
    alpha_path = os.path.join(folder, "alpha.pam")
    h, w, _ = photo.shape
    ramp = np.tile(np.linspace(0, 255, w).astype(np.uint8), (h, 1))[..., None]
    write_pnm(alpha_path, np.concatenate([photo, ramp], axis=2))

    check_curve(PHOTO, photo, folder)
    check_curve(gray_path, gray, folder)
    check_curve(PHOTO, photo, folder, ("--progressive", "--better-image", "--smoothing", "0"))
    check_curve(PHOTO, photo, folder, ("--smaller",))
    check_curve(gray_path, gray, folder, ("--smaller", "--progressive"))
    check_curve(PHOTO, photo, folder, ("--sampling", "422"))
    for name, pixels in hard_images(photo).items():
        path = os.path.join(folder, name)
        write_pnm(path, np.ascontiguousarray(pixels))
        check_curve(path, pixels, folder)
    labels = check_costs(PHOTO, folder, 10, [])
    check("sampling 4:2:2" in labels, "4:2:2 is listed beside the better image switch")
    labels = check_costs(PHOTO, folder, 10, ["--sampling", "422"])
    check({"sampling 4:2:0", "better image on"} <= set(labels),
          "from 4:2:2, 4:2:0 and 4:4:4 are listed: %s" % labels)
    smaller_labels = check_costs(PHOTO, folder, 10, ["--smaller"])
    check("smaller file off" in smaller_labels, "with --smaller its cost is listed as a change")
    labels = check_costs(alpha_path, folder, 40, ["--region", "fore"])
    check({"region both", "region back"} <= set(labels), "an alpha document's regions are listed")
    check_floor(PHOTO, photo, folder, 0.95)
    # The CSV has six decimals, so anything up to 5e-7 is its rounding.
    print("largest SSIM deviation from scikit-image: %.2g over %d rows" %
          (max(ssim_deviations), len(ssim_deviations)))
    if failures:
        print("%d checks failed" % len(failures))
        sys.exit(1)
    print("every check passed")


main()
