#!/usr/bin/python3
"""The page for every visitor, end to end in headless Chromium: any window
or phone, the screen as text for screen readers, the keys a browser user
expects, reqgen's hint and the session's end told on the page.

    page_test.py --cmake CMAKE --build BUILD_DIR --reference WEB_REFERENCE

Installs the build and runs the installed vexl-web on 127.0.0.1 as
web_test.py does (its fixture). Every reason a session can end for is
played to the installed page by a stand-in server on 127.0.0.1, since the
real one gives each only in its own situation. Exits 77 (skipped)
when chromium, terminado or python3-websocket is missing, and fails
instead when CI is set.
"""

import datetime
import http.client
import json
import os
import signal
import socket
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import web_test  # noqa: E402
from web_test import TEXT_JS, Visit  # noqa: E402
from service import start_vexl_web, wait_until  # noqa: E402

# The grid's box, the bar's, what shows and the font, in CSS pixels.
GEOMETRY_JS = """(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; };
  const hint = document.getElementById("hint"), end = document.getElementById("end");
  return {grid: box(document.querySelector(".xterm-screen")), rows: term.rows, font: term.options.fontSize,
          inner: [innerWidth, innerHeight], hint: hint.hidden ? null : hint.textContent, hintBox: box(hint),
          end: end.hidden ? null : box(end)};
})()"""
# What the end box says, and what has the focus.
END_JS = """(() => ({ended: window.vexl.ended, reason: window.vexl.reason,
  why: document.getElementById("end-why").textContent,
  saved: document.getElementById("end-saved").hidden ? null : document.getElementById("end-saved").textContent,
  shown: !document.getElementById("end").hidden, button: document.getElementById("again").textContent,
  focus: document.activeElement.id}))()"""
# The cursor cell's centre, and the part of the page that shows (zoomed in).
CURSOR_IN_VIEW_JS = """(() => { const r = document.querySelector(".xterm-screen").getBoundingClientRect(),
  b = term.buffer.active, v = visualViewport;
  return [[r.left + (b.cursorX + 0.5) * r.width / term.cols, r.top + (b.cursorY + 0.5) * r.height / term.rows],
          [v.offsetLeft, v.offsetTop, v.width, v.height]]; })()"""
FOCUSED_JS = "document.activeElement === term.textarea"
RING_JS = "getComputedStyle(document.getElementById('screen')).outlineColor"
CYAN, DARK_GREY = "rgb(85, 255, 255)", "rgb(85, 85, 85)"


def fix():
    return web_test.FIX


def settled(page, timeout=10):
    """The geometry once it has stopped changing for a few frames."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        now = page.evaluate(GEOMETRY_JS)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since > 0.3:
            return now
        time.sleep(0.05)
    raise AssertionError("the page never settled: %s" % last)


def at_handle(visit):
    """The first screen passed; the cursor in the handle field."""
    visit.wait_text("press any key")
    visit.page.type_text(fix().application["intro_key"])
    visit.wait_cursor(fix().application["handle_at"])


def handle_row(visit):
    return visit.text().split("\n")[fix().application["handle_at"][0] - 1]


class StandIn:
    """A server on 127.0.0.1 with the installed page and a socket that plays
    `script` (terminado's messages and the page's own) to each visitor,
    then closes it in order."""

    def __init__(self, program="appgen"):
        import asyncio
        import tornado.httpserver
        import tornado.netutil
        import tornado.web
        import tornado.websocket
        web = os.path.join(fix().prefix, "share", "vexl", "web")
        titles = {"appgen": "VExL application", "reqgen": "VExL request"}
        files = {}
        for path, name in (("/", "index.html"), ("/page.js", "page.js"), ("/page.css", "page.css"),
                           ("/xterm/xterm.js", "xterm/xterm.js"), ("/xterm/xterm.css", "xterm/xterm.css"),
                           ("/fonts/Px_IBM_VGA9.ttf", "fonts/Px_IBM_VGA9.ttf")):
            with open(os.path.join(web, name), "rb") as f:
                files[path] = f.read()
        files["/"] = (files["/"].replace(b"@PROGRAM@", program.encode()).replace(b"@TITLE@", titles[program].encode())
                      .replace(b"@SSH@", b"ssh apply@127.0.0.1"))
        kinds = {".js": "text/javascript", ".css": "text/css", ".ttf": "font/ttf"}
        stand_in = self
        self.script = []

        class File(tornado.web.RequestHandler):
            def get(self):
                self.set_header("Content-Type", kinds.get(os.path.splitext(self.request.path)[1], "text/html"))
                self.write(files[self.request.path])

        class Session(tornado.websocket.WebSocketHandler):
            def open(self):
                for message in stand_in.script:
                    self.write_message(json.dumps(message))
                self.close()

        self.loop = None
        started = threading.Event()

        def serve():
            asyncio.set_event_loop(asyncio.new_event_loop())
            routes = [(path.replace(".", "\\."), File) for path in files] + [("/session", Session)]
            listening = tornado.netutil.bind_sockets(0, "127.0.0.1")
            self.server = tornado.httpserver.HTTPServer(tornado.web.Application(routes))
            self.server.add_sockets(listening)
            self.port = listening[0].getsockname()[1]
            self.loop = asyncio.get_event_loop()
            started.set()
            self.loop.run_forever()

        self.thread = threading.Thread(target=serve, daemon=True)
        self.thread.start()
        if not started.wait(10):
            raise RuntimeError("the stand-in server did not start")
        self.url = "http://127.0.0.1:%d/" % self.port

    def stop(self):
        self.loop.call_soon_threadsafe(self.server.stop)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(10)


def serve(program, *options):
    """One more installed vexl-web for `program` at a free port of 127.0.0.1,
    stopped with the fixture's; the port."""
    log = open(os.path.join(fix().root, "server-%s-%d.log" % (program, len(fix().servers))), "wb")
    server, port = start_vexl_web(fix().prefix, program, log, *options)
    fix().servers.append((server, log))
    return port


