"""Python binding of VelkKVT2API: drive a KVT2 RF instrument from Python.

Standard library only: the binding loads the shared library with ctypes and
calls its C exports. Typical use::

    import velkkvt2

    with velkkvt2.Instrument("192.0.2.10") as kvt:
        cfg = kvt.default_config()
        cfg.fundamentals[0].freq = 13_560_000
        kvt.configure(cfg)
        for m in kvt.scan(count=20):
            print(m.fund, m.harmonic, m.impedance, m.phase)

Every failing call raises :class:`KVT2Error`, carrying the library's status
value and its message text.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import datetime as _dt
import os
import time
from dataclasses import dataclass, field, fields
from pathlib import Path
from typing import Iterator, List, Optional

from . import _records as R
from ._records import KVT2_STATUS_BASE, KVT2_SUCCESS

__all__ = [
    "KVT2Error", "Instrument", "Attenuation", "Averaging", "Fundamental",
    "PulseState", "StdConfig", "Measurement", "Revision", "SystemInfo",
    "library", "library_revision", "message", "KVT2_STATUS_BASE",
    "NO_DATA", "finalize",
]

#: Return value of a poll when no measurement is waiting (status 23).
NO_DATA = KVT2_STATUS_BASE + 23

R.check_sizes()


class KVT2Error(Exception):
    """A library call failed.

    ``status`` is the value the export returned (``KVT2_STATUS_BASE`` plus
    the library's status code) and ``text`` the library's message for it.
    """

    def __init__(self, status: int, text: str, call: str = ""):
        self.status = status
        self.code = status - KVT2_STATUS_BASE
        self.text = text
        self.call = call
        where = f"{call}: " if call else ""
        super().__init__(f"{where}{text} (0x{status & 0xFFFFFFFF:08X})")


_lib: Optional[ctypes.CDLL] = None


def _candidates() -> List[str]:
    env = os.environ.get("VELKKVT2_LIBRARY")
    if env:
        return [env]
    here = Path(__file__).resolve().parent
    found = [str(p / "libVelkKVT2API.so") for p in
             (here, here.parent.parent / "build", Path.cwd() / "build", Path.cwd())]
    system = ctypes.util.find_library("VelkKVT2API")
    if system:
        found.append(system)
    return found


def _errcheck(result, func, args):
    """The one place where a non-success status becomes an exception."""
    if result != KVT2_SUCCESS:
        raise KVT2Error(result, message(result), func.__name__)
    return result


_SIGNATURES = {
    # name: (argument types, checked)
    "kvt2dll_getDLLRevision": ([ctypes.POINTER(R.KVT2_Revision)], True),
    "kvt2dll_connectTCPIP": ([ctypes.c_int, ctypes.c_char_p, ctypes.c_int], True),
    "kvt2dll_disconnect": ([ctypes.c_int], True),
    "kvt2dll_getKVT2Revision": ([ctypes.c_int, ctypes.POINTER(R.KVT2_Revision)], True),
    "kvt2dll_initAttenuation": ([ctypes.c_int, ctypes.POINTER(R.KVT_attn)], True),
    "kvt2dll_setAttenuation": ([ctypes.c_int, ctypes.POINTER(R.KVT_attn)], True),
    "kvt2dll_getAttenuation": ([ctypes.c_int, ctypes.POINTER(R.KVT_attn)], True),
    "kvt2dll_setAvgConfig": ([ctypes.c_int, ctypes.POINTER(R.KVT2_AvgConfig)], True),
    "kvt2dll_getAvgConfig": ([ctypes.c_int, ctypes.POINTER(R.KVT2_AvgConfig)], True),
    "kvt2dll_initStdConfig": ([ctypes.c_int, ctypes.POINTER(R.KVT2_StdConfig),
                               ctypes.POINTER(R.KVT2_Fundamental),
                               ctypes.POINTER(R.KVT2_State)], True),
    "kvt2dll_setStdConfig": ([ctypes.c_int, ctypes.POINTER(R.KVT2_StdConfig),
                              ctypes.POINTER(R.KVT2_Fundamental),
                              ctypes.POINTER(R.KVT2_State)], True),
    "kvt2dll_getStdConfig": ([ctypes.c_int, ctypes.POINTER(R.KVT2_StdConfig),
                              ctypes.POINTER(R.KVT2_Fundamental),
                              ctypes.POINTER(R.KVT2_State)], True),
    "kvt2dll_startScan": ([ctypes.c_int], True),
    "kvt2dll_stopScan": ([ctypes.c_int], True),
    "kvt2dll_getStdNumMeasurements": ([ctypes.c_int, ctypes.POINTER(ctypes.c_int)], True),
    # polled: "no data yet" is an answer, not an error, so the caller checks
    "kvt2dll_getStdSingleDataset": ([ctypes.c_int, ctypes.POINTER(R.KVT2_DatasetHeader),
                                     ctypes.POINTER(R.KVT2_Measurement)], False),
    "kvt2dll_setSystemTime": ([ctypes.c_int, ctypes.POINTER(R.VCT_datetime)], True),
    "kvt2dll_getSystemTime": ([ctypes.c_int, ctypes.POINTER(R.VCT_datetime)], True),
    "kvt2dll_getSystemInfo": ([ctypes.c_int, ctypes.POINTER(R.KVT2_SystemInfo)], True),
    "kvt2dll_getLastError": ([ctypes.POINTER(R.KVT2_ErrorInfo)], False),
    "kvt2dll_finalize": ([], True),
}


def library(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the shared library once (from ``path``, $VELKKVT2_LIBRARY, the
    build tree or the system's library path) and returns it."""
    global _lib
    if _lib is not None and path is None:
        return _lib
    tried = [path] if path else _candidates()
    errors = []
    for candidate in tried:
        try:
            lib = ctypes.CDLL(candidate)
            break
        except OSError as exc:
            errors.append(f"{candidate}: {exc}")
    else:
        raise OSError("libVelkKVT2API.so not found; set VELKKVT2_LIBRARY. Tried: "
                      + "; ".join(errors))
    for name, (argtypes, checked) in _SIGNATURES.items():
        func = getattr(lib, name)
        func.argtypes = argtypes
        func.restype = ctypes.c_int
        if checked:
            func.errcheck = _errcheck
    _lib = lib
    return lib


def message(status: int) -> str:
    """The library's message text for a status value (or a system code)."""
    info = R.KVT2_ErrorInfo(code=ctypes.c_int32(status).value)
    library().kvt2dll_getLastError(ctypes.byref(info))
    return info.text.decode("latin-1")


@dataclass(frozen=True)
class Revision:
    name: str
    major: int
    minor: int
    build: int

    @classmethod
    def _from(cls, rec: R.KVT2_Revision) -> "Revision":
        return cls(rec.name.decode("latin-1"), rec.major, rec.minor, rec.build)

    def __str__(self) -> str:
        return f"{self.name} {self.major}.{self.minor} build {self.build}"


def library_revision() -> Revision:
    rec = R.KVT2_Revision()
    library().kvt2dll_getDLLRevision(ctypes.byref(rec))
    return Revision._from(rec)


@dataclass(frozen=True)
class SystemInfo:
    component: int
    first: str
    second: str
    third: str


@dataclass
class Attenuation:
    """Input attenuation: automatic gain control and the two channels' dB."""
    auto: bool = True
    voltage: int = 6
    current: int = 6
    reset_delay: int = 10

    def _to(self) -> R.KVT_attn:
        return R.KVT_attn(int(self.auto), self.voltage, self.current, self.reset_delay)

    @classmethod
    def _from(cls, rec: R.KVT_attn) -> "Attenuation":
        return cls(bool(rec.IsAuto), rec.Voltage, rec.Current, rec.ResetDelay)


@dataclass
class Averaging:
    enabled: bool = False
    window: int = 1


@dataclass
class Fundamental:
    """One RF fundamental and what to measure around it."""
    freq: int = 13_560_000
    harmonics: List[bool] = field(default_factory=lambda: [False] * 4)
    im_partner: int = 0
    im_order: int = 0
    det_filter: int = 1
    v_noise: float = 0.0
    i_noise: float = 0.0
    vi_track: int = 0
    meas_mode: int = 0
    tracking_mode: int = 0
    state_freq: List[int] = field(default_factory=lambda: [0] * 4)

    def _to(self) -> R.KVT2_Fundamental:
        rec = R.KVT2_Fundamental()
        rec.Freq, rec.FundSel = self.freq, 1
        for k in range(4):
            rec.HarmSel[k] = int(bool(self.harmonics[k])) if k < len(self.harmonics) else 0
            rec.StateFreq[k] = self.state_freq[k] if k < len(self.state_freq) else 0
        rec.IMF2, rec.IMSel, rec.DetFilter = self.im_partner, self.im_order, self.det_filter
        rec.vNoiseLevel, rec.iNoiseLevel = self.v_noise, self.i_noise
        rec.viTrackSel, rec.MeasMode, rec.TrackingMode = (
            self.vi_track, self.meas_mode, self.tracking_mode)
        return rec

    @classmethod
    def _from(cls, rec: R.KVT2_Fundamental) -> "Fundamental":
        return cls(rec.Freq, [bool(h) for h in rec.HarmSel], rec.IMF2, rec.IMSel,
                   rec.DetFilter, rec.vNoiseLevel, rec.iNoiseLevel, rec.viTrackSel,
                   rec.MeasMode, rec.TrackingMode, list(rec.StateFreq))


@dataclass
class PulseState:
    delay: int = 0
    duration: int = 0
    frames: int = 0


@dataclass
class StdConfig:
    """The standard measurement configuration: up to three fundamentals and,
    for the pulsed mode, up to four states."""
    fundamentals: List[Fundamental] = field(default_factory=lambda: [Fundamental()])
    states: List[PulseState] = field(default_factory=list)
    update_rate: int = 100
    pulse_sync_delay: int = 0
    pulse_period: int = 0

    def _to(self):
        if not 1 <= len(self.fundamentals) <= R.MAX_FUNDAMENTALS:
            raise ValueError("a configuration has 1 to 3 fundamentals")
        if len(self.states) > R.MAX_STATES:
            raise ValueError("a configuration has at most 4 pulse states")
        hdr = R.KVT2_StdConfig(len(self.fundamentals), self.pulse_sync_delay,
                               self.update_rate, len(self.states), self.pulse_period)
        funds = (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)()
        for i, f in enumerate(self.fundamentals):
            funds[i] = f._to()
        states = (R.KVT2_State * R.MAX_STATES)()
        for i, s in enumerate(self.states):
            states[i] = R.KVT2_State(s.delay, s.duration, s.frames)
        return hdr, funds, states

    @classmethod
    def _from(cls, hdr, funds, states) -> "StdConfig":
        nf = min(max(hdr.NumFunds, 1), R.MAX_FUNDAMENTALS)
        ns = min(hdr.NumStates, R.MAX_STATES)
        return cls([Fundamental._from(funds[i]) for i in range(nf)],
                   [PulseState(states[i].TrkStateDelay, states[i].TrkStateDur,
                               states[i].TrkStateNumFrames) for i in range(ns)],
                   hdr.DataUpdateRate, hdr.PulseSyncDelay, hdr.PulsePeriod)


def _timestamp(ts: R.VCT_timestamp) -> Optional[_dt.datetime]:
    try:
        d, t = ts.date, ts.time
        return _dt.datetime(d // 10000, d // 100 % 100, d % 100, t // 10000,
                            t // 100 % 100, t % 100, ts.microseconds % 1_000_000)
    except ValueError:
        return None


@dataclass(frozen=True)
class Measurement:
    """One measurement entry with the values the library derives from it."""
    fund: int
    harmonic: int
    imd_order: int
    state: int
    status_a: int
    status_b: int
    value: int
    voltage: float
    current: float
    phase: float
    impedance: float
    resistance: float
    reactance: float
    power: float
    forward_power: float
    reflected_power: float
    flags: int
    num_entries: int
    timestamp: Optional[_dt.datetime]

    @classmethod
    def _from(cls, hdr: R.KVT2_DatasetHeader, m: R.KVT2_Measurement) -> "Measurement":
        return cls(m.fund, m.harmonic, m.imdOrder, m.state, m.statusA, m.statusB,
                   m.value, m.voltage, m.current, m.phase, m.impedance, m.resistance,
                   m.reactance, m.power, m.forwardPower, m.reflectedPower,
                   hdr.flags, hdr.numEntries, _timestamp(hdr.timestamp))

    def as_dict(self) -> dict:
        d = {f.name: getattr(self, f.name) for f in fields(self)}
        d["timestamp"] = self.timestamp.isoformat() if self.timestamp else None
        return d


class Instrument:
    """One connection to a KVT2 on one of the library's four handles.

    Use it as a context manager: the connection closes (and a running scan
    stops) when the block ends, also on an exception.
    """

    def __init__(self, host: str, handle: int = 0, timeout_ms: int = 2000,
                 library_path: Optional[str] = None):
        if not 0 <= handle <= 3:
            raise ValueError("handle must be 0 to 3")
        self.host, self.handle, self.timeout_ms = host, handle, timeout_ms
        self._lib = library(library_path)
        self._connected = False
        self._scanning = False

    # -- connection -------------------------------------------------------
    def connect(self) -> "Instrument":
        self._lib.kvt2dll_connectTCPIP(self.handle, self.host.encode("ascii"),
                                       self.timeout_ms)
        self._connected = True
        return self

    def close(self) -> None:
        if self._scanning:
            try:
                self.stop()
            except KVT2Error:
                pass
        if self._connected:
            self._connected = False
            self._lib.kvt2dll_disconnect(self.handle)

    def __enter__(self) -> "Instrument":
        return self.connect()

    def __exit__(self, *exc) -> None:
        self.close()

    # -- identity and clock ----------------------------------------------
    def revision(self) -> Revision:
        rec = R.KVT2_Revision()
        self._lib.kvt2dll_getKVT2Revision(self.handle, ctypes.byref(rec))
        return Revision._from(rec)

    def system_info(self, component: int = 0) -> SystemInfo:
        rec = R.KVT2_SystemInfo(component=component)
        self._lib.kvt2dll_getSystemInfo(self.handle, ctypes.byref(rec))
        return SystemInfo(component, rec.firstText.decode("latin-1"),
                          rec.secondText.decode("latin-1"),
                          rec.thirdText.decode("latin-1"))

    @property
    def clock(self) -> _dt.datetime:
        rec = R.VCT_datetime()
        self._lib.kvt2dll_getSystemTime(self.handle, ctypes.byref(rec))
        return _dt.datetime(rec.year, rec.month, rec.day, rec.hour, rec.minute,
                            rec.second, rec.millisecond * 1000 + rec.microsecond)

    @clock.setter
    def clock(self, when: _dt.datetime) -> None:
        rec = R.VCT_datetime(when.year, when.month, when.day, when.hour, when.minute,
                             when.second, when.microsecond // 1000,
                             when.microsecond % 1000)
        self._lib.kvt2dll_setSystemTime(self.handle, ctypes.byref(rec))

    # -- attenuation and averaging ----------------------------------------
    def default_attenuation(self) -> Attenuation:
        rec = R.KVT_attn()
        self._lib.kvt2dll_initAttenuation(self.handle, ctypes.byref(rec))
        return Attenuation._from(rec)

    @property
    def attenuation(self) -> Attenuation:
        rec = R.KVT_attn()
        self._lib.kvt2dll_getAttenuation(self.handle, ctypes.byref(rec))
        return Attenuation._from(rec)

    @attenuation.setter
    def attenuation(self, value: Attenuation) -> None:
        self._lib.kvt2dll_setAttenuation(self.handle, ctypes.byref(value._to()))

    @property
    def averaging(self) -> Averaging:
        rec = R.KVT2_AvgConfig()
        self._lib.kvt2dll_getAvgConfig(self.handle, ctypes.byref(rec))
        return Averaging(rec.IsEnabled == 1, rec.WinSize)

    @averaging.setter
    def averaging(self, value: Averaging) -> None:
        rec = R.KVT2_AvgConfig(IsEnabled=int(value.enabled), WinSize=value.window)
        self._lib.kvt2dll_setAvgConfig(self.handle, ctypes.byref(rec))

    # -- standard configuration -------------------------------------------
    def default_config(self) -> StdConfig:
        hdr = R.KVT2_StdConfig()
        funds = (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)()
        states = (R.KVT2_State * R.MAX_STATES)()
        self._lib.kvt2dll_initStdConfig(self.handle, ctypes.byref(hdr), funds, states)
        return StdConfig._from(hdr, funds, states)

    def config(self) -> StdConfig:
        hdr = R.KVT2_StdConfig()
        funds = (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)()
        states = (R.KVT2_State * R.MAX_STATES)()
        self._lib.kvt2dll_getStdConfig(self.handle, ctypes.byref(hdr), funds, states)
        return StdConfig._from(hdr, funds, states)

    def configure(self, cfg: StdConfig) -> int:
        """Checks and sends a configuration; returns the measurements per
        dataset it yields. The library wants a fresh default before every
        set, so this takes one first."""
        self.default_config()
        hdr, funds, states = cfg._to()
        self._lib.kvt2dll_setStdConfig(self.handle, ctypes.byref(hdr), funds, states)
        n = ctypes.c_int()
        self._lib.kvt2dll_getStdNumMeasurements(self.handle, ctypes.byref(n))
        return n.value

    # -- scanning ---------------------------------------------------------
    def start(self) -> None:
        self._lib.kvt2dll_startScan(self.handle)
        self._scanning = True

    def stop(self) -> None:
        self._scanning = False
        self._lib.kvt2dll_stopScan(self.handle)

    def read(self) -> Optional[Measurement]:
        """The next measurement entry, or None when none is waiting."""
        hdr, m = R.KVT2_DatasetHeader(), R.KVT2_Measurement()
        status = self._lib.kvt2dll_getStdSingleDataset(self.handle, ctypes.byref(hdr),
                                                       ctypes.byref(m))
        if status == NO_DATA:
            return None
        if status != KVT2_SUCCESS:
            raise KVT2Error(status, message(status), "kvt2dll_getStdSingleDataset")
        return Measurement._from(hdr, m)

    def scan(self, count: Optional[int] = None, duration: Optional[float] = None,
             poll_interval: float = 0.001) -> Iterator[Measurement]:
        """Starts scanning and yields measurements until ``count`` entries or
        ``duration`` seconds (whichever comes first; forever when neither is
        given). Scanning stops when the generator ends or is closed."""
        self.start()
        deadline = None if duration is None else time.monotonic() + duration
        taken = 0
        try:
            while count is None or taken < count:
                if deadline is not None and time.monotonic() >= deadline:
                    break
                m = self.read()
                if m is None:
                    time.sleep(poll_interval)
                    continue
                taken += 1
                yield m
        finally:
            self.stop()


def finalize() -> None:
    """Closes every connection the library holds."""
    library().kvt2dll_finalize()
