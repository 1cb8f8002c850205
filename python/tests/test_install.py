"""pip installs the binding from the source tree without the network, and
the installed package works from any folder with no VELKKVT2_LIBRARY: its
wheel carries the library (the one given, or one CMake builds in a
temporary folder). A package without one says where it looked; a library of
another version is refused at the import.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from typing import Dict, List

from kvt2harness import LIBRARY, PYTHON_DIR, ScriptTestCase, Simulator, run_script

VERSION = "3.6.0"

WHERE = r"""
import os, sys, velkkvt2
from pathlib import Path
package = Path(velkkvt2.__file__).parent
print("package in", package.parent == Path(sys.argv[1]))
print("library in the package", Path(velkkvt2.library()._name).parent == package)
print("version", velkkvt2.__version__)
print(velkkvt2.library_revision())
print(sorted(os.listdir(sys.argv[1])))
print(sorted(n for n in os.listdir(package) if n != "__pycache__"))
"""

SCAN = r"""
import sys, velkkvt2
with velkkvt2.Instrument(sys.argv[1]) as kvt:
    cfg = kvt.default_config()
    cfg.fundamentals = cfg.fundamentals[:1]
    cfg.fundamentals[0].harmonics = [2]
    cfg.update_interval_ms = 20
    print("measurements per dataset", kvt.configure(cfg))
    print([(m.fund, m.harmonic) for m in kvt.scan(count=2)])
"""

NOT_FOUND = r"""
import sys, velkkvt2
try:
    velkkvt2.Instrument("192.0.2.1")
except OSError as exc:
    text = str(exc)
    print(text.split(". Looked in: ")[0])
    for place in sys.argv[1:]:
        print(place in text)