class Cable:
    """A TCP relay on 127.0.0.1 between the browser and a server, which can
    be cut: every connection through it ends at once, without a word."""

    def __init__(self, port=None):
        self.upstream = port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.url = "http://127.0.0.1:%d/" % self.port
        self.pairs = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                near, _ = self.listener.accept()
            except OSError:
                return
            far = socket.create_connection(("127.0.0.1", self.upstream), timeout=10)
            far.settimeout(None)
            self.pairs.append((near, far))
            for a, b in ((near, far), (far, near)):
                threading.Thread(target=self._pump, args=(a, b), daemon=True).start()

    @staticmethod
    def _pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        for s in (source, sink):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cut(self):
        for near, far in self.pairs:
            for s in (near, far):
                # A reset, as a network that drops the line.
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()

    def close(self):
        self.listener.close()


def setUpModule():
    web_test.FIX = web_test.Fixture()


def tearDownModule():
    if web_test.FIX is not None:
        web_test.FIX.stop()


class AnyWindow(unittest.TestCase):
    # width, height, a phone (touch, device pixels), program
    VIEWPORTS = [
        (320, 568, 2, "appgen"), (390, 844, 3, "appgen"), (844, 390, 3, "appgen"),
        (683, 657, None, "appgen"), (1366, 768, None, "appgen"), (1920, 1080, None, "appgen"),
        (1920, 940, None, "reqgen"),
    ]

    def test_the_whole_grid_shows_in_every_viewport_at_whole_multiples_where_they_fit(self):
        shots = os.environ.get("VEXL_PAGE_SHOTS")
        for width, height, phone, program in self.VIEWPORTS:
            with self.subTest(viewport="%dx%d" % (width, height), program=program):
                visit = Visit(self, fix().url if program == "appgen" else fix().reqgen_url)
                try:
                    visit.page.set_viewport(width, height, mobile=phone is not None, scale=phone or 1)
                    rows = 30 if program == "reqgen" else 25
                    visit.page.wait_for("term.rows === %d" % rows, 10)
                    if program == "appgen":
                        at_handle(visit)
                        visit.page.type_text("Ab c")
                    g = settled(visit.page)
                    self.assertEqual(g["inner"], [width, height], "the layout viewport is the window")
                    x, y, w, h = g["grid"]
                    self.assertGreaterEqual(x, 0)
                    self.assertGreaterEqual(y, 0)
                    self.assertLessEqual(x + w, width)
                    self.assertLessEqual(y + h, height)
                    fits = min(width / 720, height / (rows * 16))
                    if fits >= 1:
                        self.assertEqual(g["font"], 16 * int(fits), "the largest whole multiple of 16 px")
                        self.assertEqual((w, h), (720 * int(fits), rows * 16 * int(fits)))
                        self.assertEqual((x % 1, y % 1), (0, 0), "at whole pixels")
                    else:
                        # Below 1x: the largest size that fits, within a few pixels.
                        self.assertLess(g["font"], 16)
                        self.assertGreater(max(w / width, h / height), 0.9, "the largest size that fits")
                    portrait = phone is not None and height > width
                    if portrait:
                        self.assertEqual(g["hint"], "Turn your phone sideways for a larger screen.")
                    elif program == "appgen":
                        self.assertIsNone(g["hint"])
                    if g["hint"] is not None:
                        hx, hy, hw, hh = g["hintBox"]
                        self.assertGreaterEqual(hy, y + h, "the hint below the grid")
                        self.assertLessEqual(hy + hh, height, "the hint on the screen")
                    if program == "appgen":
                        self.assertIn("Ab c", handle_row(visit))
                    if shots and (width, height) == (390, 844):
                        with open(os.path.join(shots, "web-phone.png"), "wb") as f:
                            f.write(visit.page.screenshot())
                finally:
                    visit.close()

    def test_on_a_phone_a_tap_anywhere_brings_the_keyboard_and_the_cursors_row_stays_in_view(self):
        visit = Visit(self)
        page = visit.page
        try:
            page.set_viewport(390, 844, mobile=True, scale=3)
            at_handle(visit)
            page.evaluate("term.blur()")
            self.assertFalse(page.evaluate(FOCUSED_JS))
            g = settled(page)
            # The black above the grid.
            page.tap(195, g["grid"][1] / 2)
            page.wait_for(FOCUSED_JS, 5, "the terminal's input focused by the tap")
            page.insert_text("Ab")
            wait_until(lambda: "Ab" in handle_row(visit), 10, "the keyboard's text in the field")
            # The soft keyboard takes the lower half of the window.
            page.set_viewport(390, 400, mobile=True, scale=3)
            g = settled(page)
            x, y, w, h = g["grid"]
            row_top = y + page.evaluate("term.buffer.active.cursorY") * h / g["rows"]
            self.assertGreaterEqual(row_top, 0)
            self.assertLessEqual(row_top + h / g["rows"], 400, "the cursor's row above the keyboard")
            page.insert_text("c")
            wait_until(lambda: "Abc" in handle_row(visit), 10, "more text in the field")
            # Zoomed in three times, the cursor stays in what shows while
            # the answers go down the form.
            page.send("Emulation.setPageScaleFactor", {"pageScaleFactor": 3})
            first = fix().application["handle_at"]
            for n, answer in enumerate(["p1", "p2", "p3", "p4", "p5", "p6", "p7"], 1):
                page.press("Enter")
                visit.wait_cursor([first[0] + n, first[1]])
                page.insert_text(answer)
                page.wait_for("term.buffer.active.cursorX + 1 === %d" % (first[1] + len(answer)), 10)
                time.sleep(0.2)
                cursor, shown = page.evaluate(CURSOR_IN_VIEW_JS)
                left, top, width, height = shown
                self.assertTrue(left <= cursor[0] <= left + width and top <= cursor[1] <= top + height,
                                "the cursor at %s outside what shows %s" % (cursor, shown))
        finally:
            visit.close()


