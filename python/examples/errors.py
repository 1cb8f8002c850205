"""Connects to the address given and says plainly what went wrong when it
cannot: each failure is its own exception, which is also the built-in
exception a script would catch for a socket.

    python3 python/examples/errors.py 192.0.2.10
"""
import sys
from pathlib import Path

try:
    import velkkvt2
except ImportError:
    sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
    import velkkvt2
from velkkvt2 import Status

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
try:
    with velkkvt2.Instrument(host, timeout_ms=1500) as kvt:
        print("connected:", kvt.revision())
        kvt.stop()
        m = kvt.read()  # nothing waits before a scan
        print("a poll before any scan gives", m)
except ConnectionRefusedError as exc:
    print("nobody there:", exc)
except TimeoutError as exc:
    print("no answer in time:", exc)
except velkkvt2.NotAnInstrument as exc:
    print("not a KVT2:", exc)
except OSError as exc:
    print("cannot reach it:", exc)
except velkkvt2.KVT2Error as exc:
    if exc.status == Status.NOT_CONNECTED:
        print("the connection went away")
    raise
