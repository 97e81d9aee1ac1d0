#!/usr/bin/python3
"""Writes the references of the barycentric kernels (tests/barycentric_test.cpp):

  barycentric_gauss.txt        Gauss-Legendre, Gauss-Lobatto (0, zeros of alfa = beta = 1, 1) and
                               Radau (0, zeros of alfa = 0, beta = 1) node sets for n = 1 .. 60,
                               the zeros correctly rounded from 50 digits, and the Gauss-Legendre
                               weights; larger Gauss-Legendre rules for the weight references.
  barycentric_matrices.txt     Jacobi node sets up to N = 2000, with and without end points; for
                               each, data vectors x^(N-1) and exp(x), the exact products A v and
                               B v (exact matrices of the double nodes, rounded) and the error
                               that the exact matrices rounded to double, applied in double in
                               the order sum_j A_ij v_j, make on them.
  barycentric_lagrange.txt     basis values l_j(t) at random and far points.
  barycentric_derivatives.txt  l_j'(t), l_j''(t) at 1000 random points in [-0.5, 1.5] and a few
                               points very near nodes: per point the largest |l_j'| and |l_j''| and
                               the values for six indices (nearest node, its neighbours, the
                               largest of each, one at random).
  barycentric_quadrature.txt   int_0^1 l_j, the same by the rounded Gauss-Legendre rule the
                               tests use, and the barycentric weights, for N up to 400; also
                               for the "STANDARD" node sets of standard_nodes.txt (the plug-in's
                               fixed-order nodes, read as the hex doubles it gave), named
                               "standard:family:boundary:N".

"make_barycentric_references.py quadrature" writes barycentric_quadrature.txt alone.

Every double is written as Python's float.hex; "inf" and "-inf" stand for values beyond the
range of doubles. All references are computed with mpmath at 50 digits from the double nodes
as given, so they describe exactly the node sets the tests use. Large node sets come from the
eigenvalues of the Jacobi matrix in double (numpy): they are Jacobi node sets to about an ulp,
and the tests need nothing more of them.

Needs Debian's python3-mpmath and python3-numpy (python3-gmpy2 makes it faster); run with
/usr/bin/python3 from this folder. Takes a few minutes on several cores.
"""
import math
import multiprocessing
import random
import sys

import mpmath as mp
import numpy as np

from jacobi_matrix import jacobi_matrix

DPS = 50
mp.mp.dps = DPS


def hx(v):
    """A double as hex; beyond the range of doubles an infinity of the right sign."""
    if isinstance(v, mp.mpf):
        if v != 0 and abs(v) > mp.mpf(2) ** 1024:
            return "inf" if v > 0 else "-inf"
        v = float(v)
    return float(v).hex()


# ---------------------------------------------------------------------------------------------
# Node sets.

def monic(n, diag, off, t):
    """p_n(t) and p_n'(t) of the monic recurrence p_{k+1} = (t - a_k) p_k - b_k p_{k-1}."""
    p0, p1 = mp.mpf(0), mp.mpf(1)
    d0, d1 = mp.mpf(0), mp.mpf(0)
    for k in range(n):
        bk = off[k - 1] ** 2 if k > 0 else 0
        p0, p1 = p1, (t - diag[k]) * p1 - bk * p0
        d0, d1 = d1, (t - diag[k]) * d1 + p0 - bk * d0
    return p1, d1


def jacobi_zeros_01(n, alfa, beta, refine=True):
    """Zeros on [0, 1] for the weight x^beta (1 - x)^alfa: Golub-Welsch in double, refined by
    Newton's method at 50 digits when refine is set; returned as mpmath numbers."""
    diag, off = jacobi_matrix(n, alfa, beta)
    J = np.diag([float(d) for d in diag])
    for k, o in enumerate(off):
        J[k, k + 1] = J[k + 1, k] = float(o)
    t0 = sorted(np.linalg.eigvalsh(J)) if n > 1 else [float(diag[0])]
    if not refine:
        return [mp.mpf(float((1 + t) / 2)) for t in t0]
    zeros = []
    for t in t0:
        t = mp.mpf(t)
        for _ in range(100):
            p, d = monic(n, diag, off, t)
            step = p / d
            t -= step
            if abs(step) < mp.mpf(10) ** (-DPS + 5):
                break
        zeros.append((1 + t) / 2)
    return zeros


