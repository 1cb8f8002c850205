"""What a scan yields: :class:`Measurement`, one measured product (the
fundamental, a harmonic or an intermodulation product in one pulse state)
with the values the library and :mod:`velkkvt2.rf` derive from it, and
:class:`Dataset`, one acquisition of the instrument with all its
measurements.
"""
from __future__ import annotations

import datetime as _dt
import math
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple

from . import _records as R
from .configuration import _deprecated_alias
from .rf import DEFAULT_Z0_OHM, DERIVED_FIELDS, Reflection, reflection

__all__ = ["Measurement", "Dataset", "CSV_FIELDS"]

#: The fields of :meth:`Measurement.as_dict`, in the order of the kvt2 tool's
#: CSV: the sixteen measured ones, then the five derived against Z0.
CSV_FIELDS = ("time", "flags", "fund", "harmonic", "imd", "state", "frequency_hz",
              "voltage_v", "current_a", "phase_deg", "impedance_ohm", "resistance_ohm",
              "reactance_ohm", "power_w", "forward_power_w", "reflected_power_w") + DERIVED_FIELDS

#: The library computes forward and reflected power only for a load in this
#: window around the 50-ohm line: |Z| in ohms and the phase in degrees.
MATCH_MIN_OHM, MATCH_MAX_OHM, MATCH_MAX_DEG = 25.0, 100.0, 20.0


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


def _fund_status(hdr: R.KVT2_DatasetHeader) -> Tuple[int, int, int]:
    status = hdr.fundStatus
    return (status[0], status[1], status[2])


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
                   m.statusA, m.statusB, hdr.numEntries, _fund_status(hdr), z0_ohm)

    def as_dict(self) -> Dict[str, Any]:
        """The CSV/JSONL record: the fields of :data:`CSV_FIELDS` in order, the
        time as ISO 8601 text, non-finite numbers as None."""
        out: Dict[str, Any] = {}
        for name in CSV_FIELDS:
            value = getattr(self, name)
            if name == "time":
                value = value.isoformat(timespec="microseconds") if value else None
            elif isinstance(value, float) and not math.isfinite(value):
                value = None
            out[name] = value
        return out



@dataclass(frozen=True)
class Dataset:
    """One acquisition: the dataset header's fields and every measurement
    the instrument took in it, in the order the library hands them out."""
    time: Optional[_dt.datetime]
    """Time stamp of the dataset, local time with its UTC offset (None if the
    instrument sent an invalid one)."""
    flags: int
    """Status flags of the dataset header (bits 0x2 .. 0x40)."""
    fund_status: Tuple[int, int, int]
    """The dataset header's status byte of each fundamental, as sent."""
    measurements: List[Measurement]
    """The dataset's measurements, ``num_entries`` of them."""

    @property
    def num_entries(self) -> int:
        """Number of measurement entries in the dataset."""
        return len(self.measurements)
