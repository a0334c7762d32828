// Terminals of each kind the renderer tells apart show the same screens:
// appgen's intro, its personal form and iCE art look as on a plain terminal
// (xterm-256color: background colour erase and ECH) on one whose terminfo
// entry has no background colour erase (GNU screen's: every cell painted),
// and on clients that keep the PC attribute byte (SyncTERM, the BBS
// clients: one bright bit set by SGR 1 and 90-97 and kept by 30-37, one
// blink bit shown as a bright background only under DECSET 33), whether
// such a client is sent CP437 and the PC attribute byte (TERM=syncterm) or
// the ANSI colours under a UTF-8 TERM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appgen_script.h"
#include "pty_harness.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeout = 10000;

struct Client {
  const char* name;
  const char* term;
  bool cp437;
  bool pc_client;
};
constexpr Client kClients[] = {
    {"a plain terminal", "xterm-256color", false, false},
    {"a terminal without background colour erase", "screen", false, false},
    {"SyncTERM: CP437 and the PC attribute byte", "syncterm", true, true},
    {"a PC client under a UTF-8 TERM", "xterm-256color", false, true},
};

struct Screens {
  e2e::Snapshot intro, form;
  bool erased_blanks = false;  // EL or ECH sent
};

Screens shown_by(const Client& c, const fs::path& intro) {
  const test_support::ScratchDir scratch("terminal-kinds");
  fs::copy_file(intro, scratch.path() / "intro.ans");
  fs::copy_file(fs::path(ART_DIR) / "close.ans", scratch.path() / "close.ans");
  e2e::Options o;
  o.argv = {APPGEN_BIN};
  o.cwd = scratch.path();
  o.env["TERM"] = c.term;
  o.cp437 = c.cp437;
  o.pc_client = c.pc_client;
  e2e::PtyProcess p(o);
  Screens s;
  EXPECT_TRUE(p.wait_for([&] { return p.row_text(4) != ""; }, kTimeout)) << c.name << "\n" << p.screen_text();
  p.settle(300);
  s.intro = e2e::snapshot(p, 25);
  p.send(" ");
  EXPECT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << c.name << "\n" << p.screen_text();
  EXPECT_TRUE(e2e::cursor_at(p, 3, 31, kTimeout)) << c.name << "\n" << p.screen_text();
  p.send("Ab c\r");
  EXPECT_TRUE(e2e::cursor_at(p, 4, 31, kTimeout)) << c.name << "\n" << p.screen_text();
  p.settle(200);
  s.form = e2e::snapshot(p, 25);
  const std::string& out = p.bytes_received();
  for (std::size_t at = out.find("\x1b["); at != std::string::npos && !s.erased_blanks; at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    s.erased_blanks = end < out.size() && (out[end] == 'K' || out[end] == 'X');
  }
  return s;
}

TEST(TerminalKinds, TheIntroAndThePersonalFormLookAsOnAPlainTerminal) {
  std::vector<Screens> seen;
  for (const Client& c : kClients) {
    seen.push_back(shown_by(c, fs::path(ART_DIR) / "intro.ans"));
    EXPECT_EQ(seen.back().erased_blanks, std::string(c.term) != "screen") << c.name;
    EXPECT_EQ(seen.back().intro, seen.front().intro)
        << c.name << ", the intro: " << e2e::first_difference(seen.back().intro, seen.front().intro);
    EXPECT_EQ(seen.back().form, seen.front().form)
        << c.name << ", the form: " << e2e::first_difference(seen.back().form, seen.front().form);
  }
}

// iCE art (its SAUCE record asks for iCE colours): the bright backgrounds
// show, and the form after it, drawn without iCE colours, shows none.
TEST(TerminalKinds, IceArtShowsItsBrightBackgrounds) {
  std::vector<Screens> seen;
  for (const Client& c : kClients) {
    if (c.pc_client && !c.cp437) continue;  // the ANSI colours have no DECSET 33 for it
    seen.push_back(shown_by(c, fs::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans"));
    EXPECT_EQ(seen.back().intro, seen.front().intro)
        << c.name << ", the art: " << e2e::first_difference(seen.back().intro, seen.front().intro);
    EXPECT_EQ(seen.back().form, seen.front().form)
        << c.name << ", the form: " << e2e::first_difference(seen.back().form, seen.front().form);
  }
}

}  // namespace
