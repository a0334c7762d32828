// What the renderer counts on in each kind of terminal: from the terminfo
// entries Debian always has (ncurses-base), from the CP437 choice, and for
// the socket door's caller.
#include "terminal_caps.h"

#include <gtest/gtest.h>

#include "renderer.h"

namespace console {
namespace {

TEST(TerminalCaps, FromTheTerminalsDescription) {
  struct Case {
    const char* what;
    TerminalFacts facts;
    bool truecolor, cp437, bce, ech, pc;
    bool paste = false, cursor = false;  // bracketed paste, the cursor's colour
  };
  const Case cases[] = {
      {"xterm-256color: bce and ECH", {.term = "xterm-256color"}, false, false, true, true, false, true, true},
      {"24-bit colour as announced", {.term = "xterm-256color", .truecolor = true}, true, false, true, true, false,
       true, true},
      {"xterm-256color in a door: none of xterm's modes", {.term = "xterm-256color", .door = true}, false, false,
       true, true, false},
      {"urxvt, by its name where its entry is not installed", {.term = "rxvt-unicode-no-entry"}, false, false, false, false, false, true, true},
      {"kitty, by its name", {.term = "xterm-kitty"}, false, false, false, false, false, true, true},
      {"the Linux console: bce", {.term = "linux"}, false, false, true, true, false},
      {"GNU screen erases in the default colours", {.term = "screen"}, false, false, false, false, false},
      {"vt100: neither", {.term = "vt100"}, false, false, false, false, false},
      {"a name terminfo does not hold", {.term = "no-such-terminal-here"}, false, false, false, false, false},
      {"no TERM", {}, false, false, false, false, false},
      {"an empty TERM", {.term = ""}, false, false, false, false, false},
      {"SyncTERM: the PC attribute byte, 16 colours",
       {.term = "syncterm", .cp437 = true, .truecolor = true}, false, true, true, false, true},
      {"CP437 by the sysop's setting behind a BBS's own TERM",
       {.term = "xterm", .cp437 = true}, false, true, true, false, true},
      {"the socket door's caller", {.socket_door = true}, false, true, true, false, true},
  };
  for (const Case& c : cases) {
    const RenderOptions o = render_options(c.facts);
    EXPECT_EQ(o.truecolor, c.truecolor) << c.what;
    EXPECT_EQ(o.cp437, c.cp437) << c.what;
    EXPECT_EQ(o.erase_fills_background, c.bce) << c.what;
    EXPECT_EQ(o.erase_characters, c.ech) << c.what;
    EXPECT_EQ(o.pc_attributes, c.pc) << c.what;
    EXPECT_EQ(o.bracketed_paste, c.paste) << c.what;
    EXPECT_EQ(o.cursor_colour, c.cursor) << c.what;
  }
}

// Read again and again (each device reads it once; tests many times): the
// entry is freed each time, so the sanitizer build sees no leak.
TEST(TerminalCaps, TheEntryIsReadAfreshEachTime) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(read_terminfo("xterm-256color").bce);
    EXPECT_FALSE(read_terminfo("screen").bce);
    EXPECT_FALSE(read_terminfo("no-such-terminal-here").found);
  }
}

}  // namespace
}  // namespace console
