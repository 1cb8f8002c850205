"""What a measured load means on a line of reference impedance Z0: the
reflection coefficient, VSWR, return loss and mismatch loss, and a summary of
a scan per measured product.

Pure functions over numbers, no instrument and no library call::

    from velkkvt2.rf import reflection, summarize

    reflection(25.0, 0.0).vswr          # 2.0
    for p in summarize(measurements):   # Measurement records or CSV rows
        print(p.label, p.vswr.mean)

A value that is infinite (the VSWR of a lossless load, the return loss of a
perfect match) or has no meaning is ``None``, as the kvt2 tool writes it
empty in CSV and null in JSON lines:

- negative resistance (an active load, or noise around R = 0): |Γ| > 1;
  Γ and the (negative) return loss are given, VSWR and mismatch loss None;
  within a few parts in 10^12 of |Γ| = 1 the load counts as lossless, so the
  float phase noise of a pure reactance gives VSWR None, not 10^16;
- Z = −Z0: no finite Γ, everything None;
- R or X infinite (the other finite): an open circuit, Γ = 1;
- R or X NaN or None, or Z0 not a finite positive number: everything None.
"""
from __future__ import annotations

import math
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Tuple

__all__ = ["DEFAULT_Z0_OHM", "DERIVED_FIELDS", "Reflection", "Stats", "ProductSummary",
           "reflection", "valid_reference", "summarize", "product_label"]

#: The reference impedance when none is named, in ohms.
DEFAULT_Z0_OHM = 50.0
#: The derived fields, in the order the kvt2 tool writes them after the
#: sixteen measurement fields.
DERIVED_FIELDS = ("gamma_mag", "gamma_deg", "vswr", "return_loss_db", "mismatch_loss_db")

# 1 - |Γ|² below this counts as |Γ| = 1 (see the module's text)
_LOSSLESS_BAND = 1e-12


@dataclass(frozen=True)
class Reflection:
    """A load seen from a line of reference impedance Z0."""

    gamma_mag: Optional[float]
    """|Γ|, the magnitude of the reflection coefficient (Z − Z0)/(Z + Z0):
    0 for a match, 1 for a lossless load."""
    gamma_deg: Optional[float]
    """The angle of Γ in degrees, -180..180."""
    vswr: Optional[float]
    """Voltage standing-wave ratio (1 + |Γ|)/(1 − |Γ|), 1 or more; None for
    |Γ| ≥ 1."""
    return_loss_db: Optional[float]
    """Return loss −20 log10 |Γ| in dB; None for a perfect match."""
    mismatch_loss_db: Optional[float]
    """Mismatch loss −10 log10(1 − |Γ|²) in dB: the power the mismatch keeps
    from the load; None for |Γ| ≥ 1."""

    def as_dict(self) -> Dict[str, Optional[float]]:
        """The values under :data:`DERIVED_FIELDS`."""
        return {name: getattr(self, name) for name in DERIVED_FIELDS}


def valid_reference(z0_ohm: Any) -> bool:
    """True for a reference impedance the tools accept: a finite number above 0."""
    try:
        z0 = float(z0_ohm)
    except (TypeError, ValueError):
        return False
    return math.isfinite(z0) and z0 > 0


def _finite(v: float) -> Optional[float]:
    return v if math.isfinite(v) else None


def _number(v: Any) -> float:
    """A float from a number or a CSV cell; NaN for None, "" or text."""
    if v is None or v == "":
        return math.nan
    try:
        return float(v)
    except (TypeError, ValueError):
        return math.nan


def _from_gamma(re: float, im: float, one_minus_mag2: float) -> Reflection:
    mag = math.hypot(re, im)
    if abs(one_minus_mag2) < _LOSSLESS_BAND:
        one_minus_mag2 = 0.0
        if mag:
            re, im = re / mag, im / mag
        mag = 1.0
    vswr = mismatch = None
    if one_minus_mag2 > 0:
        vswr = (1 + mag) ** 2 / one_minus_mag2  # = (1 + |Γ|)/(1 − |Γ|), no cancellation
        mismatch = 0.0 - 10 * math.log10(one_minus_mag2)  # +0.0 for a match
    return Reflection(gamma_mag=mag, gamma_deg=math.degrees(math.atan2(im, re)), vswr=vswr,
                      return_loss_db=None if mag == 0 else 0.0 - 20 * math.log10(mag),
                      mismatch_loss_db=mismatch)


_UNDEFINED = Reflection(None, None, None, None, None)


def reflection(resistance_ohm: Any, reactance_ohm: Any,
               z0_ohm: float = DEFAULT_Z0_OHM) -> Reflection:
    """Γ, VSWR, return and mismatch loss of the load R + jX (ohms) on a line
    of reference impedance ``z0_ohm``. R and X may be numbers, None or CSV
    cells (strings)."""
    if not valid_reference(z0_ohm):
        return _UNDEFINED
    r_ohm, x_ohm = _number(resistance_ohm), _number(reactance_ohm)
    if math.isnan(r_ohm) or math.isnan(x_ohm):
        return _UNDEFINED
    if math.isinf(r_ohm) or math.isinf(x_ohm):
        if math.isinf(r_ohm) and math.isinf(x_ohm):
            return _UNDEFINED
        return _from_gamma(1.0, 0.0, 0.0)  # |Z| without bound: an open circuit
    z0 = float(z0_ohm)
    r, x = r_ohm / z0, x_ohm / z0
    # Γ = ((r² + x² − 1) + j2x)/d with d = |z + 1|², and 1 − |Γ|² = 4r/d
    h = math.hypot(r + 1, x)
    if h == 0:  # Z = −Z0
        return _UNDEFINED
    re = ((r - 1) / h) * ((r + 1) / h) + (x / h) ** 2
    im = 2 * (x / h) / h
    return _from_gamma(re, im, 4 * (r / h) / h)


