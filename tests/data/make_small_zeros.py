#!/usr/bin/python3
"""Writes reference zeros on [0, 1] of the Jacobi polynomials for the weight x^beta (1 - x)^alfa
at small degrees with moderate weights: n uniform in 1 .. 32, alfa and beta uniform in (-1, 11),
drawn as doubles (written as the shortest decimals that read back as the same doubles).

Each zero is isolated by Sturm counts of the classical recurrence and refined by safeguarded
Newton in 70-digit arithmetic (refine in make_jacobi_zeros.py, which shares nothing with the
library's recurrence on [0, 1]); 30 significant digits are written, enough to judge a double to
a small fraction of a unit in its last place.

Usage: make_small_zeros.py [COUNT [SEED [OUT]]]
  default: 300 sets, seed 19, small_zeros.txt beside this script (the committed sample).
  The full check of 20,000 sets is the same script with COUNT = 20000 into a scratch file.
Needs Debian's python3-mpmath, python3-numpy and python3-scipy; run with /usr/bin/python3.
"""
import os
import random
import sys
from multiprocessing import Pool

import mpmath as mp

import make_jacobi_zeros as ref

DIGITS = 30


def task(item):
    alfa, beta, n = item
    with mp.workdps(ref.FULL_DPS):
        a, b = mp.mpf(alfa), mp.mpf(beta)
        g = ref.double_guesses(n, alfa, beta)
        lines = []
        for i in range(1, n + 1):
            left = g[i - 2] if i >= 2 else -1.0
            right = g[i] if i < n else 1.0
            lo = mp.mpf((g[i - 1] + left) / 2) if i >= 2 else mp.mpf(-1)
            hi = mp.mpf((g[i - 1] + right) / 2) if i < n else mp.mpf(1)
            t = ref.refine(n, a, b, i, mp.mpf(g[i - 1]), lo, hi)
            x = (1 + t) / 2
            assert 0 < x < 1
            lines.append(f"{alfa!r} {beta!r} {n} {i} {mp.nstr(x, DIGITS, min_fixed=1, max_fixed=0)}\n")
        return lines


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 300
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 19
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "small_zeros.txt")
    rng = random.Random(seed)
    items = []
    for _ in range(count):
        n = rng.randint(1, 32)
        alfa = -1.0 + 12.0 * rng.random()
        beta = -1.0 + 12.0 * rng.random()
        if alfa > -1.0 and beta > -1.0:
            items.append((alfa, beta, n))
    with Pool() as pool:
        results = pool.map(task, items, chunksize=4)
    with open(out, "w") as f:
        f.write("# alfa beta n i zero_i (ascending, i from 1); weight x^beta (1-x)^alfa; "
                f"{DIGITS} significant digits of 70-digit values; "
                f"{len(items)} sets, n in 1..32, alfa, beta uniform in (-1, 11), seed {seed}\n")
        for lines in results:
            f.writelines(lines)


if __name__ == "__main__":
    main()
