"""Prints the measurements of five datasets of the fundamental and its
second harmonic from the instrument at the address given (default
127.0.0.1).

    python3 python/examples/scan.py 192.0.2.10

Runs from the source tree as it is (the binding then finds the library in
build/) or with the package installed by `pip install ./python`.
"""
import sys
from pathlib import Path

try:
    import velkkvt2
except ImportError:
    sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
    import velkkvt2

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
with velkkvt2.Instrument(host) as kvt:
    print(kvt.revision())
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].frequency_hz = 13.56e6
    cfg.fundamentals[0].harmonics = [2]
    cfg.update_interval_ms = 20
    print("measurements per dataset:", kvt.configure(cfg))
    for m in kvt.scan(count=5):  # the measurements of five datasets
        print(f"{m.harmonic}f {m.frequency_hz / 1e6:9.3f} MHz  |Z| {m.impedance_ohm:7.2f} ohm"
              f"  phase {m.phase_deg:6.2f} deg  P {m.power_w:9.4g} W  VSWR {m.vswr:.3f}")
