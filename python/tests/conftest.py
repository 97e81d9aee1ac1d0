"""Shared pieces of the package's tests.

CTest runs them with PYTHONPATH=build/python and OCFEM_SIVRA_LIBRARY naming the library the
build made; OCFEM_PROBE names the C++ host ocfem-probe, OCFEM_SIVRA_HEADER the public header.
"""

import os

import numpy as np
import pytest

import ocfem_sivra


def bits(values):
    """The 64-bit patterns of an array of doubles, for comparisons to the last bit."""
    return np.ascontiguousarray(values, dtype=np.float64).view(np.uint64)


@pytest.fixture(scope="session")
def library():
    return ocfem_sivra.default_library()


@pytest.fixture(scope="session")
def probe():
    path = os.environ.get("OCFEM_PROBE")
    if not path or not os.path.isfile(path):
        pytest.skip("OCFEM_PROBE names no ocfem-probe (the examples were not built)")
    return path
