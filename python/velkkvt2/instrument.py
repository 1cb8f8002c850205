"""One connection to a KVT2: :class:`Instrument` connects on a free handle of
the library's four, reads and sets the instrument's settings, and scans.

A scan takes the measurement entries the library hands out one at a time
and groups them into the datasets they came from: the library publishes the
entries of one dataset as a set and hands them out in order, so a scan that
starts on an empty hand-out (what an earlier scan left is read away first)
sees every set from its first entry.
"""
from __future__ import annotations

import atexit
import ctypes
import datetime as _dt
import threading
import time
import weakref
from types import TracebackType
from typing import Any, Callable, Iterator, List, Optional, Tuple, Type

from . import _records as R
from ._library import library, message
from ._reach import probe, where
from .configuration import (Attenuation, Averaging, InstrumentSettings, Revision, StdConfig,
                            SystemInfo, _text, _uint, difference)
from .errors import (ConfigurationChanged, ConnectionLost, ConnectTimeout, HandleError,
                     HandshakeTimeout, KVT2Error, NotAnInstrument, ScanActive)
from .measurement import Dataset, Measurement
from .rf import DEFAULT_Z0_OHM, valid_reference
from .status import Status

__all__ = ["Instrument", "finalize", "NUM_HANDLES", "NO_DATA", "NOT_CONNECTED"]

#: Return value of a poll when no measurement is waiting.
NO_DATA = Status.NO_DATA
#: Return value of a call on a handle without a connection.
NOT_CONNECTED = Status.NOT_CONNECTED
#: Handles the library has: an Instrument takes one of 0..NUM_HANDLES-1.
NUM_HANDLES = 4
#: The most entries the library hands out per dataset.
MAX_ENTRIES = 48
#: While data flows, a scan reads the instrument's configuration back this
#: often (seconds), so that another client's change is noticed even when its
#: datasets reach us.
CONFIG_CHECK_S = 2.0
#: How long (seconds) the instrument may take to hold a configuration just
#: set, and how often it is read back meanwhile.
SETTINGS_TAKEN_S, SETTINGS_RECHECK_S = 2.0, 0.1
#: The library waits this long (seconds) for each step of the handshake,
#: whatever time-out the connect is given; a refusal comes back well within it.
LIBRARY_HANDSHAKE_WAIT_S = 3.0
#: The library pauses this long (seconds) after the TCP connection, before
#: its handshake.
LIBRARY_SETTLE_S = 1.0


class _HandlePool:
    """The library's four handles, shared by every Instrument of the process."""

    def __init__(self, count: int) -> None:
        self._count = count
        self._taken: set[int] = set()
        self._lock = threading.Lock()

    def take(self, wanted: Optional[int]) -> int:
        with self._lock:
            if wanted is not None:
                if wanted in self._taken:
                    raise HandleError(f"handle {wanted} is in use by another Instrument")
                self._taken.add(wanted)
                return wanted
            for handle in range(self._count):
                if handle not in self._taken:
                    self._taken.add(handle)
                    return handle
        raise HandleError(f"all {self._count} handles are in use; close an Instrument first")

    def give(self, handle: int) -> None:
        with self._lock:
            self._taken.discard(handle)


_HANDLES = _HandlePool(NUM_HANDLES)

# The Instruments of this process that are scanning.
_SCANNING: "weakref.WeakSet[Instrument]" = weakref.WeakSet()
_SCANNING_LOCK = threading.Lock()