def legendre_rule(m):
    """The m-point Gauss-Legendre rule on [0, 1] at 50 digits: nodes and weights."""
    diag, off = jacobi_matrix(m, 0, 0)
    z = jacobi_zeros_01(m, 0, 0)
    weights = []
    # Normalised: W_k = 1 / sum_j q_j(t_k)^2 for the orthonormal polynomials q_j.
    for x in z:
        t = 2 * x - 1
        q0, q1 = mp.mpf(0), 1 / mp.sqrt(2)
        s = q1 * q1
        for k in range(m - 1):
            bk = off[k - 1] if k > 0 else 0
            q0, q1 = q1, ((t - diag[k]) * q1 - bk * q0) / off[k]
            s += q1 * q1
        weights.append(1 / (2 * s))
    return z, weights


def double_nodes(values):
    return [float(v) for v in values]


# ---------------------------------------------------------------------------------------------
# Exact quantities of double nodes.

def weights_mp(x):
    X = [mp.mpf(v) for v in x]
    w = []
    for j in range(len(X)):
        p = mp.mpf(1)
        for k in range(len(X)):
            if k != j:
                p *= X[j] - X[k]
        w.append(1 / p)
    return X, w


def lagrange_mp(X, w, t):
    t = mp.mpf(t)
    for j, v in enumerate(X):
        if v == t:
            return [mp.mpf(1) if k == j else mp.mpf(0) for k in range(len(X))]
    ell = mp.mpf(1)
    for v in X:
        ell *= t - v
    return [ell * w[j] / (t - X[j]) for j in range(len(X))]


def apply_in_double(rows, v):
    """sum_j M_ij v_j in double, in ascending j."""
    out = []
    for row in rows:
        s = 0.0
        for a, b in zip(row, v):
            s += a * b
        out.append(s)
    return out


def matrix_case(args):
    name, x = args
    N = len(x)
    X, w = weights_mp(x)
    v1 = []
    for xi in x:
        p = 1.0
        for _ in range(N - 1):
            p *= xi
        v1.append(p)
    v2 = [float(mp.exp(mp.mpf(xi))) for xi in x]
    V1 = [mp.mpf(a) for a in v1]
    V2 = [mp.mpf(a) for a in v2]
    Arows = []
    Brows = []
    truthA = []
    truthB = []
    for i in range(N):
        a = [None] * N
        diag = mp.mpf(0)
        for j in range(N):
            if j != i:
                a[j] = (w[j] / w[i]) / (X[i] - X[j])
                diag -= a[j]
        a[i] = diag
        b = [None] * N
        bd = mp.mpf(0)
        for j in range(N):
            if j != i:
                b[j] = 2 * a[j] * (diag - 1 / (X[i] - X[j]))
                bd -= b[j]
        b[i] = bd
        truthA.append(mp.fsum(a[j] * V1[j] for j in range(N)))
        truthB.append(mp.fsum(b[j] * V2[j] for j in range(N)))
        Arows.append([float(e) for e in a])
        Brows.append([float(e) for e in b])
    gotA = apply_in_double(Arows, v1)
    gotB = apply_in_double(Brows, v2)
    errA = max(abs(mp.mpf(g) - t) for g, t in zip(gotA, truthA))
    errB = max(abs(mp.mpf(g) - t) for g, t in zip(gotB, truthB))
    lines = ["set %s %d %s %s" % (name, N, hx(errA), hx(errB))]
    for i in range(N):
        lines.append("%s %s %s %s %s" % (hx(x[i]), hx(v1[i]), hx(v2[i]), hx(truthA[i]),
                                         hx(truthB[i])))
    return lines


