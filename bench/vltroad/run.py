#!/usr/bin/env python3
"""The whole program through vlt beside its peers.

Each run of a case starts the real `vlt --hidden` with a fresh temporary HOME,
waits for its start to end, hands the case over (`vlt -s LINK` or
`vlt --url-list FILE -s`) and times it from the hand-over to the rows finished
in db.sqlite (polled every POLL seconds; the engine's own log line of the end
where it has one). The peer runs right after it on the same server, A B A B.
Prints each run, the medians, and vlt's ratio to the peer pair by pair.

Usage: run.py [--vlt PATH] [--runs N] [--dir DIR] [--cases a,b] [--many N] [--many-jobs N] [--many-timeout S]
              [--web-mib N] [--server-pin CPUS] [--seed-pin CPUS] [--peer-sync]
Cases: hls-ts hls-fmp4 hls-ts-30ms hls-fmp4-30ms hls-ts-short-30ms hls-fmp4-short-30ms torrent magnet
       many web
The 30 ms cases' server runs in a process of its own and journals each request: per segment, the
span from the first segment's request to the last one's answer less the delay (the bytes and the
client's own cost), and the gap from an answer's end to the next request. The fMP4 cases time the
closing merge apart (the last segment's request to the stream's "finished" log line) beside
ffmpeg's own `-c copy` of the finished file. The short cases are 300 segments of 0.5 s.
The many case gives both tools --many-jobs downloads at once (vlt through its stored settings,
aria2c -j) and times aria2c with `sync -d` of its files after it, as vlt flushes each file.
VLTROAD_PERF=FILE records `perf record -g` of vlt from each hand-over to its
end (the last run's is kept), VLTROAD_STRACE=FILE its system calls (`strace -f -tt -T`);
VLTROAD_HEAPTRACK=FILE attaches heaptrack over the same span; VLTROAD_KEEP=1 keeps each run's HOME.
VLTROAD_RSS=FILE writes vlt's resident memory (now and its peak, MiB) beside its rows and finished rows
from just before the hand-over to the end, a line every half second (the first when the hand-over returns).
--peer-sync runs the HLS, torrent and web peers as `PEER && sync FILE`, since vlt flushes a finished
file before its record says so.
Run it in a display and a session bus of its own:
  dbus-run-session -- xvfb-run -a python3 bench/vltroad/run.py --runs 5
"""
import argparse
import datetime
import glob
import os
import re
import shutil
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peers  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
READY = "[AppModule]: all modules started"
FINISHED = 0x2
POLL = 0.02
DELAY = 0.03
CLK = os.sysconf("SC_CLK_TCK")


def proc_cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK


def proc_status_mib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def proc_peak_mib(pid):
    return proc_status_mib(pid, "VmHWM")


class RssLog:
    """With VLTROAD_RSS=FILE: where the memory grows beside the rows (see the usage above)."""

    def __init__(self, pid, t0):
        path = os.environ.get("VLTROAD_RSS")
        self.out = open(path, "w") if path else None
        self.pid, self.t0, self.next = pid, t0, 0.0

    def sample(self, rows, force=False):
        if not self.out:
            return
        now = time.monotonic()
        if not force and now < self.next:
            return
        self.next = now + 0.5
        got = rows or (None, None)
        self.out.write(f"{now - self.t0:8.2f} s rss {proc_status_mib(self.pid, 'VmRSS'):6.0f} "
                       f"peak {proc_peak_mib(self.pid):6.0f} rows {got[0]} finished {got[1]}\n")
        self.out.flush()


