"""Shapes, results read again after a parameter changes, and the package's own descriptions."""

import doctest
import os
import pydoc
import re
import threading
import typing

import numpy as np
import pytest

import ocfem_sivra
from ocfem_sivra import Element

from conftest import bits

POINT_METHODS = ["basis", "basis_derivative", "basis_second_derivative"]


@pytest.mark.parametrize("method", POINT_METHODS)
@pytest.mark.parametrize("x", [0.25, np.float32(0.5), [0.1, 0.9], np.linspace(0, 1, 12).reshape(3, 4),
                               np.zeros((2, 0, 3)), np.array(0.75), [[[2.0]]], -1.5])
def test_point_methods_give_the_shape_of_x_and_one_axis_of_n(method, x):
    element = Element(3, "BOTH")
    out = getattr(element, method)(x)
    assert out.shape == np.shape(x) + (5,)
    assert out.dtype == np.float64
    flat = np.asarray(x, dtype=float).ravel()
    rows = out.reshape(-1, 5)
    for k in range(min(flat.size, 3)):  # each entry is that point's own call
        np.testing.assert_array_equal(bits(rows[k]), bits(getattr(element, method)(flat[k])))


def test_results_and_their_shapes():
    element = Element(4, "BOTH", alfa=1.0, beta=1.0)
    N = 6
    assert element.size == N
    assert element.nodes.shape == element.weights.shape == (N,)
    assert element.A.shape == element.B.shape == (N, N)
    assert element.nodes[0] == 0.0 and element.nodes[-1] == 1.0
    assert np.all(np.diff(element.nodes) > 0)


def test_at_the_nodes_the_basis_is_the_identity_and_the_derivatives_are_the_matrices():
    for accuracy in ("STANDARD", "FULL"):
        element = Element(7, "LOWER", 0.5, 1.5, accuracy)
        x = element.nodes
        np.testing.assert_array_equal(element.basis(x), np.eye(x.size))
        np.testing.assert_array_equal(bits(element.basis_derivative(x)), bits(element.A))
        np.testing.assert_array_equal(bits(element.basis_second_derivative(x)), bits(element.B))


def test_the_matrices_differentiate_polynomials():
    element = Element(6, "BOTH")
    x = element.nodes
    p = x**5 - 2 * x**2
    np.testing.assert_allclose(element.A @ p, 5 * x**4 - 4 * x, atol=1e-12)
    np.testing.assert_allclose(element.B @ p, 20 * x**3 - 4, atol=1e-10)
    assert element.weights @ p == pytest.approx(1 / 6 - 2 / 3, abs=1e-15)


def test_nan_gives_nan_and_outside_the_interval_extrapolates():
    element = Element(2, "BOTH")
    assert np.isnan(element.basis(np.nan)).all()
    x = 1.5  # the cubic through 0, x1, x2, 1 still sums to one
    assert element.basis(x).sum() == pytest.approx(1.0, abs=1e-13)


def test_setting_a_parameter_reads_the_results_again():
    element = Element(2, "NONE")
    before = element.nodes
    element.points = 3
    assert element.nodes.shape == (3,) and element.A.shape == (3, 3)
    assert before.shape == (2,)  # an array handed out earlier stays as it was
    element.boundary = "BOTH"
    assert element.basis(0.5).shape == (5,)
    element.alfa, element.beta = 1.0, 1.0
    np.testing.assert_allclose(element.nodes[1:-1], Element(3, "NONE", 1.0, 1.0).nodes, atol=0)
    element.accuracy = "STANDARD"
    assert (element.points, element.boundary, element.alfa, element.beta,
            element.accuracy) == (3, "BOTH", 1.0, 1.0, "STANDARD")


def test_results_are_read_only():
    element = Element(3, "BOTH")
    for array in (element.nodes, element.A, element.B, element.weights):
        with pytest.raises(ValueError):
            array[0] = 1.0


def test_no_node_at_all():
    element = Element(0, "NONE")
    assert element.size == 0
    assert element.nodes.shape == (0,) and element.A.shape == (0, 0)
    assert element.basis([0.1, 0.2]).shape == (2, 0)
    np.testing.assert_array_equal(Element(0, "BOTH").nodes, [0.0, 1.0])


def test_a_closed_element_refuses_every_call():
    with Element(2) as element:
        assert element.nodes.size == 2
    with pytest.raises(ValueError, match="closed"):
        element.nodes
    with pytest.raises(ValueError, match="closed"):
        element.alfa = 1.0
    element.close()  # twice is harmless


def test_one_element_from_several_threads():
    element = Element(12, "BOTH")
    x = np.linspace(0, 1, 2001)
    expected = element.basis(x)
    results = []

    def work():
        for _ in range(3):
            results.append(np.array_equal(element.basis(x), expected))

    threads = [threading.Thread(target=work) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [True] * 12


def test_version_is_the_headers():
    header = os.environ.get("OCFEM_SIVRA_HEADER")
    if not header:
        pytest.skip("OCFEM_SIVRA_HEADER is not set")
    with open(header, encoding="utf-8") as file:
        stated = re.search(r'^#define OCFEM_SIVRA_VERSION "([^"]+)"$', file.read(), re.M).group(1)
    assert ocfem_sivra.__version__ == stated


def test_help_describes_the_element():
    text = pydoc.render_doc(ocfem_sivra.Element, renderer=pydoc.plaintext)
    for word in ("points", "boundary", "alfa", "accuracy", "symmetry", "basis_derivative",
                 "Parameters", "Returns", "Raises", "np.shape(x) + (N,)"):
        assert word in text, word
    assert "OCFEM_SIVRA_LIBRARY" in pydoc.render_doc(ocfem_sivra, renderer=pydoc.plaintext)
    assert set(typing.get_type_hints(Element.basis)) == {"x", "return"}
    assert set(typing.get_type_hints(Element.__init__)) == {
        "points", "boundary", "alfa", "beta", "accuracy", "symmetry", "library", "return"}


def test_the_docstrings_examples_run():
    for module in (ocfem_sivra, ocfem_sivra._element):
        failed, tried = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert tried > 0 and failed == 0, module.__name__


def test_the_readme_session_runs():
    readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as file:
        text = file.read()
    sessions = re.findall(r"```pycon\n(.*?)```", text, re.S)
    assert sessions, "the README has no Python session"
    for session in sessions:
        test = doctest.DocTestParser().get_doctest(session, {}, "README", readme, 0)
        runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
        runner.run(test)
        assert runner.failures == 0
