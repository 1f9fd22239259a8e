"""The quantisation tables' model: a base shape per table (the JPEG standard's
example tables of Annex K) multiplied per frequency band by a tuned factor,
and libjpeg's quality scale for sweeps."""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPES = os.path.join(HERE, "tuned-shapes.json")
PROGRESSIVE_SHAPES = os.path.join(HERE, "tuned-shapes-progressive.json")

# ITU-T T.81 Annex K, tables K.1 (luminance) and K.2 (chrominance), natural order.
ANNEX_K_LUMA = [
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99]
ANNEX_K_CHROMA = [
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

# Frequency bands by u + v (row plus column): the lowest alone, the highest
# grouped, since the eye and the bytes both change slowly there.
BANDS = [[0], [1], [2], [3, 4], [5, 6], [7, 8], [9, 10, 11], [12, 13, 14]]
BAND_OF = [next(b for b, sums in enumerate(BANDS) if (i // 8 + i % 8) in sums)
           for i in range(64)]
PARAMETERS = 2 * len(BANDS)  # luma bands, then chroma bands


def shapes(params):
    """(luma, chroma) base shapes, floats, for log-factors per band."""
    n = len(BANDS)
    luma = [ANNEX_K_LUMA[i] * math.exp(params[BAND_OF[i]]) for i in range(64)]
    chroma = [ANNEX_K_CHROMA[i] * math.exp(params[n + BAND_OF[i]]) for i in range(64)]
    return luma, chroma


def libjpeg_scale(quality):
    """libjpeg's percentage for a quality of 1..100."""
    quality = min(max(quality, 1), 100)
    return 5000.0 / quality if quality < 50 else 200.0 - 2.0 * quality


def scaled(shape, percent):
    return [min(max(int(math.floor(v * percent / 100.0 + 0.5)), 1), 255) for v in shape]


def load_shapes(progressive=False):
    with open(PROGRESSIVE_SHAPES if progressive else SHAPES) as f:
        s = json.load(f)
    low = shapes(s["low"]["params"])
    high = shapes(s["high"]["params"])
    return low, high, s["blend"]


def blended_shape(q, low, high, blend):
    """(luma, chroma) shapes at quality q: the low shape up to blend[0], the
    high one from blend[1], geometric steps between."""
    w = min(max((q - blend[0]) / (blend[1] - blend[0]), 0.0), 1.0)
    return tuple([math.exp((1 - w) * math.log(a) + w * math.log(b)) for a, b in zip(lo, hi)]
                 for lo, hi in zip(low, high))


def rows_from(percents, low, high, blend, finer=None):
    """101 rows of (luma, chroma) from the calibrated percentages, times the
    factors of `finer` for the qualities that fell short in the check."""
    qs = sorted(percents)
    rows = []
    for q in range(101):
        if q == 100:
            rows.append(([1] * 64, [1] * 64))
            continue
        if q <= qs[0]:
            # libjpeg's own curve below the lowest calibrated quality
            percent = percents[qs[0]] * libjpeg_scale(max(q, 1)) / libjpeg_scale(qs[0])
        elif q >= qs[-1]:
            percent = percents[qs[-1]]
        else:
            hi = next(i for i in range(len(qs)) if qs[i] >= q)
            a, b = qs[hi - 1], qs[hi]
            t = (q - a) / (b - a)
            percent = math.exp((1 - t) * math.log(percents[a]) + t * math.log(percents[b]))
        percent *= (finer or {}).get(q, 1.0)
        luma, chroma = blended_shape(q, low, high, blend)
        rows.append((scaled(luma, percent), scaled(chroma, percent)))
    # No coefficient may grow as the quality rises; where one would, the higher
    # quality takes the finer value, which only raises its score.
    for q in range(1, 101):
        rows[q] = tuple([min(a, b) for a, b in zip(rows[q][t], rows[q - 1][t])] for t in range(2))
    return rows
