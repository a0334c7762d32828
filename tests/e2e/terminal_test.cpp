// The console on a real terminal: the demo program in a pseudo-terminal, as
// libvterm shows it. Colours, glyphs, the size notice, the terminal's
// settings at every kind of end, suspend and resume, no terminal at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "palette.h"
#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using e2e::kAnsiIndex;
using e2e::kVga;

// Where the demo draws CP437 byte g, and what a few of them must look like.
int glyph_row(int g) { return 19 + g / 64; }
// Together with glyph_row this lays the 256 bytes out as four rows of 64, rows 19 to 22, columns 1
// to 64. Byte 0xB0 is 176: row 19 + 176 / 64 = 21, column 1 + 176 % 64 = 49.
int glyph_column(int g) { return 1 + g % 64; }
struct GlyphCase {
  // An int and not a char, so that the failure message prints it as a hex number and values above
  // 0x7F stay positive in the sums for row and column.
  int byte;
  char32_t shown;
};
// Bytes from every part of the table: control codes that must show as pictures (0x08, 0x1B), both
// blanks (0x00 and 0xFF), letters, shades and line drawing.
constexpr GlyphCase kGlyphs[] = {
    {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x08, U'\u25D8'}, {0x1B, U'\u2190'},
    {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9B, U'\u00A2'},
    {0xAF, U'\u00BB'}, {0xB0, U'\u2591'}, {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'},
    {0xE1, U'\u00DF'}, {0xF0, U'\u2261'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
    {0xFF, U' '},
};

constexpr int kTimeout = 5000;

// GoogleTest builds a new fixture for each test, so each starts with an empty scratch directory. A
// test that runs the demo several times in a loop shares one directory between its rounds and has
// to remove the files it waits for.
class Terminal : public ::testing::Test {
 protected:

  // The default of 25 rows is just enough for the ordinary picture. Tests ask for fewer to get the
  // size notice, and the "vga" mode, which needs 30, finds itself five rows short.
  e2e::Options demo(std::vector<std::string> args = {}, int rows = 25) const {
    e2e::Options o;
    o.argv = {CONSOLE_DEMO_BIN};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.rows = rows;
    o.cwd = dir_;
    return o;
  }
  // The demo run by a shell that records the terminal's settings before
  // and after it, and its exit status as the shell sees it.
  e2e::Options demo_in_shell(const std::string& args, const std::string& setup = "") const {
    // The setup text runs before "before" is written, so settings it makes count as the user's
    // own; it must end in "; ". The status is written before "after", so a test that has seen
    // "after" filled can read all three files. The final sleep keeps the shell, and with it the
    // terminal, there for the checks.
    e2e::Options o;
    // The shell catches the keyboard's signals (its child gets them by
    // default) so that it lives on to report.
    o.argv = {"/bin/sh", "-c",
              "trap : INT QUIT TSTP; " + setup + "stty -g > before; " + CONSOLE_DEMO_BIN + " " + args +
                  "; echo $? > status; stty -g > after; sleep 30"};
    o.cwd = dir_;
    return o;
  }
  std::string file(const std::string& name) const { return scratch_.read(name); }
  bool wait_for_file(e2e::PtyProcess& p, const std::string& name) const {
    // Existence is not enough: the shell's redirection creates the file empty before the command
    // writes to it.
    return p.wait_for([&] { return fs::exists(dir_ / name) && !file(name).empty(); }, kTimeout);
  }
  static bool picture_shown(const e2e::PtyProcess& p) {
    // Looks at the first row and the prompt near the bottom, so a half-drawn screen does not pass.
    // The prompt is matched only as a prefix (rfind from position 0), since text may follow it on
    // the same row.
    return p.row_text(1) == "console demo" && p.row_text(24).rfind("Press a key:", 0) == 0;
  }
  static bool wait_for_picture(e2e::PtyProcess& p) {
    return p.wait_for([&] { return picture_shown(p); }, kTimeout);
  }

  // Must stay declared before dir_: members are initialised in this order, and dir_ is bound to
  // what scratch_.path() returns.
  test_support::ScratchDir scratch_{"console_e2e"};
  const fs::path& dir_ = scratch_.path();
};

// --- What the terminal shows ------------------------------------------------------

TEST_F(Terminal, TruecolorShowsTheExactVgaPalette) {
  e2e::Options o = demo();
  o.env["COLORTERM"] = "truecolor";
  e2e::PtyProcess p(o);
  ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
  // The demo draws an 'f' for each pair of colours: foreground f in row 2 + f, background b in
  // column 1 + 5 * b. Bright white on light grey, f = 15 and b = 7, is at row 17, column 36.
  // Backgrounds stop at 7 because the attribute's top bit means blink here.
  for (int f = 0; f < 16; ++f) {
    for (int b = 0; b < 8; ++b) {
      const e2e::Cell c = p.cell(2 + f, 1 + 5 * b);
      // Makes sure the cell read is one of the table's, so that the colour checks below are not
      // made on a blank.
      EXPECT_EQ(c.glyph, U'f');
      EXPECT_EQ(c.fg, kVga[static_cast<std::size_t>(f)])
          << "fg " << f << " on " << b << ": " << e2e::to_string(c.fg);
      EXPECT_EQ(c.bg, kVga[static_cast<std::size_t>(b)])
          << "bg " << b << " under " << f << ": " << e2e::to_string(c.bg);
    }
  }
  const e2e::Cell title = p.cell(1, 1);
  EXPECT_EQ(title.fg, kVga[15]);
  EXPECT_EQ(title.bg, kVga[1]);
  const e2e::Cell blink = p.cell(23, 1);
  EXPECT_EQ(blink.glyph, U'B');
  EXPECT_TRUE(blink.blink);
  EXPECT_EQ(blink.fg, kVga[4]);
  EXPECT_EQ(blink.bg, kVga[2]);
}

TEST_F(Terminal, SixteenColoursInAnsiOrder) {
  for (const char* colorterm : {"", "yes"}) {  // neither announces 24-bit colour
    e2e::Options o = demo();
    // The empty string stands for a run in which the test sets no COLORTERM at all.
    if (*colorterm != '\0') o.env["COLORTERM"] = colorterm;
    e2e::PtyProcess p(o);
    ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
    for (int f = 0; f < 16; ++f) {
      for (int b = 0; b < 8; ++b) {
        const e2e::Cell c = p.cell(2 + f, 1 + 5 * b);
        // The demo counts colours in VGA order, where blue is 1 and red is 4; ANSI has them the
        // other way round. kAnsiIndex translates, so the table is checked colour by colour.
        EXPECT_EQ(c.fg_index, kAnsiIndex[static_cast<std::size_t>(f)]) << "fg " << f << " on " << b;
        EXPECT_EQ(c.bg_index, kAnsiIndex[static_cast<std::size_t>(b)]) << "bg " << b << " under " << f;
        EXPECT_FALSE(c.bold);  // bright colours are colours, not bold
      }
    }
    const e2e::Cell blink = p.cell(23, 1);
    EXPECT_TRUE(blink.blink);
    // The same red on green as in the truecolor test: VGA 4 becomes ANSI 1, while green is 2 in
    // both orders.
    EXPECT_EQ(blink.fg_index, 1);
    EXPECT_EQ(blink.bg_index, 2);
  }
}

TEST_F(Terminal, IceColoursShowBlinkAsBrightBackground) {
  for (const bool truecolor : {false, true}) {
    e2e::Options o = demo({"ice"});
    // The other value that must turn on 24-bit colour, besides the "truecolor" used above.
    if (truecolor) o.env["COLORTERM"] = "24bit";
    e2e::PtyProcess p(o);
    ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
    const e2e::Cell c = p.cell(23, 1);
    EXPECT_FALSE(c.blink);
    if (truecolor) {
      // The blink bit adds 8 to the background: green, 2, becomes bright green, 10. That number is
      // the same in VGA and in ANSI order, so both branches expect 10.
      EXPECT_EQ(c.bg, kVga[10]) << e2e::to_string(c.bg);
    } else {
      EXPECT_EQ(c.bg_index, 10);
    }
  }
}

TEST_F(Terminal, Cp437GlyphsAsUnicode) {
  e2e::PtyProcess p(demo());
  ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
  for (const GlyphCase& g : kGlyphs) {
    // Compared as plain numbers, so that a mismatch prints code points whatever the terminal
    // running the tests can show.
    EXPECT_EQ(static_cast<std::uint32_t>(p.cell(glyph_row(g.byte), glyph_column(g.byte)).glyph),
              static_cast<std::uint32_t>(g.shown))
        << "byte 0x" << std::hex << g.byte;
  }
}

TEST_F(Terminal, Cp437LocaleGetsTheBytesAndNoControls) {
  // A CP437 locale of the test's own (LOCPATH), where the system can make one.
  const fs::path locales = dir_ / "locales";
  fs::create_directories(locales);
  const std::string make = "localedef -i C -f IBM437 " + (locales / "C.IBM437").string() + " >/dev/null 2>&1";
  // The exit status is ignored on purpose: localedef can return non-zero and still have written
  // its files. Whether LC_CTYPE exists decides.
  [[maybe_unused]] const int made = std::system(make.c_str());
  if (!fs::exists(locales / "C.IBM437" / "LC_CTYPE")) {
    // The test command installs what localedef needs; CI must not skip this.
    if (std::getenv("CI") != nullptr) FAIL() << "cannot make a CP437 locale (Debian: locales)";
    GTEST_SKIP() << "cannot make a CP437 locale here";
  }
  e2e::Options o = demo();
  o.env["LOCPATH"] = locales.string();
  // LC_ALL overrides LANG and the single LC_ variables, so nothing inherited can bring UTF-8 back.
  o.env["LC_ALL"] = "C.IBM437";
  e2e::PtyProcess p(o);
  // This test reads the raw bytes and not the screen, because lone bytes such as 0xB0 are not
  // valid UTF-8.
  ASSERT_TRUE(p.wait_for([&] { return p.bytes_received().find("Press a key") != std::string::npos; }, kTimeout));
  p.settle();
  const std::string& bytes = p.bytes_received();
  EXPECT_NE(bytes.find("\xB0\xB1\xB2"), std::string::npos) << "the shades as CP437 bytes";
  // These three bytes are U+2591, the light shade, in UTF-8; the same glyph has to arrive as the
  // single byte 0xB0.
  EXPECT_EQ(bytes.find("\xE2\x96\x91"), std::string::npos) << "no UTF-8";
  for (const char ch : bytes) {
    // Where char is signed, 0x9B would be negative and count as less than 0x20, so the byte is
    // made unsigned before it is compared.
    const auto b = static_cast<unsigned char>(ch);
    // Only ESC, CR and LF may pass, as the output itself needs them. The demo's glyph table holds
    // every byte value, so the others must be replaced before they are sent: a terminal may act on
    // 0x7F as DEL and on 0x9B as a one-byte CSI.
    EXPECT_FALSE((b < 0x20 && b != 0x1B && b != '\r' && b != '\n') || b == 0x7F || b == 0x9B) << "control byte " << int(b);
  }
  // Keys come as CP437 too: 0x9A is U-umlaut.
  p.send("\x9A");
  EXPECT_TRUE(p.wait_for([&] { return p.bytes_received().find("key=154") != std::string::npos; }, kTimeout));
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

TEST_F(Terminal, CursorAndBeepsAtTheEndOfAFrame) {
  e2e::PtyProcess p(demo({"beep"}));
  ASSERT_TRUE(p.wait_for([&] { return picture_shown(p) && p.bells() == 3; }, kTimeout)) << p.bells();
  EXPECT_EQ(p.cursor(), (e2e::Position{24, 14}));
  EXPECT_TRUE(p.cursor_visible());
  // Nothing but what the frame needs: no alternate screen, and no query
  // but the device attributes' before the window may be asked to grow.
  const std::string& bytes = p.bytes_received();
  EXPECT_EQ(bytes.find("\x1b[?1049h"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[>c\x1b[c"), 0u);
  EXPECT_EQ(bytes.find("\x1b[c", 9), std::string::npos);
  p.send("q");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

TEST_F(Terminal, KeysComeFromTheTerminalWhateverStandardInputIs) {
  e2e::Options o = demo();
  // Reading /dev/null gives end of file at once, so the key can only reach the demo if it reads
  // the terminal itself.
  o.stdin_file = "/dev/null";
  e2e::PtyProcess p(o);
  ASSERT_TRUE(wait_for_picture(p));
  p.send("x");
  ASSERT_TRUE(p.wait_for_text("key=120", kTimeout)) << p.screen_text();
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

TEST_F(Terminal, PollingFindsAKeyWithoutWaiting) {
  e2e::PtyProcess p(demo({"poll"}));
  ASSERT_TRUE(wait_for_picture(p));
  // Leaves the demo polling for a while with no key there, so that finding none is exercised
  // before the key is sent.
  p.pump(50);
  p.send("p");
  ASSERT_TRUE(p.wait_for_text("polled=112", kTimeout)) << p.screen_text();
  p.send("x");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

TEST_F(Terminal, StandardOutputElsewhereGetsTheBytes) {
  e2e::Options o = demo({"stdout"});
  o.stdout_file = (dir_ / "out").string();
  e2e::PtyProcess p(o);
  ASSERT_TRUE(wait_for_picture(p));
  p.send("x");
  ASSERT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  // The picture's own blinking text goes the same way.
  EXPECT_EQ(file("out"), "\x1b[5;31;42mBLINK\x1b[0mplain\r\n\x1b[31mred\x1b[0mafter");
}

TEST_F(Terminal, StandardOutputIntoAClosedPipeIsIgnored) {
  e2e::Options o;
  // "true" exits without reading, which leaves the pipe with no reader. The status is written
  // inside the parentheses because the pipeline as a whole reports that of "true".
  o.argv = {"/bin/sh", "-c", std::string("(") + CONSOLE_DEMO_BIN + " stdout; echo $? > status) | true; sleep 30"};
  o.cwd = dir_;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
  p.pump(100);  // the reader is gone by now
  p.send("x");
  ASSERT_TRUE(wait_for_file(p, "status"));
  // A demo killed by SIGPIPE would give 128 + 13 = 141 here.
  EXPECT_EQ(file("status"), "0\n");
}

TEST_F(Terminal, StandardOutputOnTheTerminalIsPlayedOntoTheScreen) {
  e2e::PtyProcess p(demo({"stdout"}));
  ASSERT_TRUE(p.wait_for_text("red", kTimeout)) << p.screen_text();
  // The bytes are played from the cursor's place after the prompt: "plain" lands there, then CR LF
  // moves on to row 25, where "red" begins in column 1.
  EXPECT_EQ(p.row_text(24), "Press a key: plain");
  const e2e::Cell r = p.cell(25, 1);
  EXPECT_EQ(r.glyph, U'r');
  EXPECT_EQ(r.fg_index, 1);
}

// --- The window's size ------------------------------------------------------------

TEST_F(Terminal, TooSmallANoticeThenTheScreenOnceLargeEnough) {
  e2e::PtyProcess p(demo({"line"}, 24));
  ASSERT_TRUE(p.wait_for(
      [&] {
        return p.row_text(1) == "This program needs a terminal of 80 x 25; this one is 80 x 24." &&
               p.row_text(2) == "Please enlarge the window.";
      },
      kTimeout))
      << p.screen_text();
  // Keys typed meanwhile are kept for the program.
  p.send("abc\r");
  // Time enough for a demo that wrongly took the keys to show its line, which the next check would
  // then find.
  p.pump(200);
  EXPECT_EQ(p.screen_text().find("line="), std::string::npos);
  p.resize(25, 80);
  ASSERT_TRUE(p.wait_for_text("line=abc", kTimeout)) << p.screen_text();
  EXPECT_TRUE(picture_shown(p)) << p.screen_text();
  EXPECT_EQ(p.screen_text().find("enlarge"), std::string::npos);
  p.send("x");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

TEST_F(Terminal, TooNarrowAndTheVgaModeNeedThirtyRows) {
  // 25 rows are enough here, so the one missing column alone must bring the notice.
  e2e::Options narrow = demo();
  narrow.cols = 79;
  e2e::PtyProcess n(narrow);
  EXPECT_TRUE(n.wait_for_text("this one is 79 x 25.", kTimeout)) << n.screen_text();

  e2e::PtyProcess v(demo({"vga"}));
  ASSERT_TRUE(v.wait_for_text("needs a terminal of 80 x 30; this one is 80 x 25", kTimeout)) << v.screen_text();
  v.resize(30, 80);
  ASSERT_TRUE(v.wait_for([&] { return v.row_text(30) == "bottom"; }, kTimeout)) << v.screen_text();
  EXPECT_EQ(v.row_text(1), "console demo");
}

// A terminal that acts on the window-size request takes the rows the screen
// needs before any notice, and is put back as it was at every end.
TEST_F(Terminal, AWindowThatTakesTheSizeAskedForIsPutBackAtEveryEnd) {
  struct End {
    const char* what;
    std::string keys;  // what ends the demo
    bool signalled;
  };
  const End ends[] = {{"a key", "x", false}, {"Ctrl-C", "\x03", true}};
  for (const End& end : ends) {
    e2e::Options o = demo({"vga"});
    o.honours_window_size = true;
    e2e::PtyProcess p(o);
    // rows() is tested first, so row 30 is only read once the window has it.
    ASSERT_TRUE(p.wait_for([&] { return p.rows() >= 30 && p.row_text(30) == "bottom"; }, kTimeout))
        << end.what << p.screen_text();
    EXPECT_EQ(p.rows(), 30) << end.what;
    // The xterm request CSI 8 ; rows ; columns t, here for 30 rows of 80 columns.
    EXPECT_NE(p.bytes_received().find("\x1b[8;30;80t"), std::string::npos) << end.what;
    p.send(end.keys);
    const e2e::ExitStatus status = p.wait_exit(kTimeout);
    EXPECT_TRUE(end.signalled ? status.signalled(SIGINT) : status.exited_with(0)) << end.what;
    // The request that puts the window back may still be unread when the process has ended; this
    // lets the harness take it in and act on it.
    p.pump(100);
    EXPECT_EQ(p.rows(), 25) << end.what << ": the window as found";
    EXPECT_EQ(p.bytes_received().find("This program needs"), std::string::npos) << end.what;
  }
}

// Ctrl-Z gives the shell the window as it was found; fg asks for the rows
// again.
TEST_F(Terminal, CtrlZPutsTheWindowBackAndFgAsksAgain) {
  e2e::Options o;
  // "set -m" turns on job control, which a shell run with -c does not have by itself. The file
  // "suspended" is written only once the demo has stopped, and "read x" then holds the shell until
  // the test wants the fg.
  o.argv = {"/bin/sh", "-c",
            std::string("set -m; ") + CONSOLE_DEMO_BIN + " vga; echo suspended > suspended; read x; fg; sleep 30"};
  o.cwd = dir_;
  o.honours_window_size = true;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return p.rows() >= 30 && p.row_text(30) == "bottom"; }, kTimeout)) << p.screen_text();
  p.settle();
  p.send("\x1a");
  ASSERT_TRUE(wait_for_file(p, "suspended")) << p.screen_text();
  p.pump(100);
  EXPECT_EQ(p.rows(), 25);
  p.send("\n");  // the shell's read, then fg
  // The window was seen at 25 rows just above, so 30 rows now mean that the size was asked for a
  // second time.
  ASSERT_TRUE(p.wait_for([&] { return p.rows() >= 30 && p.row_text(30) == "bottom"; }, kTimeout)) << p.screen_text();
  EXPECT_EQ(p.row_text(1), "console demo");
}

// Where the request is ignored, the notice as before, with the door's line
// only for a door (the sysop's idle setting marks a stdio door).
TEST_F(Terminal, AWindowThatIgnoresTheRequestGetsTheNoticeWordedForWhoeverSeesIt) {
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> env;
    std::string third_row;
  };
  const Case cases[] = {
      {"a terminal of its own", {}, ""},
      {"a stdio door", {{"VEXL_IDLE_MINUTES", "30"}}, "In a BBS door: the sysop sets the door's terminal to 80 x 30."},
  };
  for (const Case& c : cases) {
    e2e::Options o = demo({"vga"});
    // Replaces the whole map; demo() puts nothing in it, so nothing is lost.
    o.env = c.env;
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for_text("needs a terminal of 80 x 30; this one is 80 x 25.", kTimeout)) << c.what;
    // For the case without a door an empty third row is expected, which means something only after
    // the output has come to rest.
    p.settle(200);
    EXPECT_EQ(p.row_text(2), "Please enlarge the window.") << c.what;
    EXPECT_EQ(p.row_text(3), c.third_row) << c.what;
    EXPECT_NE(p.bytes_received().find("\x1b[8;30;80t"), std::string::npos) << c.what << ": asked first";
    EXPECT_EQ(p.rows(), 25);
    p.send("\x03");
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGINT)) << c.what;
  }
}

// The sysop's VEXL_WINDOW_REQUEST=off: no request and no question before
// it; the notice at once.
TEST_F(Terminal, TheWindowRequestTurnedOffAsksNothingAndShowsTheNotice) {
  e2e::Options o = demo({"vga"});
  o.env = {{"VEXL_WINDOW_REQUEST", "off"}};
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for_text("needs a terminal of 80 x 30; this one is 80 x 25.", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.bytes_received().find("\x1b[8;"), std::string::npos);
  EXPECT_EQ(p.bytes_received().find("\x1b[>c"), std::string::npos);
  p.send("\x03");
  EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGINT));
}

TEST_F(Terminal, StopSignalsWorkWhileTheNoticeShows) {
  e2e::PtyProcess p(demo({}, 20));
  ASSERT_TRUE(p.wait_for_text("enlarge", kTimeout));
  p.send("\x03");
  EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGINT));
}

