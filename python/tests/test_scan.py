"""Scans as a lab script writes them, against the simulator: a scan without
configure() keeps the instrument's configuration and gets data; a scan
left early leaves nothing behind for the next; a second scan on one
Instrument is refused at once; count counts datasets, and scan_datasets()
yields them whole.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import unittest

from kvt2harness import ScriptTestCase, Simulator, run_script

# what another script left on the instrument: 2 MHz with 2f, 20 ms,
# averaging over 4 datasets
SET_UP = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].frequency_hz = 2e6
    cfg.fundamentals[0].harmonics = [2]
    cfg.update_interval_ms = 20
    kvt.averaging = velkkvt2.Averaging(enabled=True, window=4)
    kvt.configure(cfg)
"""

WITHOUT_CONFIGURE = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    before = kvt.config(), kvt.averaging
    got = list(kvt.scan(count=2, duration=15))
    print("measurements", [(m.frequency_hz, m.harmonic) for m in got])
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    after = kvt.config(), kvt.averaging
print("fundamentals", len(after[0].fundamentals), after[0].fundamentals[0].frequency_hz,
      after[0].fundamentals[0].harmonics, after[0].update_interval_ms)
print(after[1])
print("unchanged", before == after)
"""

CONFIGURE_THREE = r"""
import sys, velkkvt2
kvt = velkkvt2.Instrument(sys.argv[1]).connect()
cfg = kvt.default_config()
cfg.fundamentals = cfg.fundamentals[:1]
cfg.fundamentals[0].harmonics = [2, 3]
cfg.update_interval_ms = 20
print("measurements per dataset", kvt.configure(cfg))
"""

LEFT_EARLY = CONFIGURE_THREE + r"""
for _ in range(5):
    for m in kvt.scan():
        last = m.time
        if m.harmonic == 2:
            break  # part-way through a dataset
    got = list(kvt.scan(count=2))
    print([m.harmonic for m in got], "newer", all(m.time > last for m in got),
          "times", len({m.time for m in got}))
kvt.close()
"""

TWO_SCANS = CONFIGURE_THREE + r"""
a = kvt.scan()
b = kvt.scan()
print("a starts with", next(a).harmonic)
try:
    next(b)
except velkkvt2.ScanActive as exc:
    print(type(exc).__name__, "|", exc)
    print("a RuntimeError", isinstance(exc, RuntimeError), "a KVT2Error",
          isinstance(exc, velkkvt2.KVT2Error))
try:
    kvt.scan_datasets(count=1)
except velkkvt2.ScanActive:
    print("refused while a runs")
print("a goes on with", next(a).harmonic)
a.close()
print("after a is closed", next(iter(kvt.scan(count=1))).harmonic)
kvt.close()
"""

COUNT = CONFIGURE_THREE + r"""
print("scan(count=2):", [m.harmonic for m in kvt.scan(count=2)])
for ds in kvt.scan_datasets(count=2):
    print("dataset", ds.num_entries, [(m.fund, m.harmonic) for m in ds.measurements],
          "one time", {m.time for m in ds.measurements} == {ds.time},
          "flags", ds.flags == ds.measurements[0].flags)
got = list(kvt.scan(duration=0.5))
print("duration: whole datasets", len(got) > 0 and len(got) % 3 == 0,
      [m.harmonic for m in got[:3]])
print("count=0:", list(kvt.scan(count=0)))
kvt.close()
"""

TWO_INSTRUMENTS = CONFIGURE_THREE + r"""
import time
other = velkkvt2.Instrument(sys.argv[1]).connect()
a, b = kvt.scan(), other.scan()
print("both scan", next(a).harmonic, next(b).harmonic)
a.close()  # the library's stop pauses the hand-out of every handle
started = time.monotonic()
got = [m.harmonic for _, m in zip(range(6), b)]
print("the other goes on", got, "at once", time.monotonic() - started < 2.0)
b.close()
other.close()
kvt.close()
"""


class ScanTest(ScriptTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sim = Simulator().__enter__()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.sim.__exit__()

    def test_a_scan_without_configure_keeps_the_instruments_configuration(self) -> None:
        self.assertScriptOutput("", run_script(SET_UP, self.sim.host))
        self.assertScriptOutput("""
            measurements [(2000000, 1), (4000000, 2), (2000000, 1), (4000000, 2)]
            fundamentals 1 2000000 [2] 20
            Averaging(enabled=True, window=4)
            unchanged True
            """, run_script(WITHOUT_CONFIGURE, self.sim.host, timeout=40))

    def test_a_new_scan_starts_at_a_new_dataset(self) -> None:
        self.assertScriptOutput("measurements per dataset 3\n" + (
            "[1, 2, 3, 1, 2, 3] newer True times 2\n" * 5),
            run_script(LEFT_EARLY, self.sim.host, timeout=40))

    def test_a_second_scan_on_one_instrument_is_refused_at_once(self) -> None:
        host = self.sim.host
        self.assertScriptOutput(f"""
            measurements per dataset 3
            a starts with 1
            ScanActive | a scan of {host} is already running on this Instrument: end it first (leave its loop, or close() its generator); two scans would take each other's measurements
            a RuntimeError True a KVT2Error True
            refused while a runs
            a goes on with 2
            after a is closed 1
            """, run_script(TWO_SCANS, host, timeout=30))

    def test_count_counts_datasets(self) -> None:
        self.assertScriptOutput("""
            measurements per dataset 3
            scan(count=2): [1, 2, 3, 1, 2, 3]
            dataset 3 [(1, 1), (1, 2), (1, 3)] one time True flags True
            dataset 3 [(1, 1), (1, 2), (1, 3)] one time True flags True
            duration: whole datasets True [1, 2, 3]
            count=0: []
            """, run_script(COUNT, self.sim.host, timeout=30))

    def test_a_stop_leaves_the_other_instruments_scans_running(self) -> None:
        # the other Instrument, not configured, keeps the three entries
        self.assertScriptOutput("""
            measurements per dataset 3
            both scan 1 1
            the other goes on [2, 3, 1, 2, 3, 1] at once True
            """, run_script(TWO_INSTRUMENTS, self.sim.host, timeout=30))


if __name__ == "__main__":
    unittest.main()
