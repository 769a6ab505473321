#!/usr/bin/env bash
# Runs tests many times on a few loaded cores and counts their failures.
#
#   scripts/flaky.sh [-n N] [-j CORES] [-b BUILD] [-p PARALLEL] [-P TESTS] [-t SECONDS] [CTEST ARGS...]
#
#   -n N         runs of each test (default 100)
#   -j CORES     cores to pin the runs to, as taskset takes them ("0,1", "10-11");
#                default the first two this shell may use. Each of them also runs
#                a busy loop for the whole time, as another build would.
#   -b BUILD     the build folder (default $VLT_BUILD_DIR, else build/)
#   -p PARALLEL  runs of one test at once (default 1)
#   -P TESTS     tests at once (default 1), as ctest -j runs them, the longest
#                first (by ctest's record of their times); with -p 1 no test
#                ever runs beside itself
#   -t SECONDS   stop a test's runs after this long and report how many ran
#   CTEST ARGS   choose the tests as ctest does: -R regex, -E regex, -L label ...
#
# Each run is the command, environment, folder and timeout that ctest itself
# would use (read from `ctest --show-only=json-v1`), so Xvfb and D-Bus tests run
# as they do under ctest. Prints each test's failures out of its runs and the
# output of its first failure; exits 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=100
cores=""
build="${VLT_BUILD_DIR:-build}"
parallel=1
tests_at_once=1
budget=0
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
# Ours come first; the first argument that is not one of them starts ctest's.
while [[ $# -gt 0 ]]; do
    case "$1" in
    -n) runs="${2:?}"; shift 2 ;;
    -j) cores="${2:?}"; shift 2 ;;
    -b) build="${2:?}"; shift 2 ;;
    -p) parallel="${2:?}"; shift 2 ;;
    -P) tests_at_once="${2:?}"; shift 2 ;;
    -t) budget="${2:?}"; shift 2 ;;
    -h | --help) usage ;;
    --) shift; break ;;
    *) break ;;
    esac
done

if [[ ! -f "$build/CTestTestfile.cmake" ]]; then
    echo "flaky.sh: $build is not a configured build folder" >&2
    exit 2
fi
if [[ -z "$cores" ]]; then
    # The first two cores of this shell's affinity.
    cores="$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')"
fi

# A sanitized build runs with the options and suppressions scripts/sanitize.sh uses.
if grep -q '^VLT_SANITIZE:STRING=.' "$build/CMakeCache.txt" 2>/dev/null; then
    source scripts/sanitizers/options.sh
    vlt_sanitizer_options "$PWD/scripts/sanitizers"
fi

json="$(mktemp)"
trap 'rm -f "$json"' EXIT
(cd "$build" && ctest --show-only=json-v1 "$@") >"$json"

python3 - "$json" "$runs" "$cores" "$parallel" "$budget" "$build" "$tests_at_once" <<'EOF'
import json, os, signal, subprocess, sys, tempfile, threading, time
from concurrent.futures import ThreadPoolExecutor

json_path, runs, cores_arg, parallel, budget, build, tests_at_once = sys.argv[1:]
runs, parallel, budget, tests_at_once = int(runs), int(parallel), float(budget), int(tests_at_once)


def parse_cores(text):
    out = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            out.extend(range(int(a), int(b) + 1))
        elif part:
            out.append(int(part))
    return sorted(set(out))


cores = parse_cores(cores_arg)
tests = []
for t in json.load(open(json_path)).get("tests", []):
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    if props.get("DISABLED") or "command" not in t:
        continue
    env = dict(os.environ)
    for item in props.get("ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    tests.append({
        "name": t["name"],
        "command": t["command"],
        "env": env,
        "cwd": props.get("WORKING_DIRECTORY", os.path.abspath(build)),
        "timeout": float(props.get("TIMEOUT", 1500)),
    })
if not tests:
    print("flaky.sh: no test matches", file=sys.stderr)
    sys.exit(2)
