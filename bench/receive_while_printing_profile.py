#!/usr/bin/env python3
"""Where the CPU goes per GB while one image is received and another prints.

Runs bench_receive_while_printing under `perf record` (software clock, 1 kHz, so it works
where the processor's counters are not offered, as in most virtual machines), keeps the
samples of the reception's span and shares them out by thread:

  receive   the data port's threads (BV-DataPort, BV-LineCoder, BV-FileWrite)
  print     the print engine (which sends the lines itself) and its prefetch threads
  rip       the benchmark's RIP (its main thread)
  printer   the benchmark's discarding printer (PRN-Data)

Figures are CPU seconds per GB of raw plane data of that side in the span (the
reception's image, or the print's lines that reached the printer), then the symbols that
took the most. CPU time per GB depends little on other programs sharing the
cores; the rates the benchmark prints beside it do.

  bench/receive_while_printing_profile.py [build folder] [symbols]
perf is needed only here and is installed (Debian package linux-perf) when missing.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile

RATE = 1000  # samples per CPU second


def ensure_perf():
    if shutil.which("perf"):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True)
    subprocess.run(sudo + ["env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y", "-qq",
                           "--no-install-recommends", "linux-perf"], check=True, stdout=subprocess.DEVNULL)


def side_of(comm):
    if comm.startswith("BV-"):
        return "receive"
    if comm.startswith("Prefetch") or comm == "PrintEngine":
        return "print"
    if comm == "PRN-Data":
        return "printer"
    if comm.startswith("bench_"):
        return "rip"
    return "other"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    shown = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    bench = os.path.join(build, "bench", "bench_receive_while_printing")
    if not os.access(bench, os.X_OK):
        sys.exit(f"{bench} is missing: build the target bench_receive_while_printing first")
    ensure_perf()
    with tempfile.TemporaryDirectory(prefix="brevant-profile.") as work:
        data = os.path.join(work, "perf.data")
        run = subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(RATE), "-k", "CLOCK_MONOTONIC",
                              "-o", data, bench], capture_output=True, text=True)
        out = run.stdout
        span = re.search(r"monotonic clock: ([\d.]+),([\d.]+)", out)
        image = re.search(r"([\d.]+) MB raw plane data", out)
        printed = re.search(r"printing while receiving: [\d.]+ GB/s .*?, ([\d.]+) GB of the print", out)
        if run.returncode != 0 or not (span and image and printed):
            sys.exit("the benchmark failed:\n" + out + run.stderr)
        report = subprocess.run(["perf", "report", "-i", data, "--time", f"{span.group(1)},{span.group(2)}",
                                 "--no-children", "--sort", "pid,sym", "-F", "sample,pid,sym", "--stdio"],
                                capture_output=True, text=True).stdout
    gb = {"receive": float(image.group(1)) / 1e3, "rip": float(image.group(1)) / 1e3,
          "print": float(printed.group(1)), "printer": float(printed.group(1)), "other": 0.0}
    samples = []
    for line in report.splitlines():
        m = re.match(r"\s+(\d+)\s+(\d+):(\S+)\s+\[.\]\s+(.*)$", line)
        if m:
            samples.append((int(m.group(1)), int(m.group(2)), re.sub(r"\d+$", "", m.group(3)), m.group(4).strip()))
    sides, threads, symbols = collections.Counter(), collections.Counter(), collections.Counter()
    for n, tid, comm, sym in samples:
        side = side_of(comm)
        sides[side] += n
        threads[(side, comm)] += n
        symbols[(side, sym)] += n

    def per_gb(side, n):
        return n / RATE / gb[side] if gb[side] > 0 else 0.0

    print(out.strip().splitlines()[-1])
    print(f"span {float(span.group(2)) - float(span.group(1)):.2f} s; received {gb['receive']:.3f} GB, "
          f"printed {gb['print']:.3f} GB in it")
    print("side      cpu s   cpu s/GB   (threads)")
    for side in ("receive", "print", "rip", "printer", "other"):
        if not sides[side]:
            continue
        parts = ", ".join(f"{comm} {per_gb(side, n):.2f}" for (s, comm), n in threads.most_common() if s == side)
        print(f"{side:8} {sides[side] / RATE:6.2f}   {per_gb(side, sides[side]):8.2f}   ({parts})")
    print("most expensive symbols, cpu s/GB of their side:")
    for (side, sym), n in symbols.most_common(shown):
        print(f"  {side:8} {per_gb(side, n):5.2f}  {sym}")


if __name__ == "__main__":
    main()
