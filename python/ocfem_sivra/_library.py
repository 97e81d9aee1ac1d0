"""Finding and loading the plug-in, and calling its six entry points with ctypes.

Every argument of an entry point is an address; the prototypes below declare each one as
``c_void_p``, so that a call passes ``None``, an integer address, a ``bytes`` text or a
``ctypes.byref`` of a slot.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from typing import Dict, List, Optional, Union

from ._errors import Error, LibraryNotFound

#: The environment variable that names the library to load.
ENVIRONMENT_VARIABLE = "OCFEM_SIVRA_LIBRARY"

#: Room for a message, the terminating zero included, and the status of a failed call.
MESSAGE_SIZE = 1024
STATUS_FAILED = 2

#: The method identifiers of the library, as ``eo_check_method_`` hands them out.
METHODS = {
    "roots": 0,
    "InternalPoints": 1,
    "matrixA": 2,
    "matrixB": 3,
    "Lagrange": 4,
    "NodalPoints": 5,
    "weights": 6,
    "LagrangeDerivative": 7,
    "LagrangeSecondDerivative": 8,
}

_ENTRY_POINTS = {
    "eo_create_": 3,
    "eo_destroy_": 3,
    "eo_set_parameter_": 8,
    "eo_check_method_": 7,
    "eo_method_details_": 14,
    "eo_calc_": 15,
}

PathLike = Union[str, os.PathLike]


def file_names() -> List[str]:
    """The library's file names on this platform, in the order they are tried in a folder."""
    if sys.platform == "win32" or sys.platform == "cygwin":
        return ["ocfem_sivra.dll", "libocfem_sivra.dll"]
    if sys.platform == "darwin":
        return ["libocfem_sivra.dylib"]
    return ["libocfem_sivra.so"]


def _build_tree_library() -> Optional[str]:
    """The library the build made, for the copy of the package in the build tree."""
    try:
        from . import _config
    except ImportError:
        return None
    return getattr(_config, "BUILD_LIBRARY", None) or None


def candidates(path: Optional[PathLike] = None) -> List[str]:
    """The files that are looked at, in order, when a library is loaded.

    Parameters
    ----------
    path : str or os.PathLike, optional
        A library file (or a folder holding one) that the caller names; when given, it is the
        only candidate.

    Returns
    -------
    list of str
        ``path`` alone when given; else the file named by the environment variable
        ``OCFEM_SIVRA_LIBRARY`` alone when it is set; else the library beside the package (an
        installed copy) and then the one the build made (the package in the build tree).
    """
    if path is not None:
        return _in_folder(os.fspath(path))
    named = os.environ.get(ENVIRONMENT_VARIABLE)
    if named:
        return _in_folder(named)
    here = os.path.dirname(os.path.abspath(__file__))
    found = [os.path.join(here, name) for name in file_names()]
    built = _build_tree_library()
    if built:
        found.append(built)
    return found


def _in_folder(path: str) -> List[str]:
    if os.path.isdir(path):
        return [os.path.join(path, name) for name in file_names()]
    return [path]


class Library:
    """One loaded ``ocfem_sivra`` library and its six entry points.

    Parameters
    ----------
    path : str or os.PathLike, optional
        The library file, or a folder that holds it. Without it, the file named by
        ``OCFEM_SIVRA_LIBRARY``, else the library beside the package, else the one the build
        made.

    Raises
    ------
    LibraryNotFound
        When no candidate exists, or one exists but cannot be loaded or lacks an entry point;
        the message names every place looked at.

    Attributes
    ----------
    path : str
        The file that was loaded.
    """

    def __init__(self, path: Optional[PathLike] = None) -> None:
        tried = candidates(path)
        existing = [p for p in tried if os.path.isfile(p)]
        if not existing:
            where = "\n  ".join(tried) if tried else "(nowhere)"
            raise LibraryNotFound(
                "the ocfem_sivra library was not found; looked at:\n  " + where +
                f"\nname the file with {ENVIRONMENT_VARIABLE} or ocfem_sivra.Library(path)",
                tried)
        self.path = os.path.abspath(existing[0])
        try:
            self._dll = ctypes.CDLL(self.path)
        except OSError as error:
            raise LibraryNotFound(f"cannot load {self.path}: {error}", tried) from error
        for name, count in _ENTRY_POINTS.items():
            try:
                function = getattr(self._dll, name)
            except AttributeError:
                raise LibraryNotFound(f"{self.path} has no entry point {name}", tried) from None
            function.argtypes = [ctypes.c_void_p] * count
            function.restype = None
            setattr(self, name, function)
        # The point methods' loop calls eo_calc_ through a prototype without argument types,
        # passing ctypes objects alone (never a bare integer): a third less time a call.
        self.eo_calc_untyped = self._dll["eo_calc_"]
        self.eo_calc_untyped.restype = None

    def __repr__(self) -> str:
        return f"ocfem_sivra.Library({self.path!r})"


class Call:
    """The status and message slots of one object's calls, and the checks after them."""

    def __init__(self) -> None:
        self.status = ctypes.c_int(0)
        self.message = ctypes.create_string_buffer(MESSAGE_SIZE)
        self.status_ref = ctypes.byref(self.status)

    def clear(self) -> None:
        self.status.value = 0
        self.message.value = b""

    def check(self, request: str) -> None:
        """Raises `Error` with the library's message when the last call failed."""
        if self.status.value != 0:
            message = self.message.value.decode("utf-8", errors="replace")
            self.clear()
            raise Error(message, request)


_default: Optional[Library] = None
_default_lock = threading.Lock()


def default_library() -> Library:
    """The library that elements load when they are not given one, loaded once.

    Returns
    -------
    Library
        Found as `Library` without a path finds it.
    """
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def library_for(library: Union[Library, PathLike, None]) -> Library:
    """A `Library` from what an element was given: one, a path, or ``None`` (the default)."""
    if library is None:
        return default_library()
    if isinstance(library, Library):
        return library
    return _loaded(os.fspath(library))


_by_path: Dict[str, Library] = {}


def _loaded(path: str) -> Library:
    with _default_lock:
        key = os.path.abspath(path)
        if key not in _by_path:
            _by_path[key] = Library(path)
        return _by_path[key]