TEST_F(Terminal, AResizeRedrawsTheWholeScreen) {
  e2e::PtyProcess p(demo());
  ASSERT_TRUE(wait_for_picture(p));
  p.settle();
  // Searching from this offset keeps the clear-screen sequence of the first drawing from passing
  // for the redraw.
  const std::size_t before = p.bytes_received().size();
  p.resize(30, 100);
  ASSERT_TRUE(p.wait_for([&] { return p.bytes_received().find("\x1b[2J", before) != std::string::npos; }, kTimeout));
  p.settle();
  EXPECT_TRUE(picture_shown(p)) << p.screen_text();
  EXPECT_EQ(p.cell(2 + 15, 1 + 5 * 7).glyph, U'f');
}

// --- Every kind of end leaves the terminal as it was -----------------------------

TEST_F(Terminal, NormalEndRestoresTheSettingsAndStatus) {
  // Settings of the user's own, not the defaults, must come back.
  e2e::PtyProcess p(demo_in_shell("status 7", "stty -ixon intr ^X erase ^H; "));
  ASSERT_TRUE(wait_for_picture(p)) << p.screen_text();
  const std::string raw = p.stty_g();
  p.send("q");
  ASSERT_TRUE(wait_for_file(p, "after")) << p.screen_text();
  EXPECT_EQ(file("after"), file("before"));
  // Shows that the demo did change the settings; otherwise "after" equal to "before" would prove
  // nothing. The newline is the one stty writes at the end of its line in the file.
  EXPECT_NE(raw + "\n", file("before"));
  EXPECT_EQ(file("status"), "7\n");
  EXPECT_TRUE(p.cursor_visible());
}

