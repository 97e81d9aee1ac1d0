"""What the library refuses arrives as ocfem_sivra.Error with the library's own message."""

import numpy as np
import pytest

import ocfem_sivra
from ocfem_sivra import Element, Error

REFUSED = "invalid parameter for OCFEM Object"
LIBRARY_NAMES = {"points": "InternalPoints", "boundary": "Boundary", "alfa": "alfa", "beta": "beta",
                 "accuracy": "Accuracy"}


def test_error_is_a_value_error():
    assert issubclass(Error, ValueError)
    assert issubclass(ocfem_sivra.LibraryNotFound, OSError)


@pytest.mark.parametrize("name, value", [
    ("points", -1),
    ("points", 46339),          # with "BOTH", N would pass 46340
    ("points", 10**30),
    ("boundary", "LEFT"),
    ("boundary", "both"),
    ("boundary", "BOTHBOTH"),
    ("alfa", -1.0),
    ("alfa", float("nan")),
    ("beta", float("inf")),
    ("beta", -3.5),
    ("accuracy", "full"),
    ("accuracy", ""),
])
def test_a_refused_parameter_leaves_the_element_as_it_was(name, value):
    element = Element(4, "BOTH", alfa=0.5, beta=0.5)
    nodes, A = element.nodes, element.A
    with pytest.raises(Error) as raised:
        setattr(element, name, value)
    assert raised.value.message == REFUSED
    assert str(raised.value).startswith(REFUSED) and f'"{LIBRARY_NAMES[name]}"' in str(raised.value)
    assert getattr(element, name) == getattr(Element(4, "BOTH", alfa=0.5, beta=0.5), name)
    np.testing.assert_array_equal(element.nodes, nodes)
    np.testing.assert_array_equal(element.A, A)


def test_a_refusal_names_the_parameter_and_value():
    with pytest.raises(Error, match=r'^invalid parameter for OCFEM Object \("alfa" = -2\.0\)$'):
        Element(3, alfa=-2)
    with pytest.raises(Error, match=r'\("Boundary" = \'MIDDLE\'\)'):
        Element(3, "MIDDLE")


def test_results_the_library_cannot_give():
    # The largest zero rounds to 1, where "BOTH" puts the end point.
    element = Element(5, "BOTH", alfa=-1 + 1e-15, accuracy="FULL")
    expected = "no valid results for method 'roots': two nodes coincide in double precision"
    with pytest.raises(Error) as raised:
        element.nodes
    assert raised.value.message == expected
    with pytest.raises(Error, match="no valid results for method 'Lagrange'"):
        element.basis([0.5, 0.6])
    element.alfa = 0.0  # another value recovers
    assert element.nodes.size == 7


def test_wrong_types_are_python_errors():
    with pytest.raises(TypeError):
        Element(2.5)
    with pytest.raises(TypeError):
        Element(2, boundary=1)
    with pytest.raises(Error, match="zero character"):
        Element(2, boundary="BOTH\0NONE")
    with pytest.raises(ValueError):
        Element(2, alfa="one")


def test_symmetry_none_is_not_passed_on():
    # A library without "Symmetry" serves these; one with it sees "NONE" only after another
    # value.
    element = Element(2, symmetry="NONE")
    element.symmetry = "NONE"
    assert element.nodes.size == 2 and "symmetry" not in repr(element)


def _takes_symmetry():
    try:
        Element(1, "NONE", symmetry="PLANAR")
    except Error as error:
        pytest.skip(f'the library refuses "Symmetry": {error}')


def test_the_one_point_sphere():
    _takes_symmetry()
    try:
        element = Element(1, "RIGHT", alfa=1.0, beta=0.0, symmetry="SPHERICAL")
    except Error as error:
        pytest.skip(f'the library refuses "Boundary" "RIGHT": {error}')
    eps = np.finfo(float).eps
    np.testing.assert_allclose(element.nodes, [np.sqrt(3 / 7), 1.0], rtol=2 * eps, atol=0)
    np.testing.assert_allclose(element.B, [[-10.5, 10.5], [-10.5, 10.5]], rtol=4 * eps, atol=0)
    np.testing.assert_allclose(element.weights, [7 / 30, 1 / 10], rtol=4 * eps, atol=0)
    assert "symmetry='SPHERICAL'" in repr(element)
    element.symmetry = "NONE"  # back to the plain element, now passed on
    np.testing.assert_array_equal(element.nodes, Element(1, "RIGHT", 1.0, 0.0).nodes)
