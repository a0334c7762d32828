#!/usr/bin/python3
"""vexl-web's own side, end to end without a browser: `cmake --install`
into a prefix of the test's own, the installed vexl-web on 127.0.0.1, and
visitors as raw websockets and raw connections, from 127.0.0.1 and other
loopback addresses (127.0.0.2, ...) as other visitors.

    server_test.py --cmake CMAKE --build BUILD_DIR --reference WEB_REFERENCE

Exits 77 (skipped) when terminado or python3-websocket is missing, and
fails instead when CI is set.
"""

import argparse
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from service import accepts, set_spools, start_vexl_web, stop_vexl_web, wait_until  # noqa: E402

SKIPPED = 77
ARGS = None
FIX = None
# The ends a page may be told (the launcher's, and the server's own two).
ENDS = {"finished", "broken-off", "no-answers", "idle", "time-up", "board-full", "address-full", "not-set-up",
        "failed", "hang-up", "server-stopped"}
AT = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")


class Fixture:
    """One install and one vexl-web for appgen; more servers as tests ask."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vexl_web_server_")
        self.prefix = os.path.join(self.root, "prefix")
        self.spool = os.path.join(self.root, "spool")
        self.servers = {}
        done = subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", self.prefix],
                              capture_output=True, timeout=120)
        if done.returncode != 0:
            raise RuntimeError("cmake --install failed: " + done.stdout.decode() + done.stderr.decode())
        set_spools(self.prefix, self.spool)
        self.launcher = os.path.join(self.prefix, "bin", "vexl-session")
        self.port = self.serve("main")

    def serve(self, name, *options):
        """The installed vexl-web for appgen at a free port, logging to
        `name`.log; the port."""
        log = open(os.path.join(self.root, name + ".log"), "wb")
        server, port = start_vexl_web(self.prefix, "appgen", log, *options)
        self.servers[name] = (server, log)
        return port

    def log(self, name="main"):
        with open(os.path.join(self.root, name + ".log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def setting(self, key):
        done = subprocess.run([self.launcher, "setting", key], capture_output=True, text=True, timeout=10)
        return done.stdout.strip() if done.returncode == 0 else None

    def stop(self):
        for server, log in self.servers.values():
            stop_vexl_web(server)
            log.close()
        if not os.environ.get("KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)


def setUpModule():
    global FIX
    FIX = Fixture()


def tearDownModule():
    if FIX is not None:
        FIX.stop()


def own_origin(port):
    return "http://127.0.0.1:%d" % port


def connect(port, origin=None, source="127.0.0.1", host=None, headers=()):
    """A websocket to vexl-web from the loopback address `source`."""
    import websocket
    raw = socket.socket()
    raw.settimeout(10)
    raw.bind((source, 0))
    raw.connect(("127.0.0.1", port))
    return websocket.create_connection("ws://127.0.0.1:%d/session" % port, timeout=10, socket=raw,
                                       origin=origin or own_origin(port), host=host, header=list(headers))


class Messages:
    """What one websocket hears: the screen's text, and its other messages."""

    def __init__(self, ws):
        self.ws = ws
        self.text = ""
        self.others = []
        self.closed = False

    def hear(self, timeout):
        """Takes messages for up to `timeout` seconds; whether any came."""
        import websocket
        self.ws.settimeout(timeout)
        try:
            frame = self.ws.recv()
        except websocket.WebSocketTimeoutException:
            return False
        except (websocket.WebSocketConnectionClosedException, ConnectionError):
            self.closed = True
            return False
        if frame in ("", b""):
            self.closed = True
            return False
        message = json.loads(frame)
        if message[0] == "stdout":
            self.text += message[1]
        else:
            self.others.append(message)
        return True

    def until(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while not predicate():
            if self.closed or time.monotonic() > deadline:
                raise AssertionError("waited %gs for %s; heard %r and %r"
                                     % (timeout, what, self.others, self.text[-300:]))
            self.hear(min(0.5, max(0.01, deadline - time.monotonic())))

    def quiet(self, seconds=0.4, timeout=20):
        """Until the screen has been still for `seconds`."""
        deadline = time.monotonic() + timeout
        while self.hear(seconds):
            if time.monotonic() > deadline:
                raise AssertionError("the screen never went quiet")

    def end(self, timeout=20):
        self.until(lambda: any(m[0] == "vexl_end" for m in self.others), timeout, "vexl_end")
        (end,) = [m[1] for m in self.others if m[0] == "vexl_end"]
        return end

    def type(self, text):
        self.ws.send(json.dumps(["stdin", text]))


def raw_request(port, text, timeout=10):
    """Bytes of the reply to a request written by hand."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(text.encode())
        reply = b""
        while True:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            reply += chunk
        return reply


class TheEnd(unittest.TestCase):
    def test_a_finished_application_ends_with_the_launchers_end_then_the_socket_closes(self):
        app = json.loads(subprocess.run([ARGS.reference, "application"], capture_output=True, timeout=60,
                                        check=True).stdout)
        before = len(FIX.log())
        heard = Messages(connect(FIX.port))
        try:
            heard.until(lambda: "press any key" in heard.text, 15, "the intro")
            # The alive message comes every 5 s while the visitor reads.
            heard.until(lambda: ["vexl_alive"] in heard.others, 8, "vexl_alive")
            heard.type(app["intro_key"])
            heard.quiet()
            for answers in ([app["handle"]], app["personal"]):
                for answer in answers:
                    heard.type(answer + "\r")
                    heard.quiet()
            heard.type(app["menu"])
            heard.quiet()
            for answer in app["answers"] + app["statement"]:
                heard.type(answer + "\r")
                heard.quiet()
            heard.type(app["close_key"])
            end = heard.end()
            heard.until(lambda: heard.closed, 10, "the socket to close after vexl_end")
        finally:
            heard.ws.close()
        self.assertEqual(set(end), {"reason", "saved", "at"})
        self.assertRegex(end["at"], AT)
        self.assertLess(abs(time.mktime(time.strptime(end["at"], "%Y-%m-%dT%H:%M:%SZ")) - time.mktime(time.gmtime())),
                        120)
        # This visitor's session, not one of an earlier test still ending.
        session = re.search(r"visitor 127\.0\.0\.1: session (\d+) started", FIX.log()[before:]).group(1)
        ended = r"visitor 127\.0\.0\.1: session %s ended: .*" % session
        wait_until(lambda: re.search(ended, FIX.log()), 10, "the end logged")
        line = re.search(ended, FIX.log()).group(0)
        folder = re.search(r"folder (\S+)\)", line).group(1)
        self.assertTrue(os.path.isfile(os.path.join(folder, app["file"])), line)
        self.assertEqual((end["reason"], end["saved"]), ("finished", True))
        self.assertIn("finished, saved", line)

    def test_sigterm_tells_each_page_the_server_stopped_and_ends_every_session(self):
        port = FIX.serve("stopping")
        server = FIX.servers["stopping"][0]
        pages = [Messages(connect(port, source=source)) for source in ("127.0.0.1", "127.0.0.2")]
        try:
            for heard in pages:
                heard.until(lambda: "press any key" in heard.text, 15, "the intro")
            server.send_signal(signal.SIGTERM)
            for heard in pages:
                end = heard.end(15)
                self.assertEqual(end["reason"], "server-stopped")
                self.assertIs(end["saved"], False)  # nothing was typed
                self.assertRegex(end["at"], AT)
                heard.until(lambda: heard.closed, 10, "the socket to close")
            self.assertEqual(server.wait(15), 0)
        finally:
            for heard in pages:
                heard.ws.close()
        log = FIX.log("stopping")
        for source in ("127.0.0.1", "127.0.0.2"):
            self.assertRegex(log, r"visitor %s: session \d+ ended: server-stopped" % re.escape(source))
        self.assertFalse(accepts(port))


class TheDefences(unittest.TestCase):
    def refused(self, port, **how):
        import websocket
        with self.assertRaises(websocket.WebSocketBadStatusException, msg=str(how)) as refusal:
            connect(port, **how).close()
        return refusal.exception.status_code

    def test_origins_are_the_listening_address_or_the_configured_ones_never_the_host(self):
        public = "https://apply.example.org"
        proxied = FIX.serve("proxied", "--origin", public, "--trust-proxy", "127.0.0.1")
        forwarded = [("X-Forwarded-For: 198.51.100.7, 203.0.113.9")]
        cases = [
            # (server, how the socket comes, accepted, the visitor's address in the log)
            ("main", {}, True, "127.0.0.1"),
            # A rebinding page: its own name in both Origin and Host.
            ("main", {"origin": "http://rebind.example:%d" % FIX.port, "host": "rebind.example:%d" % FIX.port},
             False, None),
            # A proxy that rewrites Host to the listening address, not configured.
            ("main", {"origin": public, "headers": forwarded}, False, None),
            # The same, with the public origin configured: the proxy's visitor.
            ("proxied", {"origin": public, "headers": forwarded}, True, "203.0.113.9"),
            ("proxied", {"origin": public + "/", "host": "apply.example.org"}, True, "127.0.0.1"),
            # The listening address itself is no longer allowed there.
            ("proxied", {"origin": own_origin(proxied)}, False, None),
            ("proxied", {"origin": "http://apply.example.org"}, False, None),
            # An address that is no trusted proxy says whom it serves: not believed.
            ("proxied", {"origin": public, "source": "127.0.0.2", "headers": forwarded}, True, "127.0.0.2"),
            ("proxied", {"origin": public, "headers": ["X-Real-IP: 192.0.2.4"]}, True, "192.0.2.4"),
            ("proxied", {"origin": public, "headers": ["X-Forwarded-For: 127.0.0.1; rm -rf /"]}, True, "127.0.0.1"),
        ]
        ports = {"main": FIX.port, "proxied": proxied}
        for server, how, accepted, address in cases:
            with self.subTest(server=server, **how):
                before = FIX.log(server)
                if not accepted:
                    self.assertEqual(self.refused(ports[server], **how), 403)
                    continue
                heard = Messages(connect(ports[server], **how))
                try:
                    heard.until(lambda: "press any key" in heard.text, 15, "the intro")
                finally:
                    heard.ws.close()
                wait_until(lambda: "started" in FIX.log(server)[len(before):], 10, "the start logged")
                self.assertRegex(FIX.log(server)[len(before):], r"visitor %s: session \d+ started"
                                 % re.escape(address))
        log = FIX.log()
        self.assertIn("Origin http://rebind.example:%d is not" % FIX.port, log)
        self.assertIn("DNS rebinding", log)
        self.assertIn("start vexl-web with --origin %s" % public, log)

    def test_replies_name_no_server_and_head_is_answered_as_get(self):
        for path, status in (("/", 200), ("/page.js", 200), ("/fonts/Px_IBM_VGA9.ttf", 200), ("/nothing", 404),
                             ("/session", 400)):
            with self.subTest(path=path):
                lengths = {}
                for method in ("GET", "HEAD"):
                    connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=10)
                    connection.request(method, path, headers={"Origin": own_origin(FIX.port)})
                    response = connection.getresponse()
                    body = response.read()
                    connection.close()
                    self.assertEqual(response.status, status, method)
                    self.assertIsNone(response.getheader("Server"), method)
                    self.assertNotIn(b"Tornado", body)
                    lengths[method] = (int(response.getheader("Content-Length")), len(body))
                self.assertEqual(lengths["GET"][0], lengths["GET"][1])
                if status == 200:
                    self.assertEqual(lengths["HEAD"], (lengths["GET"][0], 0))
        # The websocket's own answer (101) names no server either.
        reply = raw_request(FIX.port, "GET /session HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nOrigin: %s\r\n"
                            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" % (FIX.port, own_origin(FIX.port)),
                            timeout=2)
        head = reply.split(b"\r\n\r\n")[0].decode("latin-1")
        self.assertTrue(head.startswith("HTTP/1.1 101"), head)
        self.assertNotIn("\nserver:", head.lower())

    def test_a_connection_that_sends_no_whole_request_is_closed_and_few_are_held(self):
        # One that sends half a request and then a byte at a time.
        start = time.monotonic()
        with socket.create_connection(("127.0.0.1", FIX.port), timeout=30) as slow:
            slow.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            closed = False
            while time.monotonic() - start < 30:
                try:
                    slow.sendall(b"X")
                    slow.settimeout(1)
                    if slow.recv(1) == b"":
                        closed = True
                        break
                except socket.timeout:
                    continue
                except OSError:
                    closed = True
                    break
        self.assertTrue(closed, "the slow request was never closed")
        self.assertLess(time.monotonic() - start, 20)

        # Many held at once (well inside the header timeout): past some
        # number the new ones are closed at once; the page is served again
        # once they go.
        held = [socket.create_connection(("127.0.0.1", FIX.port), timeout=5) for _ in range(400)]
        try:
            time.sleep(1)
            closed = []
            for s in held:
                s.settimeout(0.01)
                try:
                    closed.append(s.recv(1) == b"")
                except socket.timeout:
                    closed.append(False)
                except OSError:
                    closed.append(True)
        finally:
            for s in held:
                s.close()
        self.assertTrue(any(closed), "400 connections held without a request")
        self.assertGreater(closed.index(True), 8)
        self.assertIn("connections held without a websocket", FIX.log())
        def serves():
            try:
                connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=5)
                connection.request("GET", "/")
                return connection.getresponse().status == 200
            except OSError:
                return False
        wait_until(serves, 10, "the page served again")

    def test_a_second_address_gets_a_session_while_the_first_holds_its_share(self):
        share = int(FIX.setting("max_per_address") or 3)
        pages = []
        try:
            for _ in range(share):
                heard = Messages(connect(FIX.port))
                heard.until(lambda: "press any key" in heard.text, 15, "the intro")
                pages.append(heard)
            one_more = Messages(connect(FIX.port))
            pages.append(one_more)
            end = one_more.end(15)
            self.assertEqual(end["reason"], "address-full")
            self.assertNotIn("press any key", one_more.text)
            self.assertTrue(one_more.text.strip(), "the visitor is told in words")
            other = Messages(connect(FIX.port, source="127.0.0.2"))
            pages.append(other)
            other.until(lambda: "press any key" in other.text, 15, "the intro at the second address")
        finally:
            for heard in pages:
                heard.ws.close()
        self.assertRegex(FIX.log(), r"visitor 127\.0\.0\.1: session \d+ ended: address-full")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--reference", required=True)
    ARGS, rest = parser.parse_known_args()
    missing = []
    try:
        import websocket  # noqa: F401
    except ImportError:
        missing.append("python3-websocket")
    if subprocess.run(["/usr/bin/python3", "-c", "import terminado, tornado"], capture_output=True).returncode:
        missing.append("python3-terminado")
    if missing:
        print("server_test: needs " + ", ".join(missing), file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") else SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
