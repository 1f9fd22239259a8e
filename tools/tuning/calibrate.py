#!/usr/bin/python3
"""Calibrates the quality scale of our tables on the validation photographs,
then writes them into the engine (generate.py) and measures the result.

The switch must change the bytes, not the look: at each quality our tables'
median SSIMULACRA2 must match or slightly exceed the standard tables' median
at the same quality. The tuned shapes (tuned-shapes.json, from tune.py) are
blended from the low-quality shape to the high-quality one as the quality
rises; for each quality of CAL_QUALITIES a bisection finds the largest scale
of the blended shape whose median score reaches the standard's plus the
margin. Qualities between are interpolated, those below the lowest follow
libjpeg's own curve, 100 is all ones; each coefficient is then made
non-increasing in quality. Every quality from 30 to 95 is checked after, and a
quality that falls short is made finer and checked again.

    tools/tuning/calibrate.py                 plain rounding (cjpeg -qtables)
    tools/tuning/calibrate.py --margin 0.5    a score margin at every quality
    tools/tuning/calibrate.py --coder 'CMD {qtables} {in} {out}'
        calibrate with another coder that reads our tables from a file
    tools/tuning/calibrate.py --margins-from './kestrel save {in} {out} --quality {q} --smaller'
        recalibration for a coder built on the generated tables (the DLL):
        its score deficit at each quality against plain rounding of the same
        tables becomes that quality's margin; rebuild and rerun until the
        check holds with the coder itself (--check-coder)
    tools/tuning/calibrate.py --check-coder './kestrel save {in} {out} --quality {q} --smaller'
        only measures that coder against the standard, nothing written
    tools/tuning/calibrate.py --progressive --baseline-margins
        a progressive set: the shapes of tuned-shapes-progressive.json, plain
        rounding as a progressive file (cjpeg -scans progressive-scans.txt),
        into calibration-progressive.json, not into the engine (the README
        says why); --baseline-margins starts from the margins kept in
        calibration.json (the built coder's loss there), and --margins-from
        and --coder work as above, against the kept progressive set
"""
import argparse
import json
import math
import os
import shlex
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402
import photos  # noqa: E402
import rdmeasure  # noqa: E402
import tables  # noqa: E402

CAL_QUALITIES = [10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 93, 95, 97,
                 99]
CHECKED = range(30, 96)
BISECTIONS = 8


PLAIN = rdmeasure.standard_tables_coder_template
PROGRESSIVE_CALIBRATION = os.path.join(HERE, "calibration-progressive.json")


def kept_rows(progressive):
    """The 101 rows of a kept calibration."""
    if not progressive:
        return generate.kept_rows()
    with open(PROGRESSIVE_CALIBRATION) as f:
        c = json.load(f)
    low, high, blend = tables.load_shapes(True)
    percents = {int(q): p for q, p in c["percents"].items()}
    finer = {int(q): f for q, f in c["finer"].items()}
    return [list(r) for r in tables.rows_from(percents, low, high, blend, finer)]


def coder_with(template, rows_of):
    words = shlex.split(template) if template else PLAIN()
    return rdmeasure.Coder("ours", words, tables=rows_of, cwd=rdmeasure.ROOT)


def calibrate(m, images, template, targets, low, high, blend):
    """{q: percent} for each q of targets: the largest scale of the blended
    shape whose median score reaches targets[q]."""
    shape = {q: tables.blended_shape(q, low, high, blend) for q in targets}
    bracket = {q: [math.log(tables.libjpeg_scale(q) / 4), math.log(tables.libjpeg_scale(q) * 4)]
               for q in targets}
    for _ in range(BISECTIONS):
        middle = {q: sum(b) / 2 for q, b in bracket.items()}
        tasks, order = [], []
        for q in targets:
            percent = math.exp(middle[q])
            luma, chroma = shape[q]
            row = (tables.scaled(luma, percent), tables.scaled(chroma, percent))
            coder = coder_with(template, lambda _q, row=row: row)
            for image in images:
                tasks.append(coder.task(image, q))
                order.append(q)
        values = m.run(tasks)
        scores = {}
        for q, (_, score) in zip(order, values):
            scores.setdefault(q, []).append(score)
        for q in targets:
            if statistics.median(scores[q]) >= targets[q]:
                bracket[q][0] = middle[q]  # fine enough: try coarser
            else:
                bracket[q][1] = middle[q]
    return {q: math.exp(b[0]) for q, b in bracket.items()}


