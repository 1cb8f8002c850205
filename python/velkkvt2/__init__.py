"""Python binding of VelkKVT2API: drive a KVT2 RF instrument from Python.

Standard library only: the binding loads the shared library with ctypes and
calls its C exports. Typical use::

    import velkkvt2

    with velkkvt2.Instrument("192.0.2.10") as kvt:
        cfg = kvt.default_config()
        cfg.fundamentals = cfg.fundamentals[:1]
        cfg.fundamentals[0].frequency_hz = 13.56e6
        cfg.fundamentals[0].harmonics = [2, 3]
        kvt.configure(cfg)
        for m in kvt.scan(count=20):
            print(m.fund, m.harmonic, m.impedance_ohm, m.phase_deg, m.vswr)

Each measurement also gives the reflection coefficient, VSWR, return and
mismatch loss against the Instrument's reference impedance (``z0_ohm``,
50 ohms unless given); :func:`summarize` gives per-product statistics of a
scan (both from :mod:`velkkvt2.rf`).

The library file is found through $VELKKVT2_LIBRARY, the build tree or the
system's library path (:func:`candidates`). Every failing call raises
:class:`KVT2Error`, carrying the library's status value and its message text;
a scan whose instrument went away raises :class:`ConnectionLost`.

The library's diagnostic lines are off unless VELKKVT2_DIAGNOSTICS is set
before the import or :func:`set_diagnostics` is called (``"stdout"``,
``"stderr"``, ``"off"`` or a file path).

Each :class:`Instrument` takes a free handle of the library's four (0..3)
when it connects and gives it back when it closes, so up to four instruments
can be open at once in one process.
"""
from __future__ import annotations

import ctypes
import datetime as _dt
import math
import threading
import time
import warnings
from dataclasses import dataclass, field
from typing import Iterator, List, Optional, Tuple

from . import _records as R
from ._library import (DIAGNOSTICS_VARIABLE, LIBRARY_VARIABLE, KVT2Error, candidates,
                       library, library_names, message, set_diagnostics)
from ._records import KVT2_STATUS_BASE, KVT2_SUCCESS
from .rf import (DEFAULT_Z0_OHM, DERIVED_FIELDS, ProductSummary, Reflection, reflection,
                 summarize, valid_reference)

__version__ = "3.6.0"

__all__ = [
    "KVT2Error", "ConnectionLost", "HandleError", "Instrument", "Attenuation",
    "Averaging", "Fundamental", "PulseState", "StdConfig", "Measurement", "Revision",
    "SystemInfo", "library", "library_revision", "message", "set_diagnostics",
    "candidates", "library_names", "finalize", "KVT2_STATUS_BASE", "KVT2_SUCCESS",
    "NO_DATA", "NOT_CONNECTED", "NUM_HANDLES", "CSV_FIELDS", "DIAGNOSTICS_VARIABLE",
    "LIBRARY_VARIABLE", "DERIVED_FIELDS", "DEFAULT_Z0_OHM", "Reflection", "ProductSummary",
    "reflection", "summarize",
]

#: Return value of a poll when no measurement is waiting (status 23).
NO_DATA = KVT2_STATUS_BASE + 23
#: Return value of a call on a handle without a connection (status 2).
NOT_CONNECTED = KVT2_STATUS_BASE + 2
#: Handles the library has: an Instrument takes one of 0..NUM_HANDLES-1.
NUM_HANDLES = 4
#: The fields of :meth:`Measurement.as_dict`, in the order of the kvt2 tool's
#: CSV: the sixteen measured ones, then the five derived against Z0.
CSV_FIELDS = ("time", "flags", "fund", "harmonic", "imd", "state", "frequency_hz",
              "voltage_v", "current_a", "phase_deg", "impedance_ohm", "resistance_ohm",
              "reactance_ohm", "power_w", "forward_power_w", "reflected_power_w") + DERIVED_FIELDS

#: The library computes forward and reflected power only for a load in this
#: window around the 50-ohm line: |Z| in ohms and the phase in degrees.
MATCH_MIN_OHM, MATCH_MAX_OHM, MATCH_MAX_DEG = 25.0, 100.0, 20.0

R.check_sizes()


