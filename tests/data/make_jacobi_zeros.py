#!/usr/bin/python3
"""Writes jacobi_zeros.txt: the zeros on [0, 1] of the Jacobi polynomials for the weight
x^beta (1 - x)^alfa, to 60 digits, for n = 1 .. 30 and a few weights.

Needs Debian's python3-mpmath (apt-get install python3-mpmath); run with /usr/bin/python3.
Start values come from the eigenvalues of the Jacobi matrix of the classical three-term
recurrence on [-1, 1]; each is then refined against the explicit finite sum that defines the
polynomial, so the table does not rest on the library's recurrence.
"""
import sys

import mpmath as mp

mp.mp.dps = 80
WEIGHTS = [("0", "0"), ("1", "0"), ("0", "1"), ("1", "1"), ("-0.5", "-0.5"), ("2.5", "-0.25")]
MAX_N = 30


def start_values(n, a, b):
    """Eigenvalues of the symmetric Jacobi matrix of the monic Jacobi polynomials on [-1, 1]."""
    J = mp.zeros(n, n)
    for k in range(n):
        s = 2 * k + a + b
        if k == 0:
            J[0, 0] = (b - a) / (a + b + 2)
        else:
            J[k, k] = (b * b - a * a) / (s * (s + 2))
        if k + 1 < n:
            m = k + 1
            t = 2 * m + a + b
            if m == 1:
                beta = 4 * (1 + a) * (1 + b) / ((2 + a + b) ** 2 * (3 + a + b))
            else:
                beta = 4 * m * (m + a) * (m + b) * (m + a + b) / (t * t * (t + 1) * (t - 1))
            J[k, k + 1] = J[k + 1, k] = mp.sqrt(beta)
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


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "jacobi_zeros.txt")
