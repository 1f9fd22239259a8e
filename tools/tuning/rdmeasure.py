#!/usr/bin/python3
"""Bytes saved at equal SSIMULACRA2: how many fewer bytes one JPEG coder needs
than another for the same look, on a set of photographs.

For each photograph and coder the photograph is encoded at a sweep of
qualities, each file decoded with `djpeg -rgb -ppm` (what viewers show) and
scored with the reference SSIMULACRA2. log(bytes) is interpolated linearly as a
function of the score; the difference between two coders is averaged over the
scores 60 to 90 (where both curves reach), and bytes saved = 1 - exp(mean).
The figure for a set is the median over its photographs.

A coder is a command template (a list of words) with {in} (a PPM), {out} (the
JPEG), {q} (the quality) and, for table-driven coders, {qtables} (a file of two
tables written from the coder's tables(q) function). Results are kept in a
cache file, so a sweep already measured costs nothing.

    tools/tuning/rdmeasure.py [--set validation] [--coders standard,jpegli-seq,...]
"""
import argparse
import functools
import hashlib
import json
import math
import multiprocessing
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import photos  # noqa: E402

PEERS = os.path.join(ROOT, "..", "shared", "tools", "peers", "run.sh")
PEERS_DIR = os.path.dirname(PEERS)
SCORE_LOW, SCORE_HIGH = 60.0, 90.0
# Qualities of the standard sweep: their scores span 60 to 90 on photographs.
QUALITIES = [25, 35, 45, 55, 65, 72, 78, 84, 88, 91, 94, 96, 98]
PROCESSES = int(os.environ.get("KESTREL_TUNING_PROCESSES", "10"))


class Coder:
    """One encoder: a command template, and for our tables a function from
    the quality to (luma, chroma), 64 values each in natural order."""

    def __init__(self, name, template, tables=None, cwd=None):
        self.name, self.template, self.tables, self.cwd = name, template, tables, cwd

    def task(self, image, q):
        text = None
        if self.tables is not None:
            text = tables_text(*self.tables(q))
        return (image, tuple(self.template), q, text, self.cwd)


def tables_text(luma, chroma):
    rows = []
    for table in (luma, chroma):
        for r in range(8):
            rows.append(" ".join(str(int(v)) for v in table[r * 8:r * 8 + 8]))
        rows.append("")
    return "\n".join(rows)


def peers_available():
    return os.path.exists(PEERS)


def require_peers():
    """Leaves cleanly when the peer tools are absent; otherwise lets run.sh
    install their libraries once, before the parallel runs."""
    if not peers_available():
        print(f"rdmeasure: no SSIMULACRA2 at {os.path.normpath(PEERS)}: nothing measured",
              file=sys.stderr)
        sys.exit(0)
    subprocess.run([PEERS, "ssimulacra2"], capture_output=True)


def peer(tool):
    """A peer tool run directly with its libraries: run.sh's package check
    calls apt-get whenever dpkg finds a library installed for two
    architectures, and parallel apt-get runs fail on its lock."""
    return ["env", "LD_LIBRARY_PATH=" + os.path.join(PEERS_DIR, "lib"),
            os.path.join(PEERS_DIR, tool)]


def node_env():
    modules = os.path.join(photos.default_cache(), "node", "node_modules")
    return modules


def standard_tables_coder_template():
    return ["cjpeg", "-qtables", "{qtables}", "-qslots", "0,1,1", "-sample", "2x2",
            "-optimize", "-baseline", "-outfile", "{out}", "{in}"]


def progressive_tables_coder_template():
    """The same as a progressive file with the script the progressive smaller
    file codes most often (progressive-scans.txt): its scans send the high
    bands' zeros as end-of-band runs, so the tables' best shape differs."""
    return ["cjpeg", "-qtables", "{qtables}", "-qslots", "0,1,1", "-sample", "2x2",
            "-optimize", "-scans", os.path.join(HERE, "progressive-scans.txt"), "-baseline",
            "-outfile", "{out}", "{in}"]


