#!/usr/bin/env python3
"""What `kvt2 serve` costs beside `kvt2 scan`, and whether its memory stays flat.

Two simulators, one `kvt2 scan --format jsonl` on one and one `kvt2 serve`
on the other, run side by side at the same pacing (so a busy machine slows
both alike). serve has one headless Chromium on its live page (through
chromedriver) and one scraper reading /metrics every second. At the end the
CPU time (user + system) of each process is compared, and serve's resident
memory, sampled every second, is checked for growth.

    serve_bench.py --bin BUILD_DIR --seconds 600 [--interval-ms 10] [--settle 60]
                   [--report BENCHMARKS.md] [--check]

--report replaces the section between the serve markers of that file (or
adds it before "## Raw output"); --check exits 1 when serve's CPU exceeds
1.5 times scan's or its memory grew by more than the allowed amount.
"""

from __future__ import annotations

import argparse
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "support"))
sys.path.insert(0, str(ROOT / "tests" / "tools"))
from kvt2testsupport import TestAddress, wait_until  # noqa: E402
from serve_browser_test import WebDriver  # noqa: E402

BEGIN, END = "<!-- serve benchmark -->", "<!-- /serve benchmark -->"
CPU_LIMIT = 1.5


def cpu_seconds(pid: int) -> float:
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def rss_kib(pid: int) -> int:
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def get(url: str) -> bytes:
    with urllib.request.urlopen(url, timeout=5) as r:
        return r.read()


def try_get(url: str) -> bytes:
    try:
        return get(url)
    except OSError:
        return b""