TEST_F(Terminal, RawModeKeepsTheSignalKeys) {
  e2e::PtyProcess p(demo());
  ASSERT_TRUE(wait_for_picture(p));
  // lflag is the fourth field of stty -g.
  std::string g = p.stty_g();
  std::vector<std::string> fields;
  std::stringstream ss(g);
  for (std::string f; std::getline(ss, f, ':');) fields.push_back(f);
  ASSERT_GT(fields.size(), 4u);
  // stty -g prints hexadecimal fields separated by colons: the input, output, control and local
  // flags, then the control characters.
  const unsigned long iflag = std::stoul(fields[0], nullptr, 16);
  const unsigned long lflag = std::stoul(fields[3], nullptr, 16);
  EXPECT_NE(lflag & ISIG, 0u);
  EXPECT_EQ(lflag & (ICANON | ECHO), 0u);
  // With IXON off Ctrl-S and Ctrl-Q arrive as keys, and with ICRNL off Enter stays a carriage
  // return.
  EXPECT_EQ(iflag & (IXON | ICRNL), 0u);
  // The control characters start at the fifth field, in the order of c_cc. A minimum of 1 and a
  // time of 0 make a read block until one byte is there.
  EXPECT_EQ(fields[4 + VMIN], "1");
  EXPECT_EQ(fields[4 + VTIME], "0");
}