class _Connect(threading.Thread):
    """One connect: the look at the address, then the library's connect (its
    pause and its handshake), in a thread of its own so that the caller can
    stop waiting at the time-out. A connect given up on finishes here: a
    connection that still comes about is closed again, and the handle goes
    back to the pool only when the library has let go of it."""

    pending: "set[_Connect]" = set()

    def __init__(self, lib: ctypes.CDLL, handle: int, host: str, timeout_ms: int) -> None:
        super().__init__(name=f"velkkvt2-connect-{handle}", daemon=True)
        self.lib, self.handle, self.host, self.timeout_ms = lib, handle, host, timeout_ms
        self.changed = threading.Condition()
        self.started_at = time.monotonic()
        self.handshake_at: Optional[float] = None
        self.done = False
        self.abandoned = False
        self.error: Optional[BaseException] = None
        self.handshake_s = 0.0

    def deadline(self) -> float:
        """Until when the caller waits: the time-out from the start for the
        look at the address, then the library's pause after the TCP
        connection plus the time-out for the handshake."""
        limit_s = self.timeout_ms / 1000.0
        if self.handshake_at is None:
            return self.started_at + limit_s
        return self.handshake_at + LIBRARY_SETTLE_S + limit_s

    def run(self) -> None:
        try:
            probe(self.host, self.started_at + self.timeout_ms / 1000.0 - time.monotonic(),
                  self.timeout_ms)
            with self.changed:
                self.handshake_at = time.monotonic()
                self.changed.notify_all()
            try:
                self.lib.kvt2dll_connectTCPIP(self.handle, self.host.encode("idna"),
                                              self.timeout_ms)
            finally:
                self.handshake_s = time.monotonic() - self.handshake_at
        except BaseException as exc:  # handed to the caller
            self.error = exc
        with self.changed:
            self.done = True
            self.changed.notify_all()
            abandoned = self.abandoned
        if abandoned:
            self._release()
            _Connect.pending.discard(self)

    def wait(self) -> bool:
        """Waits until the connect ends (True) or its deadline passes; then it
        is given up on (False) and ends on its own. Interrupted (Ctrl-C), it
        is given up on as well, or undone when it had just succeeded."""
        try:
            with self.changed:
                while not self.done:
                    left = self.deadline() - time.monotonic()
                    if left <= 0:
                        self._abandon()
                        return False
                    self.changed.wait(left)
                return True
        except BaseException:
            with self.changed:
                if not self.done:
                    self._abandon()
                    raise
            self._release()
            raise

    def _release(self) -> None:
        # the connect is over and nobody takes its handle: undo it if it
        # succeeded and give the handle back
        if self.error is None:
            try:
                self.lib.kvt2dll_disconnect(self.handle)
            except KVT2Error:
                pass
        _HANDLES.give(self.handle)

    def _abandon(self) -> None:
        # under self.changed: the thread cleans up when it ends
        self.abandoned = True
        _Connect.pending.add(self)


@atexit.register
def _finish_connects() -> None:
    # the library must not be unloaded under a connect that is still running
    for pending in list(_Connect.pending):
        pending.join(LIBRARY_HANDSHAKE_WAIT_S * 3)


