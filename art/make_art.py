#!/usr/bin/env python3
"""Builds appgen's two ANSI screens, intro.ans and close.ans.

Run from anywhere: python3 art/make_art.py
The files land beside this script as raw CP437 bytes with CR LF line ends,
an end-of-text byte 0x1A and a 128-byte SAUCE record.

Everything on the screens is data: the letter shapes, the colour ramps and
the text lines are tables below; one canvas draws them and one routine turns
the canvas into ANSI bytes.

Screen rules for an 80 x 25 DOS screen: at most 24 rows, none wider than 79
columns, so nothing wraps and nothing scrolls.
"""

import os
import struct

WIDTH = 79          # widest row; column 80 would wrap at once on DOS
HEIGHT = 24         # rows drawn; row 25 stays free so nothing scrolls

# --- Letter shapes ---------------------------------------------------------
# Each letter is a list of rows of glyphs, all letters the same height:
# rows 0-2 fade in (░ ▒ ▓), rows 3-10 are the body, row 10 the baseline,
# rows 11-13 fade out below it. Free ends of strokes and bars fade the same
# way, which is the look of the group's logo. The lower-case x starts solid
# at its x-height, row 5, with no fade-in.

LETTER_V = [
    "░░░            ░░░",
    "▒▒▒            ▒▒▒",
    "▓▓▓            ▓▓▓",
    "███            ███",
    "███            ███",
    "▀███▄        ▄███▀",
    " ▀███▄      ▄███▀ ",
    "  ▀███▄    ▄███▀  ",
    "   ▀███▄  ▄███▀   ",
    "    ▀███▄▄███▀    ",
    "     ▀██████▀     ",
    "        ▓▓        ",
    "        ▒▒        ",
    "        ░░        ",
]

LETTER_E = [
    "░░░           ",
    "▒▒▒           ",
    "▓▓▓           ",
    "███████████▓▒░",
    "███           ",
    "███           ",
    "█████████▓▒░  ",
    "███           ",
    "███           ",
    "███           ",
    "███████████▓▒░",
    "▓▓▓           ",
    "▒▒▒           ",
    "░░░           ",
]

LETTER_X = [
    "            ",
    "            ",
    "            ",
    "            ",
    "            ",
    "▄███▄  ▄███▄",
    " ▀███▄▄███▀ ",
    "   ▀████▀   ",
    "   ▄████▄   ",
    " ▄███▀▀███▄ ",
    "▄███▀  ▀███▄",
    "▓▓▓      ▓▓▓",
    "▒▒▒      ▒▒▒",
    "░░░      ░░░",
]

LETTER_L = [
    "░░░           ",
    "▒▒▒           ",
    "▓▓▓           ",
    "███           ",
    "███           ",
    "███           ",
    "███           ",
    "███           ",
    "███           ",
    "███           ",
    "███████████▓▒░",
    "▓▓▓           ",
    "▒▒▒           ",
    "░░░           ",
]

LOGO_LETTERS = [LETTER_V, LETTER_E, LETTER_X, LETTER_L]
LETTER_GAP = 3      # blank columns between two letters

# --- Colours ---------------------------------------------------------------
# DOS colour numbers 0-15; 8-15 are the bright ones (bold in ANSI).
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN = range(8, 12)
LIGHT_RED, LIGHT_MAGENTA, YELLOW, WHITE = range(12, 16)

ANSI_OF_DOS = [0, 4, 2, 6, 1, 5, 3, 7]   # DOS order to ANSI 30-37 order

# One colour per logo row, top to bottom.
ICE_RAMP = [
    BLUE, LIGHT_BLUE, LIGHT_CYAN,
    WHITE, WHITE, LIGHT_CYAN, LIGHT_CYAN, CYAN, CYAN, LIGHT_BLUE, BLUE,
    BLUE, DARK_GREY, DARK_GREY,
]
EMBER_RAMP = [
    RED, LIGHT_RED, YELLOW,
    WHITE, YELLOW, YELLOW, LIGHT_RED, LIGHT_RED, RED, RED, MAGENTA,
    MAGENTA, DARK_GREY, DARK_GREY,
]

SHADOW_GLYPH = "░"

