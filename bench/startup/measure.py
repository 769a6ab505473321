#!/usr/bin/env python3
"""Starts the real vlt once over HOME and prints what a user waits for.

Usage: measure.py VLT HOME [IDLE_SECONDS [IDLE_WINDOWS]]

The figures are on the monotonic clock, from just before the exec to the
first frame of a window of vlt (the waiting window's, or the main window's
where none came before it: first_frame_ms), to the main window's first frame,
which shows the list's first page (first_page_ms), and to its log's "all
modules started" (the log's wall clock against the wall clock at the exec). With
IDLE_SECONDS it reads the processor time of the 5 s after ready (tail_cpu_ms,
and per thread), then the process's processor time and
context switches (every wake-up of one of its threads is one) over that
span, and over IDLE_WINDOWS - 1 more such spans one after the other (their
figures end in "_w2", "_w3"...). It ends vlt with SIGTERM.
"""
import datetime
import glob
import os
import re
import signal
import subprocess
import sys
import time

FRAME = re.compile(r"the main window's first frame at monotonic (\d+) ms")
WAITING = re.compile(r"the waiting window's first frame at monotonic (\d+) ms")
STAMP = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})\]")
READY = "[AppModule]: all modules started"


def log_lines(home):
    lines = []
    for name in sorted(glob.glob(os.path.join(home, "data/Ombrix/Veltrane/logs/**/*.txt"), recursive=True)):
        with open(name, errors="replace") as f:
            lines.extend(f.read().splitlines())
    return lines


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def switches(pid):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(status) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def threads(pid):
    """{thread key: (processor ticks, context switches)}; a key is the name
    (spaces as "_") and, for a name some threads share, "#" and the rank of
    its id among them."""
    by_name = {}
    for task in sorted(glob.glob(f"/proc/{pid}/task/*"), key=lambda t: int(t.rsplit("/", 1)[1])):
        try:
            with open(f"{task}/stat") as f:
                stat = f.read()
            with open(f"{task}/status") as f:
                status = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")].replace(" ", "_")
        fields = stat.rsplit(")", 1)[1].split()
        switched = sum(int(line.split()[1]) for line in status.splitlines()
                       if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        by_name.setdefault(name, []).append((int(fields[11]) + int(fields[12]), switched))
    out = {}
    for name, values in by_name.items():
        for i, v in enumerate(values):
            out[name if len(values) == 1 else f"{name}#{i + 1}"] = v
    return out


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def main():
    vlt, home = sys.argv[1], sys.argv[2]
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 0
    windows = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), QT_QPA_PLATFORM="xcb")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    # The maker's services stay out of reach: a closed loopback port.
    data = os.path.join(home, "data", "Ombrix", "Veltrane")
    os.makedirs(data, exist_ok=True)
    ini = os.path.join(data, "settings.ini")
    text = open(ini).read() if os.path.exists(ini) else ""
    if "servicesBaseUrl=" not in text:
        line = "servicesBaseUrl=http://127.0.0.1:9/\n"
        text = text.replace("[General]\n", "[General]\n" + line, 1) if "[General]\n" in text \
            else "[General]\n" + line + text
        with open(ini, "w") as f:
            f.write(text)
    wall0 = time.time()
    t0 = time.clock_gettime(time.CLOCK_MONOTONIC)
    proc = subprocess.Popen([vlt], env=env, cwd=home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    frame_ms = ready_ms = waiting_ms = None
    deadline = t0 + 300
    while (frame_ms is None or ready_ms is None) and time.clock_gettime(time.CLOCK_MONOTONIC) < deadline:
        if proc.poll() is not None:
            break
        # A build without the frame's line still gives the ready figure.
        if ready_ms is not None and time.clock_gettime(time.CLOCK_MONOTONIC) * 1000 - t0 * 1000 > ready_ms + 5000:
            break
        time.sleep(0.02)
        for line in log_lines(home):
            m = FRAME.search(line)
            if m and frame_ms is None:
                frame_ms = int(m.group(1)) - t0 * 1000
            m = WAITING.search(line)
            if m and waiting_ms is None:
                waiting_ms = int(m.group(1)) - t0 * 1000
            if READY in line and ready_ms is None:
                stamp = datetime.datetime.fromisoformat(STAMP.match(line).group(1))
                ready_ms = (stamp.timestamp() - wall0) * 1000
    if ready_ms is None:
        proc.kill()
        print("failed: no ready line in the log", file=sys.stderr)
        return 1
    if frame_ms is not None:
        first = frame_ms if waiting_ms is None else min(waiting_ms, frame_ms)
        print(f"first_frame_ms {first:.0f}")
        print(f"first_page_ms {frame_ms:.0f}")
    print(f"ready_ms {ready_ms:.0f}")
    if idle > 0:
        # The 5 s from ready (the read of the ready line's poll included): the start's tail.
        tick = os.sysconf("SC_CLK_TCK")
        cpu_ready, threads_ready = cpu_ticks(proc.pid), threads(proc.pid)
        time.sleep(5)
        cpu_before, sw_before = cpu_ticks(proc.pid), switches(proc.pid)
        print(f"tail_cpu_ms {1000 * (cpu_before - cpu_ready) / tick:.0f}")
        threads_before = threads(proc.pid)
        for key, (ticks, _) in sorted(threads_before.items()):
            spent = ticks - threads_ready.get(key, (0, 0))[0]
            if spent > 0:
                print(f"tail_thread:{key} {1000 * spent / tick:.0f}ms")
        for window in range(1, windows + 1):
            time.sleep(idle)
            cpu_after, sw_after = cpu_ticks(proc.pid), switches(proc.pid)
            threads_after = threads(proc.pid)
            suffix = "" if window == 1 else f"_w{window}"
            print(f"idle_cpu_percent{suffix} {100.0 * (cpu_after - cpu_before) / tick / idle:.2f}")
            print(f"idle_wakeups_per_s{suffix} {(sw_after - sw_before) / idle:.1f}")
            # Threads that woke at least once a minute, by wake-ups.
            woke = []
            for key, (ticks, switched) in threads_after.items():
                ticks0, switched0 = threads_before.get(key, (0, 0))
                if switched - switched0 >= idle / 60:
                    woke.append((switched - switched0, ticks - ticks0, key))
            for switched, ticks, key in sorted(woke, reverse=True):
                print(f"idle_thread{suffix}:{key} {switched / idle:.2f}/s {1000 * ticks / tick:.0f}ms")
            cpu_before, sw_before, threads_before = cpu_after, sw_after, threads_after
    print(f"rss_kib {rss_kib(proc.pid)}")
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(60)
    except subprocess.TimeoutExpired:
        proc.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
