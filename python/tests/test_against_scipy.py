"""Nodes and quadrature weights against SciPy's Gauss-Jacobi rules.

scipy.special.roots_jacobi(n, alpha, beta) gives the zeros t on [-1, 1] and the weights W of
the weight (1 - t)^alpha (1 + t)^beta; with x = (1 + t) / 2 that is x^beta (1 - x)^alfa up to a
constant, so alfa = alpha, beta = beta and x_j = (1 + t_j) / 2.

The element's weights integrate f alone over [0, 1]. Where the end points are those the weight
vanishes at (Gauss "NONE" with alfa = beta = 0, Radau "LOWER" with beta = 1, Lobatto "BOTH"
with alfa = beta = 1), the interior weights are SciPy's divided by that weight:
w_j = W_j / (2 (1 - t_j)^alfa (1 + t_j)^beta).
"""

import numpy as np
import pytest

from ocfem_sivra import Element

special = pytest.importorskip("scipy.special")

EPS = np.finfo(float).eps

WEIGHTS = [(0.0, 0.0), (1.0, 1.0), (-0.5, -0.5), (0.0, 1.0), (2.5, 0.7), (-0.9, 3.0), (12.0, 0.0)]


@pytest.mark.parametrize("alfa, beta", WEIGHTS)
@pytest.mark.parametrize("n", [1, 2, 5, 12, 40])
def test_full_zeros_are_scipys(n, alfa, beta):
    t, _ = special.roots_jacobi(n, alfa, beta)
    x = Element(n, "NONE", alfa, beta, accuracy="FULL").nodes
    np.testing.assert_allclose(x, (1.0 + t) / 2.0, rtol=0, atol=8 * EPS)


@pytest.mark.parametrize("alfa, beta", WEIGHTS)
@pytest.mark.parametrize("n", [1, 3, 8, 12])
def test_standard_zeros_are_scipys(n, alfa, beta):
    t, _ = special.roots_jacobi(n, alfa, beta)
    x = Element(n, "NONE", alfa, beta, accuracy="STANDARD").nodes
    np.testing.assert_allclose(x, (1.0 + t) / 2.0, rtol=0, atol=64 * EPS)


@pytest.mark.parametrize("boundary, alfa, beta, ends", [
    ("NONE", 0.0, 0.0, 0),   # Gauss-Legendre
    ("LOWER", 0.0, 1.0, 1),  # Radau, end point 0
    ("BOTH", 1.0, 1.0, 2),   # Lobatto
])
@pytest.mark.parametrize("n", [1, 2, 6, 20, 60])
def test_gauss_type_weights_are_scipys(boundary, alfa, beta, ends, n):
    t, W = special.roots_jacobi(n, alfa, beta)
    element = Element(n, boundary, alfa, beta)
    w = element.weights
    interior = slice(1, 1 + n) if ends else slice(0, n)
    expected = W / (2.0 * (1.0 - t) ** alfa * (1.0 + t) ** beta)
    # SciPy's weights lose up to some 13 n units of the largest weight against 40-digit ones
    # (225 eps for Gauss and 767 eps for Radau at n = 60, where the element's are within 30 eps
    # of the weights of the true zeros): the tolerance is SciPy's.
    atol = (16 + 16 * n) * EPS * expected.max()
    np.testing.assert_allclose(w[interior], expected, rtol=0, atol=atol)
    N = n + ends
    if ends == 1:   # Radau's end weight 2 / N^2 on [-1, 1]
        assert w[0] == pytest.approx(1.0 / N**2, rel=16 * EPS)
    if ends == 2:   # Lobatto's 2 / (N (N - 1))
        assert w[0] == pytest.approx(1.0 / (N * (N - 1)), rel=16 * EPS)
        assert w[-1] == pytest.approx(1.0 / (N * (N - 1)), rel=16 * EPS)
    assert w.sum() == pytest.approx(1.0, abs=4 * N * EPS)