class ReadableWithoutSight(unittest.TestCase):
    def test_the_accessibility_tree_holds_the_title_the_grids_label_and_the_typed_handle(self):
        visit = Visit(self)
        page = visit.page
        try:
            at_handle(visit)
            page.type_text("Zorro")
            wait_until(lambda: "Zorro" in handle_row(visit), 10, "the handle on the screen")
            label = fix().application["personal_header"]

            def tree():
                page.send("Accessibility.enable")
                nodes = page.send("Accessibility.getFullAXTree")["nodes"]
                return [(n.get("role", {}).get("value"), n.get("name", {}).get("value", ""))
                        for n in nodes if not n.get("ignored")]
            deadline = time.monotonic() + 10
            while True:
                nodes = tree()
                texts = [name for role, name in nodes if role == "StaticText"]
                if any("Present Handle" in t and "Zorro" in t for t in texts) or time.monotonic() > deadline:
                    break
                time.sleep(0.2)
            self.assertIn(("RootWebArea", "VExL application"), nodes)
            self.assertTrue(any(role == "group" and name.startswith("VExL application: the screen")
                                for role, name in nodes), nodes)
            self.assertTrue(any(label in t for t in texts), "the screen's heading as text")
            self.assertTrue(any("Present Handle" in t and "Zorro" in t for t in texts),
                            "the field's label and the typed handle as text")
            self.assertEqual(page.evaluate("document.documentElement.lang"), "en")
        finally:
            visit.close()

    def test_without_javascript_the_page_names_its_program_and_the_ssh_way_in(self):
        reqgen_port = int(fix().reqgen_url.rstrip("/").rsplit(":", 1)[1])
        for port, program in ((fix().port, "appgen"), (reqgen_port, "reqgen")):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            connection.request("GET", "/")
            html = connection.getresponse().read().decode("utf-8")
            connection.close()
            title = {"appgen": "VExL application", "reqgen": "VExL request"}[program]
            self.assertIn("<title>%s</title>" % title, html)
            noscript = html[html.index("<noscript>"):html.index("</noscript>")]
            self.assertRegex(noscript, r"connect over SSH: ssh [^\s<@]+@[^\s<@]+</p>")


