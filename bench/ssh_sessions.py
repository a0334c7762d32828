#!/usr/bin/python3
"""SSH sessions at once: many callers in appgen over a real sshd, a share of
them typing, as bench/web_crowd.py does for the web front.

    ssh_sessions.py --build BUILD_DIR [--cmake CMAKE] [--crowds 50,200,500]
                    [--typing 0.2] [--seconds 10] [--rate 8]

Root only (sshd's privilege separation); needs sshd, ssh and ssh-keygen
(Debian: openssh-server, openssh-client). Installs the build into a scratch
prefix (the board's cap raised above the largest crowd) and starts sshd on
127.0.0.1 with `MaxStartups 100:30:1000`, its callers' forced command the
installed `vexl-session appgen`. For each crowd size N, N `ssh -tt` clients
log in with a key (at most 50 logging in at one time), each from a
loopback address of its own, and wait for the intro; then a share type at
the handle field as in the web bench. It prints how long the crowd took to
be in, how many were turned away, the echo (a key written to ssh to the
first bytes back), and per session the proportional set (PSS) of its
sshd processes, launcher and program.
"""

import argparse
import asyncio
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
sys.path.insert(0, os.path.join(ROOT, "bench"))

from service import accepts, free_port, set_setting, set_spools, wait_until  # noqa: E402
from web_crowd import descendants, percentile, pss_kb  # noqa: E402

SSHD = "/usr/sbin/sshd"
# Callers logging in at one time (inside MaxStartups' first number).
LOGGING_IN = 50


