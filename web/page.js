// The visitor's screen: a terminal of 80 columns in the VGA font and
// colours, joined to one session by a websocket, whose first message gives
// the program's rows (25, or 30 for reqgen). Below it, outside the grid, a
// bar for the page's own words: a hint while the program waits, and the
// session's end with a button for a new one. The terminal object is
// window.term; window.vexl holds the socket, whether the session ended, and
// why.
"use strict";

(async function () {
  const COLUMNS = 80;
  let rows = 25;
  // The font's own size: its pixels fall on the screen's pixels only at
  // whole multiples of it, so from 1x up the page scales by whole
  // multiples; below 1x it takes the largest size that fits.
  const FONT_PX = 16;
  const FONT = '"VGA"';
  // Room kept free around the grid for the focus ring.
  const RING_PX = 2;
  // A server that pings is taken as lost after this long without a word.
  const SILENCE_MS = 15000;

  // The sixteen VGA colours in the DOS order.
  const VGA = {
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  };

  // Each program's name on the page, and the thing it makes.
  const PROGRAMS = {
    appgen: { title: "VExL application", thing: "application" },
    reqgen: { title: "VExL request", thing: "request" },
  };
  // Why a session ended, in the visitor's words; "%" is the thing made.
  const ENDINGS = {
    "finished": "Your % is complete.",
    "broken-off": "The session was broken off before the % was complete.",
    "no-answers": "The session ended with no answers given.",
    "idle": "The session ended because no key was pressed for too long.",
    "time-up": "The session ended: the board's time for it ran out.",
    "board-full": "The board is full; try again in a few minutes.",
    "address-full": "Too many sessions are open from your address; finish one and try again.",
    "not-set-up": "The board is not ready for this yet; please tell its sysop.",
    "failed": "The session stopped because something failed on the board.",
    "hang-up": "The session was hung up.",
    "server-stopped": "The board's web server was stopped, which ended the session.",
    "lost": "The connection to the board was lost, which ended the session.",
    "closed": "The session has ended.",
  };
  const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
    "September", "October", "November", "December"];

  const root = document.documentElement;
  const screen = document.getElementById("screen");
  const heading = document.getElementById("heading");
  const hint = document.getElementById("hint");
  const end = document.getElementById("end");
  const bar = document.getElementById("bar");

  // The program, as the server wrote it into the page; a page served as
  // it stands learns it from the grid's rows. A server that writes it in
  // also pings every few seconds.
  const filled = PROGRAMS[root.dataset.program] !== undefined;
  let program = filled ? root.dataset.program : null;

  function nameThePage() {
    const title = PROGRAMS[program || "appgen"].title;
    document.title = title;
    heading.textContent = title;
    screen.setAttribute("aria-label", title + ": the screen, " + COLUMNS + " columns by " + rows + " rows");
  }
  if (program === "reqgen") rows = 30;
  nameThePage();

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
    screenReaderMode: true,       // the rows as text, and new text announced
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
  term.open(screen);
  const rowList = screen.querySelector(".xterm-accessibility-tree");
  if (rowList) rowList.setAttribute("aria-label", "Screen text");

  // The cell at the font's own size, measured once.
  const probe = document.createElement("canvas").getContext("2d");
  probe.font = FONT_PX + "px " + FONT;
  const cellWidth = Math.round(probe.measureText("M").width);

  // The window's part that shows: the visual viewport where there is one
  // (a phone's soft keyboard shrinks it).
  function viewport() {
    const v = window.visualViewport;
    return v ? { width: v.width * v.scale, height: v.height * v.scale } : { width: window.innerWidth, height: window.innerHeight };
  }

  // The grid's scale for a space: the largest whole multiple that fits,
  // or below 1x the largest size that does.
  function scaleFor(width, height) {
    const most = Math.min(width / (COLUMNS * cellWidth), height / (rows * FONT_PX));
    return most >= 1 ? Math.floor(most) : most;
  }

  // The room for the grid: what shows, less the focus ring and the bar.
  function room() {
    const shown = viewport();
    return { width: shown.width - 2 * RING_PX, height: shown.height - 2 * RING_PX - bar.offsetHeight, shown: shown };
  }

  // The grid at its scale; placed once xterm.js has laid it out.
  function fit() {
    showHints();
    const scale = scaleFor(room().width, room().height);
    // Below 1x, whole pixels: each row is then as high as its glyphs, and
    // block graphics meet without seams.
    const size = Math.max(1, Math.floor(FONT_PX * scale));
    if (term.options.fontSize !== size) term.options.fontSize = size;
    window.requestAnimationFrame(place);
  }
  let refitting = false;
  function refit() {
    if (refitting) return;
    refitting = true;
    window.requestAnimationFrame(function () {
      refitting = false;
      fit();
    });
  }

  // The grid centred at whole pixels above the bar. Below 1x the cells
  // come out at the renderer's rounding: a size that overflows steps down
  // a pixel until it fits.
  function place() {
    const space = room();
    const box = screen.getBoundingClientRect();
    if ((box.width > space.width || box.height > space.height) && term.options.fontSize < FONT_PX &&
        term.options.fontSize > 2) {
      term.options.fontSize = term.options.fontSize - 1;
      window.requestAnimationFrame(place);
      return;
    }
    const v = window.visualViewport;
    const offset = v && v.scale === 1 ? { left: v.offsetLeft, top: v.offsetTop } : { left: 0, top: 0 };
    const left = Math.max(RING_PX, Math.floor((space.shown.width - box.width) / 2));
    const top = Math.max(RING_PX, Math.floor((space.shown.height - bar.offsetHeight - box.height) / 2));
    screen.style.left = (offset.left + left) + "px";
    screen.style.top = (offset.top + top) + "px";
    bar.style.top = (offset.top + top + box.height + RING_PX) + "px";
    keepCursorInSight();
  }
  window.addEventListener("resize", refit);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", refit);

  // The cursor's row inside what shows when the visitor has zoomed in: it
  // follows the typing and the program's output, and leaves the visitor's
  // own panning alone.
  const cursorMark = document.createElement("div");
  cursorMark.id = "cursor-mark";
  screen.appendChild(cursorMark);
  function keepCursorInSight() {
    const v = window.visualViewport;
    if (!v || v.scale === 1) return;
    const box = screen.getBoundingClientRect();
    const cell = { width: box.width / term.cols, height: box.height / term.rows };
    cursorMark.style.left = (term.buffer.active.cursorX * cell.width) + "px";
    cursorMark.style.top = (term.buffer.active.cursorY * cell.height) + "px";
    cursorMark.style.width = cell.width + "px";
    cursorMark.style.height = cell.height + "px";
    const mark = cursorMark.getBoundingClientRect();
    if (mark.top < v.offsetTop || mark.bottom > v.offsetTop + v.height ||
        mark.left < v.offsetLeft || mark.right > v.offsetLeft + v.width) {
      cursorMark.scrollIntoView({ block: "center", inline: "center" });
    }
  }
  term.onCursorMove(keepCursorInSight);

  // The hints outside the grid: reqgen's title waits for a key while its
  // marquee runs, and a phone held upright is shown the wider way.
  let keysSinceTitle = 0;
  let titleShown = false;
  function titleWaits() {
    if (program !== "reqgen") return false;
    const b = term.buffer.active;
    let title = false, caption = false;
    for (let y = 0; y < term.rows; y++) {
      const text = b.getLine(b.viewportY + y).translateToString(true).trim();
      if (text === "VExL Request Generator") title = true;
      else if (title && text.startsWith("\u00b7\u2219\u25a0")) caption = true;
    }
    return title && caption;
  }
  // xterm.js's announcements of what the program writes: silent while the
  // marquee's light runs over the caption, which the hint stands for.
  const announcer = screen.querySelector(".xterm-accessibility .live-region");
  function showHints() {
    const waits = !window.vexl.ended && titleWaits();
    if (waits && !titleShown) keysSinceTitle = 0;
    titleShown = waits;
    if (announcer) announcer.setAttribute("aria-live", waits ? "off" : "assertive");
    let text = "";
    if (waits && keysSinceTitle === 0) text = "Press any key to begin.";
    else if (!window.vexl.ended && window.matchMedia("(orientation: portrait) and (pointer: coarse)").matches)
      text = "Turn your phone sideways for a larger screen.";
    if (hint.textContent !== text) {
      hint.textContent = text;
      hint.hidden = text === "";
      refit();
    }
  }
  term.onWriteParsed(showHints);

  // The socket, and the words that end it.
  const address = new URL("session", window.location.href);
  address.protocol = window.location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(address);
  window.vexl = { socket: socket, ended: false, reason: null, saved: false, at: null };
  let silence = null;

  function whenText(at) {
    const when = new Date(at);
    if (isNaN(when.getTime())) return "";
    const pad = (n) => String(n).padStart(2, "0");
    return " at " + pad(when.getUTCHours()) + ":" + pad(when.getUTCMinutes()) + " UTC on " + when.getUTCDate() + " " +
      MONTHS[when.getUTCMonth()] + " " + when.getUTCFullYear();
  }

  // The session is over: the grid keeps its last screen without a cursor
  // and takes no keys; the bar says why and offers a new session.
  function finish(reason, saved, at) {
    if (window.vexl.ended) return;
    window.clearTimeout(silence);
    const known = Object.prototype.hasOwnProperty.call(ENDINGS, reason) ? reason : "closed";
    Object.assign(window.vexl, { ended: true, reason: known, saved: saved === true, at: at || null });
    const thing = PROGRAMS[program || "appgen"].thing;
    document.getElementById("end-why").textContent = ENDINGS[known].replace("%", thing);
    const said = document.getElementById("end-saved");
    if (saved === true) {
      said.textContent = (known === "finished" ? "The group has your " + thing : "The group has the answers you gave") +
        "; it reached them" + whenText(at) + ".";
      said.hidden = false;
    }
    term.options.disableStdin = true;
    term.write("\x1b[?25l");  // the cursor hidden: no more typing here
    root.classList.add("ended");
    hint.hidden = true;
    hint.textContent = "";
    end.hidden = false;
    if (socket.readyState === WebSocket.OPEN || socket.readyState === WebSocket.CONNECTING) socket.close();
    refit();
    document.getElementById("again").focus();
  }

  function heard() {
    window.clearTimeout(silence);
    silence = window.setTimeout(function () { finish("lost"); }, SILENCE_MS);
  }

  socket.addEventListener("open", function () {
    if (filled) heard();
  });
  socket.addEventListener("message", function (event) {
    if (window.vexl.ended) return;
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (e) {
      return;
    }
    if (!Array.isArray(message)) return;
    // A server that pings is heard from every few seconds.
    if (silence !== null || message[0] === "vexl_alive") heard();
    if (message[0] === "stdout" && typeof message[1] === "string") {
      term.write(message[1]);
    } else if (message[0] === "setup" && message[1] && Number.isInteger(message[1].rows) && message[1].rows !== rows) {
      rows = message[1].rows;
      term.resize(COLUMNS, rows);
      if (program === null && rows === 30) program = "reqgen";
      nameThePage();
      refit();
    } else if (message[0] === "vexl_end" && message[1]) {
      finish(message[1].reason, message[1].saved, message[1].at);
    }
  });
  socket.addEventListener("close", function (event) {
    // A server that pings says why before it closes, and any server
    // closes its side in order: a close without a word from one that
    // pings, or one not in order, is a lost connection.
    finish(silence !== null || !event.wasClean ? "lost" : "closed");
  });
  term.onData(function (data) {
    if (titleShown) keysSinceTitle++;
    if (socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(["stdin", data]));
    if (titleShown) showHints();
  });

  // Text a soft keyboard or input method commits with no key of its own:
  // in screen reader mode xterm.js leaves it in its input box, so it goes
  // to the program from here.
  let keyDown = false;
  term.textarea.addEventListener("keydown", function () { keyDown = true; }, true);
  term.textarea.addEventListener("keyup", function () { keyDown = false; }, true);
  term.textarea.addEventListener("input", function (event) {
    if (!keyDown && !event.isComposing && event.inputType === "insertText" && event.data) {
      term.input(event.data, true);
      term.textarea.value = "";
    }
    keyDown = false;
  });

  // Ctrl+C over a selection is the browser's copy and goes nowhere else;
  // without one it is the program's, as on a terminal.
  term.attachCustomKeyEventHandler(function (event) {
    if (event.type === "keydown" && event.ctrlKey && !event.altKey && !event.metaKey &&
        (event.key === "c" || event.key === "C") && term.hasSelection()) {
      return false;
    }
    return true;
  });

  // A click or tap anywhere gives the terminal its keys back (on a phone,
  // the soft keyboard); the button keeps its own.
  document.addEventListener("click", function (event) {
    if (window.vexl.ended || event.target.closest("button")) return;
    term.focus();
  });
  document.getElementById("again").addEventListener("click", function () {
    window.location.reload();
  });

  fit();
  term.focus();
})();