class ConnectionLost(KVT2Error):
    """The instrument stopped answering during a scan: the connection to
    ``host`` is gone. ``status`` and ``text`` are those of the failed probe.
    Close the Instrument and connect a new one to go on."""

    def __init__(self, host: str, status: int, text: str, call: str = ""):
        super().__init__(status, text, call)
        self.host = host
        self.args = (f"connection to {host} lost",)

    def __str__(self) -> str:
        return self.args[0]


class HandleError(RuntimeError):
    """No handle is free for a new connection: this process already has four
    open Instruments, or the explicitly requested handle is in use."""


class _HandlePool:
    """The library's four handles, shared by every Instrument of the process."""

    def __init__(self, count: int):
        self._count = count
        self._taken: set = set()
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


def _deprecated_alias(new: str, old: str, settable: bool = True) -> property:
    """A property ``old`` that forwards to the field ``new`` with a warning."""
    def warn():
        warnings.warn(f"{old} is deprecated; use {new}", DeprecationWarning, stacklevel=3)

    def get(self):
        warn()
        return getattr(self, new)

    def put(self, value):
        warn()
        setattr(self, new, value)

    return property(get, put if settable else None, doc=f"Deprecated name of ``{new}``.")


def _uint(value, name: str, unit: str = "") -> int:
    """A record's unsigned 32-bit field from an int or a float such as 13.56e6
    (rounded to the nearest whole number)."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be a number{unit}, not {type(value).__name__}")
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError(f"{name} must be finite, not {value}")
        value = round(value)
    if not 0 <= value <= 0xFFFFFFFF:
        raise ValueError(f"{name} {value}{unit} does not fit an unsigned 32-bit field")
    return int(value)


def _float32(value: float) -> float:
    """A value that travelled as a C float, as the decimal the user wrote
    (0.03 rather than 0.029999999329447746)."""
    return float(f"{value:.7g}")


def _text(raw: bytes) -> str:
    return raw.decode("latin-1")


@dataclass(frozen=True)
class Revision:
    """Revision of the library or of an instrument."""
    name: str
    """Product name, e.g. "VelkKVT2API"."""
    major: int
    """Major version number."""
    minor: int
    """Minor version number."""
    build: int
    """Build date as the number year * 10000 + month * 100 + day."""

    @classmethod
    def _from(cls, rec: R.KVT2_Revision) -> "Revision":
        return cls(_text(rec.name), rec.major, rec.minor, rec.build)

    def __str__(self) -> str:
        return f"{self.name} {self.major}.{self.minor} build {self.build}"


def library_revision() -> Revision:
    """The loaded library's own revision."""
    rec = R.KVT2_Revision()
    library().kvt2dll_getDLLRevision(ctypes.byref(rec))
    return Revision._from(rec)


@dataclass(frozen=True)
class SystemInfo:
    """Identification texts of one component of the measurement chain."""
    component: int
    """Which component: 0, 1 or 2 (the sensor head, cable and receiver)."""
    first: str
    """Identification text 1 (the model name), or "Unavailable"."""
    second: str
    """Identification text 2 (the serial number)."""
    third: str
    """Identification text 3 (firmware or calibration), or "Unavailable"."""


@dataclass
class Attenuation:
    """Input attenuation of the voltage and current channels. The defaults
    are the library's (``kvt2dll_initAttenuation``)."""
    auto: bool = True
    """Automatic attenuation control on or off."""
    voltage_db: int = 6
    """Voltage-channel attenuation in dB: 0, 6, 12, 18, 24 or 30."""
    current_db: int = 6
    """Current-channel attenuation in dB: 0, 6, 12, 18, 24 or 30."""
    reset_delay: int = 10
    """Attenuation reset delay in the instrument's unit: 1, 2, 4, 10, 20, 40 or 100."""

    voltage = _deprecated_alias("voltage_db", "voltage")
    current = _deprecated_alias("current_db", "current")

    def _to(self) -> R.KVT_attn:
        return R.KVT_attn(int(bool(self.auto)), self.voltage_db, self.current_db,
                          self.reset_delay)

    @classmethod
    def _from(cls, rec: R.KVT_attn) -> "Attenuation":
        return cls(bool(rec.IsAuto), rec.Voltage, rec.Current, rec.ResetDelay)


@dataclass
class Averaging:
    """Averaging of the measurements over a window of datasets. It reaches
    the instrument with the next :meth:`Instrument.configure`."""
    enabled: bool = False
    """Averaging on or off."""
    window: int = 1
    """Averaging window in datasets, at most 15 when averaging is on."""