class Instrument:
    """One connection to a KVT2.

    The connection takes a free handle of the library's four (0..3) in
    :meth:`connect` and gives it back in :meth:`close`; a fifth open
    Instrument raises :class:`HandleError`. Use it as a context manager: the
    connection closes (and a running scan stops) when the block ends, also
    on an exception. One Instrument is used from one thread at a time, and
    runs one scan at a time.

    Args:
        host: the instrument's host name or IPv4 address (on the instrument's TCP port).
        handle: None (the default) takes a free handle; an explicit 0..3 is
            for programs that share the library with other code that picks
            handles itself.
        timeout_ms: how long in ms :meth:`connect` waits for each answer of
            the instrument: resolving the host name and the TCP connection
            to its port, together, within ``timeout_ms``; then the library's
            handshake within ``timeout_ms`` after the library's fixed 1 s
            pause. It does not bound later calls; those end on the
            library's own time-outs.
        library_path: the library file to load instead of searching for it.
        z0_ohm: reference impedance in ohms of the measurements' derived
            values (Γ, VSWR, return and mismatch loss), a number above 0.
    """

    def __init__(self, host: str, handle: Optional[int] = None, timeout_ms: int = 2000,
                 library_path: Optional[str] = None, z0_ohm: float = DEFAULT_Z0_OHM) -> None:
        if handle is not None and not 0 <= handle < NUM_HANDLES:
            raise ValueError("handle must be 0 to 3")
        if not valid_reference(z0_ohm):
            raise ValueError(f"z0_ohm must be a finite number above 0: {z0_ohm!r}")
        if (isinstance(timeout_ms, bool) or not isinstance(timeout_ms, (int, float))
                or not 1 <= timeout_ms < 2 ** 31):
            raise ValueError(f"timeout_ms must be a number of ms, 1 or more: {timeout_ms!r}")
        self.z0_ohm: float = float(z0_ohm)
        """Reference impedance of the measurements' derived values, in ohms."""
        self.host: str = host
        """The instrument's host name or address."""
        self.timeout_ms: int = int(timeout_ms)
        """How long :meth:`connect` waits for each answer, in ms."""
        self.handle: Optional[int] = handle
        """The library handle in use while connected (None before, when taken
        automatically)."""
        self._wanted = handle
        self._lib = library(library_path)
        self._connected = False
        self._scanning = False
        self._settings: Optional[InstrumentSettings] = None
        self._pending_avg: Optional[R.KVT2_AvgConfig] = None
        self._set_size = 1
        self._scan_owner: Optional[object] = None

    # -- connection -------------------------------------------------------
    def connect(self) -> "Instrument":
        """Opens the connection on a free handle; returns self. Takes at
        least a second: the library pauses for 1 s after the TCP connection
        before its handshake.

        Raises, each also a :class:`KVT2Error`: :class:`HostNotFound` (an
        ``OSError``) when the name does not resolve, :class:`ConnectionRefused`
        when nothing listens, :class:`ConnectTimeout` when the address gives
        no answer within ``timeout_ms``, :class:`ConnectFailed` when it is
        unreachable, :class:`NotAnInstrument` when the port answers but the
        handshake fails (:class:`HandshakeTimeout` when it stays silent)."""
        if self._connected:
            return self
        handle = _HANDLES.take(self._wanted)
        attempt = _Connect(self._lib, handle, self.host, self.timeout_ms)
        attempt.start()
        if not attempt.wait():
            # the attempt gives the handle back when it ends
            raise self._timed_out(attempt)
        if attempt.error is not None:
            _HANDLES.give(handle)
            raise self._failed(attempt.error, attempt.handshake_s)
        self.handle, self._connected = handle, True
        self._settings, self._pending_avg, self._set_size = None, None, 1
        return self

    def _timed_out(self, attempt: _Connect) -> KVT2Error:
        if attempt.handshake_at is not None:
            return HandshakeTimeout(
                self.host, f"{where(self.host)} took the connection but gave no KVT2 handshake "
                f"within {self.timeout_ms} ms (not a KVT2, or it does not answer)")
        return ConnectTimeout(self.host, f"no answer from {where(self.host)} within "
                                         f"{self.timeout_ms} ms (timeout_ms)")

    def _failed(self, error: BaseException, handshake_s: float) -> BaseException:
        if not isinstance(error, KVT2Error) or error.call != "kvt2dll_connectTCPIP":
            return error
        # the port took the connection, so the handshake failed: the peer
        # stayed silent for the library's whole wait, or it refused
        if handshake_s >= LIBRARY_HANDSHAKE_WAIT_S:
            return HandshakeTimeout(
                self.host, f"{where(self.host)} took the connection but gave no KVT2 handshake "
                f"within {LIBRARY_HANDSHAKE_WAIT_S:g} s (not a KVT2, or it does not answer): "
                f"{error.text}", error.status, error.text, error.call)
        return NotAnInstrument(
            self.host, f"{where(self.host)} refused the KVT2 handshake (not a KVT2, or it "
            f"refuses this client): {error.text}", error.status, error.text, error.call)

    @property
    def connected(self) -> bool:
        """True between a successful :meth:`connect` and :meth:`close`."""
        return self._connected

    def close(self) -> None:
        """Stops a running scan, closes the connection and frees the handle.
        Raises KVT2Error if the library refuses the disconnect (the handle is
        freed all the same)."""
        if not self._connected:
            return
        if self._scanning:
            self._quietly(self.stop)
        handle = self._h("kvt2dll_disconnect")
        self._connected = False
        self.handle = self._wanted
        try:
            self._lib.kvt2dll_disconnect(handle)
        finally:
            _HANDLES.give(handle)

    def __enter__(self) -> "Instrument":
        return self.connect()

    def __exit__(self, exc_type: Optional[Type[BaseException]], exc: Optional[BaseException],
                 tb: Optional[TracebackType]) -> None:
        if exc_type is None:
            self.close()
        else:
            # the exception that ended the block is the one to see
            self._quietly(self.close)

    def __del__(self) -> None:
        try:
            if self._connected:
                self._quietly(self.close)
        except Exception:
            pass

    @staticmethod
    def _quietly(call: Callable[[], Any]) -> None:
        try:
            call()
        except KVT2Error:
            pass

    def _h(self, call: str) -> int:
        """The handle for a call; a closed Instrument answers as the library
        answers for a free handle."""
        if not self._connected or self.handle is None:
            raise KVT2Error(NOT_CONNECTED, message(NOT_CONNECTED), call)
        return self.handle

    # -- identity and clock ----------------------------------------------
    def revision(self) -> Revision:
        """The instrument's revision, as it reported it at connect."""
        rec = R.KVT2_Revision()
        self._lib.kvt2dll_getKVT2Revision(self._h("kvt2dll_getKVT2Revision"),
                                          ctypes.byref(rec))
        return Revision._from(rec)

    def system_info(self, component: int = 0) -> SystemInfo:
        """Identification texts of component 0, 1 or 2."""
        rec = R.KVT2_SystemInfo(component=component)
        self._lib.kvt2dll_getSystemInfo(self._h("kvt2dll_getSystemInfo"), ctypes.byref(rec))
        return SystemInfo(component, _text(rec.firstText), _text(rec.secondText),
                          _text(rec.thirdText))

    @property
    def clock(self) -> _dt.datetime:
        """The instrument's clock (local time, naive datetime). The library
        sets it to the computer's local time at connect."""
        rec = R.VCT_datetime()
        self._lib.kvt2dll_getSystemTime(self._h("kvt2dll_getSystemTime"), ctypes.byref(rec))
        return _dt.datetime(rec.year, rec.month, rec.day, rec.hour, rec.minute,
                            rec.second, rec.millisecond * 1000 + rec.microsecond)

    @clock.setter
    def clock(self, when: _dt.datetime) -> None:
        rec = R.VCT_datetime(when.year, when.month, when.day, when.hour, when.minute,
                             when.second, when.microsecond // 1000,
                             when.microsecond % 1000)
        self._lib.kvt2dll_setSystemTime(self._h("kvt2dll_setSystemTime"), ctypes.byref(rec))

    def check_connection(self) -> None:
        """Asks the instrument for its clock; raises :class:`ConnectionLost`
        when it does not answer."""
        try:
            self.clock
        except KVT2Error as exc:
            raise ConnectionLost(self.host, exc.status, exc.text, exc.call) from None

    # -- attenuation and averaging ----------------------------------------
    def default_attenuation(self) -> Attenuation:
        """The library's default attenuation (equal to ``Attenuation()``)."""
        rec = R.KVT_attn()
        self._lib.kvt2dll_initAttenuation(self._h("kvt2dll_initAttenuation"),
                                          ctypes.byref(rec))
        return Attenuation._from(rec)

    @property
    def attenuation(self) -> Attenuation:
        """The instrument's input attenuation; setting it sends it at once."""
        rec = R.KVT_attn()
        self._lib.kvt2dll_getAttenuation(self._h("kvt2dll_getAttenuation"), ctypes.byref(rec))
        return Attenuation._from(rec)

    @attenuation.setter
    def attenuation(self, value: Attenuation) -> None:
        self._lib.kvt2dll_setAttenuation(self._h("kvt2dll_setAttenuation"),
                                         ctypes.byref(value._to()))

    @property
    def averaging(self) -> Averaging:
        """The instrument's averaging. A new setting is sent with the next
        :meth:`configure`, so reading it back before then gives the old one;
        a configure without one keeps the instrument's averaging."""
        rec = R.KVT2_AvgConfig()
        self._lib.kvt2dll_getAvgConfig(self._h("kvt2dll_getAvgConfig"), ctypes.byref(rec))
        return Averaging(rec.IsEnabled == 1, rec.WinSize)

    @averaging.setter
    def averaging(self, value: Averaging) -> None:
        rec = R.KVT2_AvgConfig(IsEnabled=int(bool(value.enabled)),
                               WinSize=_uint(value.window, "window"))
        self._lib.kvt2dll_setAvgConfig(self._h("kvt2dll_setAvgConfig"), ctypes.byref(rec))
        self._pending_avg = rec

    # -- standard configuration -------------------------------------------
    def _config_call(self, name: str) -> StdConfig:
        s = InstrumentSettings.empty()
        getattr(self._lib, name)(self._h(name), ctypes.byref(s.std), s.funds, s.states)
        return StdConfig._from(s.std, s.funds, s.states)

    def default_config(self) -> StdConfig:
        """The library's default standard configuration (equal to ``StdConfig()``)."""
        return self._config_call("kvt2dll_initStdConfig")

    def config(self) -> StdConfig:
        """The standard configuration the instrument holds now."""
        return self._config_call("kvt2dll_getStdConfig")

    def configure(self, cfg: StdConfig) -> int:
        """Checks and sends a configuration, with the averaging last given to
        :attr:`averaging` (else the instrument's own, unchanged), and waits
        until the instrument holds it; returns the number of measurements
        each dataset yields. Takes about half a second: the library waits
        for the instrument to restart. Raises :class:`KVT2Error` when the
        library refuses the configuration or the instrument does not take
        it within 2 s."""
        std, funds, states = cfg._to()
        avg = self._pending_avg if self._pending_avg is not None else self._read_avg()
        return self._apply(InstrumentSettings(std, funds, states, avg))

    def _read_avg(self) -> R.KVT2_AvgConfig:
        rec = R.KVT2_AvgConfig()
        self._lib.kvt2dll_getAvgConfig(self._h("kvt2dll_getAvgConfig"), ctypes.byref(rec))
        rec.IsEnabled = 1 if rec.IsEnabled == 1 else 0
        return rec

    def _read_settings(self, defaults_first: bool = False) -> InstrumentSettings:
        """The instrument's configuration and averaging now. With
        ``defaults_first`` the fundamentals it does not use hold the library's
        defaults, so that the records can be set again as they are."""
        s = InstrumentSettings.empty()
        if defaults_first:
            self._lib.kvt2dll_initStdConfig(self._h("kvt2dll_initStdConfig"),
                                            ctypes.byref(s.std), s.funds, s.states)
        self._lib.kvt2dll_getStdConfig(self._h("kvt2dll_getStdConfig"), ctypes.byref(s.std),
                                       s.funds, s.states)
        s.avg = self._read_avg()
        return s

    def _apply(self, s: InstrumentSettings) -> int:
        """Sets the records: the library takes a standard configuration only
        right after handing out its defaults, and sends the averaging with it."""
        self.default_config()
        self._lib.kvt2dll_setAvgConfig(self._h("kvt2dll_setAvgConfig"), ctypes.byref(s.avg))
        # what the instrument holds is open until it reads back as set
        self._settings = None
        self._lib.kvt2dll_setStdConfig(self._h("kvt2dll_setStdConfig"), ctypes.byref(s.std),
                                       s.funds, s.states)
        self._pending_avg = None
        self._await_settings(s)
        self._settings = s
        n = ctypes.c_int()
        self._lib.kvt2dll_getStdNumMeasurements(self._h("kvt2dll_getStdNumMeasurements"),
                                                ctypes.byref(n))
        self._set_size = min(max(n.value, 1), MAX_ENTRIES)
        return n.value

    def _await_settings(self, wanted: InstrumentSettings) -> None:
        """Waits until the instrument holds ``wanted``: it receives a
        configuration when the library restarts its polling, after the call
        that set it returned. Raises when it has not taken it within
        SETTINGS_TAKEN_S, so that a scan never compares with settings the
        instrument never had."""
        deadline = time.monotonic() + SETTINGS_TAKEN_S
        while True:
            refused = difference(wanted, self._read_settings())
            if not refused:
                return
            if time.monotonic() >= deadline:
                raise KVT2Error(None, f"the instrument at {self.host} did not take the "
                                      f"configuration: {refused}")
            time.sleep(SETTINGS_RECHECK_S)

    def _settings_for_scan(self) -> InstrumentSettings:
        """The settings a scan runs with. Without a :meth:`configure` on this
        connection the library would start the instrument with an empty
        configuration and hand out nothing; the instrument's own is read and
        set again unchanged instead, as the kvt2 tool does."""
        if self._settings is None:
            held = self._read_settings(defaults_first=True)
            if held.std.NumFunds == 0:
                raise KVT2Error(None, f"the instrument at {self.host} has no fundamental "
                                      "configured: give one with configure()")
            self._apply(held)
        assert self._settings is not None
        return self._settings

    def _check_settings(self, wanted: InstrumentSettings) -> None:
        """Raises :class:`ConfigurationChanged` when the instrument no longer
        holds ``wanted``, :class:`ConnectionLost` when it does not answer."""
        try:
            held = self._read_settings()
        except KVT2Error as exc:
            raise ConnectionLost(self.host, exc.status, exc.text, exc.call) from None
        changed = difference(wanted, held)
        if changed:
            raise ConfigurationChanged(self.host, changed)

    # -- scanning ---------------------------------------------------------
    def start(self) -> None:
        """Starts scanning; fetch the measurements with :meth:`read`. Without
        a :meth:`configure` on this connection the instrument's own
        configuration is set again unchanged first."""
        self._settings_for_scan()
        self._lib.kvt2dll_startScan(self._h("kvt2dll_startScan"))
        self._scanning = True
        with _SCANNING_LOCK:
            _SCANNING.add(self)

    def stop(self) -> None:
        """Stops scanning. The library's hand-out is one for the process: a
        stop pauses it for every handle, so the scans of the other
        Instruments of this process are started again on their handles."""
        self._scanning = False
        with _SCANNING_LOCK:
            _SCANNING.discard(self)
            others = [i for i in _SCANNING if i._connected and i.handle is not None]
        self._lib.kvt2dll_stopScan(self._h("kvt2dll_stopScan"))
        for other in others:
            try:
                self._lib.kvt2dll_startScan(other.handle)
            except KVT2Error:
                pass  # that scan finds out for itself, through its probe

    def _read_raw(self) -> Optional[Tuple[R.KVT2_DatasetHeader, R.KVT2_Measurement]]:
        hdr, m = R.KVT2_DatasetHeader(), R.KVT2_Measurement()
        status = self._lib.kvt2dll_getStdSingleDataset(
            self._h("kvt2dll_getStdSingleDataset"), ctypes.byref(hdr), ctypes.byref(m))
        if status == NO_DATA:
            return None
        if status != R.KVT2_SUCCESS:
            raise KVT2Error(status, message(status), "kvt2dll_getStdSingleDataset")
        return hdr, m

    def read(self) -> Optional[Measurement]:
        """The next measurement entry, or None when none is waiting."""
        got = self._read_raw()
        return None if got is None else Measurement._from(got[0], got[1], self.z0_ohm)

    def _drain(self) -> None:
        """Reads away what the hand-out still holds: the rest of a set an
        earlier scan left part-way, or a whole set published before it stopped."""
        for _ in range(2 * MAX_ENTRIES + 1):
            if self._read_raw() is None:
                return

    def scan(self, count: Optional[int] = None, duration: Optional[float] = None,
             poll_interval: float = 0.001,
             probe_after: Optional[float] = None) -> Iterator[Measurement]:
        """Starts scanning and yields the measurements of ``count`` datasets,
        or of the datasets of ``duration`` seconds (whichever ends first; for
        ever when neither is given), each dataset's measurements one after
        another. See :meth:`scan_datasets` for what a scan does."""
        datasets = self.scan_datasets(count, duration, poll_interval, probe_after)
        return self._measurements(datasets)

    @staticmethod
    def _measurements(datasets: Iterator[Dataset]) -> Iterator[Measurement]:
        try:
            for ds in datasets:
                yield from ds.measurements
        finally:
            close = getattr(datasets, "close", None)
            if close is not None:
                close()

    def scan_datasets(self, count: Optional[int] = None, duration: Optional[float] = None,
                      poll_interval: float = 0.001,
                      probe_after: Optional[float] = None) -> Iterator[Dataset]:
        """Starts scanning and yields whole datasets until ``count`` datasets
        or ``duration`` seconds (whichever comes first; for ever when neither
        is given). Scanning stops when the generator ends or is closed (a
        ``break`` out of its loop closes it).

        A scan yields only datasets taken after it started, each from its
        first measurement. Without a :meth:`configure` on this connection it
        sets the instrument's own configuration again unchanged. One scan
        runs at a time: a second one raises :class:`ScanActive`.

        The configuration is read back every 2 s and whenever data stops;
        when another client has changed it, :class:`ConfigurationChanged`
        is raised. When no measurement has come for ``probe_after`` seconds
        (default: five update intervals, at least 1 s) the connection is
        probed; if the instrument does not answer, :class:`ConnectionLost` is
        raised. ``poll_interval`` is the pause in seconds between empty polls.
        """
        for name, value in (("count", count), ("duration", duration)):
            if value is not None and (isinstance(value, bool) or value < 0):
                raise ValueError(f"{name} must be 0 or more, not {value!r}")
        self._refuse_second_scan()
        return self._scan(count, duration, poll_interval, probe_after)

    def _refuse_second_scan(self) -> None:
        if self._scan_owner is not None:
            raise ScanActive(
                f"a scan of {self.host} is already running on this Instrument: end it first "
                "(leave its loop, or close() its generator); two scans would take each "
                "other's measurements")

    def _scan(self, count: Optional[int], duration: Optional[float], poll_interval: float,
              probe_after: Optional[float]) -> Iterator[Dataset]:
        self._refuse_second_scan()
        owner = self._scan_owner = object()
        ended = False
        try:
            wanted = self._settings_for_scan()
            interval_s = max(int(wanted.std.DataUpdateRate), 2) / 1000.0
            quiet_limit = probe_after if probe_after is not None else max(1.0, 5 * interval_s)
            size = self._set_size
            self._drain()
            self.start()
            deadline = None if duration is None else time.monotonic() + duration
            taken = 0
            entries: List[Measurement] = []
            first: Optional[R.KVT2_DatasetHeader] = None
            last_data = last_check = time.monotonic()
            while count is None or taken < count:
                now = time.monotonic()
                if not entries and deadline is not None and now >= deadline:
                    break
                if now - last_check >= CONFIG_CHECK_S:
                    self._check_settings(wanted)
                    last_check = now
                got = self._read_raw()
                if got is None:
                    if now - last_data >= quiet_limit:
                        self.check_connection()
                        self._check_settings(wanted)
                        last_data = last_check = time.monotonic()
                    time.sleep(poll_interval)
                    continue
                last_data = now
                hdr, m = got
                if first is None:
                    first = hdr
                # every entry of a set carries the header of its first one
                entries.append(Measurement._from(first, m, self.z0_ohm))
                if len(entries) == size:
                    yield Dataset(entries[0].time, first.flags, entries[0].fund_status,
                                  entries)
                    taken += 1
                    entries, first = [], None
            ended = True
        finally:
            if self._connected:
                if ended:
                    self.stop()
                else:
                    # an error or an abandoned generator: keep the first exception
                    self._quietly(self.stop)
                self._quietly(self._drain)
            if self._scan_owner is owner:
                self._scan_owner = None


def finalize() -> None:
    """Closes every connection the library holds (also those of open
    Instruments, which then answer as not connected until reconnected)."""
    library().kvt2dll_finalize()
