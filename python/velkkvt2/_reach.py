"""A look at an instrument's address before the library connects to it, so
that a failed connect says why: the name does not resolve, nothing listens,
the address does not answer in time, or it is unreachable.
"""
from __future__ import annotations

import errno
import socket

from ._header import TCP_PORT
from .errors import ConnectFailed, ConnectionRefused, ConnectTimeout, HostNotFound

#: The TCP port of the instrument.
INSTRUMENT_PORT = TCP_PORT

_UNREACHABLE = {errno.EHOSTUNREACH, errno.ENETUNREACH, errno.EHOSTDOWN, errno.ENETDOWN}


def where(host: str) -> str:
    return f"{host}:{INSTRUMENT_PORT}"


def probe(host: str, timeout_s: float, timeout_ms: int) -> None:
    """Resolves ``host`` and opens (and closes at once) a TCP connection to
    the instrument's port within ``timeout_s``; raises the error that names
    the cause when that fails. ``timeout_ms`` is the limit as the user gave
    it, for the message."""
    try:
        found = socket.getaddrinfo(host, INSTRUMENT_PORT, socket.AF_INET, socket.SOCK_STREAM)
    except (socket.gaierror, UnicodeError):
        raise HostNotFound(host, f"cannot resolve host name '{host}'") from None
    address = str(found[0][4][0])
    try:
        with socket.create_connection((address, INSTRUMENT_PORT), timeout=max(timeout_s, 0.001)):
            pass
    except ConnectionRefusedError:
        raise ConnectionRefused(host, f"connection to {where(host)} refused: "
                                      "no instrument listens there") from None
    except socket.timeout:
        raise ConnectTimeout(host, f"no answer from {where(host)} within "
                                   f"{timeout_ms} ms (timeout_ms)") from None
    except OSError as exc:
        if exc.errno in _UNREACHABLE:
            raise ConnectFailed(host, f"{where(host)} is unreachable: {exc.strerror}") from None
        raise ConnectFailed(host, f"cannot connect to {where(host)}: {exc}") from None