TEST_F(Terminal, CtrlCAndSigtermEndAsTheSignalWouldWithTheSettingsRestored) {
  for (const bool ctrl_c : {true, false}) {
    const char* what = ctrl_c ? "Ctrl-C" : "SIGTERM";
    // Both rounds use the same directory; a leftover "after" would end the second round's wait
    // before its demo had run.
    for (const char* name : {"before", "after", "status"}) fs::remove(dir_ / name);
    e2e::PtyProcess p(demo_in_shell(""));
    ASSERT_TRUE(wait_for_picture(p)) << what << "\n" << p.screen_text();
    if (ctrl_c) {
      p.send("\x03");
    } else {
      // The harness's own child is the shell, so the signal has to be sent to the demo below it.
      const std::vector<pid_t> demo = p.children();  // the shell's one command
      ASSERT_EQ(demo.size(), 1u);
      ::kill(demo[0], SIGTERM);
    }
    ASSERT_TRUE(wait_for_file(p, "after")) << what << "\n" << p.screen_text();
    // A shell reports death by a signal as 128 plus its number: 2 for SIGINT, 15 for SIGTERM.
    EXPECT_EQ(file("status"), ctrl_c ? "130\n" : "143\n") << what;
    EXPECT_EQ(file("after"), file("before")) << what;
    EXPECT_TRUE(p.cursor_visible()) << what;
    // (After SIGTERM the shell's "Terminated" scrolls the screen by a row.)
    if (ctrl_c) {
      EXPECT_TRUE(picture_shown(p)) << "the last screen stays\n" << p.screen_text();
    }
  }
}