class KeysAsInABrowser(unittest.TestCase):
    def test_ctrl_c_over_a_selection_copies_it_and_sends_nothing_without_one_it_ends_the_session(self):
        visit = Visit(self)
        page = visit.page
        try:
            at_handle(visit)
            page.evaluate("""(() => { window.copied = []; window.sent = [];
                document.addEventListener("copy", (e) => window.copied.push(e.clipboardData.getData("text/plain")));
                const send = window.vexl.socket.send.bind(window.vexl.socket);
                window.vexl.socket.send = (data) => { window.sent.push(data); send(data); }; })()""")
            x, y, w, h = settled(page)["grid"]
            cell_w, cell_h = w / 80, h / page.evaluate("term.rows")
            # Across the first screen's heading, as a mouse selects.
            heading = fix().application["personal_header"]
            row = [i for i, line in enumerate(visit.text().split("\n")) if heading in line][0]
            column = visit.text().split("\n")[row].index(heading)
            page.drag(x + (column + 0.2) * cell_w, y + (row + 0.5) * cell_h,
                      x + (column + len(heading) - 0.2) * cell_w, y + (row + 0.5) * cell_h)
            self.assertEqual(page.evaluate("term.getSelection()"), heading)
            page.press_ctrl("c")
            page.wait_for("window.copied.length > 0", 5, "the copy")
            self.assertEqual(page.evaluate("window.copied"), [heading])
            time.sleep(0.5)
            self.assertEqual(page.evaluate("window.sent"), [], "nothing sent for the copy")
            self.assertFalse(page.evaluate("window.vexl.ended"))
            page.type_text("Q")
            wait_until(lambda: "Q" in handle_row(visit), 10, "the session still taking keys")
            # Without a selection Ctrl+C is the program's, and ends it.
            page.evaluate("term.clearSelection()")
            page.press_ctrl("c")
            page.wait_for("window.vexl.ended", 10, "the session to end")
            self.assertIn('["stdin","\\u0003"]', page.evaluate("window.sent"))
        finally:
            visit.close()

    def test_a_click_on_the_margin_gives_the_keys_back_and_the_ring_shows_where_they_go(self):
        visit = Visit(self)
        page = visit.page
        try:
            page.set_viewport(1920, 1080)
            at_handle(visit)
            settled(page)
            self.assertEqual(page.evaluate(RING_JS), CYAN)
            page.evaluate("term.blur()")
            page.wait_for("%s === %s" % (RING_JS, json.dumps(DARK_GREY)), 5, "the ring without the focus")
            page.type_text("X")
            time.sleep(0.3)
            self.assertNotIn("X", handle_row(visit))
            page.click(20, 20)
            page.wait_for(FOCUSED_JS, 5, "the focus back")
            self.assertEqual(page.evaluate(RING_JS), CYAN)
            page.type_text("Q")
            wait_until(lambda: "Q" in handle_row(visit), 10, "the key in the field")
        finally:
            visit.close()

    def test_a_three_line_paste_fills_only_the_field_it_lands_in(self):
        visit = Visit(self)
        page = visit.page
        try:
            at_handle(visit)
            page.type_text("Ab c")
            page.press("Enter")
            previous = fix().application["handle_at"][0] + 1
            visit.wait_cursor([previous, fix().application["handle_at"][1]])
            self.assertTrue(page.evaluate("term.modes.bracketedPasteMode"),
                            "the console asks the page for bracketed paste (CSI ? 2004 h)")
            page.paste("One\nTwo\nThree")
            wait_until(lambda: "Three" in visit.text(), 10, "the paste on the screen")
            visit.wait_quiet(0.5)
            lines = visit.text().split("\n")
            self.assertIn("One Two Three", lines[previous - 1])
            self.assertEqual(page.evaluate("term.buffer.active.cursorY") + 1, previous, "still in the field")
            for below in lines[previous:previous + 3]:
                self.assertNotRegex(below, r":\s+\S", "a field below filled")
        finally:
            visit.close()