#: The library's default fundamental frequency in Hz.
DEFAULT_FREQUENCY_HZ = 13_560_000


@dataclass
class Fundamental:
    """One RF fundamental of the standard configuration and what is measured
    around it. The defaults are those of ``kvt2dll_initStdConfig``.

    Frequencies are in Hz and may be given as float (``13.56e6``); they are
    rounded to whole Hz.
    """
    frequency_hz: float = DEFAULT_FREQUENCY_HZ
    """Fundamental frequency in Hz, within the instrument's range."""
    harmonics: List[int] = field(default_factory=list)
    """Harmonics to measure as multiples of the fundamental frequency, 2..5
    (``[2, 3]`` measures 2f and 3f). The fundamental itself is always measured."""
    im_partner: int = 0
    """Number (1..3) of the second fundamental for intermodulation products;
    read only when ``im_order`` is not 0."""
    im_order: int = 0
    """Highest intermodulation order 0..3: products at frequency_hz +- k x the
    partner's frequency, k = 1..im_order; 0 = none."""
    det_filter: int = 0
    """Detection filter 0..3 (0 only for 1 MHz and above)."""
    v_noise_level: float = 2.5
    """Voltage noise level, 0.0 to 5.0, in the instrument's unit."""
    i_noise_level: float = 0.03
    """Current noise level, 0.0 up to (not including) 0.1, in the instrument's unit."""
    vi_track: int = 1
    """Signal tracking specifier 0, 1 or 2."""
    meas_mode: int = 0
    """Measurement mode 0, 1 or 2; 2 is the pulsed mode that uses the states."""
    tracking_mode: int = 1
    """Tracking mode 0 or 1."""
    state_frequencies_hz: List[float] = field(
        default_factory=lambda: [DEFAULT_FREQUENCY_HZ, 0, 0, 0])
    """Seed frequency in Hz in each of the four pulse states (meas_mode 2);
    in the other modes the library uses [frequency_hz, 0, 0, 0]."""

    freq = _deprecated_alias("frequency_hz", "freq")
    v_noise = _deprecated_alias("v_noise_level", "v_noise")
    i_noise = _deprecated_alias("i_noise_level", "i_noise")
    state_freq = _deprecated_alias("state_frequencies_hz", "state_freq")

    def _harmonic_mask(self) -> List[int]:
        selected = list(self.harmonics)
        if selected and all(isinstance(h, bool) for h in selected):
            warnings.warn("harmonics as a list of flags is deprecated; give the "
                          "multiples of the fundamental, e.g. [2, 3]",
                          DeprecationWarning, stacklevel=4)
            selected = [k + 2 for k, on in enumerate(selected[:4]) if on]
        mask = [0] * 4
        for multiple in selected:
            if isinstance(multiple, bool) or multiple not in (2, 3, 4, 5):
                raise ValueError(f"harmonic {multiple!r} is not a multiple 2..5 "
                                 "of the fundamental frequency")
            mask[multiple - 2] = 1
        return mask

    def _to(self) -> R.KVT2_Fundamental:
        rec = R.KVT2_Fundamental()
        rec.Freq, rec.FundSel = _uint(self.frequency_hz, "frequency_hz", " Hz"), 1
        for k, on in enumerate(self._harmonic_mask()):
            rec.HarmSel[k] = on
        for k in range(4):
            hz = self.state_frequencies_hz[k] if k < len(self.state_frequencies_hz) else 0
            rec.StateFreq[k] = _uint(hz, f"state_frequencies_hz[{k}]", " Hz")
        rec.IMF2, rec.IMSel, rec.DetFilter, rec.viTrackSel, rec.MeasMode, rec.TrackingMode = (
            _uint(getattr(self, name), name) for name in (
                "im_partner", "im_order", "det_filter", "vi_track", "meas_mode",
                "tracking_mode"))
        rec.vNoiseLevel, rec.iNoiseLevel = self.v_noise_level, self.i_noise_level
        return rec

    @classmethod
    def _from(cls, rec: R.KVT2_Fundamental) -> "Fundamental":
        return cls(rec.Freq, [k + 2 for k in range(4) if rec.HarmSel[k]], rec.IMF2,
                   rec.IMSel, rec.DetFilter, _float32(rec.vNoiseLevel),
                   _float32(rec.iNoiseLevel), rec.viTrackSel, rec.MeasMode,
                   rec.TrackingMode, list(rec.StateFreq))


