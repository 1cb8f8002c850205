"""A scan notices when another client changes the instrument's configuration
underneath it and ends with ConfigurationChanged naming what changed,
instead of labelling the measurements that follow from the old one; and
configure() makes sure the instrument holds what it set, the reference
those checks compare with.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import unittest

from kvt2harness import ScriptTestCase, Simulator, first_line, run_script, start_script

CONFIGURE = r"""
import sys, velkkvt2
def configure(kvt, hz):
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].frequency_hz = hz
    cfg.update_interval_ms = 20
    kvt.configure(cfg)
"""

SCANNING = CONFIGURE + r"""
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    configure(kvt, 2e6)
    try:
        for n, ds in enumerate(kvt.scan_datasets(duration=30)):
            if n == 0:
                print("scanning at", ds.measurements[0].frequency_hz, flush=True)
        print("no change noticed")
    except velkkvt2.ConfigurationChanged as exc:
        print(type(exc).__name__, "|", exc)
        print("difference |", exc.difference)
        print("a KVT2Error", isinstance(exc, velkkvt2.KVT2Error), "status", exc.status)
"""

OTHER_CLIENT = CONFIGURE + r"""
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    configure(kvt, 3e6)
"""


NOT_TAKEN = CONFIGURE + r"""
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    try:
        configure(kvt, 2e6)
    except velkkvt2.KVT2Error as exc:
        print(type(exc).__name__, "|", exc)
"""


class ConfigurationChangedTest(ScriptTestCase):
    def test_a_configuration_the_instrument_does_not_take_is_an_error(self) -> None:
        # the instrument refuses every write of its standard configuration
        # object, which the library does not report: configure() reads back
        with Simulator("--fault", "nak=53,5,21") as sim:
            result = run_script(NOT_TAKEN, sim.host)
        self.assertScriptOutput(
            f"KVT2Error | the instrument at {sim.host} did not take the configuration: "
            "StdCfg.PulseSyncDelay is 1000 on the instrument, not 2400\n", result)

    def test_another_clients_change_ends_the_scan(self) -> None:
        with Simulator() as sim:
            scan = start_script(SCANNING, sim.host)
            try:
                self.assertEqual("scanning at 2000000\n", first_line(scan))
                self.assertScriptOutput("", run_script(OTHER_CLIENT, sim.host))
                out, err = scan.communicate(timeout=40)
            finally:
                if scan.poll() is None:
                    scan.kill()
                    scan.communicate()
        self.assertEqual(0, scan.returncode, err)
        self.assertEqual(
            f"ConfigurationChanged | the configuration of {sim.host} was changed underneath "
            "this scan (another client?): StdCfg.Fund1.Freq is 3e+06 on the instrument, "
            "not 2e+06\n"
            "difference | StdCfg.Fund1.Freq is 3e+06 on the instrument, not 2e+06\n"
            "a KVT2Error True status None\n", out)


if __name__ == "__main__":
    unittest.main()
