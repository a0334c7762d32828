// appgen on a real terminal: a whole application from the intro to the
// credit lines, standard output sent to a file, and Ctrl-C in the middle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "appgen_script.h"
#include "palette.h"
#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeout = 10000;

const std::string kCredits =
    "appgen - VExL membership application generator, by the VExL developers\r\nRevision 2026-12-22";

class AppgenTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(ART_DIR) / "intro.ans", dir_ / "intro.ans");
    fs::copy_file(fs::path(ART_DIR) / "close.ans", dir_ / "close.ans");
  }

  e2e::Options appgen() const {
    e2e::Options o;
    o.argv = {APPGEN_BIN};
    o.cwd = dir_;
    return o;
  }
  std::string file(const std::string& name) const { return scratch_.read(name); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  // A screen file as appgen passes it on: CR dropped, LF as CR LF, nothing
  // from the first 0x1A on.
  std::string shown(const std::string& name) const {
    std::string out;
    for (char ch : file(name)) {
      if (ch == '\x1a') break;
      if (ch == '\r') continue;
      if (ch == '\n') out += '\r';
      out += ch;
    }
    return out;
  }
  // Reads output until the file has content; a file written without any
  // output would not end a wait_for.
  bool wait_for_file(e2e::PtyProcess& p, const std::string& name) const {
    for (int waited = 0; waited < kTimeout; waited += 50) {
      if (!file(name).empty()) return true;
      p.pump(50);
    }
    return !file(name).empty();
  }
  static bool cursor_at(e2e::PtyProcess& p, int row, int column) {
    return p.wait_for([&] { return p.cursor() == e2e::Position{row, column}; }, kTimeout);
  }
  static void type_application(e2e::PtyProcess& p, const std::vector<std::string>& handle_reads = {"Ab c\r"}) {
    e2e::type_application(p, e2e::kAccentedUtf8, kTimeout, handle_reads);
  }
  static std::string expected_file(const std::string& handle = "Ab c") { return e2e::expected_application(handle); }

  test_support::ScratchDir scratch_{"appgen_e2e"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(AppgenTerminal, AWholeApplicationFromIntroToCredits) {
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  int drawn = 0;
  for (int row = 1; row <= 25; ++row) drawn += !p.row_text(row).empty();
  EXPECT_GT(drawn, 5) << "the intro art shows:\n" << p.screen_text();
  type_application(p);
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  EXPECT_EQ(names(), (std::vector<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"}));
  EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
  EXPECT_EQ(p.row_text(1), "appgen - VExL membership application generator, by the VExL developers");
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(p.row_text(row), "") << "row " << row;
}

// The same with an intro drawn with iCE colours: its record changes nothing
// in what standard output gets.
TEST_F(AppgenTerminal, StandardOutputToAFileGetsTheScreenFilesAndCreditsWhileTheFormsShow) {
  for (const fs::path& intro : {fs::path(ART_DIR) / "intro.ans", fs::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans"}) {
    SCOPED_TRACE(intro.filename().string());
    fs::copy_file(intro, dir_ / "intro.ans", fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "Ab_c_rip.app");
    e2e::Options o = appgen();
    o.stdout_file = (dir_ / "out").string();
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
    p.settle(300);
    type_application(p);
    const e2e::ExitStatus st = p.wait_exit(kTimeout);
    EXPECT_TRUE(st.exited_with(0)) << st.describe();
    EXPECT_EQ(file("out"), shown("intro.ans") + shown("close.ans") + kCredits);
    EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
    EXPECT_EQ(p.screen_text().find("Revision"), std::string::npos) << p.screen_text();
  }
}

// An intro whose SAUCE record asks for iCE colours: row 3 of the fixture
// has eight blinking backgrounds, row 4 the same eight steady.
TEST_F(AppgenTerminal, AnIntroDrawnWithIceColoursShowsBrightBackgroundsNothingBlinking) {
  fs::copy_file(fs::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans", dir_ / "intro.ans",
                fs::copy_options::overwrite_existing);
  for (const bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "24-bit colour" : "16 colours");
    e2e::Options o = appgen();
    if (truecolor) o.env["COLORTERM"] = "truecolor";
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for_text("press a key", kTimeout)) << p.screen_text();
    p.settle(200);
    for (int b = 0; b < 8; ++b) {
      for (const int row : {3, 4}) {
        const int shown = row == 3 ? b + 8 : b;
        for (int column = b * 9 + 1; column <= b * 9 + 9; ++column) {
          const e2e::Cell c = p.cell(row, column);
          EXPECT_FALSE(c.blink) << row << ", " << column;
          if (truecolor) {
            EXPECT_EQ(c.bg, e2e::kVga[static_cast<std::size_t>(shown)]) << row << ", " << column << ": " << e2e::to_string(c.bg);
          } else {
            EXPECT_EQ(c.bg_index, e2e::kAnsiIndex[static_cast<std::size_t>(shown)]) << row << ", " << column;
          }
        }
      }
    }
    p.send(" ");
    ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << p.screen_text();
    ASSERT_TRUE(cursor_at(p, 3, 31)) << p.screen_text();
    p.kill(SIGTERM);
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGTERM));
  }
}

TEST_F(AppgenTerminal, CtrlCInThePersonalFormKeepsTheAnswersAndTheTerminalSettings) {
  e2e::Options o;
  o.argv = {"/bin/sh", "-c",
            // The shell outlives the interrupt to report what it left.
            std::string("trap true INT; stty -g > before; ") + APPGEN_BIN + "; echo $? > status; stty -g > after; sleep 30"};
  o.cwd = dir_;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  p.send(" ");
  ASSERT_TRUE(cursor_at(p, 3, 31)) << p.screen_text();
  p.send("Ab c\rPrev\rReal");
  ASSERT_TRUE(p.wait_for([&] { return p.row_text(5).ends_with("Real"); }, kTimeout)) << p.screen_text();
  p.send("\x03");
  ASSERT_TRUE(wait_for_file(p, "after")) << p.screen_text();
  EXPECT_EQ(file("status"), "130\n");
  EXPECT_EQ(file("after"), file("before"));
  EXPECT_TRUE(p.cursor_visible());
  EXPECT_EQ(file("VEXL.APP"),
            "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
            "\r\n  \xAF     Present Handle:  Ab c"
            "\r\n  \xAF   Previous Handles:  Prev");
  EXPECT_FALSE(fs::exists(dir_ / "Ab_c_rip.app"));
}

// An Escape typed at the handle, a moment's wait, then the rest of a title
// change: the Escape is no character, so the file holds the rest as plain
// text and no ESC byte, and nothing of it went to the terminal as a
// control sequence.
TEST_F(AppgenTerminal, AnEscapeTypedAtTheHandleNeverReachesTheFile) {
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  type_application(p, {"\x1b", "]0;pwned\x07\r"});
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  std::vector<std::string> apps;
  for (const std::string& name : names())
    if (name.ends_with("rip.app")) apps.push_back(name);
  ASSERT_EQ(apps.size(), 1u);
  const std::string application = file(apps[0]);
  EXPECT_EQ(application.find('\x1b'), std::string::npos);
  EXPECT_EQ(application, expected_file("]0;pwned\x07"));
  EXPECT_EQ(p.bytes_received().find("\x1b]"), std::string::npos);
}

// The intro screen as a terminal shows it once the program waits for its key.
std::vector<e2e::Cell> intro_cells(e2e::PtyProcess& p) {
  EXPECT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  std::vector<e2e::Cell> cells;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) cells.push_back(p.cell(row, column));
  }
  return cells;
}

