#!/usr/bin/python3
"""Writes the reference zeros on [0, 1] of the Jacobi polynomials for the weight
x^beta (1 - x)^alfa:

  jacobi_zeros.txt       all zeros to 60 digits, n = 1 .. 30, six weights;
  legendre_rule.txt      the m-point Gauss-Legendre rule on [0, 1], nodes and weights, for a
                         few m up to 257, 24 significant digits;
  jacobi_zeros_full.txt  all zeros for n = 1 .. 100 and a sample of zeros (the smallest and the
                         largest among them) for n = 200, 400, 1000, 2000, 5000, eight weights;
                         then thirty weights from -0.999 to 1000 at n = 1, 2, 7, 50 (all zeros)
                         and n = 300, 2000 (a sample); 24 significant digits, enough to judge a
                         double relative to itself.

Usage: make_jacobi_zeros.py [OUTDIR]   (default: the folder of this script).
Needs Debian's python3-mpmath, python3-numpy and python3-scipy; run with /usr/bin/python3.

jacobi_zeros.txt: start values come from the eigenvalues of the Jacobi matrix of the classical
three-term recurrence on [-1, 1]; each is then refined against the explicit finite sum that
defines the polynomial, so the table does not rest on the library's recurrence.

jacobi_zeros_full.txt: double-precision start values are the eigenvalues of the same Jacobi
matrix (scipy); each zero t_i of the classical P_n^(alfa, beta)(t) on [-1, 1] is then isolated by
Sturm counts of the classical recurrence (DLMF 18.9.1-2: the number of sign changes of
P_0(t), ..., P_n(t) is the number of zeros above t), so that the i-th zero cannot be confused
with a neighbour, and refined by safeguarded Newton in 70-digit arithmetic inside that bracket.
The zero on [0, 1] is (1 + t) / 2. Nothing here shares the library's recurrence on [0, 1].
The Gauss-Legendre weight on [0, 1] is w = 1 / ((1 - t^2) P_m'(t)^2) (half the weight on [-1, 1]).
"""
import os
import sys
from multiprocessing import Pool

import mpmath as mp
import numpy as np
from scipy.linalg import eigvalsh_tridiagonal

from jacobi_matrix import jacobi_matrix

mp.mp.dps = 80
WEIGHTS = [("0", "0"), ("1", "0"), ("0", "1"), ("1", "1"), ("-0.5", "-0.5"), ("2.5", "-0.25")]
MAX_N = 30


def start_values(n, a, b):
    """Eigenvalues of the symmetric Jacobi matrix of the monic Jacobi polynomials on [-1, 1]."""
    diag, off = jacobi_matrix(n, a, b)
    J = mp.zeros(n, n)
    for k, d in enumerate(diag):
        J[k, k] = d
    for k, o in enumerate(off):
        J[k, k + 1] = J[k + 1, k] = o
    return sorted(mp.eigsy(J, eigvals_only=True))


def jacobi(n, a, b, t):
    """The classical Jacobi polynomial by its explicit finite sum."""
    u, v = (t - 1) / 2, (t + 1) / 2
    return mp.fsum(mp.binomial(n + a, n - k) * mp.binomial(n + b, k) * u**k * v ** (n - k)
                   for k in range(n + 1))


def zeros(n, a, b):
    found = []
    for t0 in start_values(n, a, b):
        t = mp.findroot(lambda t: jacobi(n, a, b, t), t0, tol=mp.mpf(10) ** -70)
        found.append((1 + t) / 2)
    for x, y in zip(found, found[1:]):
        assert y - x > mp.mpf(10) ** -20, "zeros not distinct"
    assert all(0 < x < 1 for x in found)
    return found


def main(path):
    with open(path, "w") as out:
        out.write("# alfa beta n i zero_i (ascending, i from 1); weight x^beta (1-x)^alfa\n")
        for sa, sb in WEIGHTS:
            a, b = mp.mpf(sa), mp.mpf(sb)
            for n in range(1, MAX_N + 1):
                for i, x in enumerate(zeros(n, a, b), start=1):
                    out.write(f"{sa} {sb} {n} {i} {mp.nstr(x, 60, min_fixed=-1, max_fixed=1)}\n")


# --------------------------------------------------------------------------------------------
# jacobi_zeros_full.txt