def median_scores_at(m, images, coder, qualities):
    sweep = m.sweep(images, coder, list(qualities))
    return rdmeasure.median_scores(sweep)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--coder", help="a coder template with {qtables} (default: cjpeg -qtables)")
    parser.add_argument("--margin", type=float, default=0.1,
                        help="score margin over the standard at every quality")
    parser.add_argument("--margins-from", help="a coder template with {q} built on the tables")
    parser.add_argument("--check-coder", help="only measure this coder template ({q})")
    parser.add_argument("--set", default="validation", choices=sorted(photos.PIXELS))
    parser.add_argument("--progressive", action="store_true",
                        help="calibrate the progressive set (calibration-progressive.json)")
    parser.add_argument("--baseline-margins", action="store_true",
                        help="start from the margins of the kept baseline calibration")
    args = parser.parse_args()
    global PLAIN
    if args.progressive:
        PLAIN = rdmeasure.progressive_tables_coder_template
    rdmeasure.require_peers()
    images = photos.photo_set(args.set)
    if not all(os.path.exists(i) for i in images):
        sys.exit("calibrate: run tools/tuning/photos.py first")
    m = rdmeasure.Measurer()
    standard = rdmeasure.peer_coders()["standard"]
    started = time.time()

    if args.check_coder:
        coder = rdmeasure.Coder("checked", shlex.split(args.check_coder), cwd=rdmeasure.ROOT)
        report(m, images, standard, coder, "checked coder")
        m.close()
        return

    low, high, blend = tables.load_shapes(args.progressive)
    std_scores = median_scores_at(m, images, standard, sorted(set(CAL_QUALITIES) | set(CHECKED)))
    margins = {q: args.margin for q in CAL_QUALITIES}
    if args.baseline_margins:
        with open(generate.CALIBRATION) as f:
            margins = {int(q): v for q, v in json.load(f)["margins"].items()}
    if args.margins_from:
        kept = kept_rows(args.progressive)
        plain = coder_with(None, lambda q: kept[q])
        # A template with {qtables} gets the kept tables as a file too.
        built = rdmeasure.Coder("built", shlex.split(args.margins_from), cwd=rdmeasure.ROOT,
                                tables=(lambda q: kept[q]) if "{qtables}" in args.margins_from
                                else None)
        plain_scores = median_scores_at(m, images, plain, CAL_QUALITIES)
        built_scores = median_scores_at(m, images, built, CAL_QUALITIES)
        for q in CAL_QUALITIES:
            margins[q] = (margins[q] if args.baseline_margins else args.margin) + max(
                0.0, plain_scores[q] - built_scores[q])
            print(f"calibrate: quality {q}: the coder loses {plain_scores[q] - built_scores[q]:+.2f}"
                  f" against plain rounding", flush=True)
    targets = {q: std_scores[q] + margins[q] for q in CAL_QUALITIES}
    percents = calibrate(m, images, args.coder, targets, low, high, blend)
    print(f"calibrate: bisections done, {time.time() - started:.0f} s", flush=True)

    # Check every quality from 30 to 95; a short one gets 3 % finer tables
    # and is checked again.
    finer = {}
    for _ in range(8):
        rows = tables.rows_from(percents, low, high, blend, finer)
        ours = coder_with(args.coder, lambda q: rows[q])
        our_scores = median_scores_at(m, images, ours, CHECKED)
        short = [q for q in CHECKED if our_scores[q] < targets_at(std_scores, margins, q) - 0.3]
        if not short:
            break
        for q in short:
            finer[q] = finer.get(q, 1.0) * 0.97
        print(f"calibrate: qualities {short} short, made finer", flush=True)

    provenance = (f"shapes tuned by tune.py on the training photographs of photo-sets.txt, scale "
                  f"calibrated by calibrate.py on its {len(images)} {args.set} photographs")
    result = {"provenance": provenance, "margins": margins,
              "percents": {str(q): p for q, p in sorted(percents.items())},
              "finer": {str(q): f for q, f in sorted(finer.items())},
              "coder": args.coder or "cjpeg -qtables (plain rounding)",
              "scores": {str(q): {"standard": std_scores[q], "ours": our_scores[q]}
                         for q in CHECKED},
              }
    if args.progressive:
        result["coder"] = args.coder or "cjpeg -qtables -scans progressive-scans.txt (plain rounding)"
        with open(PROGRESSIVE_CALIBRATION, "w") as f:
            json.dump(result, f, indent=1)
            f.write("\n")
        print("calibrate: wrote tools/tuning/calibration-progressive.json (not the engine)")
    else:
        with open(generate.CALIBRATION, "w") as f:
            json.dump(result, f, indent=1)
            f.write("\n")
        generate.write([list(r) for r in rows], provenance)
        print("calibrate: wrote tools/tuning/calibration.json and engine/codec/TunedTables.*")
    report(m, images, standard, coder_with(args.coder, lambda q: rows[q]), "our tables")
    print(f"calibrate: {time.time() - started:.0f} s in all")
    m.close()


def targets_at(std_scores, margins, q):
    """The score quality q must reach: the standard's plus the margin of the
    nearest calibrated quality."""
    nearest = min(margins, key=lambda c: abs(c - q))
    return std_scores[q] + margins[nearest]


def report(m, images, standard, coder, name):
    std = m.sweep(images, standard, rdmeasure.QUALITIES)
    new = m.sweep(images, coder, rdmeasure.QUALITIES)
    median, per = rdmeasure.bytes_saved(std, new)
    print(f"{name}: bytes saved at equal SSIMULACRA2 (60-90) vs the standard: median "
          f"{100 * median:.1f} %, mean {100 * statistics.mean(per.values()):.1f} %, "
          f"min {100 * min(per.values()):.1f}, max {100 * max(per.values()):.1f}")
    std_scores = median_scores_at(m, images, standard, CHECKED)
    new_scores = median_scores_at(m, images, coder, CHECKED)
    std_bytes = m.sweep(images, standard, list(CHECKED))
    new_bytes = m.sweep(images, coder, list(CHECKED))
    worst = min(new_scores[q] - std_scores[q] for q in CHECKED)
    print(f"{name}: median score minus the standard's, qualities 30-95: worst {worst:+.2f}")
    print("quality  standard  ours   difference  bytes (median ratio ours/standard)")
    for q in CHECKED:
        ratios = [new_bytes[i][CHECKED.index(q)][1] / std_bytes[i][CHECKED.index(q)][1]
                  for i in images]
        if q % 5 == 0 or new_scores[q] - std_scores[q] < -0.5:
            print(f"{q:7d}  {std_scores[q]:8.2f}  {new_scores[q]:6.2f}  {new_scores[q] - std_scores[q]:+6.2f}"
                  f"      {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
