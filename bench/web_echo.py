#!/usr/bin/python3
"""The web front's echo and its cost on the wire, in a real browser.

    web_echo.py --build BUILD_DIR [--cmake CMAKE] [--keys N]

Installs the build into a scratch prefix, runs the installed vexl-web for
appgen on 127.0.0.1 and opens its page in headless Chromium. At the handle
field, N letters and N Backspaces are typed one key at a time (each after
the echo of the one before) with real key events, and for each key it
prints, as medians and 90th percentiles:
  - echo arrived: from the keydown in the page to the websocket message
    that brings the echo;
  - echo painted: to the first animation frame after xterm.js has drawn it;
  - bytes up and down: the websocket payloads the key cost (terminado's
    JSON), read off Chromium's own network events; each frame adds its
    header (6 bytes up, masked; 2 down).
"""

import argparse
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

from browser import Chromium, find_chromium  # noqa: E402
from service import set_spools, start_vexl_web, stop_vexl_web  # noqa: E402

# Times one key in the page: keydown, the socket message after it, and the
# first frame after xterm.js rendered the echo.
PROBE_JS = """(() => {
  window.probe = {down: null, arrived: null, painted: null};
  document.addEventListener("keydown", () => {
    probe.down = performance.now(); probe.arrived = null; probe.painted = null;
  }, true);
  vexl.socket.addEventListener("message", () => {
    if (probe.down !== null && probe.arrived === null) probe.arrived = performance.now();
  });
  term.onRender(() => {
    if (probe.arrived !== null && probe.painted === null)
      requestAnimationFrame(() => { if (probe.painted === null) probe.painted = performance.now(); });
  });
  return true;
})()"""
CURSOR_JS = "term.buffer.active.cursorX + 1"


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--keys", type=int, default=30)
    args = parser.parse_args()
    if find_chromium() is None or subprocess.run(["/usr/bin/python3", "-c", "import terminado"],
                                                 capture_output=True).returncode != 0:
        print("web echo: not measured (needs chromium and python3-terminado)")
        return

    root = tempfile.mkdtemp(prefix="vexl_web_bench_")
    prefix, spool = os.path.join(root, "prefix"), os.path.join(root, "spool")
    server = browser = None
    try:
        subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        set_spools(prefix, spool)
        server, port = start_vexl_web(prefix, "appgen", subprocess.DEVNULL)
        browser = Chromium(width=800, height=600)
        page = browser.open("http://127.0.0.1:%d/" % port)
        page.wait_for("window.vexl !== undefined && vexl.socket.readyState === 1", 15)
        page.wait_for("[...Array(25).keys()].some((y) => term.buffer.active.getLine(y).translateToString().includes('press any key'))", 15)
        page.send("Network.enable")
        page.evaluate(PROBE_JS)
        page.type_char(" ")
        page.wait_for("term.buffer.active.cursorY + 1 === 3 && term.buffer.active.cursorX + 1 === 31", 15)
        time.sleep(0.3)

        samples = {"letter": [], "Backspace": []}
        letters = "abcdefghijklmnopqrstuvwxyz"
        for i in range(args.keys):
            for kind in ("letter", "Backspace"):
                column = page.evaluate(CURSOR_JS)
                browser.events.clear()
                if kind == "letter":
                    page.type_char(letters[i % len(letters)])
                    moved = column + 1
                else:
                    page.press("Backspace")
                    moved = column - 1
                page.wait_for("probe.painted !== null && %s === %d" % (CURSOR_JS, moved), 10, "the echo")
                probe = page.evaluate("probe")
                time.sleep(0.05)  # frames that come after the echo
                page.evaluate("1")  # gathers the events that came meanwhile
                up = sum(len(e["params"]["response"]["payloadData"].encode())
                         for e in browser.events if e.get("method") == "Network.webSocketFrameSent")
                down = sum(len(e["params"]["response"]["payloadData"].encode())
                           for e in browser.events if e.get("method") == "Network.webSocketFrameReceived")
                samples[kind].append((probe["arrived"] - probe["down"], probe["painted"] - probe["down"], up, down))

        print("vexl-web in headless %s; %d keys of each kind, one at a time"
              % (browser.send("Browser.getVersion")["product"], args.keys))
        print("%-26s %14s %14s %10s %10s" % ("key at the handle field", "echo arrived", "echo painted",
                                             "bytes up", "bytes down"))
        for kind, rows in samples.items():
            arrived = [r[0] for r in rows]
            painted = [r[1] for r in rows]
            print("%-26s %8.1f ms med %8.1f ms med %10.0f %10.0f" % (
                kind, statistics.median(arrived), statistics.median(painted),
                statistics.median(r[2] for r in rows), statistics.median(r[3] for r in rows)))
            print("%-26s %8.1f ms p90 %8.1f ms p90" % ("", percentile(arrived, 0.9), percentile(painted, 0.9)))
        print("(payloads of terminado's JSON; a frame's header adds 6 bytes up, 2 down)")
        page.close()
    finally:
        if browser is not None:
            browser.quit()
        if server is not None:
            stop_vexl_web(server)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