class ReqgensTitle(unittest.TestCase):
    def test_the_title_asks_for_a_key_outside_the_grid_until_one_is_pressed(self):
        visit = Visit(self, fix().reqgen_url)
        page = visit.page
        try:
            page.set_viewport(1920, 940)
            self.assertEqual(page.evaluate("document.getElementById('hint').textContent"), "",
                             "no hint while the logo is drawn")
            page.wait_for("document.getElementById('hint').textContent === 'Press any key to begin.'", 20,
                          "the hint once the marquee runs")
            self.assertIn("VExL Request Generator", visit.text())
            announcer = "document.querySelector('.xterm-accessibility .live-region').getAttribute('aria-live')"
            self.assertEqual(page.evaluate(announcer), "off", "the marquee's light not read out")
            g = settled(page)
            x, y, w, h = g["grid"]
            hx, hy, hw, hh = g["hintBox"]
            self.assertGreaterEqual(hy, y + h, "below the grid")
            self.assertLessEqual(hy + hh, 940)
            page.type_text(" ")
            page.wait_for("document.getElementById('hint').hidden", 5, "the hint gone after the key")
            page.wait_for("!%s.includes('VExL Request Generator')" % TEXT_JS, 30, "the screen past the title")
            self.assertEqual(page.evaluate(announcer), "assertive", "the chat read out")
            self.assertTrue(page.evaluate("document.getElementById('hint').hidden"))
        finally:
            visit.close()