@dataclass
class PulseState:
    """One state of the pulsed mode. Times are in the instrument's time unit."""
    delay: int = 10
    """Start of the state within the pulse period, at most 500000."""
    duration: int = 100
    """Duration of the state, at least the detection filter's minimum, at most 500000."""
    frames: int = 1
    """Frames per state."""


def _default_fundamentals() -> List[Fundamental]:
    return [Fundamental() for _ in range(R.MAX_FUNDAMENTALS)]


@dataclass
class StdConfig:
    """The standard measurement configuration: 1 to 3 fundamentals and, for
    the pulsed mode, up to 4 states.

    The defaults are the library's (``kvt2dll_initStdConfig``): three
    fundamentals at 13.56 MHz, one state, a 10 ms update interval. Keep the
    fundamentals you need (``cfg.fundamentals = cfg.fundamentals[:1]``).
    """
    fundamentals: List[Fundamental] = field(default_factory=_default_fundamentals)
    """The fundamentals to measure, 1 to 3."""
    states: List[PulseState] = field(default_factory=lambda: [PulseState()])
    """The pulse states used when a fundamental is in meas_mode 2, at most 4."""
    update_interval_ms: int = 10
    """Data update interval in ms (2..600000; 20 and up over a serial line);
    also the interval at which the library polls the instrument."""
    pulse_sync_delay: int = 2400
    """Pulse trigger delay in the instrument's time unit, at most 500000."""
    pulse_period: int = 10000
    """Pulse period in the instrument's time unit, 20..1000000, not less than
    the end of the last state."""

    update_rate = _deprecated_alias("update_interval_ms", "update_rate")

    def _to(self):
        if not 1 <= len(self.fundamentals) <= R.MAX_FUNDAMENTALS:
            raise ValueError("a configuration has 1 to 3 fundamentals")
        if len(self.states) > R.MAX_STATES:
            raise ValueError("a configuration has at most 4 pulse states")
        hdr = R.KVT2_StdConfig(len(self.fundamentals),
                               _uint(self.pulse_sync_delay, "pulse_sync_delay"),
                               _uint(self.update_interval_ms, "update_interval_ms", " ms"),
                               len(self.states), _uint(self.pulse_period, "pulse_period"))
        funds = (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)()
        for i, f in enumerate(self.fundamentals):
            funds[i] = f._to()
        states = (R.KVT2_State * R.MAX_STATES)()
        for i, s in enumerate(self.states):
            states[i] = R.KVT2_State(_uint(s.delay, f"states[{i}].delay"),
                                     _uint(s.duration, f"states[{i}].duration"),
                                     _uint(s.frames, f"states[{i}].frames"))
        return hdr, funds, states

    @classmethod
    def _from(cls, hdr, funds, states) -> "StdConfig":
        # as many fundamentals as the instrument reports, none made up
        nf = min(hdr.NumFunds, R.MAX_FUNDAMENTALS)
        ns = min(hdr.NumStates, R.MAX_STATES)
        return cls([Fundamental._from(funds[i]) for i in range(nf)],
                   [PulseState(states[i].TrkStateDelay, states[i].TrkStateDur,
                               states[i].TrkStateNumFrames) for i in range(ns)],
                   hdr.DataUpdateRate, hdr.PulseSyncDelay, hdr.PulsePeriod)


