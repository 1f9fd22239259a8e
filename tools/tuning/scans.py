#!/usr/bin/python3
"""The band splits of the smaller file's progressive scripts
(engine/tuned/ScanScripts.cpp): which splits of each component's AC
coefficients into bands, each band whole or by successive approximation,
code a smaller file's coefficients in the fewest bytes.

A scan's bytes depend only on the coefficients and its own parameters
(component, band, bits), not on the scans before it, so every scan of a set
of cut points is sized once per file and any script's size is a sum. For each
validation photograph and quality of the measure's sweep, the module's
baseline smaller file is written once (`./kestrel save --smaller`, kept in
build/tuning/scans/); jpegtran -optimize -scans codes its coefficients with
scripts of the DC scan and one band of each component, and the bytes of each
scan (its DHT, SOS and data) are read from the result. Then, for each
component kind (luma; chroma, Cb and Cr pooled), the best split of every file
(dynamic programming over the cut points) is a candidate, and splits are
picked greedily, each the one that lowers the sum of log(smallest size) over
the files the most, as the engine chooses per component: first splits of
whole bands, then splits with successive approximation, on the files of the
qualities where the engine weighs them (APPROXIMATED_FROM), with at most
MOST_BANDS bands, as each scan is a pass of the library over the blocks. The figure printed
is the measure's bytes saved at equal SSIMULACRA2 (rdmeasure.py: the standard
coding as reference, the scores of the baseline smaller files, which the
script does not change) with the picked splits, beside the baseline smaller
file and the best split of every file.

    tools/tuning/scans.py [--luma 3] [--chroma 3] [--luma-approximated 2]
                          [--chroma-approximated 1]
"""
import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import photos  # noqa: E402
import rdmeasure  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
LUMA_CUTS = [1, 2, 3, 4, 5, 6, 8, 10, 13, 18, 25, 36, 64]
CHROMA_CUTS = [1, 2, 3, 4, 6, 10, 20, 64]
BITS = {"luma": (0, 1, 2), "chroma": (0, 1)}
# The library codes a progressive file scan by scan, each a pass over the
# component's blocks: a split of many bands costs time on every save.
MOST_BANDS = {"luma": 5, "chroma": 3}
# The engine weighs successive approximation from this quality up.
APPROXIMATED_FROM = 91


def quality_of(path):
    return int(os.path.splitext(path)[0].rsplit("-", 1)[1])


def bands(cuts):
    return [(cuts[i], cuts[j] - 1) for i in range(len(cuts)) for j in range(i + 1, len(cuts))]


def band_scans(component, band, al):
    """The scans of a band sent with `al` low bits held back: the first, then
    one refinement for each bit."""
    scans = [((component,), band[0], band[1], 0, al)]
    for ah in range(al, 0, -1):
        scans.append(((component,), band[0], band[1], ah, ah - 1))
    return scans


def scan_bytes(data):
    """{(components, Ss, Se, Ah, Al): bytes} of a progressive JPEG, each scan
    with the DHT markers before it."""
    at, pending, out = 2, 0, {}
    while at < len(data) and data[at + 1] != 0xD9:
        code, length = data[at + 1], (data[at + 2] << 8) | data[at + 3]
        if code != 0xDA:
            pending = pending + 2 + length if code == 0xC4 else 0
            at += 2 + length
            continue
        count = data[at + 4]
        components = tuple(data[at + 5 + 2 * k] - 1 for k in range(count))
        p = at + 5 + 2 * count
        end = at + 2 + length
        while not (data[end] == 0xFF and data[end + 1] not in (0x00,)):
            end += 1
        out[(components, data[p], data[p + 1], data[p + 2] >> 4, data[p + 2] & 15)] = \
            pending + end - at
        pending, at = 0, end
    return out


def jpegtran(path, scans):
    with tempfile.TemporaryDirectory(prefix="scans-") as work:
        script, out = os.path.join(work, "script.txt"), os.path.join(work, "out.jpg")
        with open(script, "w") as f:
            for components, ss, se, ah, al in scans:
                f.write(f"{','.join(map(str, components))}: {ss}-{se}, {ah}, {al};\n")
        subprocess.run(["jpegtran", "-optimize", "-scans", script, "-outfile", out, path],
                       check=True)
        with open(out, "rb") as f:
            return f.read()


