"""End-to-end sessions of bin/zarvo under the editor stand-in: each runs the
debugger fixture project in one mode and checks what the editor sees.

    python3 debugger_sessions.py <zarvo> <e2e folder>
"""

import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import editor_standin as es  # noqa: E402

ZARVO, E2E = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
PROJECT = os.path.join(E2E, "projects", "debugger")
FAILS = []


def check(cond, label):
    if not cond:
        FAILS.append(label)
        print("FAIL:", label)


class Run:
    """The runtime attached to a fresh stand-in."""

    def __init__(self, mode, *extra):
        self.editor = es.Editor()
        self.work = tempfile.mkdtemp()
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.work, "data"))
        self.proc = subprocess.Popen(
            [ZARVO, "--path", PROJECT, "--remote-debug", "127.0.0.1:%d" % self.editor.port] + list(extra) + ["mode=" + mode],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env, cwd=self.work)
        self.editor.accept()

    def object_id(self):
        m = self.editor.wait_for("output", pred=lambda v: any(s.startswith("ID:") for s in v))
        if not m:
            return None
        return int([s for s in m[1] if s.startswith("ID:")][0][3:])

    def finish(self, timeout=es.WAIT):
        rest = self.editor.drain(timeout) if not self.editor.closed else []
        try:
            out, _ = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, _ = self.proc.communicate()
        self.stdout = out.decode("utf-8", "replace")
        self.editor.close()
        return rest


def errors_of(messages):
    return [values for name, values in messages if name == "error"]


def session_throttle_inspect_quit():
    r = Run("throttle")
    e = r.editor
    oid = r.object_id()
    check(oid is not None, "throttle: the script's id line arrives as output")
    # Let the first window and the late lines pass, with two performance reports.
    check(e.wait_for("output", pred=lambda v: "late line" in v) is not None, "throttle: the late line arrives before the quit")
    while sum(1 for name, _ in e.messages if name == "performance") < 2 and e.next() is not None:
        pass
    e.send("inspect_object", oid)
    insp = e.wait_for("message:inspect_object")
    check(insp is not None, "inspect: a reply")
    if insp:
        values = insp[1]
        check(values[0] == oid and values[1] == "Node", "inspect: id and class name")
        names = [p[0] for p in values[2]]
        check(names[0] == "Node/path", "inspect: a node's first property is Node/path, got %r" % names[:2])
        check("Members/score" in names, "inspect: script members are listed")
        # Each script variable is listed once, under "Members/", typed by its value.
        for member in ["score", "mode", "t", "step"]:
            check(member not in names, "inspect: the member %r is not listed again unprefixed" % member)
        recs = dict((p[0], p) for p in values[2])
        for name, vtype, value in [("Members/score", es.INT, 0), ("Members/mode", es.STRING, "throttle"), ("Constants/LIMIT", es.INT, 60)]:
            rec = recs.get(name)
            check(rec is not None and len(rec) == 6 and rec[1] == vtype and rec[5] == value,
                  "inspect: the record of %s is [name, type, hint, hint text, usage, value], got %r" % (name, rec))
        path = [p for p in values[2] if p[0] == "Node/path"][0][5]
        check(path == "/root/Main", "inspect: the node path value, got %r" % path)
    e.send("set_object_property", oid, "Members/score", 42)
    rest = r.finish()
    msgs = e.messages

    lines = e.output_lines()
    long_lines = [s for s in lines if s.startswith("xxx")]
    # The window's 2048 characters are shared with the lines before it.
    i = lines.index(long_lines[0]) if long_lines else -1
    before = sum(len(s) for s in lines[:i])
    check(len(long_lines) == 1 and long_lines[0] == "x" * (2048 - before) + "[...]",
          "throttle: the long line is cut to the window's 2048 characters and marked")
    check(i >= 0 and lines[i + 1] == "[output overflow, print less text!]", "throttle: the overflow line follows")
    check("dropped line" not in lines, "throttle: a line in the full window is dropped")
    check(any(s.startswith("[output overflow: 1 lines") for s in lines), "throttle: the dropped lines are counted, got %r" % [s for s in lines if "overflow:" in s])
    check("late line" in lines, "throttle: output flows again after the window")

    errs = errors_of(msgs)
    texts = [v[0][7] for v in errs]
    pushed = [t for t in texts if t.startswith("err ")]
    # The engine error and 99 pushed ones fill the window's 100.
    check(len(pushed) == 99, "errors: 99 of 105 pushed errors arrive, got %d" % len(pushed))
    check(texts.count("TOO_MANY_ERRORS") == 1, "errors: exactly one TOO_MANY_ERRORS record")
    check("late error" in texts, "errors: errors flow again after the window")
    engine = [v for v in errs if "Node not found" in v[0][8]]
    check(len(engine) == 1 and engine[0][0][4] == "get_node" and engine[0][0][5].endswith("node.cpp"),
          "errors: an engine error reached from a script names its function and file")
    first = errs[0] if errs else None
    if first:
        rec = first[0]
        check(len(rec) == 10 and isinstance(rec[6], int) and rec[9] is False, "errors: the record layout")
        check(first[1] == 0 and len(first) == 2, "errors: the call stack count follows the record")
    dropped = [v for v in errs if v[0][7] == "ERRORS_DROPPED"]
    check(dropped and dropped[0][0][8].startswith("6 errors"), "errors: the dropped count is told when the window ends, got %r" % [d[0][8] for d in dropped])

    perf = [v for name, v in msgs if name == "performance"]
    check(len(perf) >= 2, "performance: about once a second, got %d" % len(perf))
    check(all(len(v) == 1 and len(v[0]) == 29 for v in perf), "performance: 29 monitors")
    if perf:
        check(perf[-1][0][10] >= 1 and perf[-1][0][8] > 0, "performance: node and object counts")

    check("score=42" in lines, "set_object_property: the script sees the new value, and its last line arrives")
    check(e.closed, "quit: the connection is closed")
    check(r.proc.returncode == 3, "quit: the game's exit code, got %r" % r.proc.returncode)