@dataclass
class Stats:
    """Statistics of one quantity over a product's measurements. Values that
    are missing or not finite are left out; all None while ``count`` is 0."""

    count: int = 0
    """How many values went in."""
    min: Optional[float] = None
    """The least value."""
    mean: Optional[float] = None
    """The arithmetic mean (for the phase too: no wrap at ±180°)."""
    max: Optional[float] = None
    """The greatest value."""
    std: Optional[float] = None
    """Sample standard deviation (divisor count − 1); None below two values."""
    _m2: float = field(default=0.0, repr=False, compare=False)

    def add(self, value: Any) -> None:
        """Takes one value in (Welford's update: no loss of precision for
        values far from zero)."""
        v = _number(value)
        if not math.isfinite(v):
            return
        self.count += 1
        if self.count == 1:
            self.min = self.max = self.mean = v
            self._m2 = 0.0
        else:
            assert self.min is not None and self.max is not None and self.mean is not None
            self.min, self.max = min(self.min, v), max(self.max, v)
            delta = v - self.mean
            self.mean += delta / self.count
            self._m2 += delta * (v - self.mean)
        self.std = math.sqrt(self._m2 / (self.count - 1)) if self.count > 1 else None


def product_label(fund: int, harmonic: int, imd: int, state: int) -> str:
    """"fund 1", "fund 1 ×2", "fund 2 imd −1", each with " state S": the
    kvt2 tool's name of a measured product."""
    s = f"fund {fund}"
    if harmonic != 1:
        s += f" ×{harmonic}"
    if imd:
        s += f" imd {'+' if imd > 0 else '−'}{abs(imd)}"
    return f"{s} state {state}"


@dataclass
class ProductSummary:
    """What a scan measured on one product: a fundamental, one multiple of it
    or an intermodulation product, in one pulse state."""

    fund: int
    """Fundamental number, 1 to 3."""
    harmonic: int
    """Multiple of the fundamental frequency, 1 = the fundamental itself."""
    imd: int
    """Intermodulation coefficient, -3..3; 0 for the fundamental and harmonics."""
    state: int
    """Pulse state, 1 to 4."""
    measurements: int = 0
    """How many measurements of this product went in."""
    impedance_ohm: Stats = field(default_factory=Stats)
    """|Z| in ohms."""
    phase_deg: Stats = field(default_factory=Stats)
    """Phase between voltage and current in degrees."""
    power_w: Stats = field(default_factory=Stats)
    """Power in W."""
    vswr: Stats = field(default_factory=Stats)
    """VSWR, over the measurements that have one."""
    vswr_undefined: int = 0
    """Measurements without a VSWR (|Γ| ≥ 1, or no R and X), left out of :attr:`vswr`."""

    @property
    def label(self) -> str:
        """The product's name, e.g. "fund 1 ×2 state 1"."""
        return product_label(self.fund, self.harmonic, self.imd, self.state)


_MISSING = object()


def _field(item: Any, name: str) -> Any:
    """A field of a record object or of a mapping (such as a csv.DictReader row)."""
    if isinstance(item, dict) or hasattr(item, "keys"):
        return item.get(name, _MISSING)
    return getattr(item, name, _MISSING)


def _whole(v: Any) -> Optional[int]:
    n = _number(v)
    return int(n) if math.isfinite(n) and n == int(n) else None


def summarize(measurements: Iterable[Any],
              z0_ohm: Optional[float] = None) -> List[ProductSummary]:
    """Per-product statistics of |Z|, phase, power and VSWR, in the order of
    (fund, harmonic, imd, state).

    ``measurements``: :class:`velkkvt2.Measurement` records, or mappings with
    the kvt2 tool's CSV field names (csv.DictReader rows: empty cells count as
    missing). Items without fund, harmonic, imd and state as whole numbers are
    skipped. VSWR: from resistance_ohm and reactance_ohm against ``z0_ohm``
    when it is given; without it an item's own ``vswr`` field where it has one
    (written against the scan's reference), else against 50 ohms.
    Raises ValueError for a ``z0_ohm`` that is not a finite number above 0.
    """
    if z0_ohm is not None and not valid_reference(z0_ohm):
        raise ValueError(f"reference impedance must be a finite number above 0: {z0_ohm!r}")
    z0 = DEFAULT_Z0_OHM if z0_ohm is None else float(z0_ohm)
    products: Dict[Tuple[int, int, int, int], ProductSummary] = {}
    for item in measurements:
        key = tuple(_whole(_field(item, name)) for name in ("fund", "harmonic", "imd", "state"))
        if None in key:
            continue
        p = products.setdefault(key, ProductSummary(*key))  # type: ignore[arg-type]
        p.measurements += 1
        p.impedance_ohm.add(_field(item, "impedance_ohm"))
        p.phase_deg.add(_field(item, "phase_deg"))
        p.power_w.add(_field(item, "power_w"))
        own = _field(item, "vswr") if z0_ohm is None else _MISSING
        if own is _MISSING:
            vswr = reflection(_field(item, "resistance_ohm"), _field(item, "reactance_ohm"),
                              z0).vswr
        else:
            vswr = _number(own)
        if vswr is not None and math.isfinite(vswr):
            p.vswr.add(vswr)
        else:
            p.vswr_undefined += 1
    return [products[k] for k in sorted(products)]