class Caller:
    def __init__(self, n, argv):
        self.n = n
        self.argv = argv
        self.text = b""
        self.heard = asyncio.Event()
        self.echoes = []
        self.process = None

    async def call(self):
        source = "127.2.%d.%d" % (self.n // 250, 1 + self.n % 250)
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8", "HOME": "/root"}
        self.process = await asyncio.create_subprocess_exec(
            *self.argv[:1], "-b", source, *self.argv[1:], stdin=asyncio.subprocess.PIPE,
            stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.DEVNULL, env=env)
        asyncio.ensure_future(self.listen())

    async def listen(self):
        while True:
            chunk = await self.process.stdout.read(65536)
            if not chunk:
                return
            self.text = (self.text + chunk)[-4000:]
            self.heard.set()

    async def key(self, data):
        self.heard.clear()
        sent = time.perf_counter()
        self.process.stdin.write(data)
        await self.process.stdin.drain()
        await asyncio.wait_for(self.heard.wait(), 30)
        self.echoes.append(time.perf_counter() - sent)

    async def type_for(self, seconds, rate):
        self.heard.clear()
        self.process.stdin.write(b" ")
        await asyncio.wait_for(self.heard.wait(), 30)
        await asyncio.sleep(1.0)
        end = time.monotonic() + seconds
        i = 0
        while time.monotonic() < end:
            started = time.monotonic()
            await self.key(b"\x7f" if i % 2 else bytes([ord("a") + (i // 2) % 26]))
            i += 1
            await asyncio.sleep(max(0.0, 1.0 / rate - (time.monotonic() - started)))

    def hang_up(self):
        if self.process.returncode is None:
            self.process.kill()


async def crowd(argv, sshd_pid, n, typing, seconds, rate):
    callers = [Caller(i, argv) for i in range(n)]
    logging_in = asyncio.Semaphore(LOGGING_IN)
    start = time.monotonic()

    async def arrive(caller):
        async with logging_in:
            await caller.call()
            deadline = time.monotonic() + 60
            while b"press any key" not in caller.text and caller.process.returncode is None \
                    and time.monotonic() < deadline:
                await asyncio.sleep(0.02)
    await asyncio.gather(*(arrive(c) for c in callers))
    arrived = time.monotonic() - start
    inside = [c for c in callers if b"press any key" in c.text]
    await asyncio.sleep(1)
    session_pss = sum(pss_kb(p) for p in descendants(sshd_pid))
    typists = inside[:max(1, int(len(inside) * typing))]
    await asyncio.gather(*(c.type_for(seconds, rate) for c in typists))
    echoes = [e * 1000 for c in typists for e in c.echoes]
    for c in callers:
        c.hang_up()
    await asyncio.gather(*(c.process.wait() for c in callers))
    return {"n": n, "in": len(inside), "arrived": arrived, "keys": len(echoes),
            "median": statistics.median(echoes), "p99": percentile(echoes, 0.99),
            "session_kb": session_pss / max(1, len(inside))}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--crowds", default="50,200,500")
    parser.add_argument("--typing", type=float, default=0.2)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--rate", type=float, default=8)
    args = parser.parse_args()
    if os.geteuid() != 0 or not all(map(shutil.which, ("ssh", "ssh-keygen"))) or not os.path.exists(SSHD):
        print("ssh sessions: not measured (needs root, sshd, ssh and ssh-keygen)")
        return
    sizes = [int(s) for s in args.crowds.split(",")]
    root = tempfile.mkdtemp(prefix="vexl_ssh_crowd_")
    prefix = os.path.join(root, "prefix")
    results = []
    sshd = None
    try:
        subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        set_setting(prefix, "max_sessions", str(max(sizes) + 10))
        set_spools(prefix, os.path.join(root, "spool"))
        for key in ("host", "user"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(root, key)], check=True)
        launcher = os.path.join(prefix, "bin", "vexl-session")
        with open(os.path.join(root, "user.pub")) as f:
            public = f.read().strip()
        with open(os.path.join(root, "authorized_keys"), "w") as f:
            f.write('command="%s appgen" %s\n' % (launcher, public))
        port = free_port()
        with open(os.path.join(root, "host.pub")) as f:
            host_key = " ".join(f.read().split()[:2])
        with open(os.path.join(root, "known_hosts"), "w") as f:
            f.write("[127.0.0.1]:%d %s\n" % (port, host_key))
        with open(os.path.join(root, "sshd_config"), "w") as f:
            f.write("ListenAddress 127.0.0.1\nPort %d\nHostKey %s\nPidFile %s\nAuthorizedKeysFile %s\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\nPermitRootLogin forced-commands-only\n"
                    "UsePAM no\nStrictModes no\nMaxStartups 100:30:1000\nDisableForwarding yes\nPermitTTY yes\n"
                    % (port, os.path.join(root, "host"), os.path.join(root, "sshd.pid"),
                       os.path.join(root, "authorized_keys")))
        os.makedirs("/run/sshd", exist_ok=True)
        sshd = subprocess.Popen([SSHD, "-D", "-f", os.path.join(root, "sshd_config"), "-E",
                                 os.path.join(root, "sshd.log")])
        wait_until(lambda: accepts(port), 15, "sshd to listen")
        argv = ["ssh", "-F", "/dev/null", "-tt", "-e", "none", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes",
                "-o", "LogLevel=QUIET", "-o", "ConnectTimeout=30", "-o", "StrictHostKeyChecking=yes",
                "-o", "UserKnownHostsFile=" + os.path.join(root, "known_hosts"), "-i", os.path.join(root, "user"),
                "-p", str(port), "root@127.0.0.1"]
        for n in sizes:
            try:
                results.append(asyncio.run(crowd(argv, sshd.pid, n, args.typing, args.seconds, args.rate)))
            except (RuntimeError, OSError, asyncio.TimeoutError) as e:
                print("ssh crowd of %d: %s" % (n, e), file=sys.stderr)
        version = subprocess.run([SSHD, "-V"], capture_output=True, text=True).stderr.split(",")[0].strip()
    finally:
        if sshd is not None:
            sshd.terminate()
            try:
                sshd.wait(20)
            except subprocess.TimeoutExpired:
                sshd.kill()
                sshd.wait()
        shutil.rmtree(root, ignore_errors=True)

    print("SSH sessions at once over %s on 127.0.0.1, %d CPUs; %d%% typing %g keys/s for %gs"
          % (version, os.cpu_count(), args.typing * 100, args.rate, args.seconds))
    print("%-9s %6s %9s %9s %11s %9s %14s" % ("callers", "in", "all in", "keys", "echo med", "echo p99",
                                              "session"))
    for r in results:
        print("%-9d %6d %7.1f s %9d %8.1f ms %6.1f ms %11.0f kB" % (
            r["n"], r["in"], r["arrived"], r["keys"], r["median"], r["p99"], r["session_kb"]))
    print("(echo: a key written to ssh to the first bytes back; session: the PSS of its sshd processes,"
          " launcher and program)")


if __name__ == "__main__":
    main()
