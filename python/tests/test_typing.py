"""The package and its examples are clean under mypy --strict for the
oldest Python the package supports, so that the type hints users' own
checkers read (py.typed) are true.

mypy comes from Debian's python3-mypy (scripts/setup installs it).
"""
import subprocess
import sys
import unittest

from kvt2harness import PYTHON_DIR

OLDEST_PYTHON = "3.8"  # requires-python in pyproject.toml


def _python_with_mypy() -> str:
    for python in (sys.executable, "/usr/bin/python3"):
        found = subprocess.run([python, "-c", "import mypy"], capture_output=True)
        if found.returncode == 0:
            return python
    raise AssertionError("mypy is not installed (Debian: python3-mypy; see scripts/setup)")


class TypingTest(unittest.TestCase):
    def test_mypy_strict_finds_nothing(self) -> None:
        examples = sorted(str(p) for p in (PYTHON_DIR / "examples").glob("*.py"))
        done = subprocess.run(
            [_python_with_mypy(), "-m", "mypy", "--strict", "--no-incremental",
             "--cache-dir", "/dev/null", "--python-version", OLDEST_PYTHON, "velkkvt2",
             *examples], capture_output=True, text=True, cwd=PYTHON_DIR, timeout=300)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"^Success: no issues found in \d+ source files\n$")

    def test_the_package_says_it_is_typed(self) -> None:
        self.assertTrue((PYTHON_DIR / "velkkvt2" / "py.typed").is_file())
        self.assertIn('requires-python = ">=' + OLDEST_PYTHON + '"',
                      (PYTHON_DIR / "pyproject.toml").read_text())


if __name__ == "__main__":
    unittest.main()