def _timestamp(ts: R.VCT_timestamp) -> Optional[_dt.datetime]:
    """The dataset's time stamp (the instrument's clock, which the library
    sets to the computer's local time) with the local UTC offset."""
    try:
        d, t = ts.date, ts.time
        local = _dt.datetime(d // 10000, d // 100 % 100, d % 100, t // 10000,
                             t // 100 % 100, t % 100, ts.microseconds % 1_000_000)
        return local.astimezone()
    except (ValueError, OverflowError, OSError):
        return None


def _in_match_window(impedance_ohm: float, phase_deg: float) -> bool:
    return (MATCH_MIN_OHM <= impedance_ohm <= MATCH_MAX_OHM
            and -MATCH_MAX_DEG <= phase_deg <= MATCH_MAX_DEG)


@dataclass(frozen=True)
class Measurement:
    """One measurement entry with the values the library derives from it.

    The first sixteen fields and the five derived values (``gamma_mag``,
    ``gamma_deg``, ``vswr``, ``return_loss_db``, ``mismatch_loss_db``, against
    ``z0_ohm``) are those of the kvt2 tool's CSV and JSONL records
    (:data:`CSV_FIELDS`).
    """
    time: Optional[_dt.datetime]
    """Time stamp of the dataset, local time with its UTC offset (None if the
    instrument sent an invalid one)."""
    flags: int
    """Status flags of the dataset header (bits 0x2 .. 0x40)."""
    fund: int
    """Fundamental number, 1 to 3."""
    harmonic: int
    """Multiple of the fundamental frequency: 1 = the fundamental itself, 2..5."""
    imd: int
    """Intermodulation coefficient k, -3..3: the product lies at the
    fundamental's frequency + k x the partner's; 0 for the fundamental and
    its harmonics."""
    state: int
    """Pulse state, 1 to 4 (1 outside the pulsed mode)."""
    frequency_hz: int
    """Frequency the instrument reports with the measurement, in Hz."""
    voltage_v: float
    """Voltage magnitude in V."""
    current_a: float
    """Current magnitude in A."""
    phase_deg: float
    """Phase between voltage and current in degrees, -180..180."""
    impedance_ohm: float
    """Impedance magnitude |Z| = V / I in ohms (0 when the current is 0)."""
    resistance_ohm: float
    """Resistance |Z| cos(phase) in ohms."""
    reactance_ohm: float
    """Reactance |Z| sin(phase) in ohms."""
    power_w: float
    """Power V I cos(phase) in W."""
    forward_power_w: Optional[float]
    """Forward power on a 50-ohm line in W; None when the load is outside the
    library's matching window (25..100 ohm, -20..20 degrees)."""
    reflected_power_w: Optional[float]
    """Reflected power in W (forward - power); None outside the matching window."""
    status_a: int = 0
    """The entry's status byte A, as the instrument sent it."""
    status_b: int = 0
    """The entry's status byte B, as the instrument sent it."""
    num_entries: int = 0
    """Number of measurement entries in the dataset."""
    fund_status: Tuple[int, int, int] = (0, 0, 0)
    """The dataset header's status byte of each fundamental, as sent."""
    z0_ohm: float = DEFAULT_Z0_OHM
    """Reference impedance in ohms of the derived values below."""

    @property
    def reflection(self) -> Reflection:
        """Γ, VSWR, return and mismatch loss of this load against ``z0_ohm``."""
        return reflection(self.resistance_ohm, self.reactance_ohm, self.z0_ohm)

    @property
    def gamma_mag(self) -> Optional[float]:
        """|Γ| = |(Z − Z0)/(Z + Z0)|; None when Z = −Z0."""
        return self.reflection.gamma_mag

    @property
    def gamma_deg(self) -> Optional[float]:
        """The angle of Γ in degrees, -180..180."""
        return self.reflection.gamma_deg

    @property
    def vswr(self) -> Optional[float]:
        """VSWR (1 + |Γ|)/(1 − |Γ|); None for |Γ| ≥ 1 (a lossless or active load)."""
        return self.reflection.vswr

    @property
    def return_loss_db(self) -> Optional[float]:
        """Return loss −20 log10 |Γ| in dB; None for a perfect match."""
        return self.reflection.return_loss_db

    @property
    def mismatch_loss_db(self) -> Optional[float]:
        """Mismatch loss −10 log10(1 − |Γ|²) in dB; None for |Γ| ≥ 1."""
        return self.reflection.mismatch_loss_db

    imd_order = _deprecated_alias("imd", "imd_order", settable=False)
    value = _deprecated_alias("frequency_hz", "value", settable=False)
    voltage = _deprecated_alias("voltage_v", "voltage", settable=False)
    current = _deprecated_alias("current_a", "current", settable=False)
    phase = _deprecated_alias("phase_deg", "phase", settable=False)
    impedance = _deprecated_alias("impedance_ohm", "impedance", settable=False)
    resistance = _deprecated_alias("resistance_ohm", "resistance", settable=False)
    reactance = _deprecated_alias("reactance_ohm", "reactance", settable=False)
    power = _deprecated_alias("power_w", "power", settable=False)
    forward_power = _deprecated_alias("forward_power_w", "forward_power", settable=False)
    reflected_power = _deprecated_alias("reflected_power_w", "reflected_power",
                                        settable=False)
    timestamp = _deprecated_alias("time", "timestamp", settable=False)

    @classmethod
    def _from(cls, hdr: R.KVT2_DatasetHeader, m: R.KVT2_Measurement,
              z0_ohm: float = DEFAULT_Z0_OHM) -> "Measurement":
        matched = _in_match_window(m.impedance, m.phase)
        return cls(_timestamp(hdr.timestamp), hdr.flags, m.fund, m.harmonic, m.imdOrder,
                   m.state, m.value, m.voltage, m.current, m.phase, m.impedance,
                   m.resistance, m.reactance, m.power,
                   m.forwardPower if matched else None,
                   m.reflectedPower if matched else None,
                   m.statusA, m.statusB, hdr.numEntries, tuple(hdr.fundStatus), z0_ohm)

    def as_dict(self) -> dict:
        """The CSV/JSONL record: the fields of :data:`CSV_FIELDS` in order, the
        time as ISO 8601 text, non-finite numbers as None."""
        out = {}
        for name in CSV_FIELDS:
            value = getattr(self, name)
            if name == "time":
                value = value.isoformat(timespec="microseconds") if value else None
            elif isinstance(value, float) and not math.isfinite(value):
                value = None
            out[name] = value
        return out


class Instrument:
    """One connection to a KVT2.

    The connection takes a free handle of the library's four (0..3) in
    :meth:`connect` and gives it back in :meth:`close`; a fifth open
    Instrument raises :class:`HandleError`. Use it as a context manager: the
    connection closes (and a running scan stops) when the block ends, also
    on an exception. One Instrument is used from one thread at a time.

    Args:
        host: the instrument's host name or IPv4 address (TCP port 10050).
        handle: None (the default) takes a free handle; an explicit 0..3 is
            for programs that share the library with other code that picks
            handles itself.
        timeout_ms: command time-out in ms.
        library_path: the library file to load instead of searching for it.
        z0_ohm: reference impedance in ohms of the measurements' derived
            values (Γ, VSWR, return and mismatch loss), a number above 0.
    """

    def __init__(self, host: str, handle: Optional[int] = None, timeout_ms: int = 2000,
                 library_path: Optional[str] = None, z0_ohm: float = DEFAULT_Z0_OHM):
        if handle is not None and not 0 <= handle < NUM_HANDLES:
            raise ValueError("handle must be 0 to 3")
        if not valid_reference(z0_ohm):
            raise ValueError(f"z0_ohm must be a finite number above 0: {z0_ohm!r}")
        self.z0_ohm: float = float(z0_ohm)
        """Reference impedance of the measurements' derived values, in ohms."""
        self.host: str = host
        """The instrument's host name or address."""
        self.timeout_ms: int = timeout_ms
        """Command time-out in ms."""
        self.handle: Optional[int] = handle
        """The library handle in use while connected (None before, when taken
        automatically)."""
        self._wanted = handle
        self._lib = library(library_path)
        self._connected = False
        self._scanning = False
        self._update_interval_ms = StdConfig.update_interval_ms

    # -- connection -------------------------------------------------------
    def connect(self) -> "Instrument":
        """Opens the connection on a free handle; returns self."""
        if self._connected:
            return self
        handle = _HANDLES.take(self._wanted)
        try:
            self._lib.kvt2dll_connectTCPIP(handle, self.host.encode("ascii"),
                                           self.timeout_ms)
        except BaseException:
            _HANDLES.give(handle)
            raise
        self.handle, self._connected = handle, True
        return self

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
        handle, self._connected = self.handle, False
        self.handle = self._wanted
        try:
            self._lib.kvt2dll_disconnect(handle)
        finally:
            _HANDLES.give(handle)

    def __enter__(self) -> "Instrument":
        return self.connect()

    def __exit__(self, exc_type, exc, tb) -> None:
        if exc_type is None:
            self.close()
        else:
            # the exception that ended the block is the one to see
            self._quietly(self.close)

    def __del__(self):
        try:
            if self._connected:
                self._quietly(self.close)
        except Exception:
            pass

    @staticmethod
    def _quietly(call) -> None:
        try:
            call()
        except KVT2Error:
            pass

    def _h(self, call: str) -> int:
        """The handle for a call; a closed Instrument answers as the library
        answers for a free handle."""
        if not self._connected:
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
        :meth:`configure`, so reading it back before then gives the old one."""
        rec = R.KVT2_AvgConfig()
        self._lib.kvt2dll_getAvgConfig(self._h("kvt2dll_getAvgConfig"), ctypes.byref(rec))
        return Averaging(rec.IsEnabled == 1, rec.WinSize)

    @averaging.setter
    def averaging(self, value: Averaging) -> None:
        rec = R.KVT2_AvgConfig(IsEnabled=int(bool(value.enabled)),
                               WinSize=_uint(value.window, "window"))
        self._lib.kvt2dll_setAvgConfig(self._h("kvt2dll_setAvgConfig"), ctypes.byref(rec))

    # -- standard configuration -------------------------------------------
    def _config_call(self, name: str) -> StdConfig:
        hdr = R.KVT2_StdConfig()
        funds = (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)()
        states = (R.KVT2_State * R.MAX_STATES)()
        getattr(self._lib, name)(self._h(name), ctypes.byref(hdr), funds, states)
        return StdConfig._from(hdr, funds, states)

    def default_config(self) -> StdConfig:
        """The library's default standard configuration (equal to ``StdConfig()``)."""
        return self._config_call("kvt2dll_initStdConfig")

    def config(self) -> StdConfig:
        """The standard configuration the instrument holds now."""
        return self._config_call("kvt2dll_getStdConfig")

    def configure(self, cfg: StdConfig) -> int:
        """Checks and sends a configuration (with the averaging set last);
        returns the number of measurements each dataset yields. Takes about
        half a second: the library waits for the instrument to restart."""
        hdr, funds, states = cfg._to()
        self.default_config()  # the library wants a fresh default before each set
        self._lib.kvt2dll_setStdConfig(self._h("kvt2dll_setStdConfig"), ctypes.byref(hdr),
                                       funds, states)
        self._update_interval_ms = hdr.DataUpdateRate
        n = ctypes.c_int()
        self._lib.kvt2dll_getStdNumMeasurements(self._h("kvt2dll_getStdNumMeasurements"),
                                                ctypes.byref(n))
        return n.value

    # -- scanning ---------------------------------------------------------
    def start(self) -> None:
        """Starts scanning; fetch the measurements with :meth:`read`."""
        self._lib.kvt2dll_startScan(self._h("kvt2dll_startScan"))
        self._scanning = True

    def stop(self) -> None:
        """Stops scanning."""
        self._scanning = False
        self._lib.kvt2dll_stopScan(self._h("kvt2dll_stopScan"))

    def read(self) -> Optional[Measurement]:
        """The next measurement entry, or None when none is waiting."""
        hdr, m = R.KVT2_DatasetHeader(), R.KVT2_Measurement()
        status = self._lib.kvt2dll_getStdSingleDataset(
            self._h("kvt2dll_getStdSingleDataset"), ctypes.byref(hdr), ctypes.byref(m))
        if status == NO_DATA:
            return None
        if status != KVT2_SUCCESS:
            raise KVT2Error(status, message(status), "kvt2dll_getStdSingleDataset")
        return Measurement._from(hdr, m, self.z0_ohm)

    def scan(self, count: Optional[int] = None, duration: Optional[float] = None,
             poll_interval: float = 0.001,
             probe_after: Optional[float] = None) -> Iterator[Measurement]:
        """Starts scanning and yields measurements until ``count`` entries or
        ``duration`` seconds (whichever comes first; for ever when neither is
        given). Scanning stops when the generator ends or is closed.

        When no measurement has come for ``probe_after`` seconds (default:
        five update intervals, at least 1 s) the connection is probed; if the
        instrument does not answer, :class:`ConnectionLost` is raised.
        ``poll_interval`` is the pause in seconds between empty polls.
        """
        quiet_limit = (probe_after if probe_after is not None
                       else max(1.0, 5 * self._update_interval_ms / 1000.0))
        self.start()
        deadline = None if duration is None else time.monotonic() + duration
        taken = 0
        ended = False
        try:
            last_data = time.monotonic()
            while count is None or taken < count:
                now = time.monotonic()
                if deadline is not None and now >= deadline:
                    break
                m = self.read()
                if m is None:
                    if now - last_data >= quiet_limit:
                        self.check_connection()
                        last_data = time.monotonic()
                    time.sleep(poll_interval)
                    continue
                last_data = now
                taken += 1
                yield m
            ended = True
        finally:
            if ended:
                self.stop()
            else:
                # an error or an abandoned generator: keep the first exception
                self._quietly(self.stop)


def finalize() -> None:
    """Closes every connection the library holds (also those of open
    Instruments, which then answer as not connected until reconnected)."""
    library().kvt2dll_finalize()
