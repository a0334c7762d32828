"""Headless Chromium driven over its DevTools protocol (python3-websocket).

    with Chromium() as browser:
        page = browser.open("http://127.0.0.1:8080/")
        page.wait_for("window.term !== undefined")
        page.press("Enter")
        page.type_text("Ab c")
        png = page.screenshot()
        page.close()

Every wait is bounded; a wait that runs out raises TimeoutError.
"""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

import websocket

# What Chromium needs on a closed network, with a profile of its own.
CHROMIUM_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-extensions", "--hide-scrollbars",
    "--force-device-scale-factor=1", "--mute-audio",
]

# Keys without text: DOM key name -> (code, Windows virtual key code, text).
SPECIAL_KEYS = {
    "Enter": ("Enter", 13, "\r"),
    "Backspace": ("Backspace", 8, ""),
    "Escape": ("Escape", 27, ""),
    "ArrowLeft": ("ArrowLeft", 37, ""),
    "ArrowUp": ("ArrowUp", 38, ""),
    "ArrowRight": ("ArrowRight", 39, ""),
    "ArrowDown": ("ArrowDown", 40, ""),
}
# The modifier bit of Ctrl in Input.dispatchKeyEvent.
CTRL = 2
# Characters typed where a US keyboard has no key: as a French keyboard
# types them (key, code, virtual key code).
LAYOUT_KEYS = {
    "é": ("Digit2", 50),
    "è": ("Digit7", 55),
}