def session_parse_error_break():
    r = Run("parse")
    e = r.editor
    enter = e.wait_for("debug_enter")
    check(enter is not None, "parse: the parse error breaks")
    if enter:
        check(enter[1][0] is False and enter[1][1].startswith("Parser Error: "), "parse: can't continue, with the error text: %r" % enter[1])
    e.send("get_stack_dump")
    dump = e.wait_for("stack_dump")
    check(dump is not None and len(dump[1]) == 1, "parse: a stack dump of one frame")
    if dump and dump[1]:
        frame = dump[1][0]
        check(frame["file"] == "res://broken.zv" and frame["line"] > 0 and frame["id"] == 0, "parse: the dump names the file and line: %r" % frame)
    e.send("get_stack_frame_vars", 0)
    fv = e.wait_for("stack_frame_vars")
    check(fv is not None, "parse: frame variables answer")
    if fv:
        # Locals, members and globals, each a count and then name, value pairs.
        values, sections, at = fv[1], [], 0
        for _ in range(3):
            n = values[at] if at < len(values) else -1
            sections.append(values[at + 1:at + 1 + 2 * n:2] if n >= 0 else None)
            at += 1 + 2 * max(n, 0)
        check(at == len(values) and sections == [[], [], ["Registry"]],
              "parse: no locals or members, and the autoload as the only global: %r" % (sections,))
    # Bad input during a break ends nothing; this command takes exactly one argument.
    e.send("get_stack_frame_vars")
    e.send("get_stack_frame_vars", 0, 1)
    e.send_raw(b"\xff\xff\xff\xff")
    e.send("step")
    exit_msg = e.wait_for("debug_exit")
    check(exit_msg is not None, "parse: step ends the break")
    r.finish()
    check('"get_stack_frame_vars" takes 1 argument(s), got 2.' in r.stdout, "parse: a second frame index is refused")
    check("after load True" in e.output_lines() or "after load False" in e.output_lines(), "parse: the game goes on after the break")
    check(r.proc.returncode == 0, "parse: exits normally, got %r" % r.proc.returncode)


def session_lost_editor_during_break():
    r = Run("parse")
    enter = r.editor.wait_for("debug_enter")
    check(enter is not None, "lost: the break starts")
    r.editor.conn.close()
    try:
        r.proc.wait(timeout=es.WAIT)
    except subprocess.TimeoutExpired:
        r.proc.kill()
    out = r.proc.communicate()[0].decode("utf-8", "replace")
    check(r.proc.returncode == 0, "lost: the game goes on and exits, got %r" % r.proc.returncode)
    check("after load" in out, "lost: the rest of the script ran")
    r.editor.server.close()


