#!/usr/bin/python3
"""Makes the tuning's photograph sets: installs the Debian packages that carry
them, then downscales each photograph of photo-sets.txt with a Lanczos filter
into a PPM in the cache folder (default build/tuning/photos/{training,validation}/).
Photographs already made are kept.

    tools/tuning/photos.py [--cache DIR]
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# Pixels after downscaling: training small for the search's speed, validation
# at the size of ordinary camera photographs shown on screens.
PIXELS = {"training": 1_000_000, "validation": 3_000_000}


def default_cache():
    return os.environ.get("KESTREL_TUNING", os.path.join(ROOT, "build", "tuning"))


def read_sets(path=os.path.join(HERE, "photo-sets.txt")):
    entries = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                group, package, source = line.split()
                if group not in PIXELS:
                    sys.exit(f"photos: unknown set '{group}' in {path}")
                entries.append((group, package, source))
    return entries


def photo_path(cache, group, source):
    name = os.path.splitext(os.path.basename(source))[0] + ".ppm"
    return os.path.join(cache, "photos", group, name)


def photo_set(group, cache=None):
    """The PPMs of one set (made by main()), in the list's order."""
    cache = cache or default_cache()
    return [photo_path(cache, g, s) for g, _, s in read_sets() if g == group]


def install(packages):
    missing = [p for p in packages
               if subprocess.run(["dpkg", "-s", p], capture_output=True).returncode != 0]
    if not missing:
        return
    print("photos: installing " + " ".join(missing), file=sys.stderr)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    command = ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing
    if subprocess.run(command, env=env, stdout=subprocess.DEVNULL).returncode != 0:
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cache", default=default_cache())
    args = parser.parse_args()
    entries = read_sets()
    install(sorted({p for _, p, _ in entries}))
    for group, _, source in entries:
        out = photo_path(args.cache, group, source)
        if os.path.exists(out):
            continue
        os.makedirs(os.path.dirname(out), exist_ok=True)
        # The photographs are sRGB; the profile and orientation are applied so
        # that the PPM is what a viewer shows.
        subprocess.run(["convert", source, "-auto-orient", "-colorspace", "sRGB",
                        "-filter", "Lanczos", "-resize", f"{PIXELS[group]}@>",
                        "-strip", "-depth", "8", "ppm:" + out + ".part"], check=True)
        os.replace(out + ".part", out)
        print(f"photos: {group} {os.path.basename(out)}")


if __name__ == "__main__":
    main()
