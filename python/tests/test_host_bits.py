"""The package hands out the bits a compiled host receives for the same parameters.

ocfem-probe (a C++ host of the project) prints every double as its shortest round-trip text,
so its JSON read back gives the very bits the library wrote; the C host's exact expectations
(tests/hosts/c_host.c) fix the layout of the matrices.
"""

import json
import subprocess

import numpy as np
import pytest

from ocfem_sivra import Element

from conftest import bits

CASES = [
    (1, "BOTH", 0.0, 0.0, "STANDARD"),
    (4, "BOTH", 0.0, 0.0, "FULL"),
    (6, "LOWER", 1.0, 0.0, "STANDARD"),
    (5, "UPPER", 0.5, 2.0, "FULL"),
    (9, "NONE", -0.5, -0.5, "STANDARD"),
    (12, "BOTH", 3.0, 0.25, "FULL"),
    (40, "BOTH", 1.0, 1.0, "FULL"),
]
AT = 0.3125
DERIVATIVE_AT = 0.7


def probe_json(probe, points, boundary, alfa, beta, accuracy):
    command = [probe, "--json", "--points", str(points), "--boundary", boundary,
               "--alfa", repr(alfa), "--beta", repr(beta), "--accuracy", accuracy, "--weights",
               "--at", repr(AT), "--derivative-at", repr(DERIVATIVE_AT), "--grid", "7"]
    done = subprocess.run(command, capture_output=True, text=True, check=True)
    # Integers as doubles, so that "-0" keeps its sign.
    return json.loads(done.stdout, parse_int=float)


@pytest.mark.parametrize("points, boundary, alfa, beta, accuracy", CASES)
def test_every_result_has_the_hosts_bits(probe, points, boundary, alfa, beta, accuracy):
    host = probe_json(probe, points, boundary, alfa, beta, accuracy)
    element = Element(points, boundary, alfa, beta, accuracy)
    N = int(host["NodalPoints"])
    assert element.size == N
    assert element.A.shape == element.B.shape == (N, N)
    # The probe prints matrices as lists of rows: row i = evaluation node i.
    same = {
        "roots": element.nodes,
        "matrixA": element.A,
        "matrixB": element.B,
        "weights": element.weights,
        "Lagrange": element.basis(AT),
        "LagrangeDerivative": element.basis_derivative(DERIVATIVE_AT),
        "LagrangeSecondDerivative": element.basis_second_derivative(DERIVATIVE_AT),
    }
    for name, ours in same.items():
        np.testing.assert_array_equal(bits(ours), bits(host[name]), err_msg=name)
    grid = np.array(host["grid"]["x"])
    np.testing.assert_array_equal(bits(element.basis(grid)), bits(host["grid"]["Lagrange"]))


def test_the_c_hosts_numbers_and_layout():
    # Nodes 0, 1/2, 1 in "STANDARD": the C host receives matrixA as -3, -1, 1, 4, -0, -4, -1, 1, 3
    # column by column, so A[i, j] (node i, basis polynomial j) reads as below.
    element = Element(1, "BOTH", accuracy="STANDARD")
    np.testing.assert_array_equal(element.nodes, [0.0, 0.5, 1.0])
    np.testing.assert_array_equal(bits(element.A),
                                  bits([[-3.0, 4.0, -1.0], [-1.0, -0.0, 1.0], [1.0, -4.0, 3.0]]))
    np.testing.assert_array_equal(element.B, [[4.0, -8.0, 4.0]] * 3)
    np.testing.assert_array_equal(element.basis(0.25), [0.375, 0.75, -0.125])
    np.testing.assert_allclose(element.weights, [1 / 6, 2 / 3, 1 / 6], rtol=0, atol=1e-15)
