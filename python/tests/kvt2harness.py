"""What the binding's tests share: the simulator as a child process on a
test address of its own (tests/support/kvt2testsupport.py hands them out),
peers that take a connection and never answer, and binding scripts run in a
child interpreter whose exact standard output the tests compare.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
from __future__ import annotations

import os
import queue
import socket
import subprocess
import sys
import textwrap
import threading
import unittest
from pathlib import Path
from typing import Any, Dict, List, Optional

PYTHON_DIR = Path(__file__).resolve().parents[1]
SOURCE_DIR = PYTHON_DIR.parent
sys.path.insert(0, str(SOURCE_DIR / "tests" / "support"))

from kvt2testsupport import (DOCUMENTATION_ADDRESS, TestAddress,  # noqa: E402,F401
                             in_use_message, wait_until)

SIM = os.environ.get("KVT2SIM", "")
# a script imports the binding from this tree, and kvt2testsupport
SCRIPT_PATH = os.pathsep.join((str(PYTHON_DIR), str(SOURCE_DIR / "tests" / "support")))
LIBRARY = os.environ.get("VELKKVT2_LIBRARY", "")


def _simulator_present() -> None:
    if not (SIM and Path(SIM).exists()):
        raise AssertionError("KVT2SIM does not name the built simulator: " + repr(SIM))


def _answers(host: str, port: int) -> bool:
    try:
        with socket.create_connection((host, port), timeout=0.2):
            return True
    except OSError:
        return False


class Simulator:
    """kvt2sim on a test address of its own for the length of a with-block
    (``sim.host``); killed on the way out whatever happened inside."""

    def __init__(self, *options: str) -> None:
        self.options = options
        self.address: Optional[TestAddress] = None
        self.process: Optional[subprocess.Popen[bytes]] = None

    @property
    def host(self) -> str:
        assert self.address is not None
        return self.address.host

    def __enter__(self) -> "Simulator":
        _simulator_present()
        self.address = TestAddress()
        self.process = subprocess.Popen(
            [SIM, "--addr", self.address.host, "--port", str(self.address.port), "--log", "0",
             *self.options], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        process, port = self.process, self.address.port
        if not wait_until(lambda: process.poll() is None and _answers(self.host, port)):
            process.kill()
            _, err = process.communicate(timeout=10)
            why = err.decode(errors="replace") or in_use_message(self.host, port)
            self.__exit__()
            raise RuntimeError(f"simulator did not start on {self.host}: {why}")
        return self

    def __exit__(self, *exc: Any) -> None:
        if self.process is not None:
            if self.process.poll() is None:
                self.process.kill()
            self.process.wait(timeout=10)
            if self.process.stderr:
                self.process.stderr.close()
        if self.address is not None:
            self.address.close()

    @property
    def pid(self) -> int:
        assert self.process is not None
        return self.process.pid


class FullListener:
    """A listener on a test address whose backlog is full, so that a further
    connection attempt gets no answer at all (its SYN is dropped)."""

    def __init__(self) -> None:
        self.address = TestAddress()
        self.host = self.address.host
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind((self.host, self.address.port))
        self.listener.listen(0)
        self.fillers: List[socket.socket] = []
        for _ in range(3):
            f = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            f.setblocking(False)
            f.connect_ex((self.host, self.address.port))
            self.fillers.append(f)

    def __enter__(self) -> "FullListener":
        return self

    def __exit__(self, *exc: Any) -> None:
        for f in self.fillers:
            f.close()
        self.listener.close()
        self.address.close()


def run_script(source: str, *args: str, env: Optional[Dict[str, str]] = None,
               timeout: float = 60, cwd: Optional[str] = None) -> "subprocess.CompletedProcess[str]":
    """Runs ``source`` in a child interpreter that imports the binding (and
    kvt2testsupport) from this source tree; returns the completed process
    (text stdout/stderr).

    The child gets this process's environment without VELKKVT2_DIAGNOSTICS
    (the binding under test sets it in this process), plus ``env``; with
    PYTHONPATH in ``env`` the binding comes from there instead. A value ""
    in ``env`` removes the variable.
    """
    child_env = {k: v for k, v in os.environ.items() if k != "VELKKVT2_DIAGNOSTICS"}
    child_env.update(PYTHONPATH=SCRIPT_PATH, PYTHONDONTWRITEBYTECODE="1")
    child_env.update(env or {})
    child_env = {k: v for k, v in child_env.items() if v != ""}
    # subprocess.run kills the child when the time limit passes
    return subprocess.run([sys.executable, "-c", textwrap.dedent(source), *args],
                          capture_output=True, text=True, timeout=timeout, env=child_env,
                          cwd=cwd)


def start_script(source: str, *args: str) -> "subprocess.Popen[str]":
    """Starts ``source`` as run_script does, its output readable line by line."""
    child_env = {k: v for k, v in os.environ.items() if k != "VELKKVT2_DIAGNOSTICS"}
    child_env.update(PYTHONPATH=SCRIPT_PATH, PYTHONDONTWRITEBYTECODE="1",
                     PYTHONUNBUFFERED="1")
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(source), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=child_env)


def first_line(process: "subprocess.Popen[str]", limit_s: float = 30.0) -> str:
    """The first line a started script prints ("" when none comes within
    ``limit_s`` seconds or it ends without one)."""
    lines: "queue.Queue[str]" = queue.Queue()

    def read() -> None:
        assert process.stdout is not None
        lines.put(process.stdout.readline())

    threading.Thread(target=read, daemon=True).start()
    try:
        return lines.get(timeout=limit_s)
    except queue.Empty:
        return ""


class ScriptTestCase(unittest.TestCase):
    def assertScriptOutput(self, expected: str,
                           result: "subprocess.CompletedProcess[str]") -> None:
        """The script succeeded and printed exactly ``expected``."""
        self.assertEqual(0, result.returncode, result.stderr)
        self.assertEqual(textwrap.dedent(expected).lstrip("\n"), result.stdout)
