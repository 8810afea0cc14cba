#!/usr/bin/env bash
# Start-up of the demo project to its first frame (and out again, -q),
# against the start of an empty Lua interpreter, in one run: the median of
# 30 wall-clock runs each. Usage: bench/startup_demo.sh [path to zarvo]
set -euo pipefail
cd "$(dirname "$0")/.."
ZARVO=${1:-bin/zarvo}
python3 - "$ZARVO" <<'PY'
import shutil, statistics, subprocess, sys, time

def median_ms(cmd, runs=30):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)

zarvo = median_ms([sys.argv[1], "--path", "demo", "-q"])
print(f"demo start-up to first frame: {zarvo:.1f} ms")
if shutil.which("lua5.4"):
    lua = median_ms(["lua5.4", "-e", ""])
    print(f"lua5.4 -e '':                 {lua:.1f} ms ({zarvo / lua:.1f}x)")
PY
