"""Works per acquisition: takes ten whole datasets of two fundamentals and
prints, for each, the number of its entries and the power at each
fundamental; then |Z| and VSWR per product over the scan.

    python3 python/examples/datasets.py 192.0.2.10

The instrument keeps its own settings for everything this script does not
set (averaging, attenuation).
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
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:2]
    cfg.fundamentals[0].frequency_hz = 13.56e6
    cfg.fundamentals[1].frequency_hz = 2e6
    cfg.update_interval_ms = 20
    kvt.configure(cfg)
    scan = list(kvt.scan_datasets(count=10))
times = [ds.time for ds in scan]
print("ten datasets, each later than the one before:",
      all(a is not None and b is not None and a < b for a, b in zip(times, times[1:])))
for ds in scan[:3]:
    powers = ", ".join(f"{m.frequency_hz / 1e6:g} MHz {m.power_w:.1f} W" for m in ds.measurements)
    print(f"{ds.num_entries} entries: {powers}")
for p in velkkvt2.summarize(m for ds in scan for m in ds.measurements):
    print(f"{p.label}: {p.measurements} measurements, |Z| {p.impedance_ohm.mean:.2f} ohm, "
          f"VSWR {p.vswr.mean:.3f}")
