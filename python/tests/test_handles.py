"""Every Instrument of a process has a handle of its own: two instruments
no longer share handle 0, closing one leaves the others working, and a
fifth open Instrument is refused.

Run by CTest with VELKKVT2_LIBRARY and KVT2SIM set to the built files.
"""
import unittest

from kvt2harness import ScriptTestCase, Simulator, run_script

HANDLES = r"""
import sys, velkkvt2
addr = sys.argv[1]
first = velkkvt2.Instrument(addr).connect()
second = velkkvt2.Instrument(addr).connect()
print("handles", first.handle, second.handle)
first.close()
print("after closing the first:", second.system_info(0).first)
more = [velkkvt2.Instrument(addr).connect() for _ in range(3)]
print("handles", sorted(i.handle for i in [second] + more))
try:
    velkkvt2.Instrument(addr).connect()
except velkkvt2.HandleError as exc:
    print("fifth:", exc)
    print("a KVT2Error", isinstance(exc, velkkvt2.KVT2Error), "a RuntimeError",
          isinstance(exc, RuntimeError))
more[1].close()
with velkkvt2.Instrument(addr) as again:
    print("reused handle", again.handle, again.revision().name)
for i in [second] + more:
    i.close()
print("explicit handle", velkkvt2.Instrument(addr, handle=2).connect().handle)
"""


class HandlesTest(ScriptTestCase):
    def test_each_instrument_takes_a_free_handle(self):
        with Simulator() as sim:
            result = run_script(HANDLES, sim.host)
        self.assertScriptOutput("""
            handles 0 1
            after closing the first: KVT2 Sensor Head
            handles [0, 1, 2, 3]
            fifth: all 4 handles are in use; close an Instrument first
            a KVT2Error True a RuntimeError True
            reused handle 2 KVT2 Simulator
            explicit handle 2
            """, result)


if __name__ == "__main__":
    unittest.main()
