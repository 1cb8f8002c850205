"""The Python binding against the simulator: the happy path of a session and
the error path (statuses become KVT2Error with the library's text).

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import os
import socket
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import velkkvt2  # noqa: E402

SIM = os.environ.get("KVT2SIM", "")
ADDR = "127.0.6.1"
PORT = 10050


def wait_for_port(addr, port, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection((addr, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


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

    def test_unconnected_handle_raises_with_status_and_text(self):
        inst = velkkvt2.Instrument("127.0.6.2", handle=3)
        with self.assertRaises(velkkvt2.KVT2Error) as caught:
            inst.revision()
        self.assertEqual(0x2000003, caught.exception.status)
        self.assertEqual(2, caught.exception.code)
        self.assertIn("Client not connected to host.", str(caught.exception))

    def test_bad_handle_is_refused_before_the_library(self):
        with self.assertRaises(ValueError):
            velkkvt2.Instrument("127.0.0.1", handle=4)

    def test_config_record_limits(self):
        with self.assertRaises(ValueError):
            velkkvt2.StdConfig(fundamentals=[])._to()
        with self.assertRaises(ValueError):
            velkkvt2.StdConfig(states=[velkkvt2.PulseState()] * 5)._to()


@unittest.skipUnless(SIM and Path(SIM).exists(), "KVT2SIM not set to the simulator")
class AgainstSimulator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = subprocess.Popen([SIM, "--addr", ADDR, "--port", str(PORT)],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait_for_port(ADDR, PORT):
            cls.sim.kill()
            raise RuntimeError("simulator did not start: "
                               + cls.sim.stderr.read().decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        cls.sim.terminate()
        try:
            cls.sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.sim.kill()
        velkkvt2.finalize()

    def test_session(self):
        with velkkvt2.Instrument(ADDR, handle=0) as kvt:
            self.assertTrue(kvt.revision().name)
            info = kvt.system_info(0)
            self.assertIsInstance(info.first, str)

            kvt.attenuation = velkkvt2.Attenuation(auto=False, voltage=12, current=18,
                                                   reset_delay=20)
            self.assertEqual(velkkvt2.Attenuation(False, 12, 18, 20), kvt.attenuation)

            # averaging travels to the instrument with the next configuration
            kvt.averaging = velkkvt2.Averaging(enabled=True, window=4)

            cfg = kvt.default_config()
            cfg.fundamentals = cfg.fundamentals[:1]
            cfg.fundamentals[0].freq = 13_560_000
            cfg.fundamentals[0].harmonics = [True, False, False, False]
            cfg.update_rate = 20
            n = kvt.configure(cfg)
            self.assertEqual(2, n)
            self.assertEqual(velkkvt2.Averaging(True, 4), kvt.averaging)
            back = kvt.config()
            self.assertEqual(13_560_000, back.fundamentals[0].freq)

            got = list(kvt.scan(count=6, duration=15))
            self.assertEqual(6, len(got))
            for m in got:
                self.assertIn(m.harmonic, (1, 2))
                self.assertGreater(m.voltage, 0)
                self.assertTrue(-180.0 <= m.phase <= 180.0)
            fundamental = [m for m in got if m.harmonic == 1]
            self.assertTrue(fundamental)
            # the simulator's default load is 50 ohms
            self.assertAlmostEqual(50.0, fundamental[0].impedance, delta=5.0)

    def test_refused_configuration_raises(self):
        with velkkvt2.Instrument(ADDR, handle=1) as kvt:
            cfg = kvt.default_config()
            cfg.fundamentals = cfg.fundamentals[:1]
            cfg.fundamentals[0].det_filter = 9
            with self.assertRaises(velkkvt2.KVT2Error) as caught:
                kvt.configure(cfg)
            self.assertTrue(caught.exception.text.startswith("VelkKVT2 Error, "))
            self.assertNotEqual(1, caught.exception.code)


if __name__ == "__main__":
    unittest.main()