FULL_DPS = 70
FULL_DIGITS = 24
FULL_WEIGHTS = WEIGHTS + [("-0.9", "7"), ("10", "10")]
FULL_ALL_N = range(1, 101)
FULL_SAMPLED_N = [200, 400, 1000, 2000, 5000]
# Thirty weights: just above -1, moderate, large, strongly asymmetric.
WIDE_WEIGHTS = [
    ("-0.999", "-0.999"), ("-0.999", "0"), ("0", "-0.999"), ("-0.999", "1000"),
    ("1000", "-0.999"), ("-0.99", "0.5"), ("0.5", "-0.99"), ("-0.75", "-0.25"),
    ("-0.25", "3"), ("3", "-0.25"), ("0.5", "0.5"), ("1.5", "1.5"), ("2", "5"), ("5", "2"),
    ("4.5", "4.5"), ("7", "-0.9"), ("12", "12"), ("20", "0"), ("0", "20"), ("30", "50"),
    ("50", "30"), ("100", "100"), ("100", "0"), ("0", "100"), ("250", "3"), ("3", "250"),
    ("500", "500"), ("1000", "1000"), ("1000", "0"), ("0", "1000"),
]
WIDE_ALL_N = [1, 2, 7, 50]
WIDE_SAMPLED_N = [300, 2000]


