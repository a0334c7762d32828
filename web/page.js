// The visitor's screen: a terminal of 80 columns in the VGA font and
// colours, joined to one session by a websocket, whose first message gives
// the program's rows (25, or 30 for reqgen). The terminal object is
// window.term; window.vexl holds the socket and whether the session ended.
"use strict";

(async function () {
  const COLUMNS = 80;
  let rows = 25;
  // The font's own size: its pixels fall on the screen's pixels only at
  // whole multiples of it, so the page scales the font, never the grid.
  const FONT_PX = 16;
  const FONT = '"VGA"';

  // The sixteen VGA colours in the DOS order.
  const VGA = {
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  };

  await document.fonts.load(FONT_PX + "px " + FONT);

  const term = new Terminal({
    cols: COLUMNS,
    rows: rows,
    fontFamily: FONT,
    fontSize: FONT_PX,
    lineHeight: 1,
    letterSpacing: 0,
    fontWeight: "normal",
    fontWeightBold: "normal",     // one weight: bold shows as the bright colour only
    drawBoldTextInBrightColors: true,
    customGlyphs: false,          // the font's own block and shade glyphs
    minimumContrastRatio: 1,      // colours exactly as given
    allowTransparency: false,
    scrollback: 0,
    cursorBlink: false,
    cursorStyle: "underline",
    cursorInactiveStyle: "underline",
    theme: Object.assign({
      background: VGA.black,
      foreground: VGA.white,
      cursor: VGA.white,
      cursorAccent: VGA.black,
      selectionBackground: VGA.white,
      selectionForeground: VGA.black,
      selectionInactiveBackground: VGA.white,
    }, VGA),
  });
  window.term = term;
  const screen = document.getElementById("screen");
  term.open(screen);

  // The cell at the font's own size, measured once.
  const probe = document.createElement("canvas").getContext("2d");
  probe.font = FONT_PX + "px " + FONT;
  const cellWidth = Math.round(probe.measureText("M").width);

  // The largest whole scale that fits the window (at least 1), the grid
  // centred at whole pixels.
  function fit() {
    const scale = Math.max(1, Math.floor(Math.min(
      window.innerWidth / (COLUMNS * cellWidth), window.innerHeight / (rows * FONT_PX))));
    if (term.options.fontSize !== FONT_PX * scale) term.options.fontSize = FONT_PX * scale;
    const width = COLUMNS * cellWidth * scale;
    const height = rows * FONT_PX * scale;
    screen.style.left = Math.max(0, Math.floor((window.innerWidth - width) / 2)) + "px";
    screen.style.top = Math.max(0, Math.floor((window.innerHeight - height) / 2)) + "px";
  }
  fit();
  window.addEventListener("resize", fit);

  const address = new URL("session", window.location.href);
  address.protocol = window.location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(address);
  window.vexl = { socket: socket, ended: false };

  socket.addEventListener("message", function (event) {
    const message = JSON.parse(event.data);
    if (message[0] === "stdout") {
      term.write(message[1]);
    } else if (message[0] === "setup" && message[1].rows !== undefined && message[1].rows !== rows) {
      rows = message[1].rows;
      term.resize(COLUMNS, rows);
      fit();
    }
  });
  socket.addEventListener("close", function () {
    window.vexl.ended = true;
  });
  term.onData(function (data) {
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(["stdin", data]));
  });
  term.focus();
})();
