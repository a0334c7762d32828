// The terminal's capabilities for the renderer. terminfo (libtinfo) is read
// here only: its header defines a macro for every capability name.
#include "terminal_caps.h"

#include "renderer.h"

#include <term.h>

namespace console {

TerminfoErase read_terminfo(const char* term) {
  if (term == nullptr || *term == '\0') return {};
  int status = 0;
  // No descriptor: only the entry is wanted, not the terminal's modes.
  if (setupterm(term, -1, &status) != 0) return {};  // OK is 0 (curses.h)
  TerminfoErase caps;
  caps.found = true;
  caps.bce = tigetflag("bce") > 0;
  const char* ech = tigetstr("ech");
  caps.ech = ech != nullptr && ech != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  return caps;
}

RenderOptions render_options(const TerminalFacts& facts) {
  RenderOptions o;
  o.cp437 = facts.socket_door || facts.cp437;
  if (o.cp437) {
    o.pc_attributes = true;
    o.erase_fills_background = true;
    return o;
  }
  const TerminfoErase caps = read_terminfo(facts.term);
  o.truecolor = facts.truecolor;
  o.erase_fills_background = caps.bce;
  o.erase_characters = caps.bce && caps.ech;
  return o;
}

}  // namespace console
