"""A failed connect says which failure it was, with an exception that is both
a KVT2Error and the built-in a program already catches for it, and the
Instrument's timeout_ms bounds the whole connect: resolving, the TCP
connection and the handshake.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import unittest

from kvt2harness import FullListener, ScriptTestCase, Simulator, TestAddress, run_script

CONNECT = r"""
import socket, sys, time, velkkvt2
host, timeout_ms = sys.argv[1], int(sys.argv[2])
started = time.monotonic()
try:
    velkkvt2.Instrument(host, timeout_ms=timeout_ms).connect()
except velkkvt2.KVT2Error as exc:
    took = time.monotonic() - started
    print(type(exc).__name__, "|", exc)
    kinds = (ConnectionRefusedError, TimeoutError, ConnectionError, socket.gaierror, OSError)
    print("is", [k.__name__ for k in kinds if isinstance(exc, k)], "host", exc.host == host)
    limit = timeout_ms / 1000
    print("reached the limit", took >= limit, "ended soon after", took < limit + 1.5)
"""

HANDSHAKE_TIMEOUT = r"""
import sys, time, velkkvt2
from kvt2testsupport import wait_until
from velkkvt2 import HandleError
host = sys.argv[1]
started = time.monotonic()
try:
    velkkvt2.Instrument(host, handle=0, timeout_ms=800).connect()
except velkkvt2.HandshakeTimeout as exc:
    took = time.monotonic() - started
    print(type(exc).__name__, "|", exc)
    print("TimeoutError", isinstance(exc, TimeoutError), "NotAnInstrument",
          isinstance(exc, velkkvt2.NotAnInstrument))
    # the library pauses 1 s before its handshake, then waits 3 s for it
    print("after 1 s + 0.8 s", took >= 1.8, "long before the library's 4 s", took < 3.0)
# the handle comes back once the library has given up on its connect
def free_again():
    try:
        velkkvt2.Instrument(sys.argv[2], handle=0).connect().close()
        return True
    except HandleError:
        return False
print("handle 0 free again" if wait_until(free_again, 20) else "handle 0 still taken")
"""


class ConnectFailuresTest(ScriptTestCase):
    def test_each_failure_has_its_own_exception(self) -> None:
        with TestAddress() as nobody:
            self.assertScriptOutput(f"""
                ConnectionRefused | connection to {nobody.host}:10050 refused: no instrument listens there
                is ['ConnectionRefusedError', 'ConnectionError', 'OSError'] host True
                reached the limit False ended soon after True
                """, run_script(CONNECT, nobody.host, "2000"))
        self.assertScriptOutput("""
            HostNotFound | cannot resolve host name 'no-such-instrument.invalid'
            is ['gaierror', 'OSError'] host True
            reached the limit False ended soon after True
            """, run_script(CONNECT, "no-such-instrument.invalid", "2000"))
        with Simulator("--fault", "refuse-identity") as sim:
            result = run_script(CONNECT, sim.host, "2000")
        self.assertScriptOutput(f"""
            NotAnInstrument | {sim.host}:10050 refused the KVT2 handshake (not a KVT2, or it refuses this client): VelkKVT2 Error, Client not connected to host.
            is ['ConnectionError', 'OSError'] host True
            reached the limit False ended soon after True
            """, result)

    def test_timeout_ms_bounds_the_tcp_connect(self) -> None:
        with FullListener() as full:
            result = run_script(CONNECT, full.host, "400")
        self.assertScriptOutput(f"""
            ConnectTimeout | no answer from {full.host}:10050 within 400 ms (timeout_ms)
            is ['TimeoutError', 'OSError'] host True
            reached the limit True ended soon after True
            """, result)

    def test_timeout_ms_bounds_the_handshake(self) -> None:
        with Simulator("--fault", "silent") as silent, Simulator() as good:
            result = run_script(HANDSHAKE_TIMEOUT, silent.host, good.host, timeout=60)
        self.assertScriptOutput(f"""
            HandshakeTimeout | {silent.host}:10050 took the connection but gave no KVT2 handshake within 800 ms (not a KVT2, or it does not answer)
            TimeoutError True NotAnInstrument True
            after 1 s + 0.8 s True long before the library's 4 s True
            handle 0 free again
            """, result)


if __name__ == "__main__":
    unittest.main()
