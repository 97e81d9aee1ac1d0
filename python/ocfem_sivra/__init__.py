"""Orthogonal-collocation data of one finite element on [0, 1], from the ocfem_sivra plug-in.

The package loads the shared library (``libocfem_sivra.so``, ``ocfem_sivra.dll``) with ctypes
and drives it through its six entry points, as a host program does; NumPy is its one
dependency.

>>> import ocfem_sivra
>>> element = ocfem_sivra.Element(2, "BOTH")     # n = 2 zeros and both end points
>>> element.nodes                                # 0, the Gauss-Legendre zeros, 1
array([0.        , 0.21132487, 0.78867513, 1.        ])
>>> element.A[0]                                 # d/dx of the four basis polynomials at 0
array([-7.        ,  8.19615242, -2.19615242,  1.        ])
>>> element.basis([0.25, 0.5]).shape             # x.shape + (N,)
(2, 4)

Contents
--------
Element
    One element: its parameters, nodes, matrices, weights and basis.
Library, default_library
    A loaded library; the one elements use unless they are given another.
Error
    The library refused a call (a ``ValueError``; ``Error.message`` is the library's text).
LibraryNotFound
    No usable library was found (an ``OSError`` naming where it looked).

Finding the library
-------------------
``Library(path)`` or ``Element(..., library=path)`` load the file given. Otherwise the file
named by the environment variable ``OCFEM_SIVRA_LIBRARY`` is loaded, else the library beside
the package (an installed copy), else the one the build made (the copy of the package in the
build tree, ``build/python``).

``__version__`` is the version of the build that made the package; the library itself has no
entry point for it.
"""

from ._element import Element
from ._errors import Error, LibraryNotFound
from ._library import ENVIRONMENT_VARIABLE, Library, candidates, default_library

try:
    from ._config import VERSION as __version__
except ImportError:  # a source tree that no build has configured
    __version__ = "unknown"

__all__ = ["Element", "Error", "Library", "LibraryNotFound", "default_library", "candidates",
           "ENVIRONMENT_VARIABLE", "__version__"]