# --- Canvas ----------------------------------------------------------------

BLANK = (" ", GREY)


class Canvas:
    """A HEIGHT x WIDTH grid of (glyph, colour) cells on black."""

    def __init__(self):
        self.cells = [[BLANK] * WIDTH for _ in range(HEIGHT)]

    def put(self, row, col, glyph, colour):
        if not (0 <= row < HEIGHT and 0 <= col < WIDTH):
            raise ValueError(f"cell {row},{col} is off the screen")
        self.cells[row][col] = (glyph, colour)

    def is_blank(self, row, col):
        return self.cells[row][col][0] == " "

    def text(self, row, col, runs):
        """Writes runs of (colour, text) from the given column on."""
        for colour, chunk in runs:
            for glyph in chunk:
                self.put(row, col, glyph, colour)
                col += 1

    def centred(self, row, runs):
        """Writes the runs centred on the row; returns the column after."""
        width = sum(len(chunk) for _, chunk in runs)
        col = (WIDTH - width) // 2
        self.text(row, col, runs)
        return col + width


def logo_width():
    return sum(len(letter[0]) for letter in LOGO_LETTERS) \
        + LETTER_GAP * (len(LOGO_LETTERS) - 1)


def draw_logo(canvas, top, ramp):
    """Draws the letters side by side, centred, each row in its ramp colour,
    with a dark grey drop shadow one cell down and right."""
    left = (WIDTH - logo_width() - 1) // 2
    drawn = []
    col = left
    for letter in LOGO_LETTERS:
        for r, line in enumerate(letter):
            for c, glyph in enumerate(line):
                if glyph != " ":
                    canvas.put(top + r, col + c, glyph, ramp[r])
                    drawn.append((top + r, col + c, glyph))
        col += len(letter[0]) + LETTER_GAP
    for row, col, glyph in drawn:
        if glyph in "█▄" and canvas.is_blank(row + 1, col + 1):
            canvas.put(row + 1, col + 1, SHADOW_GLYPH, DARK_GREY)


RULE_FADE = "░░▒▒▓▓"     # glyphs from each end of a rule inwards


def draw_rule(canvas, row, bar, colour, label_runs=()):
    """A rule across the screen in half blocks (bar is ▀ or ▄) whose ends
    fade out, with an optional label in its middle."""
    length = WIDTH - 2
    for i in range(length):
        distance = min(i, length - 1 - i)
        glyph = RULE_FADE[distance] if distance < len(RULE_FADE) else bar
        canvas.put(row, 1 + i, glyph, colour)
    if label_runs:
        canvas.centred(row, label_runs)


# --- Encoding --------------------------------------------------------------

ESC = b"\x1b"


def sgr(colour):
    """The SGR sequence for a foreground colour on black, from a reset."""
    bold = "1;" if colour >= 8 else ""
    return ESC + f"[0;{bold}{30 + ANSI_OF_DOS[colour & 7]}m".encode("ascii")


def encode(canvas, cursor_at):
    """The canvas as ANSI bytes: clear, rows joined by CR LF, cursor parked
    at cursor_at (row, col, 0-based), colours reset at the end."""
    out = bytearray(ESC + b"[0m" + ESC + b"[2J" + ESC + b"[1;1H")
    rows = canvas.cells
    while rows and all(cell == BLANK for cell in rows[-1]):
        rows = rows[:-1]
    current = None
    for index, row in enumerate(rows):
        end = len(row)
        while end and row[end - 1][0] == " ":
            end -= 1
        for glyph, colour in row[:end]:
            if glyph != " " and colour != current:
                out += sgr(colour)
                current = colour
            out += glyph.encode("cp437")
        if index + 1 < len(rows):
            out += b"\r\n"
    row, col = cursor_at
    out += ESC + f"[{row + 1};{col + 1}H".encode("ascii")
    out += ESC + b"[0m"
    return bytes(out), len(rows)


