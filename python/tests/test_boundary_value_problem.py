"""A model problem solved with what the package hands out.

Diffusion and a first-order reaction in a slab, y'' = phi^2 y, y'(0) = 0, y(1) = 1, by
collocation on one element with both end points: y = cosh(phi x) / cosh(phi), and the
effectiveness factor, the mean of y, is tanh(phi) / phi.
"""

import numpy as np
import pytest

from ocfem_sivra import Element


@pytest.mark.parametrize("accuracy", ["STANDARD", "FULL"])
def test_slab_pellet(accuracy):
    phi = 2.0
    element = Element(12, "BOTH", accuracy=accuracy)
    x, N = element.nodes, element.size
    M = element.B - phi**2 * np.eye(N)          # y'' - phi^2 y = 0 at the interior nodes
    M[0], M[-1] = element.A[0], np.eye(N)[-1]   # y'(0) = 0 and y(1) = 1
    rhs = np.zeros(N)
    rhs[-1] = 1.0
    y = np.linalg.solve(M, rhs)
    exact = np.cosh(phi * x) / np.cosh(phi)
    assert np.abs(y - exact).max() < 1e-13
    assert element.weights @ y == pytest.approx(np.tanh(phi) / phi, abs=1e-13)
    between = np.linspace(0, 1, 101)
    assert np.abs(element.basis(between) @ y - np.cosh(phi * between) / np.cosh(phi)).max() < 1e-12
    assert element.basis_derivative(1.0) @ y == pytest.approx(phi * np.tanh(phi), abs=1e-11)