def peer_coders():
    """The coders the tables are measured against, by name."""
    sharp = ["env", "NODE_PATH=" + node_env(), "node", os.path.join(HERE, "sharp-jpeg.js")]
    return {
        # Byte for byte what Kestrel writes without "Smaller file".
        "standard": Coder("standard", ["cjpeg", "-optimize", "-baseline", "-quality", "{q}",
                                       "-outfile", "{out}", "{in}"]),
        "libjpeg-progressive": Coder("libjpeg-progressive",
                                     ["cjpeg", "-optimize", "-progressive", "-baseline",
                                      "-quality", "{q}", "-outfile", "{out}", "{in}"]),
        "jpegli-seq": Coder("jpegli-seq", peer("cjpegli") + ["{in}", "{out}", "-q", "{q}",
                                           "--chroma_subsampling=420", "-p", "0"]),
        "jpegli-prog": Coder("jpegli-prog", peer("cjpegli") + ["{in}", "{out}", "-q", "{q}",
                                             "--chroma_subsampling=420"]),
        "mozjpeg-baseline": Coder("mozjpeg-baseline", sharp + ["{in}", "{out}", "{q}", "baseline"]),
        "mozjpeg": Coder("mozjpeg", sharp + ["{in}", "{out}", "{q}"]),
        # The module's own coder; the CLI runs from the project root.
        "kestrel-smaller": Coder("kestrel-smaller",
                                 ["./kestrel", "save", "{in}", "{out}", "--quality", "{q}",
                                  "--smaller"], cwd=ROOT),
        "kestrel-smaller-progressive": Coder("kestrel-smaller-progressive",
                                             ["./kestrel", "save", "{in}", "{out}", "--quality",
                                              "{q}", "--smaller", "--progressive"], cwd=ROOT),
    }


def _run_task(task):
    image, template, q, text, cwd = task
    work = tempfile.mkdtemp(prefix="rdmeasure-")
    try:
        out = os.path.join(work, "out.jpg")
        qtables = os.path.join(work, "tables.txt")
        if text is not None:
            with open(qtables, "w") as f:
                f.write(text)
        qs = str(q) if not isinstance(q, float) else f"{q:g}"
        words = [w.replace("{in}", os.path.abspath(image)).replace("{out}", out)
                  .replace("{q}", qs).replace("{qtables}", qtables) for w in template]
        done = subprocess.run(words, cwd=cwd, capture_output=True)
        if done.returncode != 0 or not os.path.exists(out):
            return None, f"{' '.join(words)}: {done.stderr.decode(errors='replace')[-300:]}"
        size = os.path.getsize(out)
        decoded = os.path.join(work, "decoded.ppm")
        with open(decoded, "wb") as f:
            subprocess.run(["djpeg", "-rgb", "-ppm", out], stdout=f, check=True)
        scored = subprocess.run(peer("ssimulacra2") + [os.path.abspath(image), decoded],
                                capture_output=True, text=True)
        if scored.returncode != 0:
            return None, "ssimulacra2: " + scored.stderr[-300:]
        return (size, float(scored.stdout.split()[-1])), None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _module_stamp(template, cwd):
    """For the module's own coder, which DLL codes: a rebuilt module must not
    be answered from the results of the one before."""
    if not template or not template[0].endswith("kestrel"):
        return None
    build = os.environ.get("KESTREL_BUILD", os.path.join(cwd or ROOT, "build"))
    module = os.path.join(build, "bin", "Kestrel4.dll")
    if not os.path.exists(module):
        return None
    stat = os.stat(module)
    return _file_digest(module, stat.st_size, stat.st_mtime_ns)


@functools.lru_cache(maxsize=None)
def _file_digest(path, size, mtime):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def _key(task):
    image, template, q, text, cwd = task
    stat = os.stat(image)
    raw = json.dumps([os.path.abspath(image), stat.st_size, int(stat.st_mtime), template, q, text,
                      _module_stamp(template, cwd)])
    return hashlib.sha1(raw.encode()).hexdigest()


class Measurer:
    """Runs sweeps in parallel and remembers every result in a cache file."""

    def __init__(self, cache_file=None, processes=PROCESSES):
        self.cache_file = cache_file or os.path.join(photos.default_cache(), "results.jsonl")
        self.processes = processes
        self.results = {}
        if os.path.exists(self.cache_file):
            with open(self.cache_file) as f:
                for line in f:
                    try:
                        k, v = json.loads(line)
                        self.results[k] = tuple(v)
                    except ValueError:
                        pass
        self.pool = None

    def run(self, tasks):
        keys = [_key(t) for t in tasks]
        todo = {}
        for k, t in zip(keys, tasks):
            if k not in self.results:
                todo[k] = t
        if todo:
            if self.pool is None:
                self.pool = multiprocessing.Pool(self.processes)
            items = list(todo.items())
            os.makedirs(os.path.dirname(self.cache_file), exist_ok=True)
            with open(self.cache_file, "a") as f:
                for (k, _), (value, error) in zip(items, self.pool.imap(_run_task,
                                                                         [t for _, t in items])):
                    if value is None:
                        raise RuntimeError(error)
                    self.results[k] = value
                    f.write(json.dumps([k, value]) + "\n")
        return [self.results[k] for k in keys]

    def sweep(self, images, coder, qualities):
        """{image: [(q, bytes, score), ...]} for one coder."""
        tasks = [coder.task(image, q) for image in images for q in qualities]
        values = self.run(tasks)
        out = {}
        for (image, q), (size, score) in zip(((i, q) for i in images for q in qualities), values):
            out.setdefault(image, []).append((q, size, score))
        return out

    def close(self):
        if self.pool is not None:
            self.pool.close()
            self.pool.join()
            self.pool = None


