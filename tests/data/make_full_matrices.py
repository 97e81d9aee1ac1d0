#!/usr/bin/python3
"""Writes full_matrices.txt, the references of tests/results_soundness_test.cpp: for node sets
the library itself hands out ("FULL" ones, and "STANDARD" ones whose nodes lie a few ulps apart),
the exact first- and second-derivative matrices of those double nodes and the exact quadrature
weights.

    make_full_matrices.py PROBE     (PROBE: the built ocfem-probe, e.g. ../../build/bin/ocfem-probe)

The nodes are read from the probe's JSON output (shortest round-trip decimals, so the doubles
themselves) and written as hex doubles. For each set, at 50 digits:

  A_ij = (w_j / w_i) / (x_i - x_j),    A_ii = sum_{k != i} 1 / (x_i - x_k),
  B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)),    B_ii = A_ii^2 - sum_{k != i} 1 / (x_i - x_k)^2,

w_j = 1 / prod_{k != j} (x_j - x_k). Every entry is written as its double rounding (hex) and the
remainder in units in the last place of that double, so that a test can measure an entry's error
in fractions of an ulp. Per row also the exact products A v and B v for v_j = x_j^(N-1) (formed in
double by repeated multiplication), as a pair of doubles, and the error that the exact matrices
rounded to double make on them when applied in double in ascending j. Large sets keep a sample of
rows (the first and last few, and evenly spread ones).

The point methods: l_j(x), l_j'(x) and l_j''(x) at points at the edges of the doubles (a
subnormal away from a node, far out, where values overflow) for the nodes of either accuracy,
rounded to double ("inf" beyond the range), at enough digits that nothing cancels.

The quadrature weights: q_j = int_0^1 l_j for the "FULL" nodes of a few sets, by the 50-digit
Gauss-Legendre rule of ceil(N / 2) points, written as the pair of doubles.

Needs Debian's python3-mpmath and python3-numpy; run with /usr/bin/python3 from this folder.
Takes a minute or two on several cores.
"""
import json
import math
import multiprocessing
import subprocess
import sys

import mpmath as mp

from jacobi_matrix import jacobi_matrix

DPS = 50
mp.mp.dps = DPS

# name, InternalPoints, Boundary, alfa, beta, rows kept (None: every row), Accuracy
CLOSE = float.fromhex("-0x1.ffffffffffffap-1")  # a zero one ulp below the end point 1
MATRIX_SETS = [
    ("none(10,10)", 64, "NONE", 10.0, 10.0, None, "FULL"),
    ("none(10,10)", 200, "NONE", 10.0, 10.0, None, "FULL"),
    ("none(10,10)", 1000, "NONE", 10.0, 10.0, 24, "FULL"),
    ("both(0,100)", 40, "BOTH", 0.0, 100.0, None, "FULL"),
    ("lower(0,100)", 40, "LOWER", 0.0, 100.0, None, "FULL"),
    ("both(2.5,-0.25)", 60, "BOTH", 2.5, -0.25, None, "FULL"),
    ("lower(0.37,4.1)", 50, "LOWER", 0.37, 4.1, None, "FULL"),
    ("both(1e4,0)", 10, "BOTH", 1e4, 0.0, None, "FULL"),
    ("lower(0,3000)", 80, "LOWER", 0.0, 3000.0, None, "FULL"),  # weights 2^519 apart: wide path
    ("both(-1+1ulp,1)", 8, "BOTH", CLOSE, 1.0, None, "STANDARD"),
    ("both(-1+2e-14,0)", 15, "BOTH", -0.99999999999998, 0.0, None, "STANDARD"),
    ("both(-1+2e-14,0)", 15, "BOTH", -0.99999999999998, 0.0, None, "FULL"),
]
# The point methods at the edges of the doubles: n, Boundary, alfa, beta, Accuracy, points.
POINT_SETS = [
    (3, "BOTH", 0.0, 0.0, ["STANDARD", "FULL"],
     [5e-324, -5e-324, 3 * 5e-324, 1e-310, 1e-300, 1e100, -1e100, 0.3]),
    (3, "NONE", 0.0, 0.0, ["STANDARD", "FULL"], [1e200, -1e160, 1e-320]),
    (0, "BOTH", 0.0, 0.0, ["STANDARD", "FULL"], [1e308, -1.7e308, 5e-324]),
    (998, "BOTH", 1.0, 1.0, ["STANDARD", "FULL"], [-0.15, -0.001, 1.0 + 2.0 ** -40, 0.37]),
    (198, "BOTH", 0.0, 0.0, ["STANDARD", "FULL"], [-30.0, -3.0, 5e-324]),
]
WEIGHT_SETS = [
    ("both(-0.9,-0.9)", 20, "BOTH", -0.9, -0.9, "FULL"),
    ("both(-0.9,-0.9)", 100, "BOTH", -0.9, -0.9, "FULL"),
    ("both(-0.9,-0.9)", 400, "BOTH", -0.9, -0.9, "FULL"),
    ("both(0,0)", 100, "BOTH", 0.0, 0.0, "FULL"),
    ("none(10,10)", 200, "NONE", 10.0, 10.0, "FULL"),
    ("both(-1+1ulp,1)", 8, "BOTH", CLOSE, 1.0, "STANDARD"),
    ("both(-1+2e-14,0)", 15, "BOTH", -0.99999999999998, 0.0, "STANDARD"),
    ("both(-1+2e-14,0)", 15, "BOTH", -0.99999999999998, 0.0, "FULL"),
    ("both(-1+1e-6,0)", 30, "BOTH", -1 + 1e-6, 0.0, "STANDARD"),
    ("both(-1+1e-6,0)", 30, "BOTH", -1 + 1e-6, 0.0, "FULL"),
]


