#!/usr/bin/python3
"""vexl-web end to end: `cmake --install` into a prefix of the test's own,
the installed vexl-web on 127.0.0.1, and visitors in a real headless
Chromium (Debian's chromium, driven over its DevTools protocol).

    web_test.py --cmake CMAKE --build BUILD_DIR --reference WEB_REFERENCE

Exits 77 (skipped) when chromium, terminado or python3-websocket is
missing, and fails instead when CI is set.
"""

import argparse
import hashlib
import http.client
import http.server
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from service import set_spools, start_vexl_web, stop_vexl_web, wait_until  # noqa: E402

SKIPPED = 77
ARGS = None
FIX = None  # the module's fixture: install, server, browser, references

# The sixteen VGA colours, as the page's theme must paint them.
VGA = ["000000", "aa0000", "00aa00", "aa5500", "0000aa", "aa00aa", "00aaaa", "aaaaaa",
       "555555", "ff5555", "55ff55", "ffff55", "5555ff", "ff55ff", "55ffff", "ffffff"]

# The page's screen, cell by cell, as web_reference writes a terminal's.
CELLS_JS = """(() => {
  const b = term.buffer.active, cell = b.getNullCell(), rows = [];
  const colour = (isDefault, isPalette, value) => isDefault ? "d" : isPalette ? String(value)
      : "#" + value.toString(16).padStart(6, "0");
  for (let y = 0; y < term.rows; y++) {
    const line = b.getLine(b.viewportY + y), row = [];
    for (let x = 0; x < term.cols; x++) {
      line.getCell(x, cell);
      const chars = cell.getChars() || " ";
      row.push([chars.codePointAt(0), colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor()),
                colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor()),
                cell.isBlink() !== 0, cell.isBold() !== 0]);
    }
    rows.push(row);
  }
  return {rows: rows, cursor: [b.cursorY + 1, b.cursorX + 1]};
})()"""
TEXT_JS = """(() => { const b = term.buffer.active, rows = [];
  for (let y = 0; y < term.rows; y++) rows.push(b.getLine(b.viewportY + y).translateToString(true));
  return rows.join("\\n"); })()"""
READY_JS = "window.term !== undefined && window.vexl !== undefined && window.vexl.socket.readyState === 1"


def missing_tools():
    from browser import find_chromium
    missing = []
    if find_chromium() is None:
        missing.append("chromium")
    try:
        import websocket  # noqa: F401
    except ImportError:
        missing.append("python3-websocket")
    probe = subprocess.run(["/usr/bin/python3", "-c", "import terminado, tornado"], capture_output=True)
    if probe.returncode != 0:
        missing.append("python3-terminado")
    return missing