def _curve(points):
    """(scores, log bytes) sorted by score, keeping the monotone part."""
    pts = sorted((score, math.log(size)) for _, size, score in points)
    return [p[0] for p in pts], [p[1] for p in pts]


def _interp(x, xs, ys):
    if x <= xs[0]:
        return ys[0]
    for i in range(1, len(xs)):
        if x <= xs[i]:
            if xs[i] == xs[i - 1]:
                return ys[i]
            t = (x - xs[i - 1]) / (xs[i] - xs[i - 1])
            return ys[i - 1] + t * (ys[i] - ys[i - 1])
    return ys[-1]


def log_ratio(ref_points, new_points, low=SCORE_LOW, high=SCORE_HIGH, steps=61):
    """Mean of log(bytes new / bytes ref) at equal score over [low, high]
    (narrowed to where both sweeps reach); None when they do not overlap."""
    rs, rb = _curve(ref_points)
    ns, nb = _curve(new_points)
    lo, hi = max(low, rs[0], ns[0]), min(high, rs[-1], ns[-1])
    if hi - lo < 1.0:
        return None
    total = 0.0
    for i in range(steps):
        s = lo + (hi - lo) * i / (steps - 1)
        total += _interp(s, ns, nb) - _interp(s, rs, rb)
    return total / steps


def bytes_saved(ref_sweep, new_sweep, low=SCORE_LOW, high=SCORE_HIGH):
    """(median bytes saved, {image: bytes saved}) over the photographs."""
    per = {}
    for image, ref in ref_sweep.items():
        r = log_ratio(ref, new_sweep[image], low, high)
        if r is not None:
            per[image] = 1.0 - math.exp(r)
    return statistics.median(per.values()), per


def median_scores(sweep):
    """{q: median score over the photographs}."""
    by_q = {}
    for points in sweep.values():
        for q, _, score in points:
            by_q.setdefault(q, []).append(score)
    return {q: statistics.median(v) for q, v in sorted(by_q.items())}


def goal_line(goal, figures):
    """One coder's median against its goal and the peers it must be ahead
    of, all from this run."""
    name, _, rest = goal.partition("=")
    least, _, peers = rest.partition(":")
    ours = 100 * figures[name]["median"]
    met = ours >= float(least)
    words = [f"at least {float(least):g} %"]
    for peer_name in filter(None, peers.split("+")):
        theirs = 100 * figures[peer_name]["median"]
        met = met and ours > theirs
        words.append(f"ahead of {peer_name} ({theirs:.1f} %)")
    return (f"{name:28s} goal: {', '.join(words)}: {ours:.1f} %  "
            f"{'ok' if met else 'BELOW GOAL'}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--set", default="validation", choices=sorted(photos.PIXELS))
    parser.add_argument("--coders", default="libjpeg-progressive,jpegli-seq,jpegli-prog,"
                        "mozjpeg-baseline,mozjpeg")
    parser.add_argument("--reference", default="standard")
    parser.add_argument("--json", help="write the figures here too")
    parser.add_argument("--goals", default="",
                        help="CODER=PERCENT[:PEER+PEER],...: a line for each coder saying "
                             "whether it saves at least PERCENT and more than each PEER")
    args = parser.parse_args()
    require_peers()
    images = photos.photo_set(args.set)
    missing = [i for i in images if not os.path.exists(i)]
    if missing:
        sys.exit(f"rdmeasure: run tools/tuning/photos.py first ({missing[0]} is missing)")
    coders = peer_coders()
    m = Measurer()
    ref = m.sweep(images, coders[args.reference], QUALITIES)
    figures = {}
    for name in args.coders.split(","):
        new = m.sweep(images, coders[name], QUALITIES)
        median, per = bytes_saved(ref, new)
        figures[name] = {"median": median, "mean": statistics.mean(per.values()),
                         "per_image": {os.path.basename(k): v for k, v in per.items()}}
        print(f"{name:28s} bytes saved vs {args.reference}: median {100 * median:5.1f} %"
              f"  (mean {100 * figures[name]['mean']:5.1f} %, min {100 * min(per.values()):5.1f},"
              f" max {100 * max(per.values()):5.1f}, {len(per)} photographs)", flush=True)
    m.close()
    for goal in filter(None, args.goals.split(",")):
        print(goal_line(goal, figures))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
