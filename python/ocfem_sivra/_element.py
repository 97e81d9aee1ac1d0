"""One finite element on [0, 1]: its parameters, its results, its basis at any points."""

from __future__ import annotations

import ctypes
import math
import operator
import threading
import weakref
from typing import Any, Dict, Optional, Union

import numpy as np
from numpy.typing import ArrayLike, NDArray

from ._errors import Error
from ._library import METHODS, Call, Library, PathLike, library_for

_NULL = None


def _destroy(library: Library, slot: ctypes.c_void_p) -> None:
    library.eo_destroy_(ctypes.byref(slot), _NULL, _NULL)


class Element:
    """Orthogonal-collocation data of one finite element on [0, 1], from the plug-in.

    The nodes are the ``points`` zeros of the Jacobi polynomial for the weight
    ``x**beta * (1 - x)**alfa`` on [0, 1], with the end points ``boundary`` adds. Every result
    is read from the library through its entry points, when it is first asked for after a
    parameter changed.

    Parameters
    ----------
    points : int
        n, the number of interior nodes (zeros), at least 0.
    boundary : str, default "NONE"
        Which end points join the zeros: ``"NONE"``, ``"LOWER"`` (0), ``"UPPER"`` (0, as
        ``"LOWER"``), ``"BOTH"`` (0 and 1), or any other value the library takes.
    alfa, beta : float, default 0.0
        The exponents of ``1 - x`` and of ``x`` in the weight; above -1.
    accuracy : str, default "FULL"
        ``"FULL"`` (accurate to about a rounding at any size) or ``"STANDARD"`` (the library's
        fixed order of operations, bit for bit).
    symmetry : str, default "NONE"
        The library's "Symmetry" parameter, passed on only when it is not ``"NONE"``, so that a
        library without that parameter serves every other element.
    library : Library, str or os.PathLike, optional
        The library to use, or its path; by default the one `default_library` finds.

    Raises
    ------
    Error
        When the library refuses a parameter; its message is kept in ``Error.message``.
    LibraryNotFound
        When no library can be loaded.

    Attributes
    ----------
    points, boundary, alfa, beta, accuracy, symmetry
        The parameters. Setting one passes it to the library at once (a refused value raises
        `Error` and leaves the element as it was); the results are read again when next asked
        for.

    Examples
    --------
    >>> element = Element(2, "BOTH")
    >>> element.nodes
    array([0.        , 0.21132487, 0.78867513, 1.        ])
    >>> element.basis([0.25, 0.5]).shape
    (2, 4)
    """

    def __init__(self, points: int, boundary: str = "NONE", alfa: float = 0.0,
                 beta: float = 0.0, accuracy: str = "FULL", symmetry: str = "NONE", *,
                 library: Union[Library, PathLike, None] = None) -> None:
        self._library = library_for(library)
        self._lock = threading.RLock()
        self._call = Call()
        self._slot = ctypes.c_void_p()
        self._handle = ctypes.byref(self._slot)
        self._library.eo_create_(self._handle, _NULL, _NULL)
        if not self._slot.value:
            raise MemoryError("the library could not create an element")
        self._finalizer = weakref.finalize(self, _destroy, self._library, self._slot)
        self._cache: Dict[str, NDArray[np.float64]] = {}
        self._ids: Dict[str, ctypes.c_int] = {}
        self._points = 0
        self._boundary = self._alfa = self._beta = self._accuracy = None  # type: Any
        self._symmetry = "NONE"
        self.points = points
        self.boundary = boundary
        self.alfa = alfa
        self.beta = beta
        self.accuracy = accuracy
        self.symmetry = symmetry

    # -- parameters -------------------------------------------------------------------------

    @property
    def points(self) -> int:
        """n, the number of interior nodes (the "InternalPoints" parameter)."""
        return self._points

    @points.setter
    def points(self, value: int) -> None:
        n = operator.index(value)
        real = float(n) if abs(n) < 2**62 else math.copysign(math.inf, n)
        self._set_real("InternalPoints", real, n)
        self._points = n

    @property
    def boundary(self) -> str:
        """Which end points join the zeros (the "Boundary" parameter)."""
        return self._boundary

    @boundary.setter
    def boundary(self, value: str) -> None:
        self._set_text("Boundary", value)
        self._boundary = value

    @property
    def alfa(self) -> float:
        """The exponent of ``1 - x`` in the weight (the "alfa" parameter)."""
        return self._alfa

    @alfa.setter
    def alfa(self, value: float) -> None:
        self._set_real("alfa", float(value), float(value))
        self._alfa = float(value)

    @property
    def beta(self) -> float:
        """The exponent of ``x`` in the weight (the "beta" parameter)."""
        return self._beta

    @beta.setter
    def beta(self, value: float) -> None:
        self._set_real("beta", float(value), float(value))
        self._beta = float(value)

    @property
    def accuracy(self) -> str:
        """``"FULL"`` or ``"STANDARD"`` (the "Accuracy" parameter)."""
        return self._accuracy

    @accuracy.setter
    def accuracy(self, value: str) -> None:
        self._set_text("Accuracy", value)
        self._accuracy = value

    @property
    def symmetry(self) -> str:
        """The "Symmetry" parameter; ``"NONE"`` is never passed to a library that has not had
        another value."""
        return self._symmetry

    @symmetry.setter
    def symmetry(self, value: str) -> None:
        if value == "NONE" and self._symmetry == "NONE":
            _text(value, "Symmetry")
            return
        self._set_text("Symmetry", value)
        self._symmetry = value

    @property
    def library(self) -> Library:
        """The library this element calls."""
        return self._library

    # -- results ----------------------------------------------------------------------------

    @property
    def size(self) -> int:
        """N, the number of nodes (the "NodalPoints" method)."""
        return int(self._result("NodalPoints")[0])

    @property
    def nodes(self) -> NDArray[np.float64]:
        """The N nodes in ascending order, shape (N,) (the "roots" method). Read-only."""
        return self._result("roots")

    @property
    def A(self) -> NDArray[np.float64]:
        """The first-derivative matrix, shape (N, N): ``A[i, j]`` is the derivative of basis
        polynomial j at node i (the "matrixA" method). Read-only."""
        return self._matrix("matrixA")

    @property
    def B(self) -> NDArray[np.float64]:
        """The second-derivative matrix, shape (N, N): ``B[i, j]`` is the second derivative of
        basis polynomial j at node i (the "matrixB" method). Read-only."""
        return self._matrix("matrixB")

    @property
    def weights(self) -> NDArray[np.float64]:
        """The quadrature weights, shape (N,): ``weights[j]`` is the integral over [0, 1] of
        basis polynomial j (the "weights" method). Read-only."""
        return self._result("weights")

    def basis(self, x: ArrayLike) -> NDArray[np.float64]:
        """The N Lagrange basis polynomials at the points x.

        Parameters
        ----------
        x : float or array_like
            The points, any shape; outside [0, 1] the polynomials extrapolate, and NaN gives
            NaN. An infinite point, or one where a value lies beyond the range of doubles,
            raises `Error` ("results exceed the range of doubles"), as do the derivatives.

        Returns
        -------
        ndarray
            Shape ``np.shape(x) + (N,)``: ``basis(x)[..., j]`` is basis polynomial j at x.
        """
        return self._at("Lagrange", x)

    def basis_derivative(self, x: ArrayLike) -> NDArray[np.float64]:
        """The first derivatives of the N basis polynomials at the points x.

        Parameters
        ----------
        x : float or array_like
            The points, any shape.

        Returns
        -------
        ndarray
            Shape ``np.shape(x) + (N,)``. At node i it is row i of `A`, bit for bit.
        """
        return self._at("LagrangeDerivative", x)

    def basis_second_derivative(self, x: ArrayLike) -> NDArray[np.float64]:
        """The second derivatives of the N basis polynomials at the points x.

        Parameters
        ----------
        x : float or array_like
            The points, any shape.

        Returns
        -------
        ndarray
            Shape ``np.shape(x) + (N,)``. At node i it is row i of `B`, bit for bit.
        """
        return self._at("LagrangeSecondDerivative", x)

    def close(self) -> None:
        """Frees the library's object now; the element cannot be used afterwards."""
        with self._lock:
            self._finalizer()

    def __enter__(self) -> "Element":
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        text = (f"Element({self._points!r}, boundary={self._boundary!r}, alfa={self._alfa!r}, "
                f"beta={self._beta!r}, accuracy={self._accuracy!r}")
        if self._symmetry != "NONE":
            text += f", symmetry={self._symmetry!r}"
        return text + ")"

    # -- calls ------------------------------------------------------------------------------

    def _alive(self) -> None:
        if not self._finalizer.alive:
            raise ValueError("the element is closed")

    def _set(self, name: str, reals: Any, texts: Any, shown: object) -> None:
        with self._lock:
            self._alive()
            self._cache.clear()
            self._library.eo_set_parameter_(self._handle, name.encode(), _NULL, _NULL, reals,
                                            texts, self._call.status_ref, self._call.message)
            self._call.check(f'"{name}" = {shown!r}')

    def _set_real(self, name: str, value: float, shown: object) -> None:
        real = ctypes.c_double(value)
        self._set(name, ctypes.byref(real), _NULL, shown)

    def _set_text(self, name: str, value: str) -> None:
        texts = (ctypes.c_char_p * 1)(_text(value, name))
        self._set(name, _NULL, texts, value)

    def _id(self, name: str) -> ctypes.c_int:
        """The method's identifier, from eo_check_method_, checked against the header's."""
        if name not in self._ids:
            method, inputs, outputs = ctypes.c_int(-1), ctypes.c_int(-1), ctypes.c_int(-1)
            self._library.eo_check_method_(self._handle, name.encode(), ctypes.byref(method),
                                           ctypes.byref(inputs), ctypes.byref(outputs),
                                           self._call.status_ref, self._call.message)
            self._call.check(f'method "{name}"')
            if method.value != METHODS[name]:
                raise Error(f"the library gives method '{name}' the identifier {method.value}")
            self._ids[name] = method
        return self._ids[name]

    def _length(self, name: str, method: ctypes.c_int) -> int:
        """The output length eo_method_details_ reports for the method."""
        inputs, length = ctypes.c_int(0), ctypes.c_int(-1)
        self._library.eo_method_details_(self._handle, name.encode(), ctypes.byref(method), _NULL,
                                         ctypes.byref(inputs), _NULL, _NULL, _NULL,
                                         ctypes.byref(length), _NULL, _NULL, _NULL,
                                         self._call.status_ref, self._call.message)
        self._call.check(f'method "{name}"')
        return length.value

    def _result(self, name: str) -> NDArray[np.float64]:
        """A method without input, read once after each change of a parameter."""
        with self._lock:
            self._alive()
            if name not in self._cache:
                method = self._id(name)
                out = np.empty(max(self._length(name, method), 0))
                self._library.eo_calc_(self._handle, name.encode(), ctypes.byref(method), _NULL,
                                       _NULL, _NULL, _NULL, _NULL, _NULL, _NULL, out.ctypes.data,
                                       _NULL, _NULL, self._call.status_ref, self._call.message)
                self._call.check(f'method "{name}"')
                out.flags.writeable = False
                self._cache[name] = out
            return self._cache[name]

    def _matrix(self, name: str) -> NDArray[np.float64]:
        flat = self._result(name)
        n = math.isqrt(flat.size)
        return flat.reshape((n, n), order="F")

    def _at(self, name: str, x: ArrayLike) -> NDArray[np.float64]:
        """A point method at every entry of x, one call each, into rows of one array."""
        points = np.asarray(x, dtype=np.float64)
        with self._lock:
            self._alive()
            method = self._id(name)
            n = max(self._length(name, method), 0)
            out = np.empty(points.shape + (n,))
            if out.size == 0:
                return out
            # Every argument a ctypes object, None or bytes: the prototype has no types.
            calc = self._library.eo_calc_untyped
            handle, text, method_ref = self._handle, name.encode(), ctypes.byref(method)
            status, status_ref, message = self._call.status, self._call.status_ref, self._call.message
            at, row = ctypes.c_double(), ctypes.c_void_p()
            at_ref = ctypes.byref(at)
            address, stride = out.ctypes.data, 8 * n
            for value in points.ravel().tolist():
                at.value = value
                row.value = address
                calc(handle, text, method_ref, _NULL, _NULL, _NULL, at_ref, _NULL, _NULL, _NULL,
                     row, _NULL, _NULL, status_ref, message)
                if status.value:
                    self._call.check(f'method "{name}" at x = {value!r}')
                address += stride
            return out


def _text(value: str, name: str) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f'"{name}" takes a text, not {type(value).__name__}')
    if "\0" in value:
        raise Error("a text holds a zero character", f'"{name}" = {value!r}')
    return value.encode("utf-8")