class Vlt:
    """One user's vlt --hidden over a temporary HOME."""

    def __init__(self, program, work):
        self.program = program
        self.home = tempfile.mkdtemp(prefix="home-", dir=work)
        for sub in ("run", "config", "data", "cache", "tmp", "Incoming"):
            os.makedirs(f"{self.home}/{sub}", exist_ok=True)
        os.chmod(f"{self.home}/run", 0o700)
        with open(f"{self.home}/config/user-dirs.dirs", "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Incoming"\n')
        self.env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=f"{self.home}/run",
                        XDG_CONFIG_HOME=f"{self.home}/config", XDG_DATA_HOME=f"{self.home}/data",
                        XDG_CACHE_HOME=f"{self.home}/cache", TMPDIR=f"{self.home}/tmp")
        for name in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "SESSION_MANAGER", "VLT_BIN_DIR"):
            self.env.pop(name, None)
        self.data = f"{self.home}/data/Ombrix/Veltrane"
        # The maker's services stay out of reach: a closed loopback port, named as a user names it.
        os.makedirs(self.data, exist_ok=True)
        with open(f"{self.data}/settings.ini", "w") as f:
            f.write(f"[General]\nservicesBaseUrl=http://127.0.0.1:{peers.free_port()}/\n")
        self.proc = None

    def log_text(self):
        text = ""
        for path in sorted(glob.glob(f"{self.data}/logs/**/*.txt", recursive=True)):
            with open(path, errors="replace") as f:
                text += f.read()
        return text

    def store_settings(self, values):
        """The user's engine settings, stored as the settings page stores them: vlt makes its database
        at a first start, the rows go in while it is stopped, and the next start reads them."""
        self.start()
        self.stop()
        db = sqlite3.connect(f"{self.data}/db.sqlite")
        try:
            db.executemany("INSERT OR REPLACE INTO Settings (Name, Value) VALUES (?, ?)", values.items())
            db.commit()
        finally:
            db.close()
        for path in glob.glob(f"{self.data}/logs/**/*.txt", recursive=True):
            os.remove(path)

    def start(self):
        self.proc = subprocess.Popen([self.program, "--hidden"], env=self.env, cwd=self.home,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.monotonic() + 120
        while READY not in self.log_text():
            if self.proc.poll() is not None or time.monotonic() > end:
                raise RuntimeError("vlt did not start")
            time.sleep(0.05)

    def hand_over(self, args):
        subprocess.run([self.program] + args, env=self.env, cwd=self.home, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

    def rows(self):
        """(rows, finished rows) of db.sqlite; None while it cannot be read."""
        try:
            db = sqlite3.connect(f"file:{self.data}/db.sqlite?mode=ro", uri=True, timeout=0.5)
            try:
                return db.execute("SELECT count(*), coalesce(sum((flags & ?) != 0), 0) FROM downloads",
                                  (FINISHED,)).fetchone()
            finally:
                db.close()
        except sqlite3.Error:
            return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def remove(self):
        shutil.rmtree(self.home, ignore_errors=True)


MERGE_START = "]: merging into "
MERGE_END = "]: finished"
LOG_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})\]")


def merge_apart(vlt, out, segment_times):
    """The closing merge: from the last segment's request at the server to the stream's "finished"
    line in the engine's log (the segments' file closed, its record written, ffmpeg's remux, the
    records and names after it), and, right after, ffmpeg's own `-c copy` of the finished file;
    None without a merge."""
    end = None
    merged = False
    for line in vlt.log_text().splitlines():
        stamp = LOG_TIME.match(line)
        if not stamp:
            continue
        merged = merged or MERGE_START in line
        if merged and "[M3UStreamDownload #" in line and line.endswith(MERGE_END):
            end = datetime.datetime.fromisoformat(stamp.group(1)).timestamp()
    files = glob.glob(f"{vlt.home}/Incoming/*.mp4")
    starts = [t for t in segment_times() if end and t <= end]
    if not end or not starts or len(files) != 1:
        return None
    copy = time_peer(["ffmpeg", "-v", "error", "-y", "-i", files[0], "-c", "copy", f"{out}/copy.mp4"], out)
    os.remove(f"{out}/copy.mp4")
    # vlt's merge ends with the file on the disk (its records' flushes wait for the write-out):
    # the peer beside it flushes its copy too.
    synced = time_peer(["sh", "-c", 'ffmpeg -v error -y -i "$1" -c copy "$2" && sync "$2"', "sh", files[0],
                        f"{out}/copy.mp4"], out)
    os.remove(f"{out}/copy.mp4")
    return {"merge": end - max(starts), "copy": copy["wall"], "synced": synced["wall"]}


