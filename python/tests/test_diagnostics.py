"""The library's diagnostic lines stay out of a Python program's output
unless the program asks for them.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import os
import tempfile
import unittest

from kvt2harness import ScriptTestCase, Simulator, run_script

SESSION = r"""
import os, sys, velkkvt2
if len(sys.argv) > 2:
    velkkvt2.set_diagnostics(sys.argv[2])
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.update_interval_ms = 20
    print("measurements per dataset", kvt.configure(cfg))
    print("measurements", len(list(kvt.scan(count=4, duration=15))))
print("diagnostics", os.environ["VELKKVT2_DIAGNOSTICS"])
"""


class DiagnosticsTest(ScriptTestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.sim.__exit__()

    def test_off_unless_asked(self):
        self.assertScriptOutput("""
            measurements per dataset 1
            measurements 4
            diagnostics off
            """, run_script(SESSION, self.sim.host))

    def test_the_users_variable_is_kept(self):
        result = run_script(SESSION, self.sim.host, env={"VELKKVT2_DIAGNOSTICS": "stderr"})
        self.assertScriptOutput("""
            measurements per dataset 1
            measurements 4
            diagnostics stderr
            """, result)
        self.assertIn("sample rate 20 ", result.stderr)

    def test_set_diagnostics_to_a_file(self):
        with tempfile.TemporaryDirectory() as tmp:
            log = os.path.join(tmp, "kvt2.log")
            self.assertScriptOutput(f"""
                measurements per dataset 1
                measurements 4
                diagnostics {log}
                """, run_script(SESSION, self.sim.host, log))
            with open(log) as f:
                self.assertIn("sample rate 20 ", f.read())


if __name__ == "__main__":
    unittest.main()
