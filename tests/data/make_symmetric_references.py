#!/usr/bin/python3
"""Writes symmetric_references.txt, the references of symmetric collocation
(tests/symmetric_test.cpp, tests/symmetric_kernels_test.cpp): slab, cylinder and sphere
(a = 1, 2, 3), the nodes in x of the true node sets, and the matrices d/dx and the Laplacian
at the nodes and the weights of the volume element of those nodes rounded to doubles, at 50
digits, rounded to doubles.

For the shape factor a the nodes are u_i, the zeros on [0, 1] for the weight
u^(beta + (a - 2) / 2) (1 - u)^alfa with u = 0 and u = 1 as the boundary adds them, and
x_i = sqrt(u_i). With l_j the Lagrange polynomials in u through the u_i:
  A_ij = 2 x_i l_j'(u_i),  B_ij = 4 u_i l_j''(u_i) + 2 a l_j'(u_i),
  w_j  = integral_0^1 l_j(x^2) x^(a-1) dx = (1/2) integral_0^1 l_j(u) u^((a-2)/2) du.
The matrices and the weights of double nodes differ from those of the true nodes by the nodes'
roundings, many eps for steep rows; what a computation on double nodes can be asked to deliver
is the exact result of those nodes. So they are given for the true u_i correctly rounded to
doubles (the "u" line), which the kernels' test takes as its nodes. The weights come from
Gauss-Legendre rules at 50 digits: in u for a = 2, in x = sqrt(u) over [-1, 1] for a = 1, 3
(an even polynomial integrand).

Cases: per geometry alfa = 1, beta = 0 with "RIGHT" for n = 1 .. 40 (matrices for every n), and
(alfa, beta, boundary) = (0, 0, "BOTH"), (2.5, 1.5, "LOWER"), (0.5, -0.25, "NONE") for
n = 1 .. 40 (matrices up to n = 12).

Format: a line "case a alfa beta boundary n N m" (m = 1 when the matrices follow), then
"u ..." (the nodes in u, rounded, as float.hex), "x ..." (the true nodes in x), "w ...", each
with N doubles (x and w in their shortest round-trip decimal form), and with m = 1 N lines
"A ..." (row i, the entries of basis node j = 0 .. N - 1) and N lines "B ...".

Needs Debian's python3-mpmath and python3-numpy; run with /usr/bin/python3 from this folder.
"""
import multiprocessing

import mpmath as mp

from make_barycentric_references import jacobi_zeros_01, legendre_rule

DPS = 50
mp.mp.dps = DPS


def hx(v):
    """A double as its shortest round-trip decimal text."""
    return repr(float(v))


def u_nodes(a, alfa, beta, boundary, n):
    b = mp.mpf(beta) + mp.mpf(a - 2) / 2
    zeros = jacobi_zeros_01(n, alfa, b) if n > 0 else []
    lower = boundary in ("LOWER", "UPPER", "BOTH")
    upper = boundary in ("RIGHT", "BOTH")
    return ([mp.mpf(0)] if lower else []) + list(zeros) + ([mp.mpf(1)] if upper else [])


def bary(U):
    w = []
    for j in range(len(U)):
        p = mp.mpf(1)
        for k in range(len(U)):
            if k != j:
                p *= U[j] - U[k]
        w.append(1 / p)
    return w


def basis(U, w, t):
    for j, v in enumerate(U):
        if v == t:
            return [mp.mpf(1) if k == j else mp.mpf(0) for k in range(len(U))]
    ell = mp.mpf(1)
    for v in U:
        ell *= t - v
    return [ell * w[j] / (t - U[j]) for j in range(len(U))]


def weights(a, U, w):
    N = len(U)
    q = [mp.mpf(0)] * N
    if a == 2:
        z, W = legendre_rule((N + 1) // 2)
        rule = [(t, Wk / 2) for t, Wk in zip(z, W)]
    else:
        # integral_0^1 f(tau^2) tau^(a-1) dtau = (1/2) integral_-1^1, the rule on [-1, 1]
        # from the one on [0, 1]: tau = 2 t - 1, weight 2 W / 2.
        z, W = legendre_rule(N + 1)
        rule = [((2 * t - 1) ** 2, Wk * abs(2 * t - 1) ** (a - 1)) for t, Wk in zip(z, W)]
    for t, Wk in rule:
        l = basis(U, w, t)
        for j in range(N):
            q[j] += Wk * l[j]
    return q


def matrices(a, U, w):
    N = len(U)
    X = [mp.sqrt(v) for v in U]
    A = [[mp.mpf(0)] * N for _ in range(N)]
    B = [[mp.mpf(0)] * N for _ in range(N)]
    for i in range(N):
        s1 = sum(1 / (U[i] - U[k]) for k in range(N) if k != i)
        s2 = sum(1 / (U[i] - U[k]) ** 2 for k in range(N) if k != i)
        for j in range(N):
            if j == i:
                d1, d2 = s1, s1 * s1 - s2
            else:
                d1 = (w[j] / w[i]) / (U[i] - U[j])
                d2 = 2 * d1 * (s1 - 1 / (U[i] - U[j]))
            A[i][j] = 2 * X[i] * d1
            B[i][j] = 4 * U[i] * d2 + 2 * a * d1
    return A, B


def case(args):
    a, alfa, beta, boundary, n, with_matrices = args
    true_u = u_nodes(a, alfa, beta, boundary, n)
    doubles = [float(v) for v in true_u]
    U = [mp.mpf(v) for v in doubles]
    w = bary(U)
    N = len(U)
    lines = ["case %d %r %r %s %d %d %d" % (a, alfa, beta, boundary, n, N, with_matrices)]
    lines.append("u " + " ".join(float(v).hex() for v in doubles))
    lines.append("x " + " ".join(hx(mp.sqrt(v)) for v in true_u))
    lines.append("w " + " ".join(hx(v) for v in weights(a, U, w)))
    if with_matrices:
        A, B = matrices(a, U, w)
        lines += ["A " + " ".join(hx(v) for v in row) for row in A]
        lines += ["B " + " ".join(hx(v) for v in row) for row in B]
    return lines


def main():
    cases = []
    for a in (1, 2, 3):
        for n in range(1, 41):
            cases.append((a, 1.0, 0.0, "RIGHT", n, 1))
        for alfa, beta, boundary in ((0.0, 0.0, "BOTH"), (2.5, 1.5, "LOWER"), (0.5, -0.25, "NONE")):
            for n in range(1, 41):
                cases.append((a, alfa, beta, boundary, n, 1 if n <= 12 else 0))
    with multiprocessing.Pool(6) as pool:
        results = pool.map(case, cases, chunksize=4)
    with open("symmetric_references.txt", "w") as f:
        f.write("# case a alfa beta boundary n N matrices; u (true, rounded); x (true); w; rows of A;"
                " rows of B (of the rounded nodes)\n")
        for lines in results:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