def full_nodes(probe, n, boundary, alfa, beta, accuracy="FULL"):
    out = subprocess.run([probe, "--json", "--accuracy", accuracy, "--points", str(n),
                          "--boundary", boundary, "--alfa", repr(alfa), "--beta", repr(beta)],
                         check=True, capture_output=True, text=True).stdout
    return [float(v) for v in json.loads(out)["roots"]]


def split(v):
    """An mpf as the pair (hi, lo) of doubles, hi = v rounded."""
    hi = float(v)
    return hi, float(v - mp.mpf(hi))


def ulp(d):
    if d == 0.0:
        return 2.0 ** -1074
    return 2.0 ** (math.frexp(d)[1] - 53) if abs(d) >= 2.0 ** -1022 else 2.0 ** -1074


def entry(v):
    """An entry as "hex remainder-in-ulps"."""
    hi = float(v)
    return "%s %.4f" % (hi.hex(), float((v - mp.mpf(hi)) / mp.mpf(ulp(hi))))


def weights_mp(X):
    w = []
    for j in range(len(X)):
        p = mp.mpf(1)
        for k in range(len(X)):
            if k != j:
                p *= X[j] - X[k]
        w.append(1 / p)
    return w


def kept_rows(N, count):
    if count is None or count >= N:
        return list(range(N))
    rows = set(range(4)) | set(range(N - 4, N))
    step = (N - 1) / (count - 9)
    rows |= {int(round(k * step)) for k in range(count - 8)}
    return sorted(rows)


def matrix_row(args):
    X, w, i, v, V = args
    N = len(X)
    inv = [None if k == i else 1 / (X[i] - X[k]) for k in range(N)]
    diag = mp.fsum(inv[k] for k in range(N) if k != i)
    diagB = diag * diag - mp.fsum(inv[k] ** 2 for k in range(N) if k != i)
    a = [diag if j == i else (w[j] / w[i]) * inv[j] for j in range(N)]
    b = [diagB if j == i else 2 * a[j] * (diag - inv[j]) for j in range(N)]
    truthA = mp.fsum(a[j] * V[j] for j in range(N))
    truthB = mp.fsum(b[j] * V[j] for j in range(N))
    sa = 0.0
    sb = 0.0
    for j in range(N):  # the exact matrices rounded, applied in double in ascending j
        sa += float(a[j]) * v[j]
        sb += float(b[j]) * v[j]
    errA = abs(mp.mpf(sa) - truthA)
    errB = abs(mp.mpf(sb) - truthB)
    lines = ["row %d %s %s %s %s %s %s" % (i, *(t.hex() for t in split(truthA)),
                                           *(t.hex() for t in split(truthB)),
                                           float(errA).hex(), float(errB).hex())]
    for j in range(N):
        lines.append("%s %s" % (entry(a[j]), entry(b[j])))
    return lines


def legendre_rule(m):
    """The m-point Gauss-Legendre rule on [0, 1] at 50 digits."""
    diag, off = jacobi_matrix(m, 0, 0)
    nodes = []
    weights = []
    for k in range(1, m + 1):
        t = mp.cos(mp.pi * (k - mp.mpf(0.25)) / (m + mp.mpf(0.5)))
        for _ in range(100):
            p0, p1 = mp.mpf(1), t
            for j in range(2, m + 1):
                p0, p1 = p1, ((2 * j - 1) * t * p1 - (j - 1) * p0) / j
            dp = m * (t * p1 - p0) / (t * t - 1)
            step = p1 / dp
            t -= step
            if abs(step) < mp.mpf(10) ** (-DPS + 5):
                break
        p0, p1 = mp.mpf(1), t
        for j in range(2, m + 1):
            p0, p1 = p1, ((2 * j - 1) * t * p1 - (j - 1) * p0) / j
        dp = m * (t * p1 - p0) / (t * t - 1)
        nodes.append((1 + t) / 2)
        weights.append(1 / ((1 - t * t) * dp * dp))  # 2 / ((1 - t^2) P'^2), halved for [0, 1]
    del diag, off
    return nodes, weights


