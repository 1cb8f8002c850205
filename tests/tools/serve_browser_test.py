"""kvt2 serve's live page in a real browser.

Debian's headless Chromium, driven through chromedriver over the WebDriver
HTTP protocol, opens the page of `kvt2 serve` scanning a simulator with a
25 ohm load (VSWR 2 on a 50 ohm line), waits until data has arrived, and
checks what a person would see: the table shows VSWR 2.00, the current point
of the Smith chart lies on the r = 0.5 circle, the instrument shows as
connected, and a screenshot is saved. A missing browser or driver fails the
test. Programs come from the environment: KVT2, KVT2SIM, CHROMIUM,
CHROMEDRIVER (the last two default to those on PATH), SCREENSHOT (where the
PNG goes).
"""

from __future__ import annotations

import base64
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from kvt2testsupport import GENEROUS_LIMIT_S, TestAddress, wait_until  # noqa: E402

BROWSER_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--window-size=1280,1100",
]


def http_get(url: str, timeout: float = 2.0) -> bytes | None:
    try:
        with urllib.request.urlopen(url, timeout=timeout) as r:
            return r.read()
    except (urllib.error.URLError, OSError):
        return None


class WebDriver:
    """The few WebDriver commands the test needs, as plain HTTP."""

    def __init__(self, base: str) -> None:
        self.base = base
        self.session = ""

    def call(self, method: str, path: str, body: object | None = None) -> object:
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.loads(r.read())["value"]
        except urllib.error.HTTPError as e:
            raise AssertionError("WebDriver %s %s: %s" % (method, path, e.read()[:500])) from None

    def start(self, chromium: str, user_data_dir: str) -> None:
        args = BROWSER_FLAGS + ["--user-data-dir=" + user_data_dir]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to start as root with its sandbox
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome",
                                                 "goog:chromeOptions": {"binary": chromium, "args": args}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def get(self, url: str) -> None:
        self.call("POST", "/session/%s/url" % self.session, {"url": url})

    def script(self, source: str) -> object:
        return self.call("POST", "/session/%s/execute/sync" % self.session, {"script": source, "args": []})

    def screenshot(self) -> bytes:
        return base64.b64decode(self.call("GET", "/session/%s/screenshot" % self.session))

    def quit(self) -> None:
        if self.session:
            try:
                self.call("DELETE", "/session/" + self.session)
            except (AssertionError, OSError):
                pass
            self.session = ""


# What the page shows, read the way the test checks it: the VSWR cell of the
# fundamental's row, the current Smith point and the r = 0.5 circle as drawn.
PAGE_STATE = r"""
const row = document.querySelector('#latest tbody tr');
const cur = document.getElementById('smith-current');
const circle = [...document.querySelectorAll('#smith circle.resistance')].find(c => c.dataset.value === '0.5');
const chip = document.querySelector('#instruments .chip');
return {
  product: row ? row.querySelector('td.product').textContent : null,
  vswr: row ? row.querySelector('td.vswr').textContent : null,
  point: cur ? [+cur.getAttribute('cx'), +cur.getAttribute('cy')] : null,
  circle: circle ? [+circle.getAttribute('cx'), +circle.getAttribute('cy'), +circle.getAttribute('r')] : null,
  unit: [+document.getElementById('smith').dataset.cx, +document.getElementById('smith').dataset.cy,
         +document.getElementById('smith').dataset.r],
  instrument: chip ? chip.textContent : null,
  banner: document.getElementById('banner').classList.contains('shown'),
  readout: [...document.querySelectorAll('#readout dd')].map(d => d.textContent),
};
"""


