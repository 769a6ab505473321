#!/usr/bin/env python3
# Runs a command that prints `started` (engineget) and prints its resident memory by mapped file
# (file-backed and anonymous kB summed per library) at that marker and at the sampled peak.
# With --segments each mapping is printed on its own (permissions, file offset, size), which tells
# the read-only head of a library (its relocations and symbol tables) from its code and data.
# Usage: residentbylibrary.py [--min KIB] [--segments] COMMAND [ARG...]
import subprocess, sys, threading, time, os, collections
def read_smaps(pid):
    per = collections.defaultdict(lambda: [0,0,0])  # resident, file-backed, anonymous
    cur = None
    try:
        with open(f'/proc/{pid}/smaps') as f:
            for line in f:
                parts = line.split()
                if not parts: continue
                if not parts[0].endswith(':') or '-' in parts[0]:
                    name = parts[5] if len(parts) > 5 else '[anon]'
                    cur = os.path.basename(name) if name.startswith('/') else name
                    if segments:
                        start, end = (int(x, 16) for x in parts[0].split('-'))
                        cur = f'{cur} {parts[1]} at {parts[2]} of {(end - start) // 1024} KiB'
                    continue
                if parts[0] == 'Rss:': per[cur][0] += int(parts[1])
                elif parts[0] == 'Anonymous:': per[cur][2] += int(parts[1])
    except (FileNotFoundError, ProcessLookupError): return None
    for k,v in per.items(): v[1] = v[0]-v[2]
    return per
def rollup(pid):
    d = {}
    try:
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                p = line.split()
                if len(p) >= 2 and p[0].endswith(':') and p[1].isdigit(): d[p[0][:-1]] = int(p[1])
    except Exception: return None
    return d
def dump(title, per, roll):
    print(f'== {title}: Rss {roll.get("Rss",0)/1024:.1f} MiB, Anonymous {roll.get("Anonymous",0)/1024:.1f}, file {(roll.get("Rss",0)-roll.get("Anonymous",0))/1024:.1f}')
    for k,v in sorted(per.items(), key=lambda kv: -kv[1][0]):
        if v[0] >= minimum: print(f'  {v[0]/1024:7.2f} MiB  file {v[1]/1024:6.2f}  anon {v[2]/1024:6.2f}  {k}')
args = sys.argv[1:]
minimum = 64
segments = False
while args[:1] in (['--min'], ['--segments']):
    if args[0] == '--min':
        minimum = int(args[1]); args = args[2:]
    else:
        segments = True; args = args[1:]
p = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
peak = [0, None, None]; stop = False
def sampler():
    while not stop:
        r = rollup(p.pid)
        if r and r.get('Rss',0) > peak[0]:
            s = read_smaps(p.pid)
            if s: peak[:] = [r['Rss'], s, r]
        time.sleep(0.02)
# A daemon: a reader gone early (a closed pipe) must not leave it sampling.
t = threading.Thread(target=sampler, daemon=True); t.start()
for line in p.stdout:
    if line.startswith('started'):
        s = read_smaps(p.pid); r = rollup(p.pid)
        dump('started', s, r)
        try: print(open(f'/proc/{p.pid}/status').read().split('Threads:')[1].split()[0], 'threads at started')
        except Exception: pass
p.wait(); stop = True; t.join()
if peak[1]: dump('sampled peak', peak[1], peak[2])