bool same_cells(const std::vector<e2e::Cell>& a, const std::vector<e2e::Cell>& b, std::string& first_difference) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].glyph != b[i].glyph || a[i].fg != b[i].fg || a[i].bg != b[i].bg || a[i].blink != b[i].blink) {
      first_difference = "row " + std::to_string(i / 80 + 1) + ", column " + std::to_string(i % 80 + 1);
      return false;
    }
  }
  return true;
}

// UTF-8 of the block elements (U+2580 to U+259F) that the intro is drawn with.
constexpr std::string_view kUtf8Blocks = "\xE2\x96";

TEST_F(AppgenTerminal, TheIntroIsTheSameScreenInCp437AsInUtf8) {
  e2e::PtyProcess reference(appgen());
  const std::vector<e2e::Cell> expected = intro_cells(reference);
  ASSERT_NE(reference.bytes_received().find(kUtf8Blocks), std::string::npos) << "the art has block glyphs";

  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    bool cp437;  // what the terminal must be sent
  };
  const Case cases[] = {
      {"SyncTERM", {{"TERM", "syncterm"}}, true},
      {"an ANSI-BBS client", {{"TERM", "ansi-bbs"}}, true},
      {"Qodem's ANSI", {{"TERM", "ANSI"}}, true},
      {"the sysop's setting", {{"TERM", "xterm-256color"}, {"VEXL_CHARSET", "cp437"}}, true},
      {"the sysop's UTF-8 over a CP437 name", {{"TERM", "syncterm"}, {"VEXL_CHARSET", "utf-8"}}, false},
      {"a UTF-8 terminal", {{"TERM", "xterm"}}, false},
  };
  for (const Case& c : cases) {
    e2e::Options o = appgen();
    o.env = c.env;
    o.cp437 = c.cp437;
    e2e::PtyProcess p(o);
    std::string where;
    EXPECT_TRUE(same_cells(intro_cells(p), expected, where)) << c.name << ": first difference at " << where << "\n"
                                                             << p.screen_text();
    EXPECT_EQ(p.bytes_received().find(kUtf8Blocks) == std::string::npos, c.cp437) << c.name;
  }
}

TEST_F(AppgenTerminal, AWholeApplicationFromACp437TerminalStoresItsBytes) {
  e2e::Options o = appgen();
  o.env["TERM"] = "syncterm";
  o.cp437 = true;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  e2e::type_application(p, e2e::kAccentedCp437, kTimeout);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(file("Ab_c_rip.app"), e2e::expected_application());
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
}

}  // namespace
