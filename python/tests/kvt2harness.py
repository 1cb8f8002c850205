"""What the binding's tests share: the simulator as a child process on a
loopback address of the test's own, and binding scripts run in a child
interpreter whose exact standard output the tests compare.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import os
import socket
import subprocess
import sys
import textwrap
import time
import unittest
from pathlib import Path

PYTHON_DIR = Path(__file__).resolve().parents[1]
SIM = os.environ.get("KVT2SIM", "")
PORT = 10050

requires_simulator = unittest.skipUnless(SIM and Path(SIM).exists(),
                                         "KVT2SIM not set to the simulator")


def _wait_for_port(addr, port, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with socket.create_connection((addr, port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Simulator:
    """kvt2sim on ``addr`` for the length of a with-block; killed on the way
    out whatever happened inside."""

    def __init__(self, addr, *options):
        self.addr = addr
        self.options = options
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            [SIM, "--addr", self.addr, "--port", str(PORT), "--log", "0", *self.options],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not _wait_for_port(self.addr, PORT, 10.0):
            self.__exit__()
            raise RuntimeError("simulator did not start: "
                               + self.process.stderr.read().decode(errors="replace"))
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process.stderr.close()

    @property
    def pid(self):
        return self.process.pid


def run_script(source, *args, env=None, timeout=60, cwd=None):
    """Runs ``source`` in a child interpreter that imports the binding from
    this source tree; returns the completed process (text stdout/stderr).

    The child gets this process's environment without VELKKVT2_DIAGNOSTICS
    (the binding under test sets it in this process), plus ``env``; with
    PYTHONPATH in ``env`` the binding comes from there instead.
    """
    child_env = {k: v for k, v in os.environ.items() if k != "VELKKVT2_DIAGNOSTICS"}
    child_env.update(PYTHONPATH=str(PYTHON_DIR), PYTHONDONTWRITEBYTECODE="1")
    child_env.update(env or {})
    child_env = {k: v for k, v in child_env.items() if v != ""}
    # subprocess.run kills the child when the time limit passes
    return subprocess.run([sys.executable, "-c", textwrap.dedent(source), *args],
                          capture_output=True, text=True, timeout=timeout, env=child_env,
                          cwd=cwd)


class ScriptTestCase(unittest.TestCase):
    def assertScriptOutput(self, expected, result):
        """The script succeeded and printed exactly ``expected``."""
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(textwrap.dedent(expected).lstrip("\n"), result.stdout)