class Fixture:
    """One install, one vexl-web for appgen, one Chromium, for every test."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="vexl_web_")
        self.prefix = os.path.join(self.root, "prefix")
        self.spool = os.path.join(self.root, "spool")
        self.servers = []
        self.browser = None
        with open(os.path.join(self.root, "install.log"), "wb") as log:
            done = subprocess.run([ARGS.cmake, "--install", ARGS.build, "--prefix", self.prefix],
                                  stdout=log, stderr=subprocess.STDOUT, timeout=120)
        if done.returncode != 0:
            raise RuntimeError("cmake --install failed: " + self.read("install.log"))
        self.set_spool()
        self.launcher = os.path.join(self.prefix, "bin", "vexl-session")
        self.start_server()
        self.application = json.loads(self.run_reference(["application"]))
        before = self.folders()
        self.terminal_intro = json.loads(self.run_reference(["screen", self.launcher, "appgen"]))
        self.reference_folders = self.folders() - before
        from browser import Chromium
        self.browser = Chromium(width=800, height=600)

    def read(self, name):
        with open(os.path.join(self.root, name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def set_spool(self):
        """The spools in the test's own folder, in the installed settings file."""
        set_spools(self.prefix, self.spool)

    def start_server(self):
        self.servers = []
        self.port = self.serve("appgen")
        self.url = "http://127.0.0.1:%d/" % self.port
        self.reqgen_url = "http://127.0.0.1:%d/" % self.serve("reqgen")

    def serve(self, program):
        """The installed vexl-web for `program` at a free port of 127.0.0.1; the port."""
        log = open(os.path.join(self.root, "server-%s.log" % program), "wb")
        server, port = start_vexl_web(self.prefix, program, log)
        self.servers.append((server, log))
        return port

    def run_reference(self, arguments):
        done = subprocess.run([ARGS.reference] + arguments, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("web_reference %s: %s" % (arguments, done.stderr.decode()))
        return done.stdout.decode("utf-8")

    def folders(self):
        """Every session folder in the programs' spools, by path."""
        found = set()
        for program in ("appgen", "reqgen"):
            spool = os.path.join(self.spool, program)
            for name in os.listdir(spool):
                if os.path.isdir(os.path.join(spool, name)):
                    found.add(os.path.join(spool, name))
        return found

    def stop(self):
        if self.browser is not None:
            self.browser.quit()
        for server, log in self.servers:
            stop_vexl_web(server)
            log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def setUpModule():
    global FIX
    FIX = Fixture()


def tearDownModule():
    if FIX is not None:
        FIX.stop()


def answers_file(folder):
    """The bytes of the one file in a session folder that is not a screen file."""
    names = [n for n in os.listdir(folder) if not n.endswith(".ans")]
    if len(names) != 1:
        return None
    with open(os.path.join(folder, names[0]), "rb") as f:
        return f.read()


def painted_colours(screenshot):
    """Every colour in a PNG, as rrggbb."""
    from png import decode
    width, height, rows = decode(screenshot)
    painted = set()
    for line in rows:
        painted.update(line[i:i + 3].hex() for i in range(0, len(line), 3))
    return painted


def programs_in(folder):
    """Processes whose working folder is `folder`."""
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink("/proc/%s/cwd" % pid) == folder:
                    found.append(int(pid))
            except OSError:
                pass
    return found


class Visit:
    """One visitor: a tab on the page, and the folder its session made."""

    def __init__(self, test, url=None):
        self.test = test
        before = FIX.folders()
        self.page = FIX.browser.open(url or FIX.url)
        self.page.wait_for(READY_JS, 15, "the page's socket to open")
        wait_until(lambda: len(FIX.folders() - before) == 1, 15, "the visitor's folder")
        (self.folder,) = FIX.folders() - before

    def text(self):
        return self.page.evaluate(TEXT_JS)

    def wait_text(self, text, timeout=15):
        self.page.wait_for("%s.includes(%s)" % (TEXT_JS, json.dumps(text)), timeout, repr(text))

    def wait_cursor(self, at, timeout=15):
        row, column = at
        self.page.wait_for("term.buffer.active.cursorY + 1 === %d && term.buffer.active.cursorX + 1 === %d"
                           % (row, column), timeout, "the cursor at %d,%d" % (row, column))

    def wait_quiet(self, quiet=1.0, timeout=20):
        """The screen and cursor unchanged for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            now = hashlib.sha1(json.dumps(self.page.evaluate(CELLS_JS)).encode()).hexdigest()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)
        raise AssertionError("the page's screen never went quiet")

    def type_answers(self, answers):
        for answer in answers:
            self.page.type_text(answer)
            self.page.press("Enter")

    def close(self):
        self.page.close()


class ThePage(unittest.TestCase):
    def test_the_screen_is_80_by_25_cells_of_the_fonts_own_size_and_scales_by_whole_multiples(self):
        visit = Visit(self)
        try:
            geometry = """(() => { const r = document.querySelector(".xterm-screen").getBoundingClientRect();
              return {cols: term.cols, rows: term.rows, font: term.options.fontSize,
                      x: r.x, y: r.y, width: r.width, height: r.height,
                      vga: document.fonts.check("16px VGA"), glyphs: term.options.customGlyphs}; })()"""
            g = visit.page.evaluate(geometry)
            self.assertEqual((g["cols"], g["rows"]), (80, 25))
            self.assertTrue(g["vga"], "the VGA font loaded")
            self.assertFalse(g["glyphs"], "the font's own block glyphs")
            # The 9 x 16 VGA cell at 16 px, at whole pixels.
            self.assertEqual((g["font"], g["width"], g["height"]), (16, 720, 400))
            self.assertEqual((g["x"] % 1, g["y"] % 1), (0, 0))
            # A window twice as large and more: the font doubles, the grid stays.
            visit.page.send("Emulation.setDeviceMetricsOverride",
                            {"width": 1500, "height": 820, "deviceScaleFactor": 1, "mobile": False})
            visit.page.wait_for("term.options.fontSize === 32", 10, "the font at 32 px")
            visit.page.wait_for("document.querySelector('.xterm-screen').getBoundingClientRect().width === 1440",
                                10, "the screen 1440 wide")
            g = visit.page.evaluate(geometry)
            self.assertEqual((g["cols"], g["rows"], g["width"], g["height"]), (80, 25, 1440, 800))
            self.assertEqual((g["x"] % 1, g["y"] % 1), (0, 0))
            # Still exact at twice the size: no pixel outside the sixteen colours.
            visit.wait_text("press any key")
            visit.wait_quiet(0.5)
            self.assertEqual(painted_colours(visit.page.screenshot()) - set(VGA), set(),
                             "pixels outside the 16 VGA colours at 32 px")
            # A window smaller than the screen keeps the grid and shrinks the
            # font until the grid fits.
            visit.page.send("Emulation.setDeviceMetricsOverride",
                            {"width": 500, "height": 300, "deviceScaleFactor": 1, "mobile": False})
            visit.page.wait_for("term.options.fontSize < 16", 10, "the font below 16 px")
            visit.page.wait_for("document.querySelector('.xterm-screen').getBoundingClientRect().width <= 500",
                                10, "the screen inside the window")
            g = visit.page.evaluate(geometry)
            self.assertEqual((g["cols"], g["rows"]), (80, 25))
            self.assertLessEqual(g["x"] + g["width"], 500)
            self.assertLessEqual(g["y"] + g["height"], 300)
        finally:
            visit.close()

    def test_reqgen_gets_30_rows_for_its_title_from_its_first_byte(self):
        visit = Visit(self, FIX.reqgen_url)
        try:
            visit.page.wait_for("term.rows === 30", 10, "30 rows")
            visit.wait_text("VExL Request Generator")
            g = visit.page.evaluate("""(() => { const r = document.querySelector(".xterm-screen").getBoundingClientRect();
                return [term.cols, term.rows, r.width, r.height]; })()""")
            self.assertEqual(g, [80, 30, 720, 480])
            visit.page.wait_for("term.buffer.active.getLine(24).translateToString().includes('VExL Request Generator')",
                                10, "the title on row 25")
            # The 80 x 30 mode's rows below 25 are drawn on too.
            visit.page.wait_for("[25, 26, 27, 28, 29].some((y) => term.buffer.active.getLine(y).translateToString(true))",
                                10, "text below row 25")
            self.assertNotIn("needs a terminal", visit.text())
        finally:
            visit.close()

    def test_the_intro_equals_a_terminals_cell_for_cell_in_the_16_vga_colours(self):
        visit = Visit(self)
        try:
            visit.wait_text("press any key")
            visit.wait_quiet()
            page = visit.page.evaluate(CELLS_JS)
            terminal = FIX.terminal_intro
            # A blank shows only its background: its foreground is whatever the
            # pen held when it was drawn, on the page as on the terminal.
            def seen(cell):
                glyph, fg, bg, blink, bold = cell
                return [glyph, None, bg, blink, None] if glyph == ord(" ") else cell
            for row in range(25):
                for column in range(80):
                    self.assertEqual(seen(page["rows"][row][column]), seen(terminal["rows"][row][column]),
                                     "cell %d,%d: [glyph, fg, bg, blink, bold] page against terminal"
                                     % (row + 1, column + 1))
            self.assertEqual(page["cursor"], terminal["cursor"])

            painted = painted_colours(visit.page.screenshot())
            self.assertEqual(painted - set(VGA), set(), "pixels outside the 16 VGA colours")
            # Every colour the intro's cells show is painted.
            shown = set()
            for row in terminal["rows"]:
                for glyph, fg, bg, blink, bold in row:
                    if glyph != ord("\u2588"):
                        shown.add(VGA[int(bg)] if bg != "d" else VGA[0])
                    if glyph != ord(" "):
                        shown.add(VGA[int(fg)] if fg != "d" else VGA[7])
            self.assertEqual(shown - painted, set(), "colours of the intro not painted")
        finally:
            visit.close()


class Visitors(unittest.TestCase):
    def test_a_whole_application_typed_with_real_keys_leaves_the_exact_file_in_the_visitors_folder(self):
        app = FIX.application
        visit = Visit(self)
        page = visit.page
        try:
            visit.wait_text("press any key")
            page.type_text(app["intro_key"])
            visit.wait_text(app["personal_header"])
            visit.wait_cursor(app["handle_at"])
            # The handle, mended on the way: Backspace and the left arrow
            # rub out, Escape and the other arrows do nothing in a field.
            page.type_text("Ab x")
            page.press("Backspace")
            page.type_text("cz")
            page.press("ArrowLeft")
            page.press("Escape")
            time.sleep(0.1)  # a lone Escape, not the start of a sequence
            for key in ("ArrowUp", "ArrowDown", "ArrowRight"):
                page.press(key)
            visit.wait_cursor([app["handle_at"][0], app["handle_at"][1] + len(app["handle"])])
            page.press("Enter")
            visit.type_answers(app["personal"])
            visit.wait_text(app["menu_header"])
            visit.wait_cursor(app["menu_at"])
            page.type_text(app["menu"])
            visit.wait_text(app["position_header"])
            visit.wait_cursor(app["position_at"])
            visit.type_answers(app["answers"])
            visit.wait_text(app["statement_header"])
            visit.wait_cursor(app["statement_at"])
            visit.type_answers(app["statement"])  # "élève" on a French keyboard's keys
            visit.wait_quiet(0.3)
            page.type_text(app["close_key"])
            page.wait_for("window.vexl.ended", 20, "the session to end")
            with open(os.path.join(visit.folder, app["file"]), "rb") as f:
                written = f.read()
            self.assertEqual(written.hex(), app["expected_hex"])
            self.assertIn(b"\x82l\x8ave", written, "é and è stored as CP437")
        finally:
            visit.close()

    def test_a_second_visitor_gets_a_second_folder_and_only_its_own_keys(self):
        first = Visit(self)
        second = Visit(self)
        try:
            self.assertNotEqual(first.folder, second.folder)
            for visit, handle in ((first, "First"), (second, "Second")):
                visit.wait_text("press any key")
                visit.page.type_text(" ")
                visit.wait_cursor(FIX.application["handle_at"])
                visit.page.type_text(handle + "\r")
            for visit, handle, other in ((first, b"First", b"Second"), (second, b"Second", b"First")):
                wait_until(lambda: handle in (answers_file(visit.folder) or b""), 10, "the handle in the file")
                self.assertNotIn(other, answers_file(visit.folder))
        finally:
            first.close()
            second.close()

    def test_closing_the_tab_hangs_the_session_up_and_keeps_the_answers(self):
        visit = Visit(self)
        visit.wait_text("press any key")
        visit.page.type_text(" ")
        visit.wait_cursor(FIX.application["handle_at"])
        visit.page.type_text("Ab c\r")
        visit.type_answers(["p1", "p2", "p3"])
        wait_until(lambda: b"p3" in (answers_file(visit.folder) or b""), 10, "the third answer in the file")
        self.assertTrue(programs_in(visit.folder), "the program runs in the visitor's folder")
        visit.close()
        wait_until(lambda: not programs_in(visit.folder), 10, "the program to end after the tab closed")
        kept = answers_file(visit.folder)
        for answer in (b"Ab c", b"p1", b"p2", b"p3"):
            self.assertIn(answer, kept)
        log = FIX.read("server-appgen.log")
        self.assertIn("the page closed; hanging up", log)
        self.assertRegex(log[log.index("hanging up"):], r"visitor 127.0.0.1: session \d+ ended: ", "the session's end in the log")


class TheInstall(unittest.TestCase):
    def test_the_server_page_manual_and_unit_where_they_belong(self):
        web = os.path.join(FIX.prefix, "share", "vexl", "web")
        self.assertTrue(os.access(os.path.join(FIX.prefix, "bin", "vexl-web"), os.X_OK))
        for name in ("index.html", "page.js", "page.css", "xterm/xterm.js", "xterm/xterm.css", "xterm/LICENSE",
                     "fonts/Px_IBM_VGA9.ttf", "fonts/LICENSE"):
            self.assertTrue(os.path.getsize(os.path.join(web, name)) > 0, name)
        with open(os.path.join(web, "xterm", "LICENSE")) as f:
            self.assertIn("The xterm.js authors", f.read())
        with open(os.path.join(web, "fonts", "LICENSE")) as f:
            self.assertIn("CC BY-SA 4.0", f.read())
        with gzip.open(os.path.join(FIX.prefix, "share", "man", "man1", "vexl-web.1.gz"), "rt") as f:
            self.assertTrue(f.read().startswith(".TH VEXL-WEB 1 "))
        units = os.path.join(FIX.prefix, "lib", "systemd", "system")
        with open(os.path.join(units, "vexl-web@.service")) as f:
            unit = f.read().split("\n")
        self.assertIn("ExecStart=" + os.path.join(FIX.prefix, "bin", "vexl-web") + " $VEXL_WEB_OPTIONS %i", unit)
        self.assertIn("EnvironmentFile=" + os.path.join(FIX.prefix, "etc", "vexl", "web-%i.conf"), unit)
        for program, account, port in (("appgen", "apply", 8080), ("reqgen", "request", 8081)):
            with open(os.path.join(units, "vexl-web@%s.service.d" % program, "account.conf")) as f:
                self.assertIn("User=" + account, f.read().split("\n"))
            with open(os.path.join(FIX.prefix, "etc", "vexl", "web-%s.conf" % program)) as f:
                self.assertIn("VEXL_WEB_OPTIONS=--listen 127.0.0.1 --port %d" % port, f.read().split("\n"))

    def test_the_served_font_is_the_debian_packages_own(self):
        packaged = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf"
        if not os.path.exists(packaged):
            if os.environ.get("CI"):
                self.fail("needs fonts-pc")
            self.skipTest("needs fonts-pc")
        connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=10)
        connection.request("GET", "/fonts/Px_IBM_VGA9.ttf")
        served = connection.getresponse().read()
        connection.close()
        with open(packaged, "rb") as f:
            self.assertEqual(served, f.read())


class TheServer(unittest.TestCase):
    def connect(self, origin, path="/session", source="127.0.0.1"):
        import socket
        import websocket
        headers = {} if origin is None else {"origin": origin}
        raw = socket.socket()
        raw.settimeout(10)
        raw.bind((source, 0))
        raw.connect(("127.0.0.1", FIX.port))
        return websocket.create_connection("ws://127.0.0.1:%d%s" % (FIX.port, path), timeout=10, socket=raw,
                                           suppress_origin=origin is None, **headers)

    def test_a_websocket_from_another_origin_or_none_is_refused(self):
        import websocket
        before = FIX.folders()
        for origin in ("http://127.0.0.1:%d.example" % FIX.port, "http://localhost:%d" % FIX.port,
                       "http://127.0.0.1:%d" % (FIX.port + 1), "https://evil.example", "null", None):
            with self.assertRaises(websocket.WebSocketBadStatusException, msg=str(origin)) as refused:
                self.connect(origin)
            self.assertEqual(refused.exception.status_code, 403, origin)
        # The page's own origin is let in.
        own = self.connect("http://127.0.0.1:%d" % FIX.port)
        try:
            self.assertEqual(json.loads(own.recv()), ["setup", {"rows": 25, "cols": 80}])
        finally:
            own.close()
        time.sleep(0.5)
        self.assertLessEqual(len(FIX.folders() - before), 1, "a folder for a refused socket")

        # And in the browser: a page of another site opening a socket to this one.
        class Empty(http.server.BaseHTTPRequestHandler):
            timeout = 5  # a connection the browser keeps idle

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(b"<!DOCTYPE html><title>elsewhere</title>")

            def log_message(self, *args):
                pass

        other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Empty)
        other.daemon_threads = True
        thread = threading.Thread(target=other.serve_forever, daemon=True)
        thread.start()
        page = FIX.browser.open("http://127.0.0.1:%d/" % other.server_address[1])
        try:
            page.wait_for("document.title === 'elsewhere'", 10)
            outcome = page.evaluate("""new Promise((done) => {
                const s = new WebSocket("ws://127.0.0.1:%d/session");
                s.onopen = () => done("open"); s.onclose = () => done("closed"); })""" % FIX.port, 15)
            self.assertEqual(outcome, "closed")
        finally:
            page.close()
            other.shutdown()
            other.server_close()
        time.sleep(0.5)
        self.assertLessEqual(len(FIX.folders() - before), 1, "a folder for the foreign page")

    def test_a_page_sends_only_keys_the_grid_and_program_stay(self):
        # terminado's own size message and anything else but typed text
        # change nothing; a message that is no JSON ends the connection.
        s = self.connect("http://127.0.0.1:%d" % FIX.port)
        try:
            self.assertEqual(json.loads(s.recv()), ["setup", {"rows": 25, "cols": 80}])
            for message in (["set_size", 10, 40, 300, 200], ["stdin"], ["stdin", 42], ["shell", "sh"],
                            {"stdin": "x"}, "stdin"):
                s.send(json.dumps(message))
            said = ""
            deadline = time.monotonic() + 2
            s.settimeout(0.2)
            while time.monotonic() < deadline:
                try:
                    message = json.loads(s.recv())
                except Exception:
                    continue
                if message[0] == "stdout":
                    said += message[1]
            self.assertIn("press any key", said, "the intro")
            self.assertNotIn("needs a terminal", said, "the size notice: the pty was resized")
            s.send("not json")
            s.settimeout(5)
            import websocket
            with self.assertRaises((websocket.WebSocketConnectionClosedException, ConnectionError)):
                while True:
                    if s.recv() == "":
                        raise ConnectionError("closed")
        finally:
            s.close()

    def test_only_the_pages_own_files_are_served(self):
        served = {"/": "text/html", "/page.js": "text/javascript", "/page.css": "text/css",
                  "/xterm/xterm.js": "text/javascript", "/xterm/xterm.css": "text/css",
                  "/fonts/Px_IBM_VGA9.ttf": "font/ttf"}
        refused = ["/index.html/", "/page.jsx", "/pageXjs", "/xterm/", "/xterm/LICENSE", "/fonts/LICENSE",
                   "/xterm/xterm.js.map", "/../bin/vexl-session", "/%2e%2e/%2e%2e/etc/passwd",
                   "//etc/passwd", "/share/vexl/web/index.html", "/bin/sh", "/session/x", "/web/vexl-web"]
        for path, kind in served.items():
            connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=10)
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read()
            self.assertEqual(response.status, 200, path)
            self.assertTrue(response.getheader("Content-Type").startswith(kind), path)
            self.assertIn("default-src 'none'", response.getheader("Content-Security-Policy"), path)
            self.assertTrue(body, path)
            connection.close()
        for path in refused:
            connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=10)
            connection.request("GET", path)
            response = connection.getresponse()
            body = response.read()
            self.assertEqual(response.status, 404, path)
            self.assertNotIn(b"root:", body, path)
            connection.close()
        # The session's address without a websocket is no page either.
        connection = http.client.HTTPConnection("127.0.0.1", FIX.port, timeout=10)
        connection.request("GET", "/session", headers={"Origin": "http://127.0.0.1:%d" % FIX.port})
        self.assertEqual(connection.getresponse().status, 400)
        connection.close()

    def test_one_visitor_more_than_the_cap_is_told_the_board_is_full(self):
        # The launcher's cap (32 when it cannot say): that many sessions at
        # once, and the next one is turned away with a polite line.
        cap = 32
        probe = subprocess.run([FIX.launcher, "setting", "max_sessions"], capture_output=True, text=True,
                               timeout=10)
        if probe.returncode == 0 and probe.stdout.strip().isdigit():
            cap = int(probe.stdout.strip())
        own = "http://127.0.0.1:%d" % FIX.port
        sockets = []
        try:
            # Each from a loopback address of its own: the share per address
            # is another count.
            for n in range(cap):
                s = self.connect(own, source="127.0.%d.%d" % (1 + n // 200, 1 + n % 200))
                self.assertEqual(json.loads(s.recv()), ["setup", {"rows": 25, "cols": 80}])
                sockets.append(s)
            extra = self.connect(own, source="127.0.9.9")
            sockets.append(extra)
            said = ""
            deadline = time.monotonic() + 10
            while "board is full" not in said and time.monotonic() < deadline:
                message = json.loads(extra.recv())
                if message[0] == "stdout":
                    said += message[1]
            self.assertIn("The board is full; try again in a few minutes.", said)
        finally:
            for s in sockets:
                s.close()
        wait_until(lambda: not any(programs_in(f) for f in FIX.folders()), 15, "every session to end")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--reference", required=True)
    ARGS, rest = parser.parse_known_args()
    missing = missing_tools()
    if missing:
        message = "web_test: needs " + ", ".join(missing) + " (Debian: apt-get install " + " ".join(missing) + ")"
        print(message, file=sys.stderr)
        sys.exit(1 if os.environ.get("CI") else SKIPPED)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
