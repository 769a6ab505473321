"""The servers the road bench downloads from: nginx, a delaying HTTP server, a
small tracker and aria2c seeding a mktorrent torrent; each on a loopback port,
all ended by stop_all()."""
import http.server
import os
import socket
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse

_started = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def stop_all():
    for stop in reversed(_started):
        try:
            stop()
        except Exception:
            pass
    _started.clear()


def _spawn(cmd, pin, port, name):
    """Starts a server on its processors, ended by stop_all(); waits for its port."""
    if pin:
        cmd = ["taskset", "-c", pin] + cmd
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _started.append(lambda: (proc.terminate(), proc.wait(10)))
    if not wait_port(port):
        raise RuntimeError(f"{name} did not start")


def nginx_requests(work):
    """(wall-clock time, path) of each request in nginx's access log under work."""
    got = []
    with open(f"{work}/access.log") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3:
                got.append((float(parts[0]), parts[1]))
    return got


def nginx(root, work, pin=None):
    """nginx over root; returns its port."""
    port = free_port()
    os.makedirs(f"{work}/tmp", exist_ok=True)
    conf = f"{work}/nginx.conf"
    with open(conf, "w") as f:
        f.write(f"""worker_processes 2;
daemon off;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{
  default_type application/octet-stream; sendfile on; tcp_nopush on; keepalive_requests 1000000;
  log_format road '$msec $request_uri $status';
  access_log {work}/access.log road;
  client_body_temp_path {work}/tmp; proxy_temp_path {work}/tmp; fastcgi_temp_path {work}/tmp;
  uwsgi_temp_path {work}/tmp; scgi_temp_path {work}/tmp;
  server {{ listen 127.0.0.1:{port} reuseport; root {root}; }}
}}
""")
    _spawn(["nginx", "-p", work, "-c", conf, "-e", f"{work}/error.log"], pin, port, "nginx")
    return port


class _DelayingHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    delay = 0.03
    journal = None

    def do_GET(self):
        arrived, clock = time.monotonic(), time.time()
        super().do_GET()
        self.journal.write(f"{arrived:.6f} {time.monotonic():.6f} {clock:.6f} {self.path}\n")
        self.journal.flush()

    def send_head(self):
        time.sleep(self.delay)
        return super().send_head()

    def log_message(self, *args):
        pass


def serve_delaying(root, delay, port, journal):
    """The delaying server's own process: the bench's polling would share its interpreter's lock."""
    handler = type("Handler", (_DelayingHandler,), {"delay": delay, "journal": open(journal, "a")})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             lambda *a, **k: handler(*a, directory=root, **k))
    server.daemon_threads = True
    server.serve_forever()


class DelayingServer:
    """Every response `delay` seconds late, keep-alive, in a process of its own; each request's
    (arrival, answered, path, arrival by the wall clock), in monotonic seconds but the last, goes to
    a journal that requests() reads."""

    def __init__(self, root, delay, work, pin=None):
        self.port = free_port()
        self.journal = f"{work}/delaying-{self.port}.log"
        open(self.journal, "w").close()
        self.offset = 0
        _spawn([sys.executable, os.path.abspath(__file__), "serve-delaying", root, str(delay), str(self.port),
                self.journal], pin, self.port, "the delaying server")

    def clear(self):
        self.offset = os.path.getsize(self.journal)

    def requests(self):
        with open(self.journal) as f:
            f.seek(self.offset)
            got = []
            for line in f:
                arrived, answered, clock, path = line.rstrip("\n").split(" ", 3)
                got.append((float(arrived), float(answered), path, float(clock)))
            return got


def _bencode(value):
    if isinstance(value, int):
        return b"i%de" % value
    if isinstance(value, bytes):
        return b"%d:%s" % (len(value), value)
    if isinstance(value, str):
        return _bencode(value.encode())
    if isinstance(value, dict):
        return b"d" + b"".join(_bencode(k) + _bencode(value[k]) for k in sorted(value)) + b"e"
    raise TypeError(value)


class _TrackerHandler(http.server.BaseHTTPRequestHandler):
    peers = {}

    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
        info = query.get("info_hash", [""])[0]
        port = int(query.get("port", ["0"])[0] or 0)
        swarm = self.peers.setdefault(info, set())
        if query.get("event", [""])[0] == "stopped":
            swarm.discard(port)
        elif port:
            swarm.add(port)
        compact = b"".join(socket.inet_aton("127.0.0.1") + p.to_bytes(2, "big") for p in swarm if p != port)
        body = _bencode({"interval": 5, "complete": len(swarm), "incomplete": 0, "peers": compact})
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def tracker():
    """A loopback tracker that tells each swarm's peers; returns its announce URL."""
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), _TrackerHandler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    _started.append(server.shutdown)
    return f"http://127.0.0.1:{server.server_address[1]}/announce"


def seeder(folder, name, announce, pin=None):
    """aria2c seeding folder/name (TCP only, no DHT, discovery or exchange);
    returns (torrent path, magnet link with tr=)."""
    torrent = f"{folder}/{name}.torrent"
    # The tracker's port is new each run, and the torrent names it.
    if os.path.exists(torrent):
        os.remove(torrent)
    subprocess.run(["mktorrent", "-a", announce, "-o", torrent, f"{folder}/{name}"], check=True,
                   stdout=subprocess.DEVNULL)
    port = free_port()
    cmd = ["aria2c", "--no-conf", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
           "--enable-peer-exchange=false", f"--listen-port={port}", f"--dir={folder}", "--bt-seed-unverified=true",
           "--seed-ratio=0.0", "--summary-interval=0", "-q", torrent]
    _spawn(cmd, pin, port, "the seeder")
    info = subprocess.run(["aria2c", "-S", torrent], capture_output=True, text=True).stdout
    info_hash = next(line.split()[-1] for line in info.splitlines() if "Info Hash" in line)
    magnet = f"magnet:?xt=urn:btih:{info_hash}&dn={name}&tr={urllib.parse.quote(announce, safe='')}"
    return torrent, magnet


if __name__ == "__main__" and len(sys.argv) == 6 and sys.argv[1] == "serve-delaying":
    serve_delaying(sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