def session_commands_and_bad_input():
    r = Run("idle")
    e = r.editor
    oid = r.object_id()
    # Bad commands: each is reported and changes nothing.
    e.send_raw(es.encode("not an array"))
    e.send_raw(es.encode([]))
    e.send_raw(es.encode([5]))
    e.send("inspect_object")
    e.send("inspect_object", "x")
    e.send("inspect_object", 999999999)
    e.send("set_object_property", oid, "no_such_property", 1)
    e.send("set_object_property", 999999999, "score", 42)
    e.send_raw(b"\x13\x00\x00\x00\x05\x00\x00\x00")  # An array that claims 5 elements.
    e.send_raw(b"\0" * 70000)  # Longer than the packet limit.
    # Breakpoints are kept but never stop code without line markers.
    e.send("breakpoint", "res://main.zv", 25, True)
    e.send("set_skip_breakpoints", False)
    e.send("request_scene_tree")
    # Arguments past the ones a command takes are ignored.
    e.send("request_video_mem", "extra")
    vm = e.wait_for("message:video_mem")
    check(vm is not None, "video_mem: a reply")
    e.send("inspect_object", oid, "extra", 1)
    insp = e.wait_for("message:inspect_object")
    check(insp is not None and insp[1][0] == oid, "inspect_object: extra arguments are ignored")
    # Stopping a profile that never started still answers with empty totals.
    e.send("stop_profiling")
    total = e.wait_for("profile_total")
    check(total is not None and len(total[1]) == 8 and total[1][6:] == [0, 0],
          "stop_profiling: empty totals without a profile, got %r" % (total,))
    e.send("override_camera_2D:set", True)
    e.send("override_camera_2D:transform", es.Transform2D((1, 0, 0, 1, 5, 5)))
    e.send("override_camera_3D:transform", es.Transform((1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)), True, 70.0, 0.1, 100.0)
    e.send("reload_scripts")
    # "break" while running enters the break loop, which can continue.
    e.send("break")
    enter = e.wait_for("debug_enter")
    check(enter is not None and enter[1][0] is True, "break: a break that can continue: %r" % (enter,))
    e.send("get_stack_dump")
    dump = e.wait_for("stack_dump")
    check(dump is not None and dump[1] == [], "break: no stack levels without line markers")
    e.send("break")
    check(e.wait_for("debug_exit") is not None, "break: break during a break leaves it")
    # The link is still usable after all of the above.
    e.send("inspect_object", oid)
    insp = e.wait_for("message:inspect_object")
    check(insp is not None and insp[1][0] == oid, "bad input: the link stays usable")
    e.send("set_object_property", oid, "Members/score", 42)
    r.finish()
    out = r.stdout
    for needle in ['Condition "var.get_type() != Variant::ARRAY" is true.',
                   'Condition "cmd.size() == 0" is true.',
                   'Condition "cmd[0].get_type() != Variant::STRING" is true.',
                   '"inspect_object" takes at least 1 argument(s), got 0.',
                   'argument 1 of "inspect_object" must be int, got String.',
                   "there is no object with the id 999999999.",
                   'has no property "no_such_property".',
                   "larger than the packet limit",
                   "did not decode",
                   "Got break when already broke!"]:
        check(needle in out, "bad input: the log says %r" % needle)
    check("PROFILING END!" in e.output_lines(), "stop_profiling: the end is printed without a profile too")
    check(r.proc.returncode == 3, "commands: the game ran to its end, got %r" % r.proc.returncode)


def session_profiling():
    r = Run("idle", "--profiling")
    e = r.editor
    oid = r.object_id()
    frames = []
    end = time.time() + es.WAIT
    while len(frames) <= 10 and time.time() < end:
        m = e.wait_for("profile_frame", timeout=end - time.time())
        if m is None:
            break
        frames.append(m)
    check(len(frames) > 10, "profiling: a profile frame per frame, got %d" % len(frames))
    if frames:
        v = frames[-1][1]
        check(len(v) == 8 + 2 * v[6] + 4 * v[7], "profiling: the frame's value count")
        check(v[4] > 0, "profiling: the physics frame time is the tick")
    e.send("stop_profiling")
    total = e.wait_for("profile_total")
    check(total is not None, "profiling: stop sends the totals")
    e.send("start_network_profiling")
    bw = e.wait_for("network_bandwidth")
    check(bw is not None and len(bw[1]) == 2, "network profiling: bandwidth reports")
    check(e.wait_for("network_profile") is not None, "network profiling: traffic records")
    e.send("stop_network_profiling")
    e.send("set_object_property", oid, "Members/score", 42)
    r.finish()
    check("PROFILING ALRIGHT!" in r.stdout and "PROFILING END!" in r.stdout, "profiling: start and end are printed")
    check(r.stdout.count("PROFILING END!") == 1, "profiling: a profile the editor stopped is not ended again at exit")


def session_local_debugger():
    """-d: a parse error breaks on standard output; with no input behind it
    the game goes on."""
    work = tempfile.mkdtemp()
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    p = subprocess.run([ZARVO, "--path", PROJECT, "-d", "-b", "res://main.zv:20,nocolon", "mode=parse"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=work, timeout=es.WAIT)
    out = p.stdout.decode("utf-8", "replace")
    check("Debugger Break, Reason: 'Parser Error: " in out, "local: the parse error breaks")
    check("*Frame 0 - res://broken.zv:" in out, "local: the frame names the file")
    check('Condition "sp == -1" is true. Continuing.' in out, "local: a breakpoint without a line is reported")
    check("after load" in out and p.returncode == 0, "local: the game goes on when input ends, got %r" % p.returncode)


def session_stop_signal_while_attached():
    r = Run("idle")
    r.object_id()
    r.proc.send_signal(15)
    kill = r.editor.wait_for("kill_me")
    check(kill is not None and kill[1] == [], "stop signal: the editor hears the quit request as kill_me")
    r.finish()
    check(r.editor.closed, "stop signal: the connection is closed at exit")


for session in [session_stop_signal_while_attached, session_local_debugger, session_throttle_inspect_quit, session_parse_error_break, session_lost_editor_during_break,
                session_commands_and_bad_input, session_profiling]:
    start = time.time()
    try:
        session()
    except Exception as exc:  # A crash of the stand-in is a failed check, not a hang.
        check(False, "%s raised %r" % (session.__name__, exc))
    print("%s: %.1f s" % (session.__name__, time.time() - start))

if FAILS:
    print("%d check(s) failed" % len(FAILS))
    sys.exit(1)
print("all checks passed")
