"""The Python binding: its records and conversions on their own, and whole
sessions against the simulator run as scripts whose exact output is checked.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import math
import os
import sys
import threading
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import velkkvt2  # noqa: E402
from velkkvt2 import _library, _records as R  # noqa: E402
from velkkvt2.instrument import _HandlePool  # noqa: E402
from kvt2harness import (DOCUMENTATION_ADDRESS, ScriptTestCase, Simulator,  # noqa: E402
                         run_script)

# never connected to: the calls fail before any network traffic
UNUSED_ADDR = DOCUMENTATION_ADDRESS


class WithoutInstrument(unittest.TestCase):
    def test_library_revision(self):
        rev = velkkvt2.library_revision()
        self.assertEqual(("VelkKVT2API", 3, 6, 20210420),
                         (rev.name, rev.major, rev.minor, rev.build))

    def test_messages_come_from_the_library(self):
        self.assertEqual("VelkKVT2 Error, No error - successful operation.",
                         velkkvt2.message(velkkvt2.KVT2_STATUS_BASE + 1))
        self.assertEqual("VelkKVT2 Error, Client not connected to host.",
                         velkkvt2.message(velkkvt2.KVT2_STATUS_BASE + 2))

    def test_unconnected_instrument_raises_with_status_and_text(self):
        for inst in (velkkvt2.Instrument(UNUSED_ADDR, handle=3),
                     velkkvt2.Instrument(UNUSED_ADDR)):
            with self.assertRaises(velkkvt2.KVT2Error) as caught:
                inst.revision()
            self.assertEqual(0x2000003, caught.exception.status)
            self.assertEqual(2, caught.exception.code)
            self.assertEqual("kvt2dll_getKVT2Revision: VelkKVT2 Error, Client not "
                             "connected to host. (0x02000003)", str(caught.exception))

    def test_bad_handle_is_refused_before_the_library(self):
        for handle in (-1, 4):
            with self.assertRaises(ValueError):
                velkkvt2.Instrument(UNUSED_ADDR, handle=handle)

    def test_config_record_limits(self):
        with self.assertRaises(ValueError):
            velkkvt2.StdConfig(fundamentals=[])._to()
        with self.assertRaises(ValueError):
            velkkvt2.StdConfig(states=[velkkvt2.PulseState()] * 5)._to()

    def test_frequencies_accept_floats_and_ints(self):
        cases = [  # (given, in the record)
            (13.56e6, 13_560_000), (13_560_000, 13_560_000), (2e6, 2_000_000),
            (40.68e6, 40_680_000), (1e6 + 0.4, 1_000_000), (0xFFFFFFFF, 0xFFFFFFFF)]
        for given, want in cases:
            with self.subTest(given=given):
                f = velkkvt2.Fundamental(frequency_hz=given,
                                         state_frequencies_hz=[given, 2.5e6, 0, 0])
                rec = f._to()
                self.assertEqual(want, rec.Freq)
                self.assertEqual([want, 2_500_000, 0, 0], list(rec.StateFreq))
        for bad, error in ((-1, ValueError), (2.0 ** 32, ValueError), (math.nan, ValueError),
                           (math.inf, ValueError), ("13.56e6", TypeError), (True, TypeError)):
            with self.subTest(bad=bad), self.assertRaises(error):
                velkkvt2.Fundamental(frequency_hz=bad)._to()
        hdr, _, states = velkkvt2.StdConfig(
            update_interval_ms=20.0, pulse_period=1e4,
            states=[velkkvt2.PulseState(delay=10.0, duration=1e2, frames=1)])._to()
        self.assertEqual((20, 10000), (hdr.DataUpdateRate, hdr.PulsePeriod))
        self.assertEqual((10, 100, 1), (states[0].TrkStateDelay, states[0].TrkStateDur,
                                        states[0].TrkStateNumFrames))
        # a negative number is refused here rather than wrapping to 4294967295
        for bad in (velkkvt2.Fundamental(det_filter=-1),
                    velkkvt2.StdConfig(states=[velkkvt2.PulseState(delay=-10)])):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                bad._to()

    def test_harmonics_are_multiples_of_the_fundamental(self):
        cases = [([], [0, 0, 0, 0]), ([2], [1, 0, 0, 0]), ([3, 5], [0, 1, 0, 1]),
                 ([2, 3, 4, 5], [1, 1, 1, 1])]
        for multiples, mask in cases:
            with self.subTest(multiples=multiples):
                rec = velkkvt2.Fundamental(harmonics=multiples)._to()
                self.assertEqual(mask, list(rec.HarmSel))
                self.assertEqual(multiples, velkkvt2.Fundamental._from(rec).harmonics)
        for bad in ([1], [6], [0], [2.5]):
            with self.subTest(bad=bad), self.assertRaises(ValueError):
                velkkvt2.Fundamental(harmonics=bad)._to()
        with self.assertWarns(DeprecationWarning):
            rec = velkkvt2.Fundamental(harmonics=[True, False, True, False])._to()
        self.assertEqual([1, 0, 1, 0], list(rec.HarmSel))

    def test_old_field_names_still_work_with_a_warning(self):
        f = velkkvt2.Fundamental()
        with self.assertWarns(DeprecationWarning):
            f.freq = 2e6
        self.assertEqual(2e6, f.frequency_hz)
        cfg = velkkvt2.StdConfig()
        with self.assertWarns(DeprecationWarning):
            self.assertEqual(10, cfg.update_rate)
        with self.assertWarns(DeprecationWarning):
            self.assertEqual(6, velkkvt2.Attenuation().voltage)

    def test_no_fundamental_is_made_up(self):
        hdr = R.KVT2_StdConfig(NumFunds=0, NumStates=0)
        funds = (R.KVT2_Fundamental * 3)()
        states = (R.KVT2_State * 4)()
        cfg = velkkvt2.StdConfig._from(hdr, funds, states)
        self.assertEqual([], cfg.fundamentals)
        self.assertEqual([], cfg.states)
        hdr.NumFunds, funds[1].Freq = 2, 2_000_000
        self.assertEqual([0, 2_000_000],
                         [f.frequency_hz for f in velkkvt2.StdConfig._from(
                             hdr, funds, states).fundamentals])

    def test_forward_power_only_inside_the_matching_window(self):
        cases = [  # (|Z| ohm, phase deg, forward power W reported)
            (50.0, 0.0, True), (25.0, 20.0, True), (100.0, -20.0, True),
            (24.99, 0.0, False), (100.01, 0.0, False), (50.0, 20.5, False),
            (50.0, -20.5, False), (0.0, 0.0, False)]
        for z, phase, reported in cases:
            with self.subTest(z=z, phase=phase):
                m = R.KVT2_Measurement(fund=1, harmonic=1, impedance=z, phase=phase,
                                       forwardPower=101.0, reflectedPower=1.0)
                got = velkkvt2.Measurement._from(R.KVT2_DatasetHeader(), m)
                self.assertEqual((101.0, 1.0) if reported else (None, None),
                                 (got.forward_power_w, got.reflected_power_w))

    def test_record_fields_follow_the_csv(self):
        hdr = R.KVT2_DatasetHeader(flags=0x4, numEntries=2)
        hdr.timestamp.date, hdr.timestamp.time, hdr.timestamp.microseconds = (
            20261214, 221005, 123456)
        m = R.KVT2_Measurement(fund=2, harmonic=3, imdOrder=-1, state=1, value=40_680_000,
                               voltage=1.5, current=math.nan, phase=10.0, impedance=50.0,
                               forwardPower=2.0, reflectedPower=0.5)
        d = velkkvt2.Measurement._from(hdr, m).as_dict()
        hdr.timestamp.date = 0  # no valid date: no time rather than an exception
        self.assertIsNone(velkkvt2.Measurement._from(hdr, m).time)
        self.assertEqual(list(velkkvt2.CSV_FIELDS), list(d))
        self.assertRegex(d.pop("time"), r"^2026-12-14T22:10:05\.123456[+-]\d\d:\d\d$")
        self.assertEqual({"flags": 4, "fund": 2, "harmonic": 3, "imd": -1, "state": 1,
                          "frequency_hz": 40_680_000, "voltage_v": 1.5, "current_a": None,
                          "phase_deg": 10.0, "impedance_ohm": 50.0, "resistance_ohm": 0.0,
                          "reactance_ohm": 0.0, "power_w": 0.0, "forward_power_w": 2.0,
                          "reflected_power_w": 0.5,
                          # R = X = 0, a short: Γ = -1, no VSWR or mismatch loss
                          "gamma_mag": 1.0, "gamma_deg": 180.0, "vswr": None,
                          "return_loss_db": 0.0, "mismatch_loss_db": None}, d)

    def test_derived_values_against_the_reference_impedance(self):
        m = R.KVT2_Measurement(fund=1, harmonic=1, state=1, impedance=25.0, resistance=25.0)
        on50 = velkkvt2.Measurement._from(R.KVT2_DatasetHeader(), m)
        self.assertAlmostEqual(2.0, on50.vswr)
        self.assertAlmostEqual(1 / 3, on50.gamma_mag)
        self.assertEqual(on50.vswr, on50.as_dict()["vswr"])
        on75 = velkkvt2.Measurement._from(R.KVT2_DatasetHeader(), m, 75.0)
        self.assertAlmostEqual(3.0, on75.vswr)  # Γ = -1/2
        (p,) = velkkvt2.summarize([on50, on50])
        self.assertEqual((2, 2.0), (p.vswr.count, p.vswr.mean))
        with self.assertRaises(ValueError):
            velkkvt2.Instrument(UNUSED_ADDR, z0_ohm=0)

    def test_library_file_names_per_platform(self):
        here = Path(_library.__file__).resolve().parent
        cases = [("win32", "VelkKVT2API.dll"), ("linux", "libVelkKVT2API.so"),
                 ("darwin", "libVelkKVT2API.dylib")]
        env = {k: v for k, v in os.environ.items() if k != "VELKKVT2_LIBRARY"}
        for platform, name in cases:
            with self.subTest(platform=platform), \
                    mock.patch.dict(os.environ, env, clear=True), \
                    mock.patch.object(_library.sys, "platform", platform):
                found = _library.candidates()
                self.assertEqual(str(here / name), found[0])
                self.assertIn(str(here.parent.parent / "build" / name), found)
                self.assertEqual(name, _library.library_names()[0])
                self.assertIn(name, found[-2:])  # the system loader's own search
        with mock.patch.dict(os.environ, {"VELKKVT2_LIBRARY": "/x/lib.so"}):
            self.assertEqual(["/x/lib.so"], _library.candidates("win32"))

    def test_handles_are_shared_out_once_across_threads(self):
        pool = _HandlePool(4)
        start = threading.Barrier(8)
        got, refused = [], []

        def take():
            start.wait(timeout=10)
            try:
                got.append(pool.take(None))
            except velkkvt2.HandleError as exc:
                refused.append(str(exc))

        threads = [threading.Thread(target=take) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=10)
        self.assertEqual([0, 1, 2, 3], sorted(got))
        self.assertEqual(["all 4 handles are in use; close an Instrument first"] * 4,
                         refused)
        pool.give(2)
        self.assertEqual(2, pool.take(None))
        with self.assertRaisesRegex(velkkvt2.HandleError, "^handle 1 is in use"):
            pool.take(1)


SESSION = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    print("handle", kvt.handle)
    print("revision", kvt.revision())
    for c in (0, 1, 2):
        i = kvt.system_info(c)
        print("component", c, "|", i.first, "|", i.second, "|", i.third)
    kvt.attenuation = velkkvt2.Attenuation(auto=False, voltage_db=12, current_db=18,
                                           reset_delay=20)
    print(kvt.attenuation)
    kvt.averaging = velkkvt2.Averaging(enabled=True, window=4)
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].frequency_hz = 13.56e6
    cfg.fundamentals[0].harmonics = [2]
    cfg.update_interval_ms = 20
    print("measurements per dataset", kvt.configure(cfg))
    print(kvt.averaging)
    back = kvt.config()
    print("configured", len(back.fundamentals), back.fundamentals[0].frequency_hz,
          back.fundamentals[0].harmonics, back.update_interval_ms)
    got = list(kvt.scan(count=3, duration=15))  # three datasets of two
    print("measurements", len(got), sorted(set(m.harmonic for m in got)))
    for h in (1, 2):
        m = next(m for m in got if m.harmonic == h)
        print(f"fund {m.fund} harmonic {m.harmonic} imd {m.imd} state {m.state} "
              f"{m.frequency_hz} Hz {m.voltage_v:.3f} V {m.current_a:.4f} A "
              f"{m.phase_deg:.1f} deg {m.impedance_ohm:.2f} ohm {m.power_w:.3f} W "
              f"forward {m.forward_power_w:.3f} W reflected {m.reflected_power_w:.3f} W")
"""

