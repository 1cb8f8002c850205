"""The instrument's settings as Python values: the standard measurement
configuration (fundamentals, pulse states, update interval), attenuation
and averaging, and the identity records (revision, component texts).

Each class holds the library's defaults (``kvt2dll_initStdConfig``,
``kvt2dll_initAttenuation``) and converts itself to and from the C records
of :mod:`velkkvt2._records`. :class:`InstrumentSettings` is the set of
records a scan puts on the instrument, which :func:`difference` compares
with what the instrument holds later.
"""
from __future__ import annotations

import math
import warnings
from dataclasses import dataclass, field
from typing import Any, List, Tuple

from . import _records as R

__all__ = ["Revision", "SystemInfo", "Attenuation", "Averaging", "Fundamental",
           "PulseState", "StdConfig", "DEFAULT_FREQUENCY_HZ", "InstrumentSettings",
           "difference"]


def _deprecated_alias(new: str, old: str, settable: bool = True) -> Any:
    """A property ``old`` that forwards to the field ``new`` with a warning."""
    def warn() -> None:
        warnings.warn(f"{old} is deprecated; use {new}", DeprecationWarning, stacklevel=3)

    def get(self: Any) -> Any:
        warn()
        return getattr(self, new)

    def put(self: Any, value: Any) -> None:
        warn()
        setattr(self, new, value)

    return property(get, put if settable else None, doc=f"Deprecated name of ``{new}``.")


def _uint(value: Any, name: str, unit: str = "") -> int:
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
        # The record's fields are bytes, which would quietly wrap (262 dB
        # reaching the instrument as 6 dB): a value beyond one is refused here,
        # the library checks the rest.
        for name in ("voltage_db", "current_db", "reset_delay"):
            value = getattr(self, name)
            if not 0 <= value <= 255:
                raise ValueError(f"Attenuation.{name} must be 0..255, not {value}")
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

    def _to(self) -> Tuple[R.KVT2_StdConfig, Any, Any]:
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
    def _from(cls, hdr: R.KVT2_StdConfig, funds: Any, states: Any) -> "StdConfig":
        # as many fundamentals as the instrument reports, none made up
        nf = min(hdr.NumFunds, R.MAX_FUNDAMENTALS)
        ns = min(hdr.NumStates, R.MAX_STATES)
        return cls([Fundamental._from(funds[i]) for i in range(nf)],
                   [PulseState(states[i].TrkStateDelay, states[i].TrkStateDur,
                               states[i].TrkStateNumFrames) for i in range(ns)],
                   hdr.DataUpdateRate, hdr.PulseSyncDelay, hdr.PulsePeriod)



def _g(value: float) -> str:
    """A number as the kvt2 tool writes it in a difference ("%g")."""
    return f"{value:g}"


@dataclass
class InstrumentSettings:
    """The records of one standard configuration with its averaging, as they
    go to the library and come back from it."""

    std: R.KVT2_StdConfig
    funds: Any  # KVT2_Fundamental * 3
    states: Any  # KVT2_State * 4
    avg: R.KVT2_AvgConfig

    @classmethod
    def empty(cls) -> "InstrumentSettings":
        return cls(R.KVT2_StdConfig(), (R.KVT2_Fundamental * R.MAX_FUNDAMENTALS)(),
                   (R.KVT2_State * R.MAX_STATES)(), R.KVT2_AvgConfig())

    def fundamental_count(self) -> int:
        return min(int(self.std.NumFunds), R.MAX_FUNDAMENTALS)

    def pulsed(self) -> bool:
        return any(self.funds[i].MeasMode == 2 for i in range(self.fundamental_count()))


def difference(wanted: InstrumentSettings, actual: InstrumentSettings) -> str:
    """The first field in which the instrument's settings ``actual`` differ
    from those set, ``wanted``, as "StdCfg.Fund1.Freq is 3e+06 on the
    instrument, not 2e+06"; "" when the instrument holds what was set. The
    fields and their order are those the kvt2 tool compares; the library
    raises an update interval below 2 ms to 2."""
    w, a = wanted, actual

    def first(pairs: List[Tuple[str, float, float]]) -> str:
        for key, want, got in pairs:
            if want != got:
                return f"{key} is {_g(got)} on the instrument, not {_g(want)}"
        return ""

    top = first([("StdCfg.Fund.NumberOf", w.std.NumFunds, a.std.NumFunds),
                 ("StdCfg.PulseSyncDelay", w.std.PulseSyncDelay, a.std.PulseSyncDelay),
                 ("StdCfg.DataUpdateRate", max(w.std.DataUpdateRate, 2), a.std.DataUpdateRate)])
    if top:
        return top
    for i in range(w.fundamental_count()):
        fw, fa = w.funds[i], a.funds[i]
        key = f"StdCfg.Fund{i + 1}"
        found = first([(f"{key}.Freq", fw.Freq, fa.Freq),
                       (f"{key}.IMF2", fw.IMF2 & 0xFF, fa.IMF2),
                       (f"{key}.IMSel", fw.IMSel & 0xFF, fa.IMSel),
                       (f"{key}.DetFilter", fw.DetFilter, fa.DetFilter),
                       (f"{key}.vNoiseLevel", fw.vNoiseLevel, fa.vNoiseLevel),
                       (f"{key}.iNoiseLevel", fw.iNoiseLevel, fa.iNoiseLevel),
                       (f"{key}.viTrackSel", fw.viTrackSel, fa.viTrackSel),
                       (f"{key}.MeasMode", fw.MeasMode, fa.MeasMode),
                       (f"{key}.TrackingMode", fw.TrackingMode, fa.TrackingMode)])
        if found:
            return found
        for k in range(4):
            found = first([(f"{key}.HarmSel[{k}]", 1 if fw.HarmSel[k] == 1 else 0,
                            fa.HarmSel[k])])
            if not found and fw.MeasMode == 2:
                found = first([(f"{key}.S{k + 1}.StateFreq", fw.StateFreq[k],
                                fa.StateFreq[k])])
            if found:
                return found
    if w.pulsed():
        found = first([("StdCfg.States.NumberOf", w.std.NumStates, a.std.NumStates),
                       ("StdCfg.States.PulsePeriod", w.std.PulsePeriod, a.std.PulsePeriod)])
        if found:
            return found
        # only the states in use: the others hold whatever was last put there
        for k in range(min(int(w.std.NumStates), R.MAX_STATES)):
            sw, sa = w.states[k], a.states[k]
            key = f"StdCfg.States{k + 1}"
            found = first([(f"{key}.TrkStateDelay", sw.TrkStateDelay, sa.TrkStateDelay),
                           (f"{key}.TrkStateDur", sw.TrkStateDur, sa.TrkStateDur),
                           (f"{key}.TrkStateNumFrames", sw.TrkStateNumFrames,
                            sa.TrkStateNumFrames)])
            if found:
                return found
    on = w.avg.IsEnabled == 1
    found = first([("AvgEx.IsEnabled", 1 if on else 0, 1 if a.avg.IsEnabled == 1 else 0)])
    if not found and on:
        found = first([("AvgEx.WinSize", w.avg.WinSize, a.avg.WinSize)])
    return found
