"""What the binding raises. Every exception is a :class:`KVT2Error`; most
are also the built-in exception a program already catches for the same
trouble, so ``except ConnectionRefusedError`` and ``except TimeoutError``
work as they do for a plain socket:

- :class:`HostNotFound`: the name does not resolve (``socket.gaierror``);
- :class:`ConnectionRefused`: nothing listens on the instrument port (``ConnectionRefusedError``);
- :class:`ConnectTimeout`: no answer within the time-out (``TimeoutError``);
- :class:`ConnectFailed`: unreachable, or another socket error (``ConnectionError``);
- :class:`NotAnInstrument`: the port answers, but not as a KVT2 (``ConnectionError``);
- :class:`HandshakeTimeout`: ... because it stays silent (also ``TimeoutError``);
- :class:`ConnectionLost`: the instrument went away during a scan (``ConnectionError``);
- :class:`HandleError`: no free handle of the library's four (``RuntimeError``);
- :class:`ScanActive`: a second scan on one Instrument (``RuntimeError``);
- :class:`ConfigurationChanged`: another client changed the configuration;
- :class:`LibraryMismatch`: the library is another version (``ImportError``).
"""
from __future__ import annotations

import socket
from typing import Optional

from .status import STATUS_BASE as KVT2_STATUS_BASE, Status

__all__ = ["KVT2Error", "HostNotFound", "ConnectionRefused", "ConnectTimeout",
           "ConnectFailed", "NotAnInstrument", "HandshakeTimeout", "ConnectionLost",
           "HandleError", "ScanActive", "ConfigurationChanged", "LibraryMismatch"]


class KVT2Error(Exception):
    """A library call failed, or the binding found a fault of its own.

    Attributes:
        status: the value the export returned, ``KVT2_STATUS_BASE`` plus the
            library's status code (0x2000002 is success); None when no
            library call failed (the binding found the fault itself).
            Compare it with :class:`velkkvt2.Status` members.
        code: the library's status code (``status - KVT2_STATUS_BASE``), or None.
        text: the library's message text for ``status``, else the binding's.
        call: the name of the export that failed ("" when not a call).
    """

    def __init__(self, status: Optional[int], text: str, call: str = "",
                 message: Optional[str] = None) -> None:
        self.status: Optional[int] = _status(status)
        self.code: Optional[int] = None if status is None else status - KVT2_STATUS_BASE
        self.text: str = text
        self.call: str = call
        if message is None:
            where = f"{call}: " if call else ""
            number = "" if status is None else f" (0x{status & 0xFFFFFFFF:08X})"
            message = f"{where}{text}{number}"
        super().__init__(message)

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


def _status(value: Optional[int]) -> Optional[int]:
    """The status as a :class:`velkkvt2.Status` member when the table knows it."""
    if value is None:
        return None
    try:
        return Status(value)
    except ValueError:
        return value


class _HostError(KVT2Error):
    """A failure that concerns one instrument address."""

    def __init__(self, host: str, message: str, status: Optional[int] = None,
                 text: str = "", call: str = "") -> None:
        super().__init__(status, text or message, call, message)
        self.host: str = host
        """The instrument's host name or address as given."""


class HostNotFound(_HostError, socket.gaierror):
    """The instrument's host name does not resolve."""


class ConnectionRefused(_HostError, ConnectionRefusedError):
    """Nothing listens on the instrument's port at that address."""


class ConnectTimeout(_HostError, TimeoutError):
    """The address did not answer within the Instrument's ``timeout_ms``."""


class ConnectFailed(_HostError, ConnectionError):
    """The address is unreachable, or the connection failed for another reason
    that the system names in the message."""


class NotAnInstrument(_HostError, ConnectionError):
    """The port took the connection, but what answers is not a KVT2, or a
    KVT2 that refuses this client: the handshake failed."""


class HandshakeTimeout(NotAnInstrument, TimeoutError):
    """The port took the connection but gave no handshake within the time-out."""


class ConnectionLost(KVT2Error, ConnectionError):
    """The instrument stopped answering during a scan: the connection to
    ``host`` is gone. ``status`` and ``text`` are those of the failed probe.
    Close the Instrument and connect a new one to go on."""

    def __init__(self, host: str, status: Optional[int], text: str, call: str = "") -> None:
        super().__init__(status, text, call, f"connection to {host} lost")
        self.host: str = host


class HandleError(KVT2Error, RuntimeError):
    """No handle is free for a new connection: this process already has four
    open Instruments, or the explicitly requested handle is in use."""

    def __init__(self, message: str) -> None:
        super().__init__(None, message)


class ScanActive(KVT2Error, RuntimeError):
    """A scan was asked for while another scan of the same Instrument runs.
    The library hands out one stream of measurements per connection, so
    two scans would take each other's entries."""

    def __init__(self, message: str) -> None:
        super().__init__(None, message)


class ConfigurationChanged(KVT2Error):
    """The instrument's configuration is no longer the one this scan set:
    another client changed it, and the measurements that follow would carry
    the wrong labels. ``difference`` names the first field that differs."""

    def __init__(self, host: str, difference: str) -> None:
        super().__init__(None, difference, "",
                         f"the configuration of {host} was changed underneath this scan "
                         f"(another client?): {difference}")
        self.host: str = host
        self.difference: str = difference


class LibraryMismatch(KVT2Error, ImportError):
    """The shared library found is not the version this binding belongs to."""

    def __init__(self, message: str) -> None:
        super().__init__(None, message)
