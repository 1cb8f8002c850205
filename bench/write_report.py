#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the results scripts/bench collected: the JSON of
the micro-benchmarks, the callgrind instruction counts, the RESULT lines of the
end-to-end benchmark, the machine description and bench/analysis.md."""

import argparse
import datetime
import json
import os
import platform
import re
import statistics
import subprocess


def sh(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, timeout=20).stdout.strip()
    except Exception:
        return ""


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def fmt_bytes(bps):
    if bps is None:
        return "-"
    for unit, scale in (("GB/s", 1e9), ("MB/s", 1e6), ("kB/s", 1e3)):
        if bps >= scale:
            return f"{bps / scale:.2f} {unit}"
    return f"{bps:.0f} B/s"


def fmt_ns(ns):
    if ns is None:
        return "-"
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns"


def verdict(ok):
    if ok is None:
        return "not measured"
    return "met" if ok else "**missed**"


# What each micro-benchmark measures, in one line.
MICRO_TEXT = {
    "BM_PacketBuildPoll": "poll command (12 bytes) built over a stack buffer",
    "BM_PacketBuildReply": "poll reply frame built: 25 KB payload copied, integrity, finalize",
    "BM_PacketParseReply": "received reply frame adopted, header read, integrity checked",
    "BM_DatasetSerialize": "20-record dataset to its 578-byte wire form",
    "BM_DatasetDeserialize": "20-record dataset read from its wire form",
    "BM_PoolPutGet": "one 708-byte dataset image into and out of the client's pool",
    "BM_ByteFIFOWriteRead": "listener write + reader read of one block through the byte FIFO",
    "BM_BlockRingReference": "for comparison: the same on a ring that copies whole blocks",
    "BM_PollReplyDecode": "poll reply (44 datasets, 25 KB) decoded into the scanner's pool",
    "BM_ScannerHandOver": "scanner step per dataset: own pool out, time stamp, client pool in",
    "BM_ScannerLatestCopy": "scanner's copy of a 20-record dataset into its latest copy (room for 255)",
    "BM_ReplyBufferReset": "26000-byte reply buffer before an exchange: whole:1 all zeroed, whole:0 length and header",
    "BM_DerivedValues": "20 entries with header record and derived values (API worker)",
}
# Micro-benchmarks with a throughput goal of 1 GB/s.
GB_GOAL = ("BM_DatasetDeserialize", "BM_PollReplyDecode", "BM_PoolPutGet")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--results", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--seconds", default="5")
    ap.add_argument("--iterations", default="200")
    ap.add_argument("--repetitions", default="5")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    micro = {}
    ctx = {}
    try:
        with open(os.path.join(a.results, "micro.json")) as f:
            data = json.load(f)
        ctx = data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") not in ("median", "mean", None):
                continue
            name = b.get("run_name", b["name"])
            if b.get("aggregate_name") == "mean" and name in micro:
                continue
            micro[name] = b
    except (OSError, ValueError):
        pass

    instr = {}
    for line in read(os.path.join(a.results, "callgrind.tsv")).splitlines():
        parts = line.split("\t")
        if len(parts) == 2 and parts[1].lstrip("-").isdigit():
            instr[parts[0]] = int(parts[1])

    # One log per run of the end-to-end benchmark: e2e-1.log, e2e-2.log ...
    def run_number(name):
        m = re.fullmatch(r"e2e-(\d+)\.log", name)
        return int(m.group(1)) if m else None

    names = sorted((n for n in os.listdir(a.results) if run_number(n) is not None), key=run_number)
    e2e_logs = [read(os.path.join(a.results, n)) for n in names]
    runs = {}  # key -> its value in each run that printed it
    for log in e2e_logs:
        for m in re.finditer(r"^RESULT (\S+) (\S+)$", log, re.M):
            try:
                v = float(m.group(2))
            except ValueError:
                continue
            if v == v:
                runs.setdefault(m.group(1), []).append(v)
    r = {k: statistics.median(v) for k, v in runs.items()}

    def g(key):
        return r.get(key)

    def spread(key, fmt):
        # The values of the runs, when there was more than one.
        v = runs.get(key, [])
        if len(v) < 2:
            return ""
        return "; runs " + ", ".join(format(x, fmt) for x in v)

    def switches(prefix):
        # Context switches per second of the library's threads, when measured.
        api = g(prefix + ".api_switches_per_s")
        if api is None:
            return ""
        return (f" Context switches per second: api {api:.0f}, "
                f"Scanner {g(prefix + '.scanner_switches_per_s'):.0f}, "
                f"ClientSockTh {g(prefix + '.listener_switches_per_s'):.0f}.")

    cpu_model = sh("lscpu | sed -n 's/^Model name:[ \\t]*//p'")
    hyper = sh("lscpu | sed -n 's/^Hypervisor vendor:[ \\t]*//p'")
    cxx = sh(f"grep -m1 '^CMAKE_CXX_COMPILER:' {a.build}/CMakeCache.txt | cut -d= -f2")
    cxx_ver = sh(f"{cxx} --version | head -1") if cxx else ""
    bench_ver = sh("dpkg-query -W -f='${Version}' libbenchmark-dev 2>/dev/null")
    valgrind_ver = sh("valgrind --version 2>/dev/null")
    mem = sh("free -g | awk '/^Mem:/ {print $2}'")
    load0 = read(os.path.join(a.results, "loadavg-start")).split()[:3]
    load1 = read(os.path.join(a.results, "loadavg-end")).split()[:3]
    stamp_file = os.path.join(a.results, "micro.json")
    when = os.path.getmtime(stamp_file) if os.path.exists(stamp_file) else None
    now = (datetime.datetime.fromtimestamp(when) if when else datetime.datetime.now()).strftime("%Y-%m-%d %H:%M")

    L = []
    L.append("# Benchmarks")
    L.append("")
    L.append("Performance of the measurement path of VelkKVT2API: micro-benchmarks of the hot")
    L.append("paths, and the whole stream through the exported functions against the in-process")
    L.append("simulated instrument on loopback. Every goal is a ratio to a minimal client measured")
    L.append("in the same run, since only a ratio holds on a shared machine. These are benchmarks:")
    L.append("their figures are not checked in CI (a one-second run of the end-to-end benchmark is")
    L.append("a smoke test there). Regenerate this file with `scripts/bench [E2E_SECONDS]` (Release")
    L.append("build in `build-bench/`).")
    L.append("")
    L.append("## Machine and run")
    L.append("")
    L.append(f"- Run: {now}, `scripts/bench {a.seconds}`, {len(e2e_logs)} run(s) of the end-to-end benchmark")
    L.append(f"- CPU: {cpu_model or platform.processor()}, {os.cpu_count()} logical CPUs"
             + (f", virtual machine ({hyper})" if hyper else "")
             + (f", {mem} GB memory" if mem else ""))
    L.append(f"- Kernel: {platform.system()} {platform.release()}")
    L.append(f"- Compiler: {cxx_ver or cxx or 'unknown'}, CMake build type Release")
    L.append(f"- Google Benchmark {bench_ver or '?'}; {valgrind_ver or 'valgrind not found'}")
    if load0:
        L.append(f"- Load average at start {' '.join(load0)}, at end {' '.join(load1)} "
                 "(the machine is shared; wall-clock figures move with the load, instruction counts do not)")
    L.append("- No hardware performance counters in this VM: instruction counts come from callgrind,")
    L.append("  thread CPU time from the kernel's per-thread CPU clocks.")
    L.append("")

    # --- goals ---------------------------------------------------------------
    L.append("## Goals")
    L.append("")
    L.append("| Goal | Measured | Verdict |")
    L.append("|---|---|---|")
    ratio = g("a.ratio")
    L.append("| (a) library CPU per dataset, full batches: at most 2.5x the minimal client's | "
             + (f"{ratio:.2f}x ({g('a.lib_us_per_dataset'):.2f} µs vs {g('a.base_us_per_dataset'):.2f} µs"
                f"{spread('a.ratio', '.2f')})"
                if ratio is not None else "-")
             + f" | {verdict(None if ratio is None else ratio <= 2.5)} |")
    p99 = g("b.rate2.p99_ms")
    med = g("b.rate2.median_ms")
    L.append("| (b) latency at update rate 2: median at most 1 ms, p99 at most 2 ms | "
             + (f"median {med:.2f} ms, p99 {p99:.2f} ms"
                + (f" (runs: median {', '.join(format(x, '.2f') for x in runs['b.rate2.median_ms'])}; "
                   f"p99 {', '.join(format(x, '.2f') for x in runs['b.rate2.p99_ms'])})"
                   if len(runs.get('b.rate2.p99_ms', [])) > 1 and len(runs.get('b.rate2.median_ms', [])) > 1 else "")
                if p99 is not None and med is not None else "-")
             + f" | {verdict(None if p99 is None or med is None else (med <= 1 and p99 <= 2))} |")
    c = g("c.percent_of_core")
    cr = g("c.ratio")
    L.append("| (c) streaming at update rate 2: library CPU at most 2x the minimal client's at the same pace | "
             + (f"{cr:.2f}x ({c:.2f} % vs {g('c.base_percent_of_core'):.2f} % of one core{spread('c.ratio', '.2f')})"
                if cr is not None else "-")
             + f" | {verdict(None if cr is None else cr <= 2)} |")
    d = g("d.percent_of_core")
    dr = g("d.ratio")
    L.append("| (d) scanning at update rate 100, no data: library CPU at most 2x the minimal client's empty polls | "
             + (f"{dr:.2f}x ({d:.3f} % vs {g('d.base_percent_of_core'):.3f} % of one core{spread('d.ratio', '.2f')})"
                if dr is not None else "-")
             + f" | {verdict(None if dr is None else dr <= 2)} |")
    for name in GB_GOAL:
        b = micro.get(name)
        bps = b.get("bytes_per_second") if b else None
        L.append(f"| `{name}` at least 1 GB/s | {fmt_bytes(bps)} | "
                 f"{verdict(None if bps is None else bps >= 1e9)} |")
    L.append("")

    # --- micro-benchmarks ------------------------------------------------------
    L.append("## Micro-benchmarks")
    L.append("")
    L.append(f"Median of {a.repetitions} repetitions; time is CPU time per operation on one")
    L.append("thread. Instructions per operation: callgrind, counted inside the benchmark function")
    L.append(f"for {a.iterations} and {2 * int(a.iterations)} fixed iterations, the difference divided by {a.iterations}")
    L.append("(set-up cancels out; repeatable to the instruction on the same build).")
    L.append("")
    L.append("| Benchmark | What one operation is | CPU time | Throughput | Instructions |")
    L.append("|---|---|---:|---:|---:|")
    for name, b in micro.items():
        base = name.split("/")[0]
        ir = instr.get(name)
        L.append(f"| `{name}` | {MICRO_TEXT.get(base, '')} | {fmt_ns(b.get('cpu_time'))} | "
                 f"{fmt_bytes(b.get('bytes_per_second'))} | {ir if ir is not None else '-'} |")
    if not micro:
        L.append("| (no results) | | | | |")
    L.append("")
    L.append("Notes: `BM_PacketParseReply/checksum16:0` touches only the header; its throughput is")
    L.append("frames of that size per second, not bytes read.")
    dec = micro.get("BM_PollReplyDecode")
    if dec and dec.get("datasets") is not None:
        L.append(f"`BM_PollReplyDecode` decoded {dec.get('datasets'):.0f} datasets per reply and "
                 f"{dec.get('kept', 0):.0f} of them were still in the scanner's pool afterwards.")
    L.append("")

    # --- end to end ----------------------------------------------------------
    L.append("## End to end")
    L.append("")
    L.append(f"`kvt2_e2e_bench --seconds {a.seconds}`: the exported functions against the in-process")
    L.append("simulator (127.0.9.1 to 127.0.9.4, instrument port). The configuration is the largest one")
    L.append("the library accepts: one 13.56 MHz fundamental, its four harmonics, four pulse states,")
    L.append("20 measurements per dataset. The library's threads are found by name in")
    L.append("`/proc/self/task` (\"api\", \"Scanner\", \"ClientSockTh<n>\") and their CPU time read")
    L.append("from their per-thread CPU clocks at the start and end of each window; the simulator,")
    L.append("the application loop and the benchmark itself are not counted. Their context switches")
    L.append("(voluntary and not, from `/proc/self/task/<id>/status`) are counted the same way: on")
    L.append("this virtual machine each costs more than the work most of them do.")
    if len(e2e_logs) > 1:
        L.append(f"The benchmark ran {len(e2e_logs)} times; every figure here is the median of its runs")
        L.append("(each side of a ratio and the ratio on their own, so a ratio need not be the quotient")
        L.append("of the two medians beside it), and the goals above list each run's value.")
    L.append("")

    L.append("### (a) CPU per dataset, every poll answered with a full batch")
    L.append("")
    if g("a.ratio") is not None:
        full = "on" if g("a.full_batches") else "off (datasets every 1 ms instead)"
        L.append(f"Simulator switch \"full batches\": {full}. Update rate 2 ms, so both clients wait 1 ms")
        L.append("between polls; both ask for (26000 - 60) / (20 x 25) = 51 datasets per poll; the")
        L.append("instrument fits as many as its 26000-byte reply limit allows.")
        L.append("")
        L.append("| Client | Requests | Datasets sent per request | Datasets kept per request | CPU per dataset |")
        L.append("|---|---:|---:|---:|---:|")
        L.append(f"| library (api + Scanner + ClientSockTh) | {g('a.lib_requests'):.0f} | "
                 f"{g('a.lib_sent_per_request'):.1f} | {g('a.lib_kept_per_request'):.1f} | "
                 f"{g('a.lib_us_per_dataset'):.2f} µs |")
        L.append(f"| minimal client (plain socket, copies payloads) | {g('a.base_requests'):.0f} | "
                 f"{g('a.base_datasets') / max(g('a.base_requests'), 1):.1f} | "
                 f"{g('a.base_datasets') / max(g('a.base_requests'), 1):.1f} | "
                 f"{g('a.base_us_per_dataset'):.2f} µs |")
        L.append("")
        L.append(f"Library split per dataset kept: api {g('a.lib_api_us_per_dataset'):.2f} µs, "
                 f"Scanner {g('a.lib_scanner_us_per_dataset'):.2f} µs, "
                 f"ClientSockTh {g('a.lib_listener_us_per_dataset'):.2f} µs. "
                 f"Ratio per dataset kept {g('a.ratio'):.2f}, per dataset sent "
                 f"{g('a.ratio_per_sent_dataset'):.2f}." + switches("a"))
    else:
        L.append("Not measured (see the log).")
    L.append("")

    L.append("### (b) Creation-to-application latency, (c) CPU while streaming")
    L.append("")
    L.append("The instrument clock is set to local time through `kvt2dll_setSystemTime`; the offset")
    L.append("that remains is read from the simulator's clock (and cross-checked through")
    L.append("`kvt2dll_getSystemTime`). The latency of a dataset is the local time, corrected by that")
    L.append("offset, at which its first entry comes out of `kvt2dll_getStdSingleDataset`, minus the")
    L.append("instrument time stamp in its header (set when the simulator measured it). The")
    L.append("application polls every 0.1 ms.")
    L.append("")
    L.append("| Update rate | Datasets seen | Median | p99 | Clock offset corrected |")
    L.append("|---:|---:|---:|---:|---:|")
    for rate in (2, 100):
        k = f"b.rate{rate}"
        if g(k + ".p99_ms") is not None:
            L.append(f"| {rate} ms | {g(k + '.datasets'):.0f} | {g(k + '.median_ms'):.2f} ms | "
                     f"{g(k + '.p99_ms'):.2f} ms | {g(k + '.clock_offset_ms'):.3f} ms |")
    L.append("")
    if c is not None:
        L.append(f"(c) Library threads while streaming at update rate 2: {c:.2f} % of one core "
                 f"(api {g('c.api_percent'):.2f} %, Scanner {g('c.scanner_percent'):.2f} %, "
                 f"ClientSockTh {g('c.listener_percent'):.2f} %)." + switches("c")
                 + f" The minimal client, polling the same instrument every 1 ms after the library"
                 f" disconnected: {g('c.base_percent_of_core'):.2f} % of one core"
                 f" ({g('c.base_datasets'):.0f} datasets); ratio {cr:.2f}.")
        L.append("")

    L.append("### (d) Scanning with no data arriving")
    L.append("")
    if d is not None:
        L.append(f"Update rate 100 ms, the simulator measures nothing: library threads {d:.2f} % of one core "
                 f"(api {g('d.api_percent'):.2f} %, Scanner {g('d.scanner_percent'):.2f} %, "
                 f"ClientSockTh {g('d.listener_percent'):.2f} %); {g('d.requests_per_s'):.1f} polls per second, "
                 "each answered with NAK 23." + switches("d")
                 + f" The minimal client making the same empty polls every 50 ms: "
                 f"{g('d.base_percent_of_core'):.3f} % of one core; ratio {dr:.2f}.")
    else:
        L.append("Not measured (see the log).")
    L.append("")

    L.append("### Wake-ups per request")
    L.append("")
    L.append("Context switches of each thread in the measured window divided by the requests the")
    L.append("instrument received (the minimal client: by its own requests); in brackets the share")
    L.append("that were not waits (preemptions by other work on the machine, yields). A client that")
    L.append("waits for its reply and then for its pacing interval is woken twice per request;")
    L.append("the library's floor is that plus one wake-up of the listener per reply and one of")
    L.append("the API worker per delivered batch.")
    L.append("")
    L.append("| Run | api | Scanner | ClientSockTh | minimal client | requests/s library, minimal |")
    L.append("|---|---:|---:|---:|---:|---:|")
    for key, label in (("a", "(a) full batches"), ("c", "(c) streaming, rate 2"), ("d", "(d) no data, rate 100")):
        if g(key + ".scanner_switches_per_request") is None:
            continue
        cells = []
        for who in ("api", "scanner", "listener", "base"):
            cells.append(f"{g(key + '.' + who + '_switches_per_request'):.2f} "
                         f"({g(key + '.' + who + '_forced_per_request'):.2f})")
        L.append(f"| {label} | " + " | ".join(cells)
                 + f" | {g(key + '.lib_requests_per_s'):.0f}, {g(key + '.base_requests_per_s'):.0f} |")
    L.append("")

    analysis = read(os.path.join(a.root, "bench", "analysis.md")).strip()
    if analysis:
        L.append(analysis)
        L.append("")

    L.append("## Raw output")
    L.append("")
    L.append("```")
    for n, log in enumerate(e2e_logs, 1):
        if len(e2e_logs) > 1:
            L.append(f"--- run {n}")
        for line in log.splitlines():
            if line.startswith("issueCmd  hostNak") or line.startswith("RESULT "):
                continue
            L.append(line)
    L.append("```")
    L.append("")

    with open(a.out, "w") as f:
        f.write("\n".join(L))
    print(f"wrote {a.out}")


if __name__ == "__main__":
    main()
