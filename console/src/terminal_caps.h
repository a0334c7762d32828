// What the renderer may count on in a terminal (RenderOptions): background
// colour erase, erasing characters in place, and the PC attribute byte;
// from the terminal's own description in the terminfo database, from the
// character set chosen for it, and from whether it is a BBS caller on a
// socket door.
#pragma once

namespace console {

// What the renderer may count on in the terminal it draws for.
struct RenderOptions {
  // 24-bit colour: the exact VGA palette (38;2;r;g;b) rather than the 16
  // ANSI colours. Not with `pc_attributes`, which has 16 colours only.
  bool truecolor = false;
  // The terminal's character set is CP437: glyphs go out as their bytes,
  // with a stand-in for the control range. Otherwise UTF-8.
  bool cp437 = false;
  // Background colour erase: cells erased by ED, EL and ECH take the
  // background colour set (terminfo's `bce`).
  bool erase_fills_background = false;
  // The terminal erases characters in place, ESC[nX (terminfo's `ech`).
  bool erase_characters = false;
  // The terminal keeps the PC attribute byte: one bright bit for the
  // foreground, one blink bit, shown as a bright background under
  // DECSET 33 (SyncTERM, ANSI.SYS, the BBS clients).
  bool pc_attributes = false;
  // xterm's bracketed paste (DECSET 2004): the start turns it on, every end
  // off again.
  bool bracketed_paste = false;
  // The cursor's colour may be set (OSC 12) and reset (OSC 112): a grey one
  // for the run, which shows on the programs' black where a terminal draws
  // its cursor in its own default foreground.
  bool cursor_colour = false;
};

struct TerminalFacts {
  const char* term = nullptr;  // TERM; null when unset
  bool socket_door = false;    // the BBS's connection of a socket door
  bool cp437 = false;          // the character set chosen for it is CP437
  bool truecolor = false;      // COLORTERM announces 24-bit colour
  bool door = false;           // a BBS door, whose caller may use any client
};

// The terminfo entry's `bce` and `ech`; neither for a name the database
// does not hold (or no name).
// And its extended `BE` (bracketed paste) and `Cs` (the cursor's colour).
struct TerminfoErase {
  bool found = false;
  bool bce = false;
  bool ech = false;
  bool bracketed_paste = false;
  bool cursor_colour = false;
};
TerminfoErase read_terminfo(const char* term);

// The rule. A CP437 terminal and the socket door's caller are PC clients
// (SyncTERM, the BBS clients, ANSI.SYS): the PC attribute byte, 16 colours,
// background colour erase (they all erase in the attribute set, as
// ANSI.SYS did) and no ECH (ANSI.SYS has none, and a door's caller may use
// any client). Every other terminal gets what its terminfo entry says, and
// without an entry neither erase: every cell is painted. Bracketed paste
// and the cursor's colour are xterm's, set where the entry has them and on
// urxvt and kitty (which take both, though their entries may not say so);
// never in a door, whose caller may use any BBS client, nor on a PC client.
RenderOptions render_options(const TerminalFacts& facts);

}  // namespace console