# Longest first, by ctest's own record of each test's time: with several
# tests at once, a long one started last would be the whole run's tail.
costs = {}
try:
    with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3:
                costs[fields[0]] = float(fields[2])
except (OSError, ValueError):
    pass
tests.sort(key=lambda t: -costs.get(t["name"], 0.0))

logdir = tempfile.mkdtemp(prefix="flaky-")
# One busy loop on each chosen core, in its own group so all of it is killed.
load = [subprocess.Popen(["taskset", "-c", str(c), "sh", "-c", "while :; do :; done"],
                         start_new_session=True, stdin=subprocess.DEVNULL) for c in cores]


running = set()
# Set by a signal: runs not yet started are dropped, as past the -t budget.
stopping = threading.Event()


def stop_load():
    # Runs still going (after a signal) go with their whole group.
    for pid in list(running):
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    for p in load:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()


def on_signal(signum, frame):
    stopping.set()
    stop_load()
    sys.exit(130)


signal.signal(signal.SIGINT, on_signal)
signal.signal(signal.SIGTERM, on_signal)

print(f"{len(tests)} test(s), {runs} run(s) each, on cores {cores_arg} with {len(cores)} busy loop(s); "
      f"outputs of failures in {logdir}", flush=True)


def run_once(test, index):
    start = time.monotonic()
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(["taskset", "-c", cores_arg] + test["command"], cwd=test["cwd"], env=test["env"],
                             stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                             start_new_session=True)
        running.add(p.pid)
        try:
            rc = p.wait(timeout=test["timeout"])
            why = f"exit code {rc}" if rc >= 0 else f"signal {-rc}"
        except subprocess.TimeoutExpired:
            rc, why = None, f"timeout after {test['timeout']:.0f} s"
        # Whatever the test left behind (an Xvfb, a child program) goes with it.
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()
        running.discard(p.pid)
        out.seek(0)
        text = out.read().decode(errors="replace")
    return rc == 0, why, text, time.monotonic() - start


def run_test(test):
    started = time.monotonic()
    state = {"done": 0, "failures": 0, "durations": [], "first": None}
    lock = threading.Lock()

    def one(i):
        if stopping.is_set() or (budget and time.monotonic() - started > budget):
            return
        ok, why, text, secs = run_once(test, i)
        with lock:
            state["done"] += 1
            state["durations"].append(secs)
            if ok:
                return
            state["failures"] += 1
            path = os.path.join(logdir, f"{test['name']}.{i}.log")
            with open(path, "w") as f:
                f.write(text)
            if state["first"] is None:
                state["first"] = (i, why, text, path)
            print(f"  {test['name']} run {i}: FAILED ({why})", flush=True)

    with ThreadPoolExecutor(max_workers=parallel) as pool:
        list(pool.map(one, range(1, runs + 1)))
    return state


total_runs = total_failed = 0
# Tests run at once print their results whole, one after the other.
report_lock = threading.Lock()


def run_and_report(test):
    global total_runs, total_failed
    state = run_test(test)
    durations = state["durations"]
    with report_lock:
        total_runs += state["done"]
        total_failed += state["failures"]
        mean = sum(durations) / len(durations) if durations else 0
        print(f"{test['name']}: {state['failures']}/{state['done']} failed "
              f"(mean {mean:.1f} s, max {max(durations, default=0):.1f} s)", flush=True)
        if state["first"]:
            i, why, text, path = state["first"]
            lines = text.splitlines()
            print(f"--- first failure: run {i}, {why}; last {min(len(lines), 200)} of {len(lines)} lines "
                  f"(all in {path})")
            print("\n".join(lines[-200:]))
            print("---", flush=True)


try:
    with ThreadPoolExecutor(max_workers=tests_at_once) as pool:
        list(pool.map(run_and_report, tests))
finally:
    stop_load()

if not total_failed:
    os.rmdir(logdir)
print(f"{total_runs - total_failed} passed, {total_failed} failed")
sys.exit(1 if total_failed else 0)
EOF
