#!/usr/bin/python3
"""Tunes the tables' shape on the training photographs: minimises the bytes at
equal SSIMULACRA2 against the standard tables (both rounded plainly by cjpeg)
over one score range, by coordinate descent on the log-factors of the
frequency bands (tables.py). Each pass tries every factor up and down at once
(in parallel), then takes the best single move or, when better, all improving
moves together; the step halves when nothing improves. Progress is printed and
saved after each pass into build/tuning/tune-NAME.json, from where a rerun
resumes.

    tools/tuning/tune.py --name low --scores 60 76 --sweep low
    tools/tuning/tune.py --name high --scores 74 90 --sweep high
    tools/tuning/tune.py --export     both results into tuned-shapes.json
"""
import argparse
import json
import math
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import photos  # noqa: E402
import rdmeasure  # noqa: E402
import tables  # noqa: E402

# Qualities of the sweeps on the training set (the standard's, and ours on
# libjpeg's scale of our shape) for the score range tuned: the standard's
# scores go from about 56 to 91 over the whole list.
SWEEPS = {"low": [35, 45, 55, 65, 75, 84], "high": [65, 75, 84, 90, 94, 97],
          "all": [35, 45, 55, 65, 75, 84, 90, 94, 97]}


def ours(params, progressive=False):
    luma, chroma = tables.shapes(params)
    template = (rdmeasure.progressive_tables_coder_template() if progressive
                else rdmeasure.standard_tables_coder_template())
    return rdmeasure.Coder(
        "ours", template,
        tables=lambda q: (tables.scaled(luma, tables.libjpeg_scale(q)),
                          tables.scaled(chroma, tables.libjpeg_scale(q))))


class Objective:
    def __init__(self, measurer, images, low, high, sweep, progressive=False):
        self.m, self.images, self.low, self.high, self.sweep = measurer, images, low, high, sweep
        self.progressive = progressive
        self.ref = measurer.sweep(images, rdmeasure.peer_coders()["standard"], sweep)

    def many(self, param_sets):
        """Mean log byte ratio (lower is better) for each parameter set, all
        measured in one parallel batch."""
        coders = [ours(p, self.progressive) for p in param_sets]
        tasks = [c.task(i, q) for c in coders for i in self.images for q in self.sweep]
        values = self.m.run(tasks)
        per = len(self.images) * len(self.sweep)
        out = []
        for k in range(len(param_sets)):
            chunk = values[k * per:(k + 1) * per]
            ratios = []
            for j, image in enumerate(self.images):
                pts = [(q, *chunk[j * len(self.sweep) + n]) for n, q in enumerate(self.sweep)]
                r = rdmeasure.log_ratio(self.ref[image], pts, self.low, self.high)
                # A shape whose sweep misses the range counts as no gain.
                ratios.append(0.5 if r is None else r)
            out.append(statistics.mean(ratios))
        return out


SHAPES = os.path.join(HERE, "tuned-shapes.json")
PROGRESSIVE_SHAPES = tables.PROGRESSIVE_SHAPES
# The qualities between which calibrate.py blends from the low shape to the
# high one: about where the standard's median scores reach the middles of the
# two tuned ranges (68 and 82).
BLEND = [55, 85]


def state_name(name, progressive):
    return f"prog-{name}" if progressive else name


def export(progressive):
    """Keeps the low and high results in the repository for calibrate.py."""
    shapes = {"blend": BLEND}
    for name in ("low", "high"):
        state_file = f"tune-{state_name(name, progressive)}.json"
        with open(os.path.join(photos.default_cache(), state_file)) as f:
            state = json.load(f)
        shapes[name] = {"params": [round(p, 4) for p in state["params"]], "scores": state["scores"],
                        "training_saved": state["history"][-1]["saved"],
                        "passes": len(state["history"])}
    target = PROGRESSIVE_SHAPES if progressive else SHAPES
    with open(target, "w") as f:
        json.dump(shapes, f, indent=1)
        f.write("\n")
    print(f"tune: wrote {target}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--export", action="store_true")
    parser.add_argument("--progressive", action="store_true",
                        help="tune for progressive files (cjpeg -progressive)")
    parser.add_argument("--start", choices=("low", "high"),
                        help="start from that shape of tuned-shapes.json")
    parser.add_argument("--name")
    parser.add_argument("--scores", nargs=2, type=float, default=[60, 90])
    parser.add_argument("--sweep", choices=sorted(SWEEPS), default="all")
    parser.add_argument("--passes", type=int, default=8)
    parser.add_argument("--step", type=float, default=0.2)
    parser.add_argument("--min-step", type=float, default=0.03)
    parser.add_argument("--processes", type=int, default=rdmeasure.PROCESSES)
    args = parser.parse_args()
    if args.export:
        export(args.progressive)
        return
    if not args.name:
        parser.error("--name is needed")
    rdmeasure.require_peers()
    images = photos.photo_set("training")
    state_file = os.path.join(photos.default_cache(),
                              f"tune-{state_name(args.name, args.progressive)}.json")
    start = [0.0] * tables.PARAMETERS
    if args.start:
        with open(SHAPES) as f:
            start = json.load(f)[args.start]["params"]
    state = {"params": start, "step": args.step, "history": []}
    if os.path.exists(state_file):
        with open(state_file) as f:
            state = json.load(f)
    m = rdmeasure.Measurer(processes=args.processes)
    objective = Objective(m, images, *args.scores, SWEEPS[args.sweep], args.progressive)
    params, step = state["params"], state["step"]
    best = objective.many([params])[0]
    print(f"tune {args.name}: start {100 * (1 - math.exp(best)):.2f} % saved", flush=True)
    for _ in range(args.passes - len(state["history"])):
        if step < args.min_step:
            break
        started = time.time()
        probes = []
        for k in range(len(params)):
            for sign in (1, -1):
                p = list(params)
                p[k] += sign * step
                probes.append(p)
        values = objective.many(probes)
        improving = {}
        for n, v in enumerate(values):
            k, sign = n // 2, (1 if n % 2 == 0 else -1)
            if v < best - 1e-5 and (k not in improving or v < improving[k][1]):
                improving[k] = (sign, v)
        candidates = []
        if improving:
            k, (sign, v) = min(improving.items(), key=lambda kv: kv[1][1])
            single = list(params)
            single[k] += sign * step
            candidates.append((v, single))
            if len(improving) > 1:
                together = list(params)
                for k, (sign, _) in improving.items():
                    together[k] += sign * step
                candidates.append((objective.many([together])[0], together))
        if candidates:
            v, p = min(candidates, key=lambda c: c[0])
            params, best = p, v
        else:
            step /= 2
        state = {"params": params, "step": step, "scores": args.scores,
                 "history": state["history"] + [{
                     "saved": 1 - math.exp(best), "step": step,
                     "improving": len(improving), "seconds": round(time.time() - started)}]}
        with open(state_file, "w") as f:
            json.dump(state, f, indent=1)
        print(f"tune {args.name}: pass {len(state['history'])}: {100 * (1 - math.exp(best)):.2f} %"
              f" saved, {len(improving)} improving factors, step {step:.3f},"
              f" {time.time() - started:.0f} s", flush=True)
    m.close()
    print("params " + " ".join(f"{p:.3f}" for p in params))


if __name__ == "__main__":
    main()
