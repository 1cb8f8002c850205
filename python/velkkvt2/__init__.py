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
        for m in kvt.scan(count=20):          # the measurements of 20 datasets
            print(m.fund, m.harmonic, m.impedance_ohm, m.phase_deg, m.vswr)

Where things are:

- :mod:`velkkvt2.instrument`: :class:`Instrument`, the connection, its
  settings and the scans (:meth:`Instrument.scan`, :meth:`Instrument.scan_datasets`);
- :mod:`velkkvt2.configuration`: :class:`StdConfig`, :class:`Fundamental`,
  :class:`PulseState`, :class:`Attenuation`, :class:`Averaging`, the
  identity records;
- :mod:`velkkvt2.measurement`: :class:`Measurement` and :class:`Dataset`;
- :mod:`velkkvt2.errors`: :class:`KVT2Error` and its subclasses;
- :mod:`velkkvt2.status`: :class:`Status`, every status value of the library;
- :mod:`velkkvt2.rf`: reflection coefficient, VSWR and losses, scan summaries
  (plain arithmetic, no library needed);
- :mod:`velkkvt2._library`: finding and loading the library (:func:`candidates`).

The library's diagnostic lines are off unless VELKKVT2_DIAGNOSTICS is set
before the import or :func:`set_diagnostics` is called (``"stdout"``,
``"stderr"``, ``"off"`` or a file path).
"""
from __future__ import annotations

from . import _records
from ._library import (DIAGNOSTICS_VARIABLE, LIBRARY_VARIABLE, candidates, library, message,
                       set_diagnostics)
from ._library import found as _found
from ._names import library_names
from ._records import KVT2_STATUS_BASE, KVT2_SUCCESS
from ._version import __version__
from .configuration import (DEFAULT_FREQUENCY_HZ, Attenuation, Averaging, Fundamental,
                            PulseState, Revision, StdConfig, SystemInfo)
from .errors import (ConfigurationChanged, ConnectFailed, ConnectionLost, ConnectionRefused,
                     ConnectTimeout, HandleError, HandshakeTimeout, HostNotFound, KVT2Error,
                     LibraryMismatch, NotAnInstrument, ScanActive)
from .instrument import NO_DATA, NOT_CONNECTED, NUM_HANDLES, Instrument, finalize
from .measurement import CSV_FIELDS, Dataset, Measurement
from .status import Status
from .rf import (DEFAULT_Z0_OHM, DERIVED_FIELDS, ProductSummary, Reflection, reflection,
                 summarize)

__all__ = [
    "KVT2Error", "HostNotFound", "ConnectionRefused", "ConnectTimeout", "ConnectFailed",
    "NotAnInstrument", "HandshakeTimeout", "ConnectionLost", "HandleError", "ScanActive",
    "ConfigurationChanged", "LibraryMismatch", "Instrument", "Attenuation", "Averaging",
    "Fundamental", "PulseState", "StdConfig", "Measurement", "Dataset", "Revision",
    "SystemInfo", "library", "library_revision", "message", "set_diagnostics", "candidates",
    "library_names", "finalize", "KVT2_STATUS_BASE", "KVT2_SUCCESS", "NO_DATA",
    "NOT_CONNECTED", "NUM_HANDLES", "CSV_FIELDS", "DIAGNOSTICS_VARIABLE", "LIBRARY_VARIABLE",
    "DERIVED_FIELDS", "DEFAULT_Z0_OHM", "DEFAULT_FREQUENCY_HZ", "Reflection",
    "ProductSummary", "reflection", "summarize", "Status", "__version__",
]

_records.check_sizes()


def library_revision() -> Revision:
    """The loaded library's own revision."""
    import ctypes

    rec = _records.KVT2_Revision()
    library().kvt2dll_getDLLRevision(ctypes.byref(rec))
    return Revision._from(rec)


# The library is looked for now, so that one of the wrong version is refused
# at the import; a missing one is reported by the first call that needs it
# (velkkvt2.rf works without it).
_found()
