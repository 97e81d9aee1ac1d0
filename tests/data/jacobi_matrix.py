"""The symmetric Jacobi matrix of the monic Jacobi polynomials on [-1, 1] for the weight
(1 - t)^a (1 + t)^b, shared by the reference generators of this folder. It computes at whatever
precision the caller has set for mpmath."""
import mpmath as mp


def jacobi_matrix(n, a, b):
    """The matrix as diagonal and off-diagonal lists (mpmath numbers)."""
    a = mp.mpf(a)
    b = mp.mpf(b)
    diag = []
    off = []
    for k in range(n):
        s = 2 * k + a + b
        if k == 0:
            diag.append((b - a) / (a + b + 2))
        else:
            diag.append((b * b - a * a) / (s * (s + 2)))
        if k + 1 < n:
            m = k + 1
            t = 2 * m + a + b
            if m == 1:
                beta = 4 * (1 + a) * (1 + b) / ((2 + a + b) ** 2 * (3 + a + b))
            else:
                beta = 4 * m * (m + a) * (m + b) * (m + a + b) / (t * t * (t + 1) * (t - 1))
            off.append(mp.sqrt(beta))
    return diag, off