def time_vlt(program, work, args, rows, timeout, out=None, segment_times=None, settings=None):
    vlt = Vlt(program, work)
    heap = None
    try:
        if settings:
            vlt.store_settings(settings)
        vlt.start()
        perf = None
        if os.environ.get("VLTROAD_PERF"):
            # The hand-over to the end only: the start is another bench's.
            perf = subprocess.Popen(["perf", "record", "-g", "-q", "-o", os.environ["VLTROAD_PERF"], "-p",
                                     str(vlt.proc.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        if os.environ.get("VLTROAD_HEAPTRACK"):
            # Where the peak's memory was taken: heaptrack_print -p on the file.
            heap = subprocess.Popen(["heaptrack", "-o", os.environ["VLTROAD_HEAPTRACK"], "-p", str(vlt.proc.pid)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(3)
        if os.environ.get("VLTROAD_STRACE"):
            perf = subprocess.Popen(["strace", "-f", "-tt", "-T", "-qq", "-o", os.environ["VLTROAD_STRACE"], "-p",
                                     str(vlt.proc.pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        cpu0 = proc_cpu(vlt.proc.pid)
        t0 = time.monotonic()
        rss = RssLog(vlt.proc.pid, t0)
        rss.sample(None, True)
        vlt.hand_over(args)
        rss.sample(None, True)
        end = t0 + timeout
        while True:
            got = vlt.rows()
            rss.sample(got)
            if got and got[0] >= rows and got[1] == got[0]:
                break
            if time.monotonic() > end or vlt.proc.poll() is not None:
                raise RuntimeError(f"vlt did not finish: rows {got}")
            time.sleep(POLL)
        wall = time.monotonic() - t0
        cpu = proc_cpu(vlt.proc.pid) - cpu0
        peak = proc_peak_mib(vlt.proc.pid)
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait(60)
        return {"wall": wall, "cpu": cpu, "peak": peak, "landed": files_in(f"{vlt.home}/Incoming"), "t0": t0,
                "t1": t0 + wall,
                "merge": merge_apart(vlt, out, segment_times) if out else None}
    finally:
        vlt.stop()
        if heap:
            # It writes its file as vlt ends.
            heap.wait(300)
        if os.environ.get("VLTROAD_KEEP"):
            print("kept", vlt.home)
        else:
            vlt.remove()


def files_in(folder):
    return sum(len(names) for _, _, names in os.walk(folder))


SEGMENT_SUFFIXES = (".ts", ".m4s", ".mp4")


def is_segment(path):
    return path.split("?")[0].endswith(SEGMENT_SUFFIXES)


def client_gap_ms(requests):
    """The median gap from one answer's end to the next request at the delaying server, taken
    while the client asks one thing at a time; None without such requests."""
    got = sorted(requests)
    gaps = [(b[0] - a[1]) * 1000 for a, b in zip(got, got[1:]) if b[0] >= a[1]]
    return statistics.median(gaps) if gaps else None


def per_segment_ms(requests, delay):
    """From the first segment's request to the last one's answer at the delaying server, per
    segment, less the server's delay: the bytes and the client's own cost; None without segments."""
    got = sorted(r for r in requests if is_segment(r[2]))
    if len(got) < 2:
        return None
    return (got[-1][1] - got[0][0]) / len(got) * 1000 - delay * 1000


def first_segment_ms(requests):
    """From the first request (the master) to the first segment's request at the delaying server:
    the playlists and what the client does before its first segment; None without segments."""
    got = sorted(requests)
    first = next((r for r in got if is_segment(r[2])), None)
    return (first[0] - got[0][0]) * 1000 if first else None


def ends_ms(requests, run):
    """(the start to the first request, the last answer to the end) at the delaying server, in ms:
    what the tool does before its first request (vlt: the hand-over) and after its last answer."""
    got = sorted(requests)
    if not got:
        return None, None
    return (got[0][0] - run["t0"]) * 1000, (run["t1"] - max(r[1] for r in got)) * 1000


def flushing(cmd, path, args):
    """With --peer-sync, the peer's command and then `sync FILE`: a peer that flushes too."""
    if not args.peer_sync:
        return cmd
    return ["env", f"OUT={path}", "sh", "-c", '"$@" && sync "$OUT"', "sh", *cmd]


def time_peer(cmd, cwd):
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{cmd[0]} failed")
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime, "peak": usage.ru_maxrss / 1024, "t0": t0,
            "t1": t0 + wall}


def make_hls(folder, fmp4, count=60, seconds=2):
    """A master of one variant by ffmpeg: `count` segments of `seconds` (60 of 2 s at about 2 MiB each)."""
    if os.path.exists(f"{folder}/master.m3u8"):
        return
    os.makedirs(f"{folder}/v0", exist_ok=True)
    rate = 25 if float(25 * seconds).is_integer() else 24
    gop = max(1, int(rate * seconds))
    kind = ["-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4"] if fmp4 else \
        ["-hls_segment_type", "mpegts"]
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size=1280x720:rate={rate}", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100", "-t", str(count * seconds), "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast",
                    "-b:v", "8M", "-maxrate", "8M", "-bufsize", "1M", "-g", str(gop), "-c:a", "aac", "-b:a", "64k",
                    "-f", "hls", "-hls_time", str(seconds), "-hls_playlist_type", "vod", *kind,
                    "-hls_segment_filename", "v%v/seg%03d." + ("m4s" if fmp4 else "ts"),
                    "-master_pl_name", "master.m3u8", "-var_stream_map", "v:0,a:0", "v%v/index.m3u8"],
                   cwd=folder, check=True)


def setup(case, work, args):
    """(vlt's hand-over arguments, rows to wait for, the peer's command, its folder, timeout)."""
    www = f"{work}/www"
    os.makedirs(www, exist_ok=True)
    out = f"{work}/peer-out"
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    if case.startswith("hls"):
        fmp4 = "fmp4" in case
        name = "hls-fmp4" if fmp4 else "hls-ts"
        if "short" in case:
            # Many short segments: what each costs beyond its bytes and the delay shows.
            name += "-short"
            make_hls(f"{www}/{name}", fmp4, 300, 0.5)
        else:
            make_hls(f"{www}/{name}", fmp4)
        if case.endswith("30ms"):
            if not setup.delaying:
                setup.delaying = peers.DelayingServer(www, DELAY, work, args.server_pin)
            port = setup.delaying.port
        else:
            port = setup.nginx
        url = f"http://127.0.0.1:{port}/{name}/master.m3u8"
        target = f"{out}/out." + ("mp4" if fmp4 else "ts")
        return ["-s", url], 1, flushing(["ffmpeg", "-v", "error", "-y", "-i", url, "-c", "copy", target], target,
                                        args), out, 120
    if case in ("torrent", "magnet"):
        folder = f"{work}/seed"
        os.makedirs(folder, exist_ok=True)
        if not os.path.exists(f"{folder}/t64.bin"):
            subprocess.run(["head", "-c", str(64 << 20), "/dev/urandom"], stdout=open(f"{folder}/t64.bin", "wb"),
                           check=True)
        if not setup.seed:
            setup.seed = peers.seeder(folder, "t64.bin", peers.tracker(), args.seed_pin)
        torrent, magnet = setup.seed
        link = torrent if case == "torrent" else magnet
        peer = ["aria2c", "--no-conf", "-q", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
                "--enable-peer-exchange=false", "--seed-time=0", f"--listen-port={peers.free_port()}",
                f"--dir={out}", link]
        return ["-s", link], 1, flushing(peer, f"{out}/t64.bin", args), out, 120
    if case == "many":
        folder = f"{www}/many"
        if len(glob.glob(f"{folder}/*.bin")) != args.many:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            subprocess.run(f"head -c {args.many * 4096} /dev/urandom | split -b 4096 -a 6 -d "
                           f"--additional-suffix=.bin - f", shell=True, cwd=folder, check=True)
        listing = f"{work}/list.txt"
        with open(listing, "w") as f:
            for name in sorted(os.listdir(folder)):
                f.write(f"http://127.0.0.1:{setup.nginx}/many/{name}\n")
        # vlt flushes each finished file: aria2c's files are flushed too, inside its timing.
        aria2c = ["aria2c", "--no-conf", "-q", "-i", listing, "-j", str(args.many_jobs), "-d", out,
                  "--allow-overwrite=true"]
        peer = ["sh", "-c", '"$@" && find . -type f -print0 | xargs -0 -r sync -d', "sh"] + aria2c
        return ["--url-list", listing, "-s"], args.many, peer, out, args.many_timeout
    if case == "web":
        big = f"{www}/big-{args.web_mib}.bin"
        if not os.path.exists(big):
            subprocess.run(["head", "-c", str(args.web_mib << 20), "/dev/urandom"], stdout=open(big, "wb"), check=True)
        url = f"http://127.0.0.1:{setup.nginx}/{os.path.basename(big)}"
        return ["-s", url], 1, flushing(["curl", "-s", "-o", f"{out}/big.bin", url], f"{out}/big.bin", args), out, 300
    raise ValueError(case)


setup.nginx = None
setup.delaying = None
setup.seed = None

PEERS = {"hls-ts": "ffmpeg", "hls-fmp4": "ffmpeg", "hls-ts-30ms": "ffmpeg", "hls-fmp4-30ms": "ffmpeg",
         "hls-ts-short-30ms": "ffmpeg", "hls-fmp4-short-30ms": "ffmpeg",
         "torrent": "aria2c", "magnet": "aria2c", "many": "aria2c -j N + sync", "web": "curl"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vlt", default=os.path.join(HERE, "../../build/bin/vlt"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dir", default="/tmp/vltroad")
    parser.add_argument("--cases", default=",".join(PEERS))
    parser.add_argument("--many", type=int, default=10000)
    parser.add_argument("--web-mib", type=int, default=1024)
    # Downloads at once for both tools in the many case: vlt's through its settings (its own default
    # is 4 at the High traffic mode, 15 connections per server), aria2c's -j.
    parser.add_argument("--many-jobs", type=int, default=16)
    parser.add_argument("--many-timeout", type=float, default=600)
    parser.add_argument("--server-pin", default=None)
    parser.add_argument("--seed-pin", default=None)
    parser.add_argument("--peer-sync", action="store_true")
    args = parser.parse_args()
    if args.peer_sync:
        for case in PEERS:
            if case != "many":
                PEERS[case] += " && sync"
    program = os.path.realpath(args.vlt)
    work = os.path.realpath(args.dir)
    os.makedirs(work, exist_ok=True)
    with open("/proc/loadavg") as f:
        print("load", " ".join(f.read().split()[:3]), flush=True)
    try:
        setup.nginx = peers.nginx(f"{work}/www", f"{work}/nginx", args.server_pin)
        for case in args.cases.split(","):
            figures = {"vlt": [], "peer": []}
            for run in range(args.runs):
                hand_over, rows, peer_cmd, cwd, timeout = setup(case, work, args)
                server = setup.delaying if case.endswith("30ms") else None
                if server:
                    server.clear()
                if server:
                    segment_times = lambda: [r[3] for r in server.requests() if is_segment(r[2])]  # noqa: E731
                else:
                    segment_times = lambda: [t for t, path in peers.nginx_requests(f"{work}/nginx")  # noqa: E731
                                             if is_segment(path)]
                settings = {"High_MaxDownloads": str(args.many_jobs),
                            "High_MaxConnectionsPerServer": str(min(args.many_jobs, 20))} if case == "many" else None
                v = time_vlt(program, work, hand_over, rows, timeout, cwd if "fmp4" in case else None, segment_times,
                             settings)
                if server:
                    v["gap"], v["seg"] = client_gap_ms(server.requests()), per_segment_ms(server.requests(), DELAY)
                    v["first"] = first_segment_ms(server.requests())
                    v["lead"], v["tail"] = ends_ms(server.requests(), v)
                    server.clear()
                p = time_peer(peer_cmd, cwd)
                if server:
                    p["gap"], p["seg"] = client_gap_ms(server.requests()), per_segment_ms(server.requests(), DELAY)
                    p["first"] = first_segment_ms(server.requests())
                    p["lead"], p["tail"] = ends_ms(server.requests(), p)
                p["landed"] = files_in(cwd)
                figures["vlt"].append(v)
                figures["peer"].append(p)
                if v["merge"]:
                    gaps_merge = f" | merge {v['merge']['merge']:.2f} s, ffmpeg -c copy of the file {v['merge']['copy']:.2f} s," \
                        f" with a sync of its copy {v['merge']['synced']:.2f} s"
                else:
                    gaps_merge = ""
                gaps = f" | per segment beyond the delay vlt {v['seg']:.1f} ms {PEERS[case]} {p['seg']:.1f} ms," \
                    f" gap vlt {v['gap']:.1f} ms {PEERS[case]} {p['gap']:.1f} ms," \
                    f" first segment asked vlt {v['first']:.0f} ms {PEERS[case]} {p['first']:.0f} ms" \
                    f" after the first request, to the first request vlt {v['lead']:.0f} ms {PEERS[case]} {p['lead']:.0f} ms," \
                    f" after the last answer vlt {v['tail']:.0f} ms {PEERS[case]} {p['tail']:.0f} ms" \
                    if v.get("seg") is not None and p.get("seg") is not None else ""
                print(f"{case} run {run + 1}: vlt wall {v['wall']:.2f} s cpu {v['cpu']:.2f} s peak {v['peak']:.0f} MiB"
                      f" | {PEERS[case]} wall {p['wall']:.2f} s cpu {p['cpu']:.2f} s peak {p['peak']:.0f} MiB{gaps}{gaps_merge}"
                      f" | files landed vlt {v['landed']} {PEERS[case]} {p['landed']}",
                      flush=True)
            med = {who: {k: statistics.median(r[k] for r in runs) for k in ("wall", "cpu", "peak")}
                   for who, runs in figures.items()}
            ratio = statistics.median(v["wall"] / p["wall"] for v, p in zip(figures["vlt"], figures["peer"]))
            cpu_ratio = statistics.median(v["cpu"] / max(p["cpu"], 1e-3)
                                          for v, p in zip(figures["vlt"], figures["peer"]))
            print(f"{case} median: vlt wall {med['vlt']['wall']:.2f} s cpu {med['vlt']['cpu']:.2f} s peak "
                  f"{med['vlt']['peak']:.0f} MiB | {PEERS[case]} wall {med['peer']['wall']:.2f} s cpu "
                  f"{med['peer']['cpu']:.2f} s peak {med['peer']['peak']:.0f} MiB | ratio wall {ratio:.2f}x "
                  f"cpu {cpu_ratio:.2f}x", flush=True)
            if all(r["merge"] for r in figures["vlt"]):
                merges = [r["merge"] for r in figures["vlt"]]
                print(f"{case} median merge: vlt {statistics.median(m['merge'] for m in merges):.2f} s | ffmpeg -c copy"
                      f" of the finished file {statistics.median(m['copy'] for m in merges):.2f} s | ratio "
                      f"{statistics.median(m['merge'] / m['copy'] for m in merges):.2f}x | with a sync of the copy "
                      f"{statistics.median(m['synced'] for m in merges):.2f} s, ratio "
                      f"{statistics.median(m['merge'] / m['synced'] for m in merges):.2f}x | vlt without it beside the peer "
                      f"{statistics.median((v['wall'] - v['merge']['merge']) / p['wall'] for v, p in zip(figures['vlt'], figures['peer'])):.2f}x",
                      flush=True)
            if all(r.get("seg") is not None for runs in figures.values() for r in runs):
                med_of = lambda who, key: statistics.median(r[key] for r in figures[who])  # noqa: E731
                print(f"{case} median per segment beyond the delay: vlt {med_of('vlt', 'seg'):.1f} ms | {PEERS[case]}"
                      f" {med_of('peer', 'seg'):.1f} ms; gap from an answer's end to the next request: vlt"
                      f" {med_of('vlt', 'gap'):.1f} ms | {PEERS[case]} {med_of('peer', 'gap'):.1f} ms; first segment"
                      f" asked after the first request: vlt {med_of('vlt', 'first'):.0f} ms | {PEERS[case]}"
                      f" {med_of('peer', 'first'):.0f} ms; to the first request: vlt {med_of('vlt', 'lead'):.0f} ms |"
                      f" {PEERS[case]} {med_of('peer', 'lead'):.0f} ms; after the last answer: vlt"
                      f" {med_of('vlt', 'tail'):.0f} ms | {PEERS[case]} {med_of('peer', 'tail'):.0f} ms", flush=True)
    finally:
        peers.stop_all()


if __name__ == "__main__":
    main()
