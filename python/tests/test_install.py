"""pip installs the binding from the source tree without the network, and
the installed copy finds the library through VELKKVT2_LIBRARY or the
system's library path.

Run by CTest with VELKKVT2_LIBRARY set to the built library.
"""
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from kvt2harness import PYTHON_DIR, ScriptTestCase, run_script

LIBRARY = os.environ.get("VELKKVT2_LIBRARY", "")

IMPORT = r"""
import os, sys, velkkvt2
from pathlib import Path
print("from the target folder", Path(velkkvt2.__file__).parent.parent == Path(sys.argv[1]))
print("version", velkkvt2.__version__)
print(velkkvt2.library_revision())
print(sorted(os.listdir(sys.argv[1])))
"""


def _source_files():
    return sorted(str(p.relative_to(PYTHON_DIR)) for p in PYTHON_DIR.rglob("*")
                  if "__pycache__" not in p.parts)


@unittest.skipUnless(LIBRARY and Path(LIBRARY).exists(), "VELKKVT2_LIBRARY not set")
class InstallTest(ScriptTestCase):
    def test_offline_install_into_a_folder(self):
        before = _source_files()
        with tempfile.TemporaryDirectory() as target:
            pip = subprocess.run(
                [sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                 "--no-cache-dir", "--disable-pip-version-check", "--target", target,
                 str(PYTHON_DIR)],
                capture_output=True, text=True, timeout=120, cwd=target)
            self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
            self.assertIn("Successfully installed velkkvt2-3.6.0", pip.stdout)
            expected = f"""
                from the target folder True
                version 3.6.0
                VelkKVT2API 3.6 build 20210420
                ['velkkvt2', 'velkkvt2-3.6.0.dist-info']
                """
            # the library named by the variable, then found on the system's path
            by_variable = {"PYTHONPATH": target}
            by_system_path = {"PYTHONPATH": target, "VELKKVT2_LIBRARY": "",
                              "LD_LIBRARY_PATH": str(Path(LIBRARY).parent)}
            for env in (by_variable, by_system_path):
                with self.subTest(env=sorted(env)):
                    self.assertScriptOutput(expected, run_script(IMPORT, target, env=env,
                                                                 cwd=target))
        # the build leaves nothing (build/, *.egg-info) in the source tree
        self.assertEqual(before, _source_files())


if __name__ == "__main__":
    unittest.main()