def main() -> int:
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--interval-ms", type=int, default=10)
    ap.add_argument("--settle", type=float, default=60,
                    help="seconds of start-up before memory must stay flat (the event history fills then)")
    ap.add_argument("--report")
    ap.add_argument("--check", action="store_true")
    a = ap.parse_args()
    kvt2, kvt2sim = os.path.join(a.bin, "kvt2"), os.path.join(a.bin, "kvt2sim")
    chromium, chromedriver = shutil.which("chromium"), shutil.which("chromedriver")
    if not (chromium and chromedriver):
        print("serve_bench: chromium and chromedriver are needed (scripts/setup)", file=sys.stderr)
        return 1
    env = dict(os.environ, VELKKVT2_PING="skip", VELKKVT2_DIAGNOSTICS="off")
    tmp = tempfile.mkdtemp(prefix="kvt2-serve-bench-")
    procs: list[subprocess.Popen] = []
    wd = None
    try:
        scan_addr, serve_addr = TestAddress("serve_bench"), TestAddress("serve_bench")
        for addr in (scan_addr, serve_addr):
            procs.append(subprocess.Popen([kvt2sim, "--addr", addr.host, "--load", "30,12", "--drift", "8,20000",
                                           "--log", "0"], stdout=subprocess.DEVNULL))
        time.sleep(0.3)
        config = ["--interval-ms", str(a.interval_ms), "--harmonics", "2"]
        page = "http://%s:8050/" % serve_addr.host
        serve = subprocess.Popen([kvt2, "serve", serve_addr.host, "--listen", "%s:8050" % serve_addr.host, "-q"]
                                 + config, env=env, stdout=subprocess.DEVNULL)
        procs.append(serve)
        if not wait_until(lambda: serve.poll() is not None or b'"connected":true' in try_get(page + "api/latest"),
                          30) or serve.poll() is not None:
            print("serve_bench: kvt2 serve did not connect", file=sys.stderr)
            return 1
        scan = subprocess.Popen([kvt2, "scan", scan_addr.host, "--format", "jsonl", "-q"] + config, env=env,
                                stdout=subprocess.DEVNULL)
        procs.append(scan)

        # the browser on the page
        log = open(os.path.join(tmp, "chromedriver.log"), "w+b")
        procs.append(subprocess.Popen([chromedriver, "--port=0"], stdout=log, stderr=subprocess.STDOUT))
        port: list[int] = []

        def driver_port() -> bool:
            log.seek(0)
            m = re.search(rb"started successfully on port (\d+)", log.read())
            if m:
                port.append(int(m.group(1)))
            return bool(m)

        wait_until(driver_port, 10)
        wd = WebDriver("http://127.0.0.1:%d" % port[0])
        wd.start(chromium, os.path.join(tmp, "profile"))
        wd.get(page)

        # the scraper
        stop = threading.Event()
        scrapes = [0]

        def scrape() -> None:
            while not stop.wait(1.0):
                try:
                    get(page + "metrics")
                    scrapes[0] += 1
                except OSError:
                    pass

        scraper = threading.Thread(target=scrape)
        scraper.start()

        start = time.monotonic()
        cpu0 = {"scan": cpu_seconds(scan.pid), "serve": cpu_seconds(serve.pid)}
        rss: list[tuple[float, int]] = []
        while time.monotonic() - start < a.seconds:
            time.sleep(1.0)
            rss.append((time.monotonic() - start, rss_kib(serve.pid)))
        elapsed = time.monotonic() - start
        cpu = {k: cpu_seconds(p.pid) - cpu0[k] for k, p in (("scan", scan), ("serve", serve))}
        page_text = wd.script("return document.querySelector('#latest tbody tr td.vswr').textContent")
        stop.set()
        scraper.join()
        datasets = int(re.search(rb"kvt2_datasets_total\{[^}]*\} (\d+)", get(page + "metrics")).group(1))
    finally:
        if wd:
            wd.quit()
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGINT) if p.args[1:2] in (["serve"], ["scan"]) else p.terminate()
                try:
                    p.wait(15)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(tmp, True)

    ratio = cpu["serve"] / cpu["scan"] if cpu["scan"] > 0 else float("inf")
    # memory: start-up fills the event history kept for resuming clients
    # (4,096 events); after it the resident size must not keep growing
    settle = min(a.settle, elapsed / 2)
    later = [k for t, k in rss if t >= settle]
    base, peak, last = later[0], max(later), later[-1]
    growth = last - base
    allowed = max(2048, base // 10)  # 2 MiB or a tenth, for allocator noise
    ok_cpu, ok_mem = ratio <= CPU_LIMIT, growth <= allowed

    lines = [
        BEGIN,
        "## kvt2 serve beside kvt2 scan",
        "",
        "`bench/serve_bench.py` (run by `scripts/bench`): two simulators (a load drifting around 30 + j12 ohm),",
        "`kvt2 scan --format jsonl` on one and `kvt2 serve` on the other, side by side, both at",
        "`--interval-ms %d --harmonics 2` (two entries per dataset). serve has one headless Chromium on" % a.interval_ms,
        "its live page and one scraper reading `/metrics` every second. CPU is user + system time of each",
        "process over the run; memory is serve's resident size, sampled every second.",
        "",
        "| figure | value | goal |",
        "|---|---|---|",
        "| run | %.0f s, %d datasets served, %d scrapes | |" % (elapsed, datasets, scrapes[0]),
        "| CPU of scan | %.2f s (%.1f %% of a core) | |" % (cpu["scan"], 100 * cpu["scan"] / elapsed),
        "| CPU of serve | %.2f s (%.1f %% of a core) | |" % (cpu["serve"], 100 * cpu["serve"] / elapsed),
        "| serve / scan | %.2f | at most %.1f: %s |" % (ratio, CPU_LIMIT, "met" if ok_cpu else "MISSED"),
        "| serve's memory after %.0f s, at the end, highest | %d KiB, %d KiB, %d KiB | |" % (settle, base, last, peak),
        "| growth after start-up | %+d KiB | at most %d KiB (flat): %s |" % (growth, allowed,
                                                                          "met" if ok_mem else "MISSED"),
        "",
        "The page showed VSWR %s for the first product at the end. Both clients poll the library the same way" % page_text,
        "(a 1 ms pause when no entry is waiting); what serve adds is the JSON of each dataset, the event",
        "stream to the browser and the metrics text.",
        END,
    ]
    section = "\n".join(lines)
    print(section)
    if a.report:
        path = Path(a.report)
        text = path.read_text() if path.exists() else "# Benchmarks\n"
        if BEGIN in text and END in text:
            text = text[: text.index(BEGIN)] + section + text[text.index(END) + len(END):]
        elif "## Raw output" in text:
            i = text.index("## Raw output")
            text = text[:i] + section + "\n\n" + text[i:]
        else:
            text = text.rstrip("\n") + "\n\n" + section + "\n"
        path.write_text(text)
    return 0 if (ok_cpu and ok_mem) or not a.check else 1


if __name__ == "__main__":
    sys.exit(main())
