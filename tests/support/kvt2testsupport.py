"""Test support shared by the Python tests and the scripts the tests start.

The twin of TestAddress.h: a loopback address that no other test process
(C++, Python or shell) holds at the same time, taken by binding a socket to
it on LOCK_PORT; and a bounded wait until a condition holds.

    with TestAddress() as addr:          # e.g. 127.71.3.18
        start_simulator(addr.host, addr.port)

From a shell script, `python3 kvt2testsupport.py hold [N]` prints N
addresses (default 1), one a line, and holds them until its standard input
closes:

    coproc HOLD { python3 tests/support/kvt2testsupport.py hold 2; }
    read -r addr <&"${HOLD[0]}"
    read -r other <&"${HOLD[0]}"

`python3 kvt2testsupport.py run N -- PROGRAM ARGS...` holds N addresses while
PROGRAM runs, with "{addrs}" in ARGS replaced by them joined with commas and
"{addr1}" .. "{addrN}" by each; its exit status is PROGRAM's.
"""

from __future__ import annotations

import os
import random
import socket
import sys
import tempfile
import time
from pathlib import Path
from typing import Callable

INSTRUMENT_PORT = 10050
LOCK_PORT = 10049
# An address of the documentation range 192.0.2.0/24, for tests that only parse
# it: some machines route that range, so an address where nothing answers is a
# held TestAddress instead.
DOCUMENTATION_ADDRESS = "192.0.2.1"
GENEROUS_LIMIT_S = 10.0

_FIRST_SECOND = 64
_SECONDS = 64
_TRIES = 4096


def _address_at(index: int) -> str:
    per_second = 254 * 254
    index %= _SECONDS * per_second
    return "127.%d.%d.%d" % (_FIRST_SECOND + index // per_second, 1 + index % per_second // 254, 1 + index % 254)


def _bind(host: str, port: int, reuse: bool) -> socket.socket | None:
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if reuse:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        s.bind((host, port))
    except OSError:
        s.close()
        return None
    return s


def _network_name() -> str:
    # The notes of one network namespace, as in TestAddress.cpp.
    try:
        return "net-%d" % os.stat("/proc/self/ns/net").st_ino
    except OSError:
        return "net"


def _note_path(host: str) -> Path:
    d = Path(tempfile.gettempdir()) / "kvt2-test-addresses" / _network_name()
    d.mkdir(parents=True, exist_ok=True)
    return d / host


class TestAddress:
    """A loopback address held by this process until close()."""

    __test__ = False  # not a test case for collectors

    def __init__(self, holder: str | None = None) -> None:
        holder = holder or os.path.basename(sys.argv[0]) or "python"
        start = random.SystemRandom().randrange(1 << 30)
        for i in range(_TRIES):
            host = _address_at(start + i)
            lock = _bind(host, LOCK_PORT, reuse=False)
            if lock is None:
                continue
            probe = _bind(host, INSTRUMENT_PORT, reuse=True)
            if probe is None:
                lock.close()
                continue
            probe.close()
            self.host = host
            self.port = INSTRUMENT_PORT
            self._lock: socket.socket | None = lock
            _note_path(host).write_text("%d %s\n" % (os.getpid(), holder))
            return
        raise RuntimeError("no free test address: %d addresses of 127.%d.0.0/10 tried" % (_TRIES, _FIRST_SECOND))

    @property
    def endpoint(self) -> str:
        return "%s:%d" % (self.host, self.port)

    def close(self) -> None:
        if self._lock is not None:
            try:
                _note_path(self.host).unlink()
            except OSError:
                pass
            self._lock.close()
            self._lock = None

    def __enter__(self) -> "TestAddress":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


def holder_of(host: str) -> str:
    """Who holds host: "pid 4711 (Suite.Case)" or "no test process of this project"."""
    try:
        pid_text, _, name = _note_path(host).read_text().strip().partition(" ")
        pid = int(pid_text)
        os.kill(pid, 0)
        return "pid %d (%s)" % (pid, name)
    except (OSError, ValueError):
        return "no test process of this project"


def in_use_message(host: str, port: int) -> str:
    return "%s:%d is in use, held by %s" % (host, port, holder_of(host))


def wait_until(cond: Callable[[], object], limit_s: float = GENEROUS_LIMIT_S) -> bool:
    """Polls cond until it is true (True) or limit_s passes (False after one last look)."""
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.005)
    return bool(cond())


def _take(count: int, holder: str) -> list[TestAddress]:
    return [TestAddress(holder=holder) for _ in range(count)]


def _hold(count: int) -> int:
    held = _take(count, os.environ.get("KVT2_TEST_NAME", "shell script"))
    for addr in held:
        print(addr.host, flush=True)
    # Held until whoever started us closes our standard input (or ends).
    sys.stdin.read()
    for addr in held:
        addr.close()
    return 0


def _run(count: int, command: list[str]) -> int:
    import subprocess

    held = _take(count, os.path.basename(command[0]))
    hosts = [a.host for a in held]
    names = {"{addrs}": ",".join(hosts)}
    names.update({"{addr%d}" % (i + 1): h for i, h in enumerate(hosts)})
    args = []
    for arg in command:
        for name, value in names.items():
            arg = arg.replace(name, value)
        args.append(arg)
    try:
        return subprocess.call(args)
    finally:
        for addr in held:
            addr.close()


def _main(argv: list[str]) -> int:
    if argv[:1] == ["hold"] and len(argv) <= 2 and all(a.isdigit() for a in argv[1:]):
        return _hold(int(argv[1]) if len(argv) == 2 else 1)
    if len(argv) >= 4 and argv[0] == "run" and argv[1].isdigit() and argv[2] == "--":
        return _run(int(argv[1]), argv[3:])
    print("usage: kvt2testsupport.py hold [N] | run N -- PROGRAM ARGS...", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