TEST_F(Terminal, StopSignalsRunTheCleanUpAndEndAsTheSignalWould) {
  // Set in the test process itself, since the demos started from it inherit the limit.
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT would dump core
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    fs::remove(dir_ / "cleaned");
    e2e::PtyProcess p(demo({"cleanup", (dir_ / "cleaned").string()}));
    ASSERT_TRUE(wait_for_picture(p));
    const std::string raw = p.stty_g();
    p.kill(sig);
    const e2e::ExitStatus st = p.wait_exit(kTimeout);
    EXPECT_TRUE(st.signalled(sig)) << "signal " << sig << ": " << st.describe();
    EXPECT_EQ(file("cleaned"), "cleaned up\n") << "signal " << sig;
    // No shell recorded the earlier settings here, so the check is only that they are no longer
    // the raw ones.
    EXPECT_NE(p.stty_g(), raw) << "signal " << sig << ": still raw";
    EXPECT_TRUE(p.cursor_visible());
  }
}

TEST_F(Terminal, CrashAndEscapingExceptionRestoreTheTerminal) {
  for (const char* mode : {"crash", "throw"}) {
    fs::remove(dir_ / "after");
    e2e::PtyProcess p(demo_in_shell(mode, "ulimit -c 0; "));
    ASSERT_TRUE(wait_for_file(p, "after")) << mode << "\n" << p.screen_text();
    EXPECT_EQ(file("after"), file("before")) << mode;
    // 128 + 11 for SIGSEGV, and 128 + 6 for the SIGABRT with which std::terminate ends a program
    // after an uncaught exception.
    EXPECT_EQ(file("status"), mode == std::string("crash") ? "139\n" : "134\n") << mode;
    EXPECT_TRUE(p.cursor_visible()) << mode;
    const std::string& bytes = p.bytes_received();
    // The sequence that turns autowrap on again, which the shell needs for its long lines.
    EXPECT_NE(bytes.rfind("\x1b[?7h"), std::string::npos) << mode;
  }
}

