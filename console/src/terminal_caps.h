// What the renderer may count on in a terminal: background colour erase,
// erasing characters in place, and the PC attribute byte; from the
// terminal's own description in the terminfo database, from the character
// set chosen for it, and from whether it is a BBS caller on a socket door.
#pragma once

namespace console {

struct RenderOptions;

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
