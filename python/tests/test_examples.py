"""The examples in python/examples run against the simulator (without noise,
so that their output is known) and print what they promise.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import subprocess
import sys
import unittest
from pathlib import Path

from kvt2harness import PYTHON_DIR, ScriptTestCase, Simulator, TestAddress

EXAMPLES = PYTHON_DIR / "examples"

SCAN_LINES = ("1f    13.560 MHz  |Z|   50.00 ohm  phase   0.00 deg  P       100 W  VSWR 1.000\n"
              "2f    27.120 MHz  |Z|   50.00 ohm  phase   0.00 deg  P       0.1 W  VSWR 1.000\n")


def _run(example: str, host: str) -> "subprocess.CompletedProcess[str]":
    # as a user runs it: from the examples' folder, by file name
    return subprocess.run([sys.executable, str(EXAMPLES / example), host], capture_output=True,
                          text=True, timeout=60, cwd=EXAMPLES)


class ExamplesTest(ScriptTestCase):
    @classmethod
    def setUpClass(cls) -> None:
        cls.sim = Simulator("--noise", "0").__enter__()

    @classmethod
    def tearDownClass(cls) -> None:
        cls.sim.__exit__()

    def test_every_example_has_a_test(self) -> None:
        self.assertEqual(["datasets.py", "errors.py", "scan.py"],
                         sorted(p.name for p in EXAMPLES.glob("*.py")))

    def test_scan(self) -> None:
        self.assertScriptOutput("KVT2 Simulator 2.4 build 20210315\n"
                                "measurements per dataset: 2\n" + SCAN_LINES * 5,
                                _run("scan.py", self.sim.host))

    def test_datasets(self) -> None:
        self.assertScriptOutput("""
            ten datasets, each later than the one before: True
            2 entries: 13.56 MHz 100.0 W, 2 MHz 100.0 W
            2 entries: 13.56 MHz 100.0 W, 2 MHz 100.0 W
            2 entries: 13.56 MHz 100.0 W, 2 MHz 100.0 W
            fund 1 state 1: 10 measurements, |Z| 50.00 ohm, VSWR 1.000
            fund 2 state 1: 10 measurements, |Z| 50.00 ohm, VSWR 1.000
            """, _run("datasets.py", self.sim.host))

    def test_errors(self) -> None:
        self.assertScriptOutput("""
            connected: KVT2 Simulator 2.4 build 20210315
            a poll before any scan gives None
            """, _run("errors.py", self.sim.host))
        with TestAddress() as nobody:
            self.assertScriptOutput(f"""
                nobody there: connection to {nobody.host}:10050 refused: no instrument listens there
                """, _run("errors.py", nobody.host))


if __name__ == "__main__":
    unittest.main()