// xterm's bracketed paste and a grey cursor (which shows on the programs'
// black where a terminal draws it in its own foreground) for the run, both
// put back at every end; a CP437 terminal and a door get neither.
TEST_F(Terminal, PasteModeAndTheCursorsColourForTheRunAndPutBackAtEveryEnd) {
  const std::string paste_on = "\x1b[?2004h", paste_off = "\x1b[?2004l";
  const std::string grey = "\x1b]12;#aaaaaa\x1b\\", cursor_reset = "\x1b]112\x1b\\";
  struct Case {
    const char* what;
    std::string args;  // the demo's
    std::string keys;  // what ends it ("": it ends by itself)
    std::map<std::string, std::optional<std::string>> env;
    bool modes;
  };
  const Case cases[] = {
      {"a normal end", "", "q", {}, true},
      {"Ctrl-C", "", "\x03", {}, true},
      {"a crash", "crash", "", {}, true},
      {"an escaping exception", "throw", "", {}, true},
      {"a CP437 terminal", "", "q", {{"VEXL_CHARSET", "cp437"}}, false},
      {"a stdio door", "", "q", {{"VEXL_IDLE_MINUTES", "30"}}, false},
  };
  for (const Case& c : cases) {
    for (const char* name : {"before", "after", "status"}) fs::remove(dir_ / name);
    e2e::Options o = demo_in_shell(c.args, "ulimit -c 0; ");
    o.env = c.env;
    e2e::PtyProcess p(o);
    if (!c.keys.empty()) {
      ASSERT_TRUE(wait_for_picture(p)) << c.what << "\n" << p.screen_text();
      p.send(c.keys);
    }
    ASSERT_TRUE(wait_for_file(p, "after")) << c.what << "\n" << p.screen_text();
    const std::string& bytes = p.bytes_received();
    if (!c.modes) {
      for (const std::string& mode : {paste_on, paste_off, grey, cursor_reset})
        EXPECT_EQ(bytes.find(mode), std::string::npos) << c.what;
      continue;
    }
    const std::size_t on = bytes.find(paste_on), set = bytes.find(grey), first_frame = bytes.find("\x1b[2J");
    ASSERT_NE(on, std::string::npos) << c.what;
    ASSERT_NE(set, std::string::npos) << c.what;
    EXPECT_LT(std::max(on, set), first_frame) << c.what << ": set before the screen is drawn";
    EXPECT_GT(bytes.rfind(paste_off), bytes.rfind(paste_on)) << c.what;
    EXPECT_GT(bytes.rfind(cursor_reset), bytes.rfind(grey)) << c.what;
  }
}