def runs(components):
    """Scripts that between them code every scan of the cut points once."""
    luma = [(b, al) for b in bands(LUMA_CUTS) for al in BITS["luma"]]
    chroma = [(b, al) for b in bands(CHROMA_CUTS) for al in BITS["chroma"]]
    dc = ((0, 1, 2) if components == 3 else (0,), 0, 0, 0, 0)
    out = []
    for i, (band, al) in enumerate(luma):
        scans = [dc] + band_scans(0, band, al)
        if components == 3 and i < len(chroma):
            for c in (1, 2):
                scans += band_scans(c, *chroma[i])
        out.append(scans)
    return out


def size_file(path):
    sizes, total = {}, None
    for scans in runs(3):
        data = jpegtran(path, scans)
        measured = scan_bytes(data)
        sizes.update({repr(k): v for k, v in measured.items()})
        total = len(data) - sum(measured.values())  # the header and EOI
    return path, {"rest": total, "scans": sizes}


def baseline_file(task):
    image, q, folder = task
    out = os.path.join(folder, f"{os.path.splitext(os.path.basename(image))[0]}-{q}.jpg")
    if not os.path.exists(out):
        subprocess.run(["./kestrel", "save", image, out, "--quality", str(q), "--smaller"],
                       cwd=ROOT, check=True, capture_output=True)
    return out


def score(path):
    """SSIMULACRA2 of a kept file against its photograph, as rdmeasure.py
    scores: the scripts change the bytes, not the look."""
    photo = os.path.join(os.path.dirname(os.path.dirname(path)), "photos", "validation",
                         os.path.basename(path).rsplit("-", 1)[0] + ".ppm")
    with tempfile.TemporaryDirectory(prefix="scans-") as work:
        decoded = os.path.join(work, "decoded.ppm")
        with open(decoded, "wb") as f:
            subprocess.run(["djpeg", "-rgb", "-ppm", path], stdout=f, check=True)
        done = subprocess.run(rdmeasure.peer("ssimulacra2") + [photo, decoded],
                              capture_output=True, text=True, check=True)
        return float(done.stdout.split()[-1])


def cost(sizes, component, split):
    total = 0
    for band, al in split:
        for scan in band_scans(component, band, al):
            total += sizes["scans"][repr(scan)]
    return total


def best_split(sizes, component, cuts, bits, most_bands=None):
    """The split of the fewest bytes, of at most `most_bands` bands."""
    most = most_bands or len(cuts)
    # best[j][n]: the fewest bytes for positions up to cuts[j] in n bands.
    best = [[None] * (most + 1) for _ in cuts]
    best[0][0] = (0, None)
    for j in range(1, len(cuts)):
        for i in range(j):
            for n in range(most):
                if best[i][n] is None:
                    continue
                for al in bits:
                    value = best[i][n][0] + cost(sizes, component, [((cuts[i], cuts[j] - 1), al)])
                    if best[j][n + 1] is None or value < best[j][n + 1][0]:
                        best[j][n + 1] = (value, (i, al))
    j = len(cuts) - 1
    n = min((k for k in range(1, most + 1) if best[j][k]), key=lambda k: best[j][k][0])
    split = []
    while j:
        i, al = best[j][n][1]
        split.append(((cuts[i], cuts[j] - 1), al))
        j, n = i, n - 1
    return tuple(reversed(split))


def approximates(split):
    return any(al for _, al in split)