def find_chromium():
    """Chromium from VEXL_CHROMIUM or PATH, or None."""
    named = os.environ.get("VEXL_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class ProtocolError(RuntimeError):
    pass


class Chromium:
    """One headless Chromium with a fresh profile, reached at its browser target."""

    def __init__(self, width=800, height=600, timeout=20):
        executable = find_chromium()
        if executable is None:
            raise FileNotFoundError("no chromium on PATH (Debian: chromium)")
        self.profile = tempfile.mkdtemp(prefix="vexl_chromium_")
        flags = CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile, "--remote-debugging-port=0",
                                  "--window-size=%d,%d" % (width, height)]
        # Chromium's sandbox cannot start as root; users never run it so.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.width, self.height = width, height
        self.log_path = os.path.join(self.profile, "chromium.log")
        self.log = open(self.log_path, "wb")
        self.process = subprocess.Popen([executable] + flags + ["about:blank"], stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log)
        self.next_id = 0
        self.events = []
        self.socket = None
        try:
            port, path = self._devtools_address(timeout)
            self.socket = websocket.create_connection("ws://127.0.0.1:%d%s" % (port, path), timeout=timeout,
                                                      suppress_origin=True)
        except Exception:
            self.quit()
            raise

    def _devtools_address(self, timeout):
        marker = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended: " + self.log_text())
            try:
                with open(marker) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    return int(lines[0]), lines[1]
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        raise TimeoutError("chromium did not open its DevTools port: " + self.log_text())

    def log_text(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()[-2000:].decode("utf-8", "replace")
        except OSError:
            return ""

    def send(self, method, params=None, session=None, timeout=20):
        """A command's result (events that come meanwhile are kept)."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(method + ": no answer")
            self.socket.settimeout(left)
            answer = json.loads(self.socket.recv())
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise ProtocolError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.events.append(answer)

    def open(self, url):
        """A new tab at `url`."""
        return Page(self, url)

    def quit(self):
        if self.socket is not None:
            try:
                self.socket.close()
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.quit()


class Page:
    """One tab, its own DevTools session on the browser's socket."""

    def __init__(self, browser, url):
        self.browser = browser
        self.target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": self.target, "flatten": True})["sessionId"]
        self.closed = False
        # Every tab takes keys as the focused one would.
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.send("Page.enable")
        self.send("Page.navigate", {"url": url})

    def send(self, method, params=None, timeout=20):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=20):
        """The value of a JavaScript expression (awaited when a promise)."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression[:80], result["exceptionDetails"].get("exception", {})
                                            .get("description", result["exceptionDetails"].get("text"))))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=15, what=None):
        """Polls until the expression is true; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError("waited %gs for %s" % (timeout, what or expression))
            time.sleep(0.02)

    def _key(self, kind, **fields):
        fields["type"] = kind
        self.send("Input.dispatchKeyEvent", fields)

    def press(self, key):
        """A key without text (Enter, Backspace, Escape, the arrows), down and up."""
        code, vk, text = SPECIAL_KEYS[key]
        common = {"key": key, "code": code, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk}
        if text:
            self._key("keyDown", text=text, unmodifiedText=text, **common)
        else:
            self._key("rawKeyDown", **common)
        self._key("keyUp", **common)

    def type_char(self, char):
        """One character typed on its key, down and up."""
        if char in LAYOUT_KEYS:
            code, vk = LAYOUT_KEYS[char]
        elif char.isascii() and char.isalnum():
            code = ("Digit" if char.isdigit() else "Key") + char.upper()
            vk = ord(char.upper())
        elif char == " ":
            code, vk = "Space", 32
        else:
            code, vk = "", 0
        common = {"key": char, "code": code, "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk}
        self._key("keyDown", text=char, unmodifiedText=char, **common)
        self._key("keyUp", **common)

    def type_text(self, text):
        for char in text:
            if char == "\r":
                self.press("Enter")
            else:
                self.type_char(char)

    def press_ctrl(self, letter):
        """Ctrl and a letter, as a keyboard sends it; the browser's own
        editing command for it (copy, paste) runs unless the page stops it."""
        commands = {"c": ["copy"], "v": ["paste"], "x": ["cut"]}.get(letter, [])
        common = {"key": letter, "code": "Key" + letter.upper(), "windowsVirtualKeyCode": ord(letter.upper()),
                  "nativeVirtualKeyCode": ord(letter.upper()), "modifiers": CTRL}
        self._key("rawKeyDown", commands=commands, **common)
        self._key("keyUp", **common)

    def insert_text(self, text):
        """Text as a soft keyboard or an input method commits it."""
        self.send("Input.insertText", {"text": text})

    def click(self, x, y):
        """The left mouse button pressed and released at a point of the viewport."""
        self.drag(x, y, x, y)

    def drag(self, x0, y0, x1, y1, steps=5):
        """The left button pressed at one point, moved to another and released there."""
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x0, "y": y0})
        self.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x0, "y": y0, "button": "left",
                                               "buttons": 1, "clickCount": 1})
        for i in range(1, steps + 1):
            self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x0 + (x1 - x0) * i / steps,
                                                   "y": y0 + (y1 - y0) * i / steps, "button": "left", "buttons": 1})
        self.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x1, "y": y1, "button": "left",
                                               "buttons": 0, "clickCount": 1})

    def tap(self, x, y):
        """A finger down and up at a point of the viewport."""
        point = {"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 0}
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def paste(self, text):
        """A paste of `text` where the focus is, as the browser fires it from the clipboard."""
        self.evaluate("""(() => { const data = new DataTransfer(); data.setData("text/plain", %s);
            document.activeElement.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data, bubbles: true,
                                                                               cancelable: true})); })()"""
                      % json.dumps(text))

    def set_viewport(self, width, height, mobile=False, scale=1):
        """The tab as a window or device of that size: a phone (mobile) takes touch and has a coarse pointer."""
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": scale, "mobile": mobile})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": mobile, "maxTouchPoints": 5})
        self.send("Emulation.setEmitTouchEventsForMouse", {"enabled": mobile, "configuration": "mobile"})

    def screenshot(self):
        """The tab's viewport as PNG bytes."""
        return base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])

    def close(self):
        if not self.closed:
            self.closed = True
            self.browser.send("Target.closeTarget", {"targetId": self.target})
