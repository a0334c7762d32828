// The harness itself, on small shell scripts: what a test reads back must be
// what the program wrote.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "pty_harness.h"

namespace {

e2e::Options shell(const std::string& script) {
  e2e::Options o;
  o.argv = {"/bin/sh", "-c", script};
  return o;
}

TEST(Harness, CellsColoursAndCursorAsLibvtermShowsThem) {
  // Row 2, column 3, counted from 1. The A uses palette colours 1 on 4, the next glyph direct RGB.
  // Octal 342 226 221 is U+2591 in UTF-8, and the sleep keeps the child alive while the screen is
  // read.
  e2e::PtyProcess p(shell("printf '\\033[2;3H\\033[31;44mA\\033[38;2;170;85;0;48;2;85;85;85m\\342\\226\\221"
                          "\\033[0m'; sleep 5"));
  // The shade is written last, so once it shows, the A before it is on the screen too.
  ASSERT_TRUE(p.wait_for([&] { return p.cell(2, 4).glyph == U'\u2591'; }, 5000)) << p.screen_text();
  const e2e::Cell a = p.cell(2, 3);
  EXPECT_EQ(a.glyph, U'A');
  EXPECT_EQ(a.fg_index, 1);
  EXPECT_EQ(a.bg_index, 4);
  const e2e::Cell shade = p.cell(2, 4);
  // A direct colour has no palette index, hence -1.
  EXPECT_EQ(shade.fg_index, -1);
  EXPECT_EQ(shade.fg, (e2e::Rgb{0xAA, 0x55, 0x00}));
  EXPECT_EQ(shade.bg, (e2e::Rgb{0x55, 0x55, 0x55}));
  // Two cells written from column 3 leave the cursor at 5.
  EXPECT_EQ(p.cursor(), (e2e::Position{2, 5}));
  EXPECT_EQ(p.row_text(2), "  A\u2591");
}

TEST(Harness, ExitStatusAndSignals) {
  e2e::PtyProcess ends(shell("exit 7"));
  EXPECT_TRUE(ends.wait_exit(5000).exited_with(7));

  // With exec, sleep takes over the shell's process, so the signal ends the very process being
  // waited for.
  e2e::PtyProcess sleeper(shell("exec sleep 30"));
  sleeper.pump(100);
  sleeper.kill(SIGTERM);
  const e2e::ExitStatus st = sleeper.wait_exit(5000);
  EXPECT_TRUE(st.signalled(SIGTERM)) << st.describe();
}

TEST(Harness, WindowSizeAndResize) {
  // A shell runs a trap only after its foreground command ends, so short sleeps let the new size
  // print promptly.
  e2e::Options o = shell("trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done");
  o.rows = 24;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for_text("24 80", 5000)) << p.screen_text();
  p.resize(30, 100);
  EXPECT_TRUE(p.wait_for_text("30 100", 5000)) << p.screen_text();
}

TEST(Harness, SttyGMatchesStty) {
  e2e::PtyProcess p(shell("stty -g; sleep 5"));
  ASSERT_TRUE(p.wait_for([&] { return p.bytes_received().find('\n') != std::string::npos; }, 5000));
  // The terminal's output processing turns the newline stty writes into CR LF.
  EXPECT_EQ(p.bytes_received(), p.stty_g() + "\r\n");
}

TEST(Harness, AnswersTerminalQueries) {
  // Device status report: libvterm answers ESC[0n, which must reach the child.
  e2e::PtyProcess p(shell("stty raw -echo; printf '\\033[5n'; r=$(dd bs=1 count=4 2>/dev/null); "
                          "[ \"$r\" = \"$(printf '\\033[0n')\" ] && printf answered; sleep 5"));
  // Raw mode lets dd read the four reply bytes without a newline; the word is printed only if they
  // match exactly.
  EXPECT_TRUE(p.wait_for_text("answered", 5000)) << p.screen_text();
}

TEST(Harness, EnvironmentAndRedirection) {
  // The form without a colon gives "unset" only when the variable is absent, not when it is empty.
  e2e::Options o = shell("printf '%s|%s|' \"$TERM\" \"${COLORTERM-unset}\"; read -r x; printf '%s' \"$x\"; sleep 5");
  char input[] = "/tmp/harness_stdin_XXXXXX";
  const int fd = ::mkstemp(input);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "from the file\n", 14), 14);
  ::close(fd);
  o.stdin_file = input;
  e2e::PtyProcess p(o);
  EXPECT_TRUE(p.wait_for_text("xterm-256color|unset|from the file", 5000)) << p.screen_text();
  ::unlink(input);

  e2e::Options t = shell("printf '%s' \"$COLORTERM\"; sleep 5");
  t.env["COLORTERM"] = "truecolor";
  e2e::PtyProcess q(t);
  EXPECT_TRUE(q.wait_for_text("truecolor", 5000)) << q.screen_text();
}

TEST(Harness, WithoutTerminal) {
  // Opening /dev/tty fails without a controlling terminal. The subshell contains that failure,
  // since a redirection error on the special builtin ":" may end the shell before the echo.
  const auto r = e2e::run_without_terminal({"/bin/sh", "-c", "(: </dev/tty) 2>/dev/null || echo none >&2; exit 4"});
  EXPECT_TRUE(r.status.exited_with(4)) << r.status.describe();
  EXPECT_NE(r.err.find("none"), std::string::npos) << r.err;
}

}  // namespace
