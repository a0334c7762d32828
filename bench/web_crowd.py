#!/usr/bin/python3
"""The web front's crowd: many visitors at once, each its own websocket and
session, a share of them typing.

    web_crowd.py --build BUILD_DIR [--cmake CMAKE] [--crowds 50,200,500]
                 [--typing 0.2] [--seconds 10] [--rate 8]

Installs the build into a scratch prefix (the board's cap raised above the
largest crowd), and for each crowd size N starts the installed vexl-web for
appgen on 127.0.0.1, opens N websockets at once, each from a loopback
address of its own (127.1.x.y, so that no share per address is reached),
(at most 100 opening at one time) and waits until every one shows the
intro. Then a share of them (--typing)
press a key for the handle field and type there for --seconds at --rate
keys a second each (a letter, then Backspace, and again), while the others
sit at the intro. For each crowd it prints:
  - how long the N took from the first connect to the last intro;
  - the echo at the socket: from a key's message sent to the first screen
    message after it, median and 99th percentile, over every typed key;
  - memory per visitor: the server's own resident set grown, over N, and
    the proportional set (PSS) of each visitor's launcher and program;
  - descriptors per visitor in the server, and its CPU over the typing.
"""

import argparse
import asyncio
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "web"))

from service import set_setting, set_spools, start_vexl_web, stop_vexl_web  # noqa: E402


# Visitors whose websocket is opening at one time (the server closes
# connections past its limit of those held without a websocket).
ARRIVING = 100


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        found.extend(children)
        todo.extend(children)
    return found


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Visitor:
    def __init__(self, n, port):
        self.n = n
        self.port = port
        self.text = ""
        self.heard = asyncio.Event()
        self.echoes = []
        self.ws = None

    async def connect(self):
        from tornado.httpclient import HTTPRequest
        from tornado.websocket import websocket_connect
        source = "127.1.%d.%d" % (self.n // 250, 1 + self.n % 250)
        request = HTTPRequest("ws://127.0.0.1:%d/session" % self.port, network_interface=source,
                              headers={"Origin": "http://127.0.0.1:%d" % self.port}, connect_timeout=60,
                              request_timeout=60)
        self.ws = await websocket_connect(request, max_message_size=1 << 20)
        asyncio.ensure_future(self.listen())

    async def listen(self):
        while True:
            message = await self.ws.read_message()
            if message is None:
                return
            kind = json.loads(message)
            if kind[0] == "stdout":
                self.text = (self.text + kind[1])[-4000:]
                self.heard.set()

    def send(self, text):
        self.ws.write_message(json.dumps(["stdin", text]))

    async def key(self, text):
        """One key, timed to the first screen message after it."""
        self.heard.clear()
        sent = time.perf_counter()
        self.send(text)
        await asyncio.wait_for(self.heard.wait(), 30)
        self.echoes.append(time.perf_counter() - sent)

    async def type_for(self, seconds, rate):
        self.heard.clear()
        self.send(" ")  # past the intro, to the handle field
        await asyncio.wait_for(self.heard.wait(), 30)
        await asyncio.sleep(1.0)  # the form's reveal
        end = time.monotonic() + seconds
        i = 0
        while time.monotonic() < end:
            started = time.monotonic()
            await self.key("\x7f" if i % 2 else "abcdefghijklmnopqrstuvwxyz"[(i // 2) % 26])
            i += 1
            await asyncio.sleep(max(0.0, 1.0 / rate - (time.monotonic() - started)))


async def crowd(port, server_pid, n, typing, seconds, rate):
    base_rss = status_kb(server_pid, "VmRSS")
    base_fds = descriptors(server_pid)
    visitors = [Visitor(i, port) for i in range(n)]
    start = time.monotonic()
    arriving = asyncio.Semaphore(ARRIVING)

    async def arrive(visitor):
        async with arriving:
            await visitor.connect()
    await asyncio.gather(*(arrive(v) for v in visitors))
    deadline = time.monotonic() + 120
    while not all("press any key" in v.text for v in visitors):
        if time.monotonic() > deadline:
            missing = sum("press any key" not in v.text for v in visitors)
            raise RuntimeError("%d of %d visitors never saw the intro" % (missing, n))
        await asyncio.sleep(0.05)
    arrived = time.monotonic() - start
    await asyncio.sleep(1)
    rss = status_kb(server_pid, "VmRSS")
    fds = descriptors(server_pid)
    sessions = descendants(server_pid)
    session_pss = sum(pss_kb(p) for p in sessions)
    typists = visitors[:max(1, int(n * typing))]
    cpu = cpu_seconds(server_pid)
    typed = time.monotonic()
    await asyncio.gather(*(v.type_for(seconds, rate) for v in typists))
    cpu = (cpu_seconds(server_pid) - cpu) / (time.monotonic() - typed)
    echoes = [e * 1000 for v in typists for e in v.echoes]
    for v in visitors:
        v.ws.close()
    return {"n": n, "typists": len(typists), "arrived": arrived, "keys": len(echoes),
            "median": statistics.median(echoes), "p99": percentile(echoes, 0.99),
            "server_kb": (rss - base_rss) / n, "session_kb": session_pss / n, "fds": (fds - base_fds) / n,
            "processes": len(sessions) / n, "cpu": cpu * 100}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--crowds", default="50,200,500")
    parser.add_argument("--typing", type=float, default=0.2)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rate", type=float, default=8)
    args = parser.parse_args()
    if subprocess.run(["/usr/bin/python3", "-c", "import terminado"], capture_output=True).returncode != 0:
        print("web crowd: not measured (needs python3-terminado)")
        return
    sizes = [int(s) for s in args.crowds.split(",")]
    root = tempfile.mkdtemp(prefix="vexl_web_crowd_")
    prefix = os.path.join(root, "prefix")
    results = []
    try:
        subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        set_setting(prefix, "max_sessions", str(max(sizes) + 10))
        for n in sizes:
            spool = os.path.join(root, "spool-%d" % n)
            set_spools(prefix, spool)
            log = open(os.path.join(root, "server-%d.log" % n), "wb")
            server, port = start_vexl_web(prefix, "appgen", log)
            try:
                results.append(asyncio.run(crowd(port, server.pid, n, args.typing, args.seconds, args.rate)))
            except (RuntimeError, OSError, asyncio.TimeoutError) as e:
                print("web crowd of %d: %s" % (n, e), file=sys.stderr)
            finally:
                stop_vexl_web(server, grace=30)
                log.close()
    finally:
        shutil.rmtree(root, ignore_errors=True)

    print("vexl-web crowds on %d CPUs: every visitor its own websocket and session; %d%% typing %g keys/s for %gs"
          % (os.cpu_count(), args.typing * 100, args.rate, args.seconds))
    print("%-9s %9s %9s %11s %9s %12s %12s %9s %11s" % ("visitors", "all in", "keys", "echo med", "echo p99",
                                                        "server/vis", "session/vis", "fds/vis", "server CPU"))
    for r in results:
        print("%-9d %7.1f s %9d %8.1f ms %6.1f ms %9.0f kB %9.0f kB %9.1f %9.0f %%" % (
            r["n"], r["arrived"], r["keys"], r["median"], r["p99"], r["server_kb"], r["session_kb"], r["fds"],
            r["cpu"]))
    print("(echo at the socket: a key's message sent to the first screen message after it; session: the PSS of"
          " the visitor's launcher and program)")


if __name__ == "__main__":
    main()
