"""pip installs the binding from the source tree without the network, and
the installed package works from any folder with no VELKKVT2_LIBRARY: its
wheel carries the library (the one given, or one CMake builds in a
temporary folder). A package without one says where it looked; a library of
another version is refused at the import.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from typing import Dict, List

from kvt2harness import (DOCUMENTATION_ADDRESS, LIBRARY, PYTHON_DIR, ScriptTestCase, Simulator,
                         run_script)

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

README = PYTHON_DIR.parent / "README.md"


def _readme_example() -> str:
    """The Python block of the README's Python section, as a user copies it."""
    section = README.read_text(encoding="utf-8").split("\n## Python\n", 1)[1]
    return section.split("```python\n", 1)[1].split("```", 1)[0]


NOT_FOUND = r"""
import sys, velkkvt2
try:
    velkkvt2.Instrument(sys.argv[1])
except OSError as exc:
    text = str(exc)
    print(text.split(". Looked in: ")[0])
    for place in sys.argv[2:]:
        print(place in text)
"""

PACKAGE_FILES = ["__init__.py", "_header.py", "_library.py", "_names.py", "_reach.py", "_records.py",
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
            {sorted(PACKAGE_FILES + ['VelkKVT2API.h', 'libVelkKVT2API.so'])}
            """
        # from another folder, with neither VELKKVT2_LIBRARY nor the source tree
        result = run_script(WHERE, target, cwd=self.elsewhere,
                            env={"PYTHONPATH": target, "VELKKVT2_LIBRARY": ""})
        self.assertScriptOutput(expected, result)

    def test_a_new_user_installs_into_a_venv_and_runs_the_readme_example(self) -> None:
        venv = os.path.join(self.tmp, "venv")
        made = subprocess.run([sys.executable, "-m", "venv", venv], capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(0, made.returncode, made.stdout + made.stderr)
        python = os.path.join(venv, "bin", "python")
        # no library given: the build backend builds one with CMake
        pip = _pip(python, env=_without("VELKKVT2_LIBRARY", "PYTHONPATH"))
        self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
        # the README's example, saved in a folder of the user's, run there
        example = _readme_example()
        # the host the README's reader types, replaced by the simulator's
        found = re.search(r'Instrument\("([0-9.]+)"\)', example)
        self.assertIsNotNone(found, example)
        readme_host = found.group(1) if found else ""
        with Simulator("--noise", "0") as sim:
            script = os.path.join(self.elsewhere, "example.py")
            Path(script).write_text(example.replace(readme_host, sim.host))
            done = subprocess.run([python, script], capture_output=True, text=True,
                                  timeout=60, cwd=self.elsewhere,
                                  env=_without("VELKKVT2_LIBRARY", "PYTHONPATH",
                                               "LD_LIBRARY_PATH", "VELKKVT2_DIAGNOSTICS"))
        self.assertEqual(0, done.returncode, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual("KVT2 Simulator 2.4 build 20210315 KVT2 Sensor Head", lines[0])
        # 30 datasets of 1f, 2f and 3f: harmonic, frequency, |Z|, phase, forward power
        got = [(int(h), int(hz), round(float(z), 3), float(deg), round(float(fwd), 4))
               for h, hz, z, deg, fwd in (line.split() for line in lines[1:])]
        self.assertEqual([(1, 13560000, 50.0, 0.0, 100.0), (2, 27120000, 50.0, 0.0, 0.1),
                          (3, 40680000, 50.0, 0.0, 0.0001)] * 30, got)
        self.assertEqual("", done.stderr)

    def test_without_a_library_the_error_says_where_it_looked(self) -> None:
        target = os.path.join(self.tmp, "target")
        pip = _pip(sys.executable, "--target", target, "--config-settings", "library=none",
                   env=dict(os.environ))
        self.assertEqual(0, pip.returncode, pip.stdout + pip.stderr)
        own = os.path.join(target, "velkkvt2", "libVelkKVT2API.so")
        result = run_script(NOT_FOUND, DOCUMENTATION_ADDRESS, own,
                            "/usr/local/lib/libVelkKVT2API.so",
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
