"""A scan whose instrument goes away ends with ConnectionLost instead of
waiting for ever: the library keeps answering "no data" after a drop, so
the binding probes the connection when data stays away.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import unittest

from kvt2harness import ScriptTestCase, Simulator, run_script

DROP = r"""
import os, signal, sys, time, velkkvt2
addr, sim_pid = sys.argv[1], int(sys.argv[2])
with velkkvt2.Instrument(addr) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.update_interval_ms = 20
    kvt.configure(cfg)
    before = 0
    try:
        for m in kvt.scan():
            if before < 3:
                before += 1
                if before == 3:
                    print("measurements before the drop", before)
                    os.kill(sim_pid, signal.SIGKILL)
                    dropped = time.monotonic()
    except velkkvt2.ConnectionLost as exc:
        print(type(exc).__name__, "|", exc, "|", exc.host)
        print("a KVT2Error", isinstance(exc, velkkvt2.KVT2Error), "a ConnectionError",
              isinstance(exc, ConnectionError))
        print("noticed within 5 s", time.monotonic() - dropped < 5.0)
print("closed", not kvt.connected)
"""

SLOW = r"""
import sys, time, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.update_interval_ms = 20
    kvt.configure(cfg)
    start = time.monotonic()
    got = list(kvt.scan(count=3, duration=20))
    print("measurements", len(got), "over more than 2 s", time.monotonic() - start > 2.0)
"""


class ConnectionLostTest(ScriptTestCase):
    def test_scan_raises_when_the_instrument_goes_away(self):
        with Simulator() as sim:
            result = run_script(DROP, sim.host, str(sim.pid), timeout=30)
        addr = sim.host
        self.assertScriptOutput(f"""
            measurements before the drop 3
            ConnectionLost | connection to {addr} lost | {addr}
            a KVT2Error True a ConnectionError True
            noticed within 5 s True
            closed True
            """, result)

    def test_a_slow_instrument_is_not_taken_for_lost(self):
        # a dataset every 1.5 s: the scan probes after 1 s of quiet, finds
        # the instrument there and goes on waiting
        with Simulator("--rate", "1500") as sim:
            result = run_script(SLOW, sim.host, timeout=40)
        self.assertScriptOutput("""
            measurements 3 over more than 2 s True
            """, result)


if __name__ == "__main__":
    unittest.main()