def weight_case(args):
    name, n, boundary, alfa, beta, accuracy, x = args
    N = len(x)
    X = [mp.mpf(v) for v in x]
    w = weights_mp(X)
    t, W = legendre_rule((N + 1) // 2)
    q = [mp.mpf(0)] * N
    for tk, Wk in zip(t, W):
        ell = mp.mpf(1)
        for v in X:
            ell *= tk - v
        for j in range(N):
            q[j] += Wk * ell * w[j] / (tk - X[j])
    lines = ["weights %s %d %s %s %s %s %d" % (name, n, boundary, alfa.hex(), beta.hex(), accuracy,
                                               N)]
    for j in range(N):
        hi, lo = split(q[j])
        lines.append("%s %s %s" % (x[j].hex(), hi.hex(), lo.hex()))
    return lines


def hx(v):
    """An mpf rounded to double as hex; beyond the range of doubles an infinity of its sign."""
    if v != 0 and abs(v) >= mp.mpf(2) ** 1024 * (1 - mp.mpf(2) ** -54):
        return "inf" if v > 0 else "-inf"
    return float(v).hex()


def point_case(args):
    n, boundary, alfa, beta, accuracy, x, t = args
    N = len(x)
    near = min(abs(t - v) for v in x) if N else 1.0
    dps = 60 + 2 * int(max(0.0, -math.log10(near))) + 2 * int(max(0.0, math.log10(abs(t))))
    with mp.workdps(dps):
        X = [mp.mpf(v) for v in x]
        T = mp.mpf(t)
        w = weights_mp(X)
        ell = mp.mpf(1)
        for v in X:
            ell *= T - v
        lines = ["point %d %s %s %s %s %d %s" % (n, boundary, alfa.hex(), beta.hex(), accuracy, N,
                                                 t.hex())]
        lines.append(" ".join(v.hex() for v in x))
        for j in range(N):
            lj = ell * w[j] / (T - X[j])
            u = [1 / (T - X[k]) for k in range(N) if k != j]
            S = mp.fsum(u)
            Q = mp.fsum(v * v for v in u)
            lines.append("%s %s %s" % (hx(lj), hx(lj * S), hx(lj * (S * S - Q))))
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_full_matrices.py PROBE")
    probe = sys.argv[1]
    pool = multiprocessing.Pool()
    out = ["# full_matrices.txt, written by make_full_matrices.py: see there",
           "# set name n boundary alfa beta accuracy N rows; N node lines (hex); per kept row:",
           "# row i (A v)hi (A v)lo (B v)hi (B v)lo errA errB, then N lines A_ij ulps B_ij ulps",
           "# weights name n boundary alfa beta accuracy N; N lines node q_hi q_lo",
           "# point n boundary alfa beta accuracy N x; the nodes; N lines l_j l_j' l_j''"]
    for name, n, boundary, alfa, beta, count, accuracy in MATRIX_SETS:
        x = full_nodes(probe, n, boundary, alfa, beta, accuracy)
        N = len(x)
        X = [mp.mpf(v) for v in x]
        w = weights_mp(X)
        v = []
        for xi in x:
            p = 1.0
            for _ in range(N - 1):
                p *= xi
            v.append(p)
        V = [mp.mpf(a) for a in v]
        rows = kept_rows(N, count)
        out.append("set %s %d %s %s %s %s %d %d" % (name, n, boundary, alfa.hex(), beta.hex(),
                                                    accuracy, N, len(rows)))
        out.extend(xi.hex() for xi in x)
        for lines in pool.map(matrix_row, [(X, w, i, v, V) for i in rows], chunksize=1):
            out.extend(lines)
    cases = [(name, n, b, a, be, acc, full_nodes(probe, n, b, a, be, acc))
             for name, n, b, a, be, acc in WEIGHT_SETS]
    for lines in pool.map(weight_case, cases, chunksize=1):
        out.extend(lines)
    points = []
    for n, boundary, alfa, beta, accuracies, ts in POINT_SETS:
        for accuracy in accuracies:
            x = full_nodes(probe, n, boundary, alfa, beta, accuracy)
            points.extend((n, boundary, alfa, beta, accuracy, x, t) for t in ts)
    for lines in pool.map(point_case, points, chunksize=1):
        out.extend(lines)
    with open("full_matrices.txt", "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