TEST_F(Terminal, TheShellPromptStartsOnAFreshLineBelowTheScreen) {
  struct Case {
    const char* mode;
    int rows;
    e2e::Position end;
    // Lines pushed off the top. With row 25 written, a window of 30 rows has room for the prompt
    // in row 26; one of 25 must scroll by one and puts it in row 25. When row 24 is the lowest,
    // row 25 is free and nothing scrolls.
    int scrolled;
  };
  // "key" writes row 25; "status" leaves row 24 the lowest.
  for (const Case& c : {Case{"key", 30, {26, 1}, 0}, Case{"key", 25, {25, 1}, 1}, Case{"status", 25, {25, 1}, 0}}) {
    e2e::PtyProcess p(demo({c.mode}, c.rows));
    ASSERT_TRUE(wait_for_picture(p));
    p.send("x");
    ASSERT_TRUE(p.wait_exit(kTimeout).exited) << c.mode;
    EXPECT_EQ(p.cursor(), c.end) << c.mode << " in " << c.rows << " rows";
    EXPECT_EQ(p.lines_scrolled_off(), c.scrolled) << c.mode << " in " << c.rows << " rows";
    EXPECT_EQ(p.cell(c.end.row, 1).glyph, U' ');
  }
}

TEST_F(Terminal, CtrlZSuspendsRestoredAndFgRedraws) {
  // A shell with job control, as at a prompt (a program whose process group
  // has no parent in the session could not be stopped by Ctrl-Z at all).
  e2e::Options o;
  o.argv = {"/bin/sh", "-c",
            std::string("set -m; stty -g > before; ") + CONSOLE_DEMO_BIN +
                "; echo $? > suspended; stty -g > while_suspended; read x; fg; echo $? > status; "
                "stty -g > after; sleep 30"};
  o.cwd = dir_;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(wait_for_picture(p));
  p.settle();
  const std::string raw = p.stty_g();
  p.send("\x1a");
  ASSERT_TRUE(wait_for_file(p, "while_suspended")) << p.screen_text();
  // The shell reports a stopped job like a killed one. The number is worked out from SIGTSTP
  // because it differs between systems.
  EXPECT_EQ(file("suspended"), std::to_string(128 + SIGTSTP) + "\n");
  EXPECT_EQ(file("while_suspended"), file("before"));
  EXPECT_TRUE(p.cursor_visible());
  // Autowrap: on for the shell while suspended, off again once resumed.
  const auto autowrap_on = [&p](std::size_t to) {
    // Whichever of the two sequences was sent last within the first "to" bytes decides; if neither
    // was sent the answer is no.
    const std::string bytes = p.bytes_received().substr(0, to);
    const std::size_t on = bytes.rfind("\x1b[?7h"), off = bytes.rfind("\x1b[?7l");
    return on != std::string::npos && (off == std::string::npos || on > off);
  };
  // Taken while the demo is stopped, so what follows this offset comes from the shell or from the
  // resumed demo.
  const std::size_t before = p.bytes_received().size();
  EXPECT_TRUE(autowrap_on(before));
  p.send("\n");  // the shell's read, then fg
  ASSERT_TRUE(p.wait_for([&] { return p.bytes_received().find("\x1b[2J", before) != std::string::npos; }, kTimeout));
  p.settle();
  EXPECT_TRUE(picture_shown(p)) << p.screen_text();
  EXPECT_FALSE(autowrap_on(p.bytes_received().size()));
  EXPECT_EQ(p.stty_g(), raw);
  p.send("x");
  ASSERT_TRUE(wait_for_file(p, "after"));
  EXPECT_EQ(file("status"), "0\n");
  EXPECT_EQ(file("after"), file("before"));
}