def pick(files, components, cuts, bits, count, picked=(), most_bands=None):
    """`count` more splits after `picked`, from each file's best."""
    pool = sorted({best_split(s, c, cuts, bits, most_bands)
                   for s in files.values() for c in components})
    picked = list(picked)
    for _ in range(count):
        def score(split):
            return sum(math.log(min(cost(s, c, x) for x in picked + [split]))
                       for s in files.values() for c in components)
        picked.append(min((x for x in pool if x not in picked), key=score))
    return picked


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--luma", type=int, default=3, help="luma splits of whole bands")
    parser.add_argument("--chroma", type=int, default=3, help="chroma splits of whole bands")
    parser.add_argument("--luma-approximated", type=int, default=2,
                        help="luma splits with successive approximation")
    parser.add_argument("--chroma-approximated", type=int, default=1,
                        help="chroma splits with successive approximation")
    args = parser.parse_args()
    rdmeasure.require_peers()
    images = photos.photo_set("validation")
    folder = os.path.join(photos.default_cache(), "scans")
    os.makedirs(folder, exist_ok=True)
    tasks = [(image, q, folder) for image in images for q in rdmeasure.QUALITIES]
    with Pool(rdmeasure.PROCESSES) as pool:
        paths = pool.map(baseline_file, tasks)
        cache = os.path.join(folder, "sizes.json")
        stamp = [os.path.getmtime(p) for p in paths]
        files = None
        if os.path.exists(cache):
            with open(cache) as f:
                kept = json.load(f)
            if kept.get("stamp") == stamp:
                files = kept["files"]
        if files is None:
            files = dict(pool.map(size_file, paths))
            with open(cache, "w") as f:
                json.dump({"stamp": stamp, "files": files}, f)
    # First the splits of whole bands, for every quality; then those of
    # successive approximation, weighed only above APPROXIMATED_FROM, where
    # large values are many, picked on those files alone.
    high = {p: s for p, s in files.items() if quality_of(p) >= APPROXIMATED_FROM}
    luma = pick(files, [0], LUMA_CUTS, (0,), args.luma, most_bands=MOST_BANDS["luma"])
    luma = pick(high, [0], LUMA_CUTS, BITS["luma"], args.luma_approximated, luma,
                MOST_BANDS["luma"])
    chroma = pick(files, [1, 2], CHROMA_CUTS, (0,), args.chroma,
                  most_bands=MOST_BANDS["chroma"])
    chroma = pick(high, [1, 2], CHROMA_CUTS, BITS["chroma"], args.chroma_approximated, chroma,
                  MOST_BANDS["chroma"])
    for kind, splits in (("luma", luma), ("chroma", chroma)):
        for split in splits:
            print(f"{kind:6s} firsts {[b[0] for b, _ in split]}  al {[al for _, al in split]}")

    m = rdmeasure.Measurer()
    ref = m.sweep(images, rdmeasure.peer_coders()["standard"], rdmeasure.QUALITIES)
    m.close()
    with Pool(rdmeasure.PROCESSES) as pool:
        scores = dict(zip(paths, pool.map(score, paths)))
    by_file = dict(zip([(i, q) for i, q, _ in tasks], paths))

    def figure(size_of):
        new = {image: [(q, size_of(by_file[(image, q)]), scores[by_file[(image, q)]])
                       for q in rdmeasure.QUALITIES] for image in images}
        median, _ = rdmeasure.bytes_saved(ref, new)
        return 100 * median

    def dc(s):
        return s["rest"] + s["scans"][repr(((0, 1, 2), 0, 0, 0, 0))]

    def picked(path):
        s = files[path]

        def weighed(splits):
            return [x for x in splits
                    if quality_of(path) >= APPROXIMATED_FROM or not approximates(x)]
        return dc(s) + min(cost(s, 0, x) for x in weighed(luma)) + sum(
            min(cost(s, c, x) for x in weighed(chroma)) for c in (1, 2))

    def best(path):
        s = files[path]
        return dc(s) + cost(s, 0, best_split(s, 0, LUMA_CUTS, BITS["luma"])) + sum(
            cost(s, c, best_split(s, c, CHROMA_CUTS, BITS["chroma"])) for c in (1, 2))

    def whole(path):
        s = files[path]
        return dc(s) + cost(s, 0, best_split(s, 0, LUMA_CUTS, (0,))) + sum(
            cost(s, c, best_split(s, c, CHROMA_CUTS, (0,))) for c in (1, 2))

    print("bytes saved at equal SSIMULACRA2 against the standard coding, median:")
    print(f"  baseline smaller file                  {figure(os.path.getsize):5.2f} %")
    print(f"  progressive, the splits picked         {figure(picked):5.2f} %")
    print(f"  progressive, each file's best split    {figure(best):5.2f} %")
    print(f"  ... of whole bands                     {figure(whole):5.2f} %")


if __name__ == "__main__":
    main()
