// The terminal's capabilities for the renderer. terminfo (libtinfo) is read
// here only.
#include "terminal_caps.h"

#include <string_view>

#ifdef VEXL_HAVE_TERMINFO
// The few calls of libtinfo's interface (terminfo(3X)) that are used,
// declared here, so that a build needs only the library that every Debian
// system has, not the ncurses development headers.
extern "C" {
struct term;  // libtinfo's TERMINAL, only ever pointed to
int setupterm(const char* name, int fd, int* status);
int tigetflag(const char* capability);
char* tigetstr(const char* capability);
struct term* set_curterm(struct term* next);
int del_curterm(struct term* old);
}
#endif

namespace console {

// A build without libtinfo (Windows) knows no entry.
TerminfoErase read_terminfo(const char* term) {
  if (term == nullptr || *term == '\0') return {};
#ifndef VEXL_HAVE_TERMINFO
  return {};
#else
  int status = 0;
  // No descriptor: only the entry is wanted, not the terminal's modes.
  if (setupterm(term, -1, &status) != 0) return {};  // OK is 0 (curses.h)
  TerminfoErase caps;
  caps.found = true;
  caps.bce = tigetflag("bce") > 0;
  const auto has_string = [](const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
  };
  caps.ech = has_string("ech");
  caps.bracketed_paste = has_string("BE");
  caps.cursor_colour = has_string("Cs");
  del_curterm(set_curterm(nullptr));
  return caps;
#endif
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
  const std::string_view term = facts.term != nullptr ? facts.term : "";
  const bool xterm_modes_by_name = term.starts_with("rxvt") || term == "xterm-kitty";
  o.bracketed_paste = !facts.door && (caps.bracketed_paste || xterm_modes_by_name);
  o.cursor_colour = !facts.door && (caps.cursor_colour || xterm_modes_by_name);
  return o;
}

}  // namespace console