def sample(n):
    """The five smallest, the five largest and four interior indices (1-based)."""
    picked = set(range(1, 6)) | set(range(n - 4, n + 1))
    picked |= {n // 4, n // 2, n // 2 + 1, (3 * n) // 4}
    return sorted(i for i in picked if 1 <= i <= n)


def double_guesses(n, a, b):
    """Zeros on [-1, 1] in double precision: eigenvalues of the symmetric Jacobi matrix."""
    k = np.arange(n, dtype=float)
    s = 2 * k + a + b
    diag = np.empty(n)
    diag[0] = (b - a) / (a + b + 2)
    if n > 1:
        diag[1:] = (b - a) * (b + a) / (s[1:] * (s[1:] + 2))
    m = np.arange(1, n, dtype=float)
    t = 2 * m + a + b
    off = np.empty(n - 1)
    if n > 1:
        off[0] = 4 * (1 + a) * (1 + b) / ((2 + a + b) ** 2 * (3 + a + b))
        mm, tt = m[1:], t[1:]
        off[1:] = (4 * mm / tt) * ((mm + a) / tt) * ((mm + b) / (tt + 1)) * ((mm + a + b) / (tt - 1))
    return np.sort(eigvalsh_tridiagonal(diag, np.sqrt(off)))


def classical(n, a, b, t):
    """P_n(t), P_n'(t) and the sign changes of P_0(t) .. P_n(t), by DLMF 18.9.1-2."""
    p0, d0 = mp.mpf(1), mp.mpf(0)
    p1 = (a + 1) + (a + b + 2) * (t - 1) / 2
    d1 = (a + b + 2) / 2
    # Sign changes of the sequence with its zeros left out: a zero P_k lies between P_{k-1} and
    # P_{k+1} of opposite signs.
    last_sign = 1
    changes = 0
    if p1 != 0:
        changes, last_sign = (1, -1) if p1 < 0 else (0, 1)
    if n == 0:
        return p0, d0, 0
    for k in range(1, n):
        # 2(k+1)(k+a+b+1)(2k+a+b) P_{k+1} = (2k+a+b+1)((2k+a+b+2)(2k+a+b) t + a^2 - b^2) P_k
        #                                   - 2(k+a)(k+b)(2k+a+b+2) P_{k-1}
        s = 2 * k + a + b
        A = 2 * (k + 1) * (k + a + b + 1) * s
        B = (s + 1) * (a * a - b * b)
        C = (s + 1) * (s + 2) * s
        E = 2 * (k + a) * (k + b) * (s + 2)
        p2 = ((B + C * t) * p1 - E * p0) / A
        d2 = ((B + C * t) * d1 + C * p1 - E * d0) / A
        if p2 != 0:
            sign = -1 if p2 < 0 else 1
            if sign != last_sign:
                changes += 1
            last_sign = sign
        p0, d0, p1, d1 = p1, d1, p2, d2
    return p1, d1, changes


def zeros_above(n, a, b, t):
    return classical(n, a, b, t)[2]


def refine(n, a, b, i, guess, lo, hi):
    """The i-th zero (ascending, 1-based) of P_n on [-1, 1], isolated in [lo, hi]."""
    # count of zeros above t equals n - i + 1 just below the i-th zero and n - i just above.
    def below(t):
        return n - zeros_above(n, a, b, t)

    while not (below(lo) == i - 1 and below(hi) == i):
        if below(lo) > i - 1:
            lo = lo - (hi - lo)
        if below(hi) < i:
            hi = hi + (hi - lo)
        lo, hi = max(lo, mp.mpf(-1)), min(hi, mp.mpf(1))
        # Bisect until the bracket holds the i-th zero alone.
        for _ in range(400):
            cl, ch = below(lo), below(hi)
            if cl == i - 1 and ch == i:
                break
            mid = (lo + hi) / 2
            if below(mid) >= i:
                hi = mid
            else:
                lo = mid
    plo = classical(n, a, b, lo)[0]
    t = guess if lo < guess < hi else (lo + hi) / 2
    tol = mp.mpf(10) ** (-(FULL_DPS - 8))
    for _ in range(200):
        p, d, _c = classical(n, a, b, t)
        if p == 0:
            break
        if (p < 0) == (plo < 0):
            lo = t
        else:
            hi = t
        step = p / d if d != 0 else None
        new = t - step if step is not None else None
        if new is None or not (lo < new < hi):
            new = (lo + hi) / 2
        if abs(new - t) <= tol * (1 + abs(t)) and abs(new - t) * 10 ** 8 < hi - lo + abs(new - t):
            t = new
            break
        if hi - lo <= tol * abs(t) * mp.mpf(10) ** -4:
            t = new
            break
        t = new
    assert below(lo) == i - 1 and below(hi) == i and lo <= t <= hi
    return t


def full_task(task):
    sa, sb, n, indices = task
    with mp.workdps(FULL_DPS):
        a, b = mp.mpf(sa), mp.mpf(sb)
        g = double_guesses(n, float(sa), float(sb))
        lines = []
        for i in indices:
            t0 = mp.mpf(g[i - 1])
            left = g[i - 2] if i >= 2 else -1.0
            right = g[i] if i < n else 1.0
            lo = mp.mpf((g[i - 1] + left) / 2) if i >= 2 else mp.mpf(-1)
            hi = mp.mpf((g[i - 1] + right) / 2) if i < n else mp.mpf(1)
            t = refine(n, a, b, i, t0, lo, hi)
            x = (1 + t) / 2
            assert 0 < x < 1
            lines.append(f"{sa} {sb} {n} {i} {mp.nstr(x, FULL_DIGITS, min_fixed=1, max_fixed=0)}\n")
        return lines


def full_tasks():
    tasks = []
    for sa, sb in FULL_WEIGHTS:
        for n in FULL_ALL_N:
            tasks.append((sa, sb, n, list(range(1, n + 1))))
        for n in FULL_SAMPLED_N:
            tasks.append((sa, sb, n, sample(n)))
    for sa, sb in WIDE_WEIGHTS:
        for n in WIDE_ALL_N:
            tasks.append((sa, sb, n, list(range(1, n + 1))))
        for n in WIDE_SAMPLED_N:
            tasks.append((sa, sb, n, sample(n)))
    return tasks


RULE_M = [1, 2, 3, 4, 5, 8, 12, 20, 33, 64, 100, 128, 257]


def rule_task(m):
    with mp.workdps(FULL_DPS):
        zero = mp.mpf(0)
        g = double_guesses(m, 0.0, 0.0)
        lines = []
        for i in range(1, m + 1):
            lo = mp.mpf((g[i - 1] + g[i - 2]) / 2) if i >= 2 else mp.mpf(-1)
            hi = mp.mpf((g[i - 1] + g[i]) / 2) if i < m else mp.mpf(1)
            t = refine(m, zero, zero, i, mp.mpf(g[i - 1]), lo, hi)
            d = classical(m, zero, zero, t)[1]
            w = 1 / ((1 - t * t) * d * d)
            x = (1 + t) / 2
            lines.append(f"{m} {i} {mp.nstr(x, FULL_DIGITS, min_fixed=1, max_fixed=0)} "
                         f"{mp.nstr(w, FULL_DIGITS, min_fixed=1, max_fixed=0)}\n")
        return lines


def main_rule(path):
    with Pool() as pool:
        results = pool.map(rule_task, RULE_M[::-1], chunksize=1)[::-1]
    with open(path, "w") as out:
        out.write(f"# m i node_i weight_i: Gauss-Legendre on [0, 1]; {FULL_DIGITS} significant digits\n")
        for lines in results:
            out.writelines(lines)


def main_full(path):
    tasks = full_tasks()
    # The longest tasks first, so that the pool stays busy.
    order = sorted(range(len(tasks)), key=lambda k: -tasks[k][2] * len(tasks[k][3]))
    with Pool() as pool:
        results = dict(zip(order, pool.map(full_task, [tasks[k] for k in order], chunksize=1)))
    with open(path, "w") as out:
        out.write("# alfa beta n i zero_i (ascending, i from 1); weight x^beta (1-x)^alfa; "
                  f"{FULL_DIGITS} significant digits\n")
        for k in range(len(tasks)):
            out.writelines(results[k])


if __name__ == "__main__":
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    outdir = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    if "--full-only" not in sys.argv:
        main(os.path.join(outdir, "jacobi_zeros.txt"))
    main_rule(os.path.join(outdir, "legendre_rule.txt"))
    main_full(os.path.join(outdir, "jacobi_zeros_full.txt"))