class TheEnd(unittest.TestCase):
    def assertEnded(self, page, timeout=15):
        page.wait_for("window.vexl !== undefined && window.vexl.ended", timeout, "the session's end on the page")
        end = page.evaluate(END_JS)
        self.assertTrue(end["shown"], "the end box")
        self.assertEqual(end["button"], "Start a new session")
        self.assertEqual(end["focus"], "again", "the button has the focus")
        page.wait_for("document.querySelector('.xterm-rows .xterm-cursor') === null", 5, "the cursor gone from the grid")
        g = settled(page)
        x, y, w, h = g["grid"]
        ex, ey, ew, eh = g["end"]
        self.assertGreaterEqual(ey, y + h, "the end box below the grid")
        self.assertLessEqual(ey + eh, g["inner"][1], "the end box on the screen")
        return end

    def test_a_finished_application_says_the_group_has_it_and_when(self):
        app = fix().application
        visit = Visit(self)
        page = visit.page
        try:
            at_handle(visit)
            visit.type_answers([app["handle"]] + app["personal"])
            visit.wait_cursor(app["menu_at"])
            page.type_text(app["menu"])
            visit.wait_cursor(app["position_at"])
            visit.type_answers(app["answers"])
            visit.wait_cursor(app["statement_at"])
            visit.type_answers(app["statement"])
            visit.wait_quiet(0.3)
            page.type_text(app["close_key"])
            end = self.assertEnded(page, 20)
            # The end and its time: the launcher's, through vexl-web.
            self.assertEqual(end["reason"], "finished")
            self.assertEqual(end["why"], "Your application is complete.")
            self.assertRegex(end["saved"], r"^The group has your application; it reached them at "
                                           r"\d\d:\d\d UTC on \d+ [A-Z][a-z]+ 20\d\d\.$")
            when = datetime.datetime.strptime(end["saved"].split(" at ")[1], "%H:%M UTC on %d %B %Y.")
            now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
            self.assertLess(abs((now - when).total_seconds()), 150, "the time it arrived, in UTC")
            if os.environ.get("VEXL_PAGE_SHOTS"):
                with open(os.path.join(os.environ["VEXL_PAGE_SHOTS"], "web-end.png"), "wb") as f:
                    f.write(page.screenshot())
            # The button: a new session in a new folder.
            before = fix().folders()
            page.press("Enter")  # the button has the focus
            page.wait_for(web_test.READY_JS + " && !window.vexl.ended", 15, "a new session")
            wait_until(lambda: len(fix().folders() - before) == 1, 15, "the new session's folder")
        finally:
            visit.close()

    def test_a_stopped_server_ends_the_session_on_the_page(self):
        port = fix().serve("appgen")
        server = fix().servers[-1][0]
        visit = Visit(self, "http://127.0.0.1:%d/" % port)
        try:
            visit.wait_text("press any key")
            server.send_signal(signal.SIGTERM)
            end = self.assertEnded(visit.page)
            self.assertEqual(end["reason"], "server-stopped")
            self.assertEqual(end["why"], "The board's web server was stopped, which ended the session.")
            server.wait(20)
        finally:
            visit.close()

    def test_a_connection_cut_on_the_way_is_told_at_once(self):
        cable = Cable()
        # The page's origin is the relay's, and vexl-web is told it.
        cable.upstream = serve("appgen", "--origin", cable.url.rstrip("/"))
        visit = Visit(self, cable.url)
        try:
            at_handle(visit)
            cable.cut()
            end = self.assertEnded(visit.page, 5)
            self.assertEqual(end["reason"], "lost")
            self.assertEqual(end["why"], "The connection to the board was lost, which ended the session.")
        finally:
            visit.close()
            cable.close()

    def test_a_server_that_pings_and_falls_silent_is_told_lost_within_twenty_seconds(self):
        # vexl-web stopped in its tracks (SIGSTOP): the line stays open and
        # nothing comes on it.
        port = serve("appgen")
        server = fix().servers[-1][0]
        visit = Visit(self, "http://127.0.0.1:%d/" % port)
        try:
            visit.wait_text("press any key")
            server.send_signal(signal.SIGSTOP)
            started = time.monotonic()
            visit.page.wait_for("window.vexl.ended", 25, "the silence told")
            waited = time.monotonic() - started
            self.assertGreater(waited, 9, "told before the pings were due")
            self.assertEqual(visit.page.evaluate(END_JS)["reason"], "lost")
        finally:
            server.send_signal(signal.SIGCONT)
            visit.close()

    def test_each_reason_the_server_gives_is_said_in_plain_words(self):
        at = "2027-01-05T04:12:09Z"
        cases = [
            # program, reason, saved, the why, the saved line
            ("appgen", "finished", True, "Your application is complete.",
             "The group has your application; it reached them at 04:12 UTC on 5 January 2027."),
            ("reqgen", "finished", True, "Your request is complete.",
             "The group has your request; it reached them at 04:12 UTC on 5 January 2027."),
            ("appgen", "broken-off", True, "The session was broken off before the application was complete.",
             "The group has the answers you gave; it reached them at 04:12 UTC on 5 January 2027."),
            ("appgen", "no-answers", False, "The session ended with no answers given.", None),
            ("appgen", "idle", False, "The session ended because no key was pressed for too long.", None),
            ("appgen", "time-up", False, "The session ended: the board's time for it ran out.", None),
            ("appgen", "board-full", False, "The board is full; try again in a few minutes.", None),
            ("appgen", "address-full", False,
             "Too many sessions are open from your address; finish one and try again.", None),
            ("appgen", "not-set-up", False, "The board is not ready for this yet; please tell its sysop.", None),
            ("appgen", "failed", False, "The session stopped because something failed on the board.", None),
            ("appgen", "server-stopped", False, "The board's web server was stopped, which ended the session.",
             None),
            ("appgen", "hang-up", False, "The session was hung up.", None),
            ("appgen", "<b>new</b>", False, "The session has ended.", None),
        ]
        for program, reason, saved, why, saved_line in cases:
            with self.subTest(reason=reason, program=program):
                stand_in = StandIn(program)
                try:
                    rows = 30 if program == "reqgen" else 25
                    stand_in.script = [["setup", {"rows": rows, "cols": 80}], ["stdout", "Bye"], ["vexl_alive"],
                                       ["vexl_end", {"reason": reason, "saved": saved, "at": at}]]
                    page = fix().browser.open(stand_in.url)
                    try:
                        end = self.assertEnded(page)
                        self.assertEqual(page.evaluate("document.title"),
                                         {"appgen": "VExL application", "reqgen": "VExL request"}[program])
                        self.assertEqual((end["why"], end["saved"]), (why, saved_line))
                        self.assertFalse(page.evaluate("document.getElementById('end').innerHTML.includes('<b>')"))
                    finally:
                        page.close()
                finally:
                    stand_in.stop()


def main():
    web_test.main()


if __name__ == "__main__":
    main()