def derivative_case(args):
    name, x, seed = args
    N = len(x)
    X, w = weights_mp(x)
    rng = random.Random(seed)
    points = [rng.uniform(-0.5, 1.5) for _ in range(1000)]
    # Points very near nodes: the nearest node's term must be kept apart.
    for j in range(0, N, max(1, N // 4)):
        for d in (1e-9, -3e-13, 2.0 ** -40):
            points.append(x[j] + d)
    if x[0] == 0.0:
        points.append(1e-200)
    lines = ["set %s %d %d" % (name, N, len(points))]
    lines.append(" ".join(hx(v) for v in x))
    for t in points:
        # Enough digits that S - u_j and Q - u_j^2 keep 50 of them however near t is to a node.
        nearest = min(abs(mp.mpf(t) - v) for v in X)
        extra = 2 * int(-mp.log10(nearest)) + 10 if nearest < 1 else 0
        with mp.workdps(DPS + extra):
            fields = derivative_point(X, w, t, N, rng)
        lines.append(" ".join(fields))
    return lines


def derivative_point(X, w, t, N, rng):
    T = mp.mpf(t)
    X = [mp.mpf(v) for v in X]
    l = lagrange_mp(X, w, t)
    u = [1 / (T - v) for v in X]
    S = mp.fsum(u)
    Q = mp.fsum(e * e for e in u)
    d1 = []
    d2 = []
    for j in range(N):
        s = S - u[j]
        q = Q - u[j] * u[j]
        d1.append(l[j] * s)
        d2.append(l[j] * (s * s - q))
    m = min(range(N), key=lambda k: abs(T - X[k]))
    big1 = max(range(N), key=lambda k: abs(d1[k]))
    big2 = max(range(N), key=lambda k: abs(d2[k]))
    picks = []
    for j in (m - 1, m, m + 1, big1, big2, rng.randrange(N)):
        if 0 <= j < N and j not in picks:
            picks.append(j)
    fields = [hx(t), hx(abs(d1[big1])), hx(abs(d2[big2])), str(len(picks))]
    for j in picks:
        fields += [str(j), hx(d1[j]), hx(d2[j])]
    return fields


def lagrange_case(args):
    name, x, seed = args
    N = len(x)
    X, w = weights_mp(x)
    rng = random.Random(seed)
    points = [rng.uniform(-0.5, 1.5) for _ in range(20)] + [-3.0, 4.0, 37.5, -1e3, 1e6]
    points += [x[N // 2] + 2.0 ** -45, x[0] - 1e-300 if x[0] != 0.0 else 1e-300]
    lines = ["set %s %d %d" % (name, N, len(points))]
    lines.append(" ".join(hx(v) for v in x))
    for t in points:
        l = lagrange_mp(X, w, t)
        lines.append(hx(t) + " " + " ".join(hx(v) for v in l))
    return lines


def quadrature_case(args):
    name, x = args
    N = len(x)
    X, w = weights_mp(x)
    m = (N + 1) // 2 + 1
    t, W = legendre_rule(m)
    q = [mp.mpf(0)] * N
    for tk, Wk in zip(t, W):
        l = lagrange_mp(X, w, tk)
        for j in range(N):
            q[j] += Wk * l[j]
    # The same integrals by the rule the tests pass, rounded to double as they hold it: what the
    # kernel must reproduce to rounding, apart from the error of the rounded rule itself.
    mt = next(r for r in list(range(1, 61)) + [100, 150, 200] if r >= (N + 1) // 2)
    t2, W2 = legendre_rule(mt)
    qr = [mp.mpf(0)] * N
    for tk, Wk in zip(t2, W2):
        l = lagrange_mp(X, w, mp.mpf(float(tk)))
        for j in range(N):
            qr[j] += mp.mpf(float(Wk)) * l[j]
    # The weights of the double nodes as w_j = m_j 2^E, E the exponent of the largest.
    E = int(mp.floor(mp.log(max(abs(v) for v in w), 2)))
    scaled = [v / mp.mpf(2) ** E for v in w]
    return ["set %s %d %d" % (name, N, E), " ".join(hx(v) for v in x), " ".join(hx(v) for v in q),
            " ".join(hx(v) for v in scaled), " ".join(hx(v) for v in qr)]


def jacobi_set(n, alfa, beta, ends, refine=False):
    z = double_nodes(jacobi_zeros_01(n, alfa, beta, refine))
    if ends == "both":
        return [0.0] + z + [1.0]
    if ends == "left":
        return [0.0] + z
    return z


def standard_sets():
    """The "STANDARD" node sets of standard_nodes.txt, exactly as the plug-in gave them."""
    sets = []
    with open("standard_nodes.txt") as f:
        lines = [l.split() for l in f if l.strip() and not l.startswith("#")]
    for head, nodes in zip(lines[0::2], lines[1::2]):
        _, family, boundary, _, _, _, N = head
        x = [float.fromhex(v) for v in nodes]
        assert len(x) == int(N)
        sets.append(("standard:%s:%s:%s" % (family, boundary, N), x))
    return sets


def near_rule_set():
    """Radau-type, N = 150, with the node nearest to the 41st node of the 75-point rule moved to
    2^-45 above that node (rounded to double): a rule node closer to a collocation node than the
    kernel's fast route takes, so that the careful route integrates."""
    x = jacobi_set(149, 0, 1, "left")
    z, _ = legendre_rule(75)
    t = float(z[40])
    j = min(range(len(x)), key=lambda k: abs(x[k] - t))
    x[j] = t + 2.0 ** -45
    assert x == sorted(x) and len(set(x)) == len(x)
    return x


def quadrature_sets():
    return [("lobatto", jacobi_set(1, 1, 1, "both")),
            ("legendre+ends", jacobi_set(2, 0, 0, "both", refine=True)),
            ("legendre", jacobi_set(10, 0, 0, "none")),
            ("jacobi(2.5,-0.25)+ends", jacobi_set(39, 2.5, -0.25, "both")),
            ("radau", jacobi_set(149, 0, 1, "left")),
            ("radau-near-a-rule-node", near_rule_set()),
            ("lobatto", jacobi_set(398, 1, 1, "both"))] + standard_sets()


def write_quadrature(pool):
    q = pool.map(quadrature_case, quadrature_sets(), chunksize=1)
    with open("barycentric_quadrature.txt", "w") as f:
        f.write("# set family N E, nodes, exact integrals of the basis polynomials, barycentric weights"
                " w_j = m_j 2^E as m_j, the integrals by the double Gauss-Legendre rule of the tests\n")
        for lines in q:
            f.write("\n".join(lines) + "\n")


def main():
    pool = multiprocessing.Pool()
    if sys.argv[1:] == ["quadrature"]:
        write_quadrature(pool)
        return

    # Gauss-type sets with correctly rounded zeros, and the Gauss-Legendre rules.
    with open("barycentric_gauss.txt", "w") as f:
        f.write("# family n N nodes..., for Gauss-Legendre also the weights (50 digits, rounded)\n")
        for n in range(1, 61):
            z, W = legendre_rule(n)
            f.write("legendre %d %d %s\n" % (n, n, " ".join(hx(v) for v in z)))
            f.write("rule %d %s\n" % (n, " ".join(hx(v) for v in W)))
            lob = [0.0] + double_nodes(jacobi_zeros_01(n, 1, 1)) + [1.0]
            f.write("lobatto %d %d %s\n" % (n, n + 2, " ".join(hx(v) for v in lob)))
            rad = [0.0] + double_nodes(jacobi_zeros_01(n, 0, 1))
            f.write("radau %d %d %s\n" % (n, n + 1, " ".join(hx(v) for v in rad)))
        for m in (100, 150, 200):
            z, W = legendre_rule(m)
            f.write("legendre %d %d %s\n" % (m, m, " ".join(hx(v) for v in z)))
            f.write("rule %d %s\n" % (m, " ".join(hx(v) for v in W)))

    matrix_sets = []
    for n in (6, 38, 148, 498, 1998):
        matrix_sets.append(("lobatto", jacobi_set(n, 1, 1, "both")))
        matrix_sets.append(("legendre", jacobi_set(n + 2, 0, 0, "none")))
    matrix_sets.append(("jacobi(2.5,-0.25)+ends", jacobi_set(298, 2.5, -0.25, "both")))
    # Largest first, so that the pool ends together.
    order = sorted(range(len(matrix_sets)), key=lambda k: -len(matrix_sets[k][1]))
    results = pool.map(matrix_case, [matrix_sets[k] for k in order], chunksize=1)
    by_index = dict(zip(order, results))
    with open("barycentric_matrices.txt", "w") as f:
        f.write("# set family N errA errB, then per node: x v1 = x^(N-1) v2 = exp(x) (A v1) (B v2)\n")
        for k in range(len(matrix_sets)):
            f.write("\n".join(by_index[k]) + "\n")

    deriv_sets = [("lobatto", jacobi_set(1, 1, 1, "both"), 1),
                  ("legendre", jacobi_set(2, 0, 0, "none"), 2),
                  ("lobatto", jacobi_set(15, 1, 1, "both"), 3),
                  ("radau", jacobi_set(99, 0, 1, "left"), 4),
                  ("lobatto", jacobi_set(398, 1, 1, "both"), 5)]
    lag_sets = [("single", [0.25], 6),
                ("ends", [0.0, 1.0], 7),
                ("lobatto", jacobi_set(5, 1, 1, "both"), 8),
                ("legendre", jacobi_set(40, 0, 0, "none"), 9),
                ("lobatto", jacobi_set(398, 1, 1, "both"), 10)]
    d = pool.map_async(derivative_case, deriv_sets, chunksize=1)
    l = pool.map_async(lagrange_case, lag_sets, chunksize=1)
    with open("barycentric_derivatives.txt", "w") as f:
        f.write("# set family N points, nodes; per point: t max|d1| max|d2| count (j d1 d2)...\n")
        for lines in d.get():
            f.write("\n".join(lines) + "\n")
    with open("barycentric_lagrange.txt", "w") as f:
        f.write("# set family N points, nodes; per point: t l_0(t) ... l_{N-1}(t)\n")
        for lines in l.get():
            f.write("\n".join(lines) + "\n")
    write_quadrature(pool)


if __name__ == "__main__":
    main()