def sauce(title, data_size, rows):
    """A SAUCE00 record for 80-column ANSi text in the VGA font."""
    def field(text, size, pad=b" "):
        raw = text.encode("cp437")
        if len(raw) > size:
            raise ValueError(f"{text!r} is longer than {size}")
        return raw + pad * (size - len(raw))

    record = b"SAUCE" + b"00" \
        + field(title, 35) + field("VExL", 20) + field("VExL", 20) \
        + b"20261222" \
        + struct.pack("<IBBHHHHBB", data_size, 1, 1, 80, rows, 0, 0, 0, 0) \
        + field("IBM VGA", 22, b"\0")
    assert len(record) == 128
    return record


def write_screen(path, title, canvas, cursor_at):
    data, rows = encode(canvas, cursor_at)
    if rows > HEIGHT:
        raise ValueError(f"{path}: {rows} rows would scroll")
    with open(path, "wb") as f:
        f.write(data + b"\x1a" + sauce(title, len(data), rows))
    return rows


# --- The two screens -------------------------------------------------------
# Each screen is a table of (row, runs) lines, centred, drawn under the
# logo between two rules; the last line is the key prompt, and the cursor
# waits one blank after it.

INTRO = {
    "ramp": ICE_RAMP,
    "rule": BLUE,
    "label": [(DARK_GREY, " "), (LIGHT_BLUE, "VExL"), (DARK_GREY, " ■ "),
              (CYAN, "ansi"), (DARK_GREY, "·"), (CYAN, "vga"),
              (DARK_GREY, "·"), (CYAN, "rip"), (DARK_GREY, "·"),
              (CYAN, "ascii"), (DARK_GREY, "·"), (CYAN, "lit"),
              (DARK_GREY, "·"), (CYAN, "code"), (DARK_GREY, "·"),
              (CYAN, "music"), (DARK_GREY, " ")],
    "lines": [
        (16, [(DARK_GREY, "─── ■ "), (WHITE, "m"), (LIGHT_CYAN, "embership "),
              (WHITE, "a"), (LIGHT_CYAN, "pplication"),
              (DARK_GREY, " ■ ───")]),
        (18, [(GREY, "Fill in the form, pick the position you apply for,")]),
        (19, [(GREY, "and each answer is saved the moment you press "),
              (WHITE, "Enter"), (GREY, ".")]),
        (20, [(WHITE, "Backspace"), (GREY, " mends a typo; after "),
              (WHITE, "Enter"), (GREY, " the answer stands.")]),
        (22, [(DARK_GREY, "» "), (LIGHT_CYAN, "press any key to begin"),
              (DARK_GREY, " «")]),
    ],
}

CLOSE = {
    "ramp": EMBER_RAMP,
    "rule": RED,
    "label": [(DARK_GREY, " "), (LIGHT_RED, "VExL"), (DARK_GREY, " ■ "),
              (MAGENTA, "application complete"), (DARK_GREY, " ")],
    "lines": [
        (16, [(DARK_GREY, "─── ■ "), (WHITE, "t"), (YELLOW, "hank you for applying"),
              (DARK_GREY, " ■ ───")]),
        (18, [(GREY, "Your application file is named after the first five")]),
        (19, [(GREY, "characters of your handle and your position, like "),
              (WHITE, "Ab_c_rip.app"), (GREY, ".")]),
        (20, [(GREY, "Upload that file to "), (LIGHT_RED, "VExL"),
              (GREY, " and we will be in touch.")]),
        (22, [(DARK_GREY, "» "), (LIGHT_RED, "press any key"),
              (DARK_GREY, " «")]),
    ],
}


def draw_screen(layout):
    """Draws one screen; returns the canvas and where the cursor waits."""
    c = Canvas()
    draw_rule(c, 0, "▄", layout["rule"], layout["label"])
    draw_logo(c, 2, layout["ramp"])
    cursor_at = None
    for row, runs in layout["lines"]:
        cursor_at = (row, c.centred(row, runs) + 1)
    draw_rule(c, HEIGHT - 1, "▀", layout["rule"])
    return c, cursor_at


SCREENS = [
    ("intro.ans", "VExL membership application", INTRO),
    ("close.ans", "VExL application complete", CLOSE),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, title, layout in SCREENS:
        canvas, cursor_at = draw_screen(layout)
        rows = write_screen(os.path.join(here, name), title, canvas, cursor_at)
        print(f"{name}: {rows} rows")


if __name__ == "__main__":
    main()