DEFAULTS = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    print("config", velkkvt2.StdConfig() == kvt.default_config())
    print("fundamental", velkkvt2.Fundamental() == kvt.default_config().fundamentals[2])
    print("attenuation", velkkvt2.Attenuation() == kvt.default_attenuation())
    print("unchanged defaults give", kvt.configure(kvt.default_config()), "measurements")
"""

REFUSED = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].det_filter = 9
    try:
        kvt.configure(cfg)
    except velkkvt2.KVT2Error as exc:
        print(hex(exc.status), exc.code, exc.call)
        print(exc.text)
"""

LOAD = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.update_interval_ms = 20
    kvt.configure(cfg)
    m = next(iter(kvt.scan(count=1, duration=15)))
    fwd = None if m.forward_power_w is None else round(m.forward_power_w, 3)
    refl = None if m.reflected_power_w is None else round(m.reflected_power_w, 3)
    print(f"{m.impedance_ohm:.1f} ohm {m.phase_deg:.1f} deg forward {fwd} reflected {refl}")
"""


class AgainstSimulator(ScriptTestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator("--noise", "0").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.sim.__exit__()

    def test_session(self):
        # no noise: 100 W into 50 ohm is 70.711 V and 1.4142 A; the second
        # harmonic carries a thousandth of the power
        self.assertScriptOutput("""
            handle 0
            revision KVT2 Simulator 2.4 build 20210315
            component 0 | KVT2 Sensor Head | SH-210420-0001 | FW 3.6.0 2021-04-20
            component 1 | KVT2 Cable 3m | CB-210420-0002 | Cal 2021-04-20
            component 2 | KVT2 Receiver | RX-210420-0003 | FW 2.4.0 2021-03-15
            Attenuation(auto=False, voltage_db=12, current_db=18, reset_delay=20)
            measurements per dataset 2
            Averaging(enabled=True, window=4)
            configured 1 13560000 [2] 20
            measurements 6 [1, 2]
            fund 1 harmonic 1 imd 0 state 1 13560000 Hz 70.711 V 1.4142 A 0.0 deg 50.00 ohm 100.000 W forward 100.000 W reflected 0.000 W
            fund 1 harmonic 2 imd 0 state 1 27120000 Hz 2.236 V 0.0447 A 0.0 deg 50.00 ohm 0.100 W forward 0.100 W reflected 0.000 W
            """, run_script(SESSION, self.sim.host))

    def test_defaults_are_the_librarys(self):
        self.assertScriptOutput("""
            config True
            fundamental True
            attenuation True
            unchanged defaults give 3 measurements
            """, run_script(DEFAULTS, self.sim.host))

    def test_refused_configuration_raises_the_librarys_status(self):
        self.assertScriptOutput("""
            0x2000054 83 kvt2dll_setStdConfig
            VelkKVT2 Error, Fundamental 1 invalid detection filter.
            """, run_script(REFUSED, self.sim.host))


class ForwardPowerAgainstSimulator(ScriptTestCase):
    def test_forward_power_only_near_50_ohm(self):
        cases = [  # (load R,X, output)
            ("50,0", "50.0 ohm 0.0 deg forward 100.0 reflected 0.0\n"),
            ("200,0", "200.0 ohm 0.0 deg forward None reflected None\n"),
            ("40,20", "44.7 ohm 26.6 deg forward None reflected None\n")]
        for load, want in cases:
            with self.subTest(load=load), Simulator("--noise", "0", "--load", load) as sim:
                self.assertScriptOutput(want, run_script(LOAD, sim.host))


if __name__ == "__main__":
    unittest.main()
