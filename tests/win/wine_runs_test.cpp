// appgen.exe and reqgen.exe, cross-built for Windows, run under wine in a
// pseudo-terminal: the files they leave and their exit statuses, byte for
// byte as the Linux programs leave them, for a whole application, a whole
// request, a second run in a held folder, Ctrl-C in the middle of the
// personal form, and a door on a socket refused.
//
// wine's console passes the programs' VT output on, but breaks it with a
// CR CR LF of its own wherever its own idea of the cursor passes the last
// column, so the emulated screen is not the program's: the runs follow the
// output stream instead (the programs never send a line feed, so every
// CR CR LF in it is wine's and is dropped), and type each stage once the
// program has drawn it and gone quiet, as it does while it waits for a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appgen_positions.h"
#include "appgen_script.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "reqgen_texts.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// wine starts a program in a second or two: a generous bound for every wait.
constexpr int kTimeout = 30000;
// How long the output stays still before the program is taken to be
// waiting for a key.
constexpr int kQuietMs = 700;

// What the program sent, wine's line breaks taken out.
std::string stream(const e2e::PtyProcess& p) {
  std::string out = p.bytes_received();
  for (std::size_t at; (at = out.find("\r\r\n")) != std::string::npos;) out.erase(at, 3);
  return out;
}

// Each answer with its Enter, in one read.
std::string entered(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys;
}

class WindowsPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(ART_DIR) / "intro.ans", dir_ / "intro.ans");
    fs::copy_file(fs::path(ART_DIR) / "close.ans", dir_ / "close.ans");
  }
  e2e::Options under_wine(const char* exe, int rows = 25) const {
    e2e::Options o;
    o.argv = {WINE_BIN, exe};
    o.cwd = dir_.string();
    o.rows = rows;
    o.emulate = false;
    return o;
  }
  // Whether `text` has been sent since the stream was `from` bytes long
  // within the time, and then the output has gone quiet (a screen that
  // never does, the position menu with its cycling colours, is given the
  // same time to take keys).
  static bool drawn(e2e::PtyProcess& p, std::string_view text, std::size_t from, bool goes_quiet) {
    if (!p.wait_for([&] { return stream(p).find(text, from) != std::string::npos; }, kTimeout)) return false;
    if (!goes_quiet) {
      p.pump(kQuietMs);
      return true;
    }
    return p.settle(kQuietMs, kTimeout);
  }
  // Sends `keys`, then waits for the stage they bring to show `next`.
  static bool type_then_see(e2e::PtyProcess& p, std::string_view keys, std::string_view next,
                            bool goes_quiet = true) {
    const std::size_t from = stream(p).size();
    p.send(keys);
    return drawn(p, next, from, goes_quiet);
  }
  // appgen.exe at the handle of the personal form.
  static void to_the_personal_form(e2e::PtyProcess& p) {
    ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
    ASSERT_TRUE(p.settle(kQuietMs, kTimeout));
    ASSERT_TRUE(type_then_see(p, " ", "PERSONAL INFORMATION:")) << stream(p);
  }
  std::string file(const std::string& name) const { return scratch_.read(name); }
  std::set<std::string> names() const { return test_support::directory_names(dir_); }

  test_support::ScratchDir scratch_{"wine_runs"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(WindowsPrograms, AWholeApplication) {
  const appgen_test::PositionText& rip = appgen_test::kPositions[2];
  e2e::PtyProcess p(under_wine(APPGEN_EXE));
  ASSERT_NO_FATAL_FAILURE(to_the_personal_form(p));
  ASSERT_TRUE(type_then_see(p, "Ab c\r" + entered(e2e::kPersonalAnswers), "Make Your Choice:", false)) << stream(p);
  ASSERT_TRUE(type_then_see(p, rip.menu, rip.screen_header)) << stream(p);
  ASSERT_TRUE(type_then_see(p, entered(e2e::kRipAnswers), "PERSONAL STATEMENT:")) << stream(p);
  p.send(entered(e2e::statement_lines(e2e::kAccentedUtf8)));
  ASSERT_TRUE(p.wait_for([&] { return names().contains("Ab_c_rip.app"); }, kTimeout)) << stream(p);
  p.settle(kQuietMs, kTimeout);
  p.send(" ");
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  EXPECT_EQ(names(), (std::set<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"}));
  EXPECT_EQ(file("Ab_c_rip.app"), e2e::expected_application());
}

// reqgen with a pause unit of 1 µs: each answer once the persona has
// finished typing and the editor waits (keys typed before are discarded).
TEST_F(WindowsPrograms, AWholeRequest) {
  e2e::PtyProcess p(under_wine(REQGEN_FAST_EXE, 30));
  ASSERT_TRUE(p.wait_for([&] { return stream(p).find("Rape Me") != std::string::npos; }, kTimeout)) << stream(p);
  p.send("k");
  const std::vector<std::string> answers = {"Night Owl\r", std::string(e2e::kBoardNameUtf8) + "\r",
                                            "(555) 555-0100\r", "Zed & Mara\r", "ANSI\r", "Blue and grey\r",
                                            "\r", "The \x1b[Dend\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"};
  for (const std::string& answer : answers) {
    ASSERT_TRUE(p.settle(kQuietMs, kTimeout));
    p.send(answer);
  }
  ASSERT_TRUE(p.wait_for([&] { return stream(p).find("Storming yer way!") != std::string::npos; }, kTimeout))
      << stream(p);
  EXPECT_EQ(file("vexLart.req"), reqgen_test::request_file({"Night Owl", "Gr\x81ne H\x94hle", "(555) 555-0100",
                                                            "Zed & Mara", "ANSI", "Blue and grey", "", "The end"}));
  p.settle(kQuietMs, kTimeout);
  p.send("k");
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
}

// A second appgen.exe in the folder while the first holds VEXL.APP: it
// says so and ends at a key with status 3, the first one's answers intact.
TEST_F(WindowsPrograms, ASecondRunInAHeldFolderEndsWithStatusThree) {
  e2e::PtyProcess first(under_wine(APPGEN_EXE));
  ASSERT_NO_FATAL_FAILURE(to_the_personal_form(first));
  first.send("Ab c\r");
  ASSERT_TRUE(first.wait_for([&] { return file("VEXL.APP").ends_with("Ab c"); }, kTimeout)) << stream(first);
  const std::string held = file("VEXL.APP");
  e2e::PtyProcess second(under_wine(APPGEN_EXE));
  ASSERT_TRUE(second.wait_for([&] { return !second.bytes_received().empty(); }, kTimeout));
  ASSERT_TRUE(second.settle(kQuietMs, kTimeout));
  second.send(" ");
  const e2e::ExitStatus st = second.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(3)) << st.describe() << "\n" << stream(second);
  EXPECT_EQ(file("VEXL.APP"), held);
  EXPECT_TRUE(first.running());
}

// Ctrl-C: the answers entered so far stay in VEXL.APP, and the run ends
// with the status a shell shows for an interrupted program.
TEST_F(WindowsPrograms, CtrlCKeepsTheAnswers) {
  e2e::PtyProcess p(under_wine(APPGEN_EXE));
  ASSERT_NO_FATAL_FAILURE(to_the_personal_form(p));
  p.send("Ab c\rPrev\rReal");
  ASSERT_TRUE(p.wait_for([&] { return file("VEXL.APP").ends_with("Prev"); }, kTimeout)) << stream(p);
  ASSERT_TRUE(p.settle(kQuietMs, kTimeout));
  p.send("\x03");
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(130)) << st.describe();
  EXPECT_EQ(file("VEXL.APP"),
            "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
            "\r\n  \xAF     Present Handle:  Ab c"
            "\r\n  \xAF   Previous Handles:  Prev");
  EXPECT_FALSE(fs::exists(dir_ / "Ab_c_rip.app"));
}

// The door on Windows: a telnet drop file (a BBS's socket) is refused in
// one line with status 2, before any console is opened; the file is read
// through the same reader as on Linux, so a malformed one is told alike.
TEST_F(WindowsPrograms, ADoorOnASocketIsRefused) {
  struct Case {
    const char* what;
    std::string drop;
    std::string message;  // after "appgen: PATH: "
  };
  const std::string rest = "\r\n38400\r\nTest Board 1.0\r\n7\r\nAnn Example\r\nAnnie\r\n100\r\n60\r\n1\r\n1\r\n";
  const Case cases[] = {
      {"a telnet socket", "2\r\n40" + rest, "a caller on a socket: this build runs local doors only"},
      {"comm type 3", "3\r\n40" + rest, "line 1: comm type \"3\" is not 0 (local), 1 (serial) or 2 (telnet)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::write_file(dir_ / "door32.sys", c.drop);
    const e2e::DetachedResult r =
        e2e::run_without_terminal({WINE_BIN, APPGEN_EXE, "-D", "door32.sys"}, dir_.string(), kTimeout);
    EXPECT_TRUE(r.status.exited_with(2)) << r.status.describe();
    EXPECT_EQ(r.err, "appgen: door32.sys: " + c.message + "\r\n");  // standard error in text mode
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