"""

PACKAGE_FILES = ["__init__.py", "_library.py", "_names.py", "_reach.py", "_records.py",
                 "_version.py", "configuration.py", "errors.py", "instrument.py",
                 "measurement.py", "py.typed", "rf.py", "status.py"]


def _source_files() -> List[str]:
    return sorted(str(p.relative_to(PYTHON_DIR)) for p in PYTHON_DIR.rglob("*")
                  if "__pycache__" not in p.parts)


def _package_files() -> List[str]:
    names = sorted(p.name for p in (PYTHON_DIR / "velkkvt2").iterdir() if p.is_file())
    return [n for n in names if not n.endswith(".pyc")]


def _pip(python: str, *args: str, env: Dict[str, str]) -> "subprocess.CompletedProcess[str]":
    return subprocess.run(
        [python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
         "--no-cache-dir", "--disable-pip-version-check", *args, str(PYTHON_DIR)],
        capture_output=True, text=True, timeout=600, env=env)


def _without(*names: str) -> Dict[str, str]:
    return {k: v for k, v in os.environ.items() if k not in names}


class InstallTest(ScriptTestCase):
    def setUp(self) -> None:
        self.assertTrue(LIBRARY and Path(LIBRARY).exists(),
                        "VELKKVT2_LIBRARY does not name the built library")
        self.before = _source_files()
        self.tmp = tempfile.mkdtemp(prefix="velkkvt2-install-")
        self.elsewhere = tempfile.mkdtemp(prefix="velkkvt2-elsewhere-")

    def tearDown(self) -> None:
        shutil.rmtree(self.tmp, ignore_errors=True)
        shutil.rmtree(self.elsewhere, ignore_errors=True)
        # the build leaves nothing (build/, *.egg-info, the library) in the tree
        self.assertEqual(self.before, _source_files())

    def test_the_package_lists_every_module(self) -> None:
        # keeps PACKAGE_FILES (what the installed package must hold) true
        self.assertEqual(PACKAGE_FILES, _package_files())

    def test_a_given_library_goes_into_the_package(self) -> None:
        target = os.path.join(self.tmp, "target")
        pip = _pip(sys.executable, "--target", target, env=dict(os.environ))
        self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
        self.assertIn(f"Successfully installed velkkvt2-{VERSION}", pip.stdout)
        expected = f"""
            package in True
            library in the package True
            version {VERSION}
            VelkKVT2API 3.6 build 20210420
            ['velkkvt2', 'velkkvt2-{VERSION}.dist-info']
            {sorted(PACKAGE_FILES + ['libVelkKVT2API.so'])}
            """
        # from another folder, with neither VELKKVT2_LIBRARY nor the source tree
        result = run_script(WHERE, target, cwd=self.elsewhere,
                            env={"PYTHONPATH": target, "VELKKVT2_LIBRARY": ""})
        self.assertScriptOutput(expected, result)

    def test_a_new_user_installs_into_a_venv_and_scans_from_anywhere(self) -> None:
        venv = os.path.join(self.tmp, "venv")
        made = subprocess.run([sys.executable, "-m", "venv", venv], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(0, made.returncode, made.stdout + made.stderr)
        python = os.path.join(venv, "bin", "python")
        # no library given: the build backend builds one with CMake
        pip = _pip(python, env=_without("VELKKVT2_LIBRARY", "PYTHONPATH"))
        self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
        script = os.path.join(self.elsewhere, "scan.py")
        Path(script).write_text(textwrap.dedent(SCAN))
        with Simulator() as sim:
            done = subprocess.run([python, script, sim.host], capture_output=True, text=True,
                                  timeout=60, cwd=self.elsewhere,
                                  env=_without("VELKKVT2_LIBRARY", "PYTHONPATH",
                                               "LD_LIBRARY_PATH"))
        self.assertScriptOutput("""
            measurements per dataset 2
            [(1, 1), (1, 2), (1, 1), (1, 2)]
            """, done)

    def test_without_a_library_the_error_says_where_it_looked(self) -> None:
        target = os.path.join(self.tmp, "target")
        pip = _pip(sys.executable, "--target", target, "--config-settings", "library=none",
                   env=dict(os.environ))
        self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
        own = os.path.join(target, "velkkvt2", "libVelkKVT2API.so")
        result = run_script(NOT_FOUND, own, "/usr/local/lib/libVelkKVT2API.so",
                            "VELKKVT2_LIBRARY", cwd=self.elsewhere,
                            env={"PYTHONPATH": target, "VELKKVT2_LIBRARY": "",
                                 "LD_LIBRARY_PATH": ""})
        self.assertScriptOutput("""
            libVelkKVT2API.so not found
            True
            True
            True
            """, result)

    def test_a_library_of_another_version_is_refused_at_the_import(self) -> None:
        source = Path(self.tmp) / "old.c"
        source.write_text(textwrap.dedent("""
            #include <stdint.h>
            #include <string.h>
            typedef struct { char name[256]; uint16_t major, minor; uint32_t build; } Rev;
            int kvt2dll_getDLLRevision(Rev* r) {
                strcpy(r->name, "VelkKVT2API"); r->major = 3; r->minor = 5;
                r->build = 20200101; return 0x2000002;
            }
            """))
        old = Path(self.tmp) / "libold.so"
        cc = subprocess.run(["cc", "-shared", "-fPIC", "-o", str(old), str(source)],
                            capture_output=True, text=True, timeout=60)
        self.assertEqual(0, cc.returncode, cc.stderr)
        result = run_script("""
            try:
                import velkkvt2
            except ImportError as exc:
                print(type(exc).__name__, "|", exc)
            """, env={"VELKKVT2_LIBRARY": str(old)}, cwd=self.elsewhere)
        self.assertScriptOutput(
            f"LibraryMismatch | {old} is VelkKVT2API 3.5 build 20200101; this binding "
            f"(velkkvt2 {VERSION}) needs VelkKVT2API 3.6. Install the binding and the "
            "library from the same source tree.\n", result)


if __name__ == "__main__":
    unittest.main()
