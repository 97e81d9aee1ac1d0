"""The two exceptions of the package."""

from __future__ import annotations

from typing import Optional, Sequence


class Error(ValueError):
    """The library refused a call.

    ``str(error)`` is the library's message followed by what was asked, for example
    ``invalid parameter for OCFEM Object ("alfa" = -2.0)``.

    Attributes
    ----------
    message : str
        The library's own message, exactly as it wrote it.
    request : str or None
        What the package asked for when the library refused: a parameter and its value, or a
        method's name.
    """

    def __init__(self, message: str, request: Optional[str] = None) -> None:
        self.message = message
        self.request = request
        super().__init__(f"{message} ({request})" if request else message)


class LibraryNotFound(OSError):
    """No usable ``ocfem_sivra`` library was found.

    The message names every place that was looked at, and for a file that exists but cannot
    be used, the loader's own answer.

    Attributes
    ----------
    tried : list of str
        The paths that were looked at, in order.
    """

    def __init__(self, message: str, tried: Sequence[str] = ()) -> None:
        self.tried = list(tried)
        super().__init__(message)