class ServePageInBrowser(unittest.TestCase):
    def setUp(self) -> None:
        self.procs: list[subprocess.Popen] = []
        self.tmp = tempfile.mkdtemp(prefix="kvt2-serve-browser-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.addCleanup(self.stop_all)

    def stop_all(self) -> None:
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def start(self, args: list[str], **kw: object) -> subprocess.Popen:
        p = subprocess.Popen(args, stdin=subprocess.DEVNULL, **kw)  # type: ignore[call-overload]
        self.procs.append(p)
        return p

    def program(self, env: str, name: str) -> str:
        path = os.environ.get(env) or shutil.which(name)
        self.assertTrue(path and os.access(path, os.X_OK),
                        "%s is missing (install Debian's chromium and chromium-driver: scripts/setup)" % name)
        return str(path)

    def test_page_shows_the_load_in_table_and_smith_chart(self) -> None:
        chromium = self.program("CHROMIUM", "chromium")
        chromedriver = self.program("CHROMEDRIVER", "chromedriver")
        kvt2, kvt2sim = os.environ["KVT2"], os.environ["KVT2SIM"]
        addr = TestAddress("serve_browser_test")
        self.addCleanup(addr.close)
        env = dict(os.environ, VELKKVT2_PING="skip")
        self.start([kvt2sim, "--addr", addr.host, "--port", str(addr.port), "--load", "25,0", "--noise", "0",
                    "--log", "0"], stdout=subprocess.DEVNULL)
        page = "http://%s:8050/" % addr.host
        serve_log = open(os.path.join(self.tmp, "serve.log"), "w+b")
        self.addCleanup(serve_log.close)
        serve = self.start([kvt2, "serve", addr.host, "--listen", "%s:8050" % addr.host, "--interval-ms", "50"],
                           env=env, stdout=subprocess.DEVNULL, stderr=serve_log)
        connected = wait_until(lambda: b'"state":"connected"' in (http_get(page + "api/instruments") or b"")
                               or serve.poll() is not None, GENEROUS_LIMIT_S * 2)
        serve_log.seek(0)
        self.assertTrue(connected and serve.poll() is None, "kvt2 serve: %r" % serve_log.read())

        driver_log = open(os.path.join(self.tmp, "chromedriver.log"), "w+b")
        self.addCleanup(driver_log.close)
        self.start([chromedriver, "--port=0"], stdout=driver_log, stderr=subprocess.STDOUT)
        port: list[int] = []

        def driver_port() -> bool:
            driver_log.seek(0)
            m = re.search(rb"started successfully on port (\d+)", driver_log.read())
            if m:
                port.append(int(m.group(1)))
            return bool(m)

        self.assertTrue(wait_until(driver_port, GENEROUS_LIMIT_S), "chromedriver did not start")
        wd = WebDriver("http://127.0.0.1:%d" % port[0])
        wd.start(chromium, os.path.join(self.tmp, "profile"))
        self.addCleanup(wd.quit)
        wd.get(page)

        seen: dict = {}

        def page_has_data() -> bool:
            seen.clear()
            seen.update(wd.script(PAGE_STATE))  # type: ignore[arg-type]
            return bool(seen.get("vswr") and seen.get("point") and seen.get("circle"))

        self.assertTrue(wait_until(page_has_data, GENEROUS_LIMIT_S * 2), "no data on the page: %r" % seen)
        self.assertEqual(seen["vswr"], "2.00")
        self.assertEqual(seen["product"], "13.56 MHz")
        self.assertIn("connected", seen["instrument"])
        self.assertFalse(seen["banner"])
        # the point on the r = 0.5 circle as drawn: its distance from the
        # circle's centre is the circle's radius (and it sits at Γ = −1/3)
        (px, py), (ccx, ccy, cr), (ux, uy, ur) = seen["point"], seen["circle"], seen["unit"]
        self.assertAlmostEqual(math.hypot(px - ccx, py - ccy), cr, delta=0.05)
        self.assertAlmostEqual((px - ux) / ur, -1 / 3, delta=1e-3)
        self.assertAlmostEqual((uy - py) / ur, 0, delta=1e-3)
        self.assertIn("2.00", seen["readout"])

        # products named as engineers say them, for an instrument with two
        # fundamentals, intermodulation with the second and pulse states
        names = wd.script(r"""
          state.instruments.set(9, {index: 9, host: "x", connected: true, configuration: {fundamentals: [
            {number: 1, frequency_hz: 13560000, harmonics: [2], imd_partner: 2, imd_order: 2, pulsed: true},
            {number: 2, frequency_hz: 2000000, harmonics: [], imd_partner: null, imd_order: 0, pulsed: true}]}});
          const m = (fund, harmonic, imd, st, hz) => ({fund, harmonic, imd, state: st, frequency_hz: hz});
          const out = [m(1, 1, 0, 1, 13560000), m(1, 2, 0, 2, 27120000), m(1, 1, 1, 1, 15560000),
                       m(1, 1, -2, 3, 9560000), m(2, 1, 0, 4, 2000000)].map((p) => productName(9, p));
          state.instruments.delete(9);
          return out;""")
        self.assertEqual(["13.56 MHz state 1", "2f1 state 2", "IMD f1+f2 state 1", "IMD f1−2f2 state 3",
                          "2 MHz state 4"], names)

        shot = wd.screenshot()
        self.assertEqual(shot[:8], b"\x89PNG\r\n\x1a\n")
        target = os.environ.get("SCREENSHOT") or os.path.join(self.tmp, "serve.png")
        Path(target).parent.mkdir(parents=True, exist_ok=True)
        Path(target).write_bytes(shot)
        print("screenshot:", target)

        # the instrument goes away: the page shows it disconnected, not stale values as live
        self.procs[0].terminate()
        self.procs[0].wait(10)
        self.assertTrue(wait_until(lambda: "disconnected" in (wd.script(PAGE_STATE)["instrument"] or ""),  # type: ignore[index]
                                   GENEROUS_LIMIT_S), "the page did not show the instrument as disconnected")

        # the server goes away: a banner says the stream is lost; it comes
        # back: the page reconnects by itself and the banner goes
        serve.send_signal(2)
        self.assertEqual(130, serve.wait(15))
        self.assertTrue(wait_until(lambda: wd.script(PAGE_STATE)["banner"], GENEROUS_LIMIT_S),  # type: ignore[index]
                        "no banner after the stream was lost")
        self.start([kvt2sim, "--addr", addr.host, "--port", str(addr.port), "--load", "25,0", "--noise", "0",
                    "--log", "0"], stdout=subprocess.DEVNULL)
        serve_log.seek(0)
        serve_log.truncate()
        serve = self.start([kvt2, "serve", addr.host, "--listen", "%s:8050" % addr.host], env=env,
                           stdout=subprocess.DEVNULL, stderr=serve_log)

        def back() -> bool:
            now = wd.script(PAGE_STATE)
            return not now["banner"] and "connected" in (now["instrument"] or "") \
                and "disconnected" not in now["instrument"]  # type: ignore[index]

        reconnected = wait_until(back, GENEROUS_LIMIT_S * 3)
        serve_log.seek(0)
        self.assertTrue(reconnected, "the page did not reconnect: %r\nkvt2 serve (%s): %r" % (
            wd.script(PAGE_STATE), serve.poll(), serve_log.read()))


if __name__ == "__main__":
    unittest.main()