TEST_F(Terminal, AStopWhileNoWaitRunsStillEndsAsTheSignalWould) {
  e2e::PtyProcess p(demo({"late-stop"}));
  // The test sends neither key nor signal: in this mode the demo comes to its end by itself.
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.signalled(SIGTERM)) << st.describe();
  EXPECT_TRUE(p.cursor_visible());
}

TEST_F(Terminal, StoppedAndContinuedFromOutsideRedrawsInRawMode) {
  e2e::PtyProcess p(demo());
  ASSERT_TRUE(wait_for_picture(p));
  p.settle();
  const std::string raw = p.stty_g();
  // SIGSTOP cannot be caught, so unlike with Ctrl-Z the demo has no chance to restore the terminal
  // first; all the repair has to happen when it continues.
  p.kill(SIGSTOP);
  ASSERT_TRUE(p.wait_for([&] { return p.stopped(); }, kTimeout));
  // Meanwhile something else puts the terminal back to cooked mode.
  ASSERT_EQ(std::system(("stty sane < /proc/" + std::to_string(p.pid()) + "/fd/0").c_str()), 0);
  // Without a real change here, finding the raw settings again at the end would show nothing.
  ASSERT_NE(p.stty_g(), raw);
  const std::size_t before = p.bytes_received().size();
  p.kill(SIGCONT);
  ASSERT_TRUE(p.wait_for([&] { return p.bytes_received().find("\x1b[2J", before) != std::string::npos; }, kTimeout));
  p.settle();
  EXPECT_TRUE(picture_shown(p)) << p.screen_text();
  EXPECT_EQ(p.stty_g(), raw);
  p.send("x");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}

// --- No terminal at all -----------------------------------------------------------

TEST_F(Terminal, WithoutATerminalOneLineAndStatusOne) {
  const e2e::DetachedResult r = e2e::run_without_terminal({CONSOLE_DEMO_BIN}, dir_.string());
  EXPECT_TRUE(r.status.exited_with(1)) << r.status.describe();
  EXPECT_EQ(r.err.rfind("console_demo: no terminal: ", 0), 0u) << r.err;
  // The first newline is also the last character, so there is exactly one line. An empty text
  // would pass this check, since npos equals size() - 1 for size 0, but it fails the one above.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
