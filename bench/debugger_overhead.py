"""What an attached, idle editor costs a frame: bin/zarvo runs frames of
interpreter work (bench/projects/debugger_frames) with and without
--remote-debug to the editor stand-in, several times each, and the median
times of the timed frames are compared. The budget is 5%.

    python3 bench/debugger_overhead.py [bin/zarvo] [runs]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import editor_standin as es  # noqa: E402

ZARVO = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "bin", "zarvo"))
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
PROJECT = os.path.join(ROOT, "bench", "projects", "debugger_frames")


def run_once(attached):
    args = [ZARVO, "--path", PROJECT, "--fixed-fps", "60"]
    editor = None
    if attached:
        editor = es.Editor()
        args += ["--remote-debug", "127.0.0.1:%d" % editor.port]
    work = tempfile.mkdtemp()
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=work)
    reader = None
    if editor:
        editor.accept()
        # An idle editor: it reads what arrives and sends nothing.
        reader = threading.Thread(target=lambda: editor.drain(60))
        reader.start()
    out = proc.communicate(timeout=120)[0].decode()
    if reader:
        reader.join()
        editor.close()
    for line in out.splitlines():
        if line.startswith("FRAMES_US:"):
            return int(line[10:])
    raise RuntimeError("no timing line:\n" + out)


def main():
    plain, attached = [], []
    for _ in range(RUNS):
        plain.append(run_once(False))
        attached.append(run_once(True))
    p, a = statistics.median(plain), statistics.median(attached)
    frames = 300
    print("without a debugger: %.1f us a frame (median of %d runs)" % (p / frames, RUNS))
    print("with an idle editor: %.1f us a frame" % (a / frames))
    print("overhead: %+.2f%% (budget 5%%)" % ((a - p) / p * 100))


main()
