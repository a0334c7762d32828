// The screen files: what show_ansi_file passes to standard output, and the
// key it waits for.
#include "appgen_test_support.h"

namespace appgen_test {
namespace {

// show_ansi_file on its own, with standard output elsewhere and one key typed.
struct Shown {
  std::string stdout_bytes;
  // Set when show_ansi_file returns, so it stays false if the script runs dry inside it.
  bool waited_for_the_key = false;
  // True when exactly one key was taken: the next read must find none left.
  bool took_only_that_key = false;
};

// One key is typed, then read_key asks for another. If show_ansi_file took none, read_key gets the
// "k" and nothing is thrown; if it wanted two, the throw comes before waited_for_the_key is set.
// Both leave took_only_that_key false.
Shown show(const char* name) {
  Shown shown;
  console::VirtualDevice dev;
  dev.redirect_stdout();
  dev.type("k");
  console::Session session(dev);
  try {
    appgen::show_ansi_file(name);
    shown.waited_for_the_key = true;
    console::read_key();
  } catch (const console::VirtualDevice::ScriptExhausted&) {
    shown.took_only_that_key = shown.waited_for_the_key;
  }
  shown.stdout_bytes = dev.stdout_bytes();
  return shown;
}

TEST_F(AppgenTest, ScreenFilesReachStandardOutputTransformed) {
  // The 253 bytes that must pass unchanged, NUL and the high half included; CR, LF and 0x1A have
  // cases of their own.
  std::string every_other_byte;
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != 0x1A) every_other_byte += static_cast<char>(b);
  const std::string long_line(10'000, '\xDB');
  std::string many_lines, many_lines_out;
  for (int i = 0; i < 5000; ++i) {
    many_lines += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
    many_lines_out += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
  }
  // 128 bytes in all, placed after an end-of-text mark, so none of them may appear in the output.
  const std::string sauce = "SAUCE00" + std::string(121, 'S');
  struct Case {
    const char* what;
    std::string file;
    std::string out;
  };
  // Literals are split after \x1a because a following "b" or "a" would be read as more hex digits.
  // The 4095 a's make the CR byte 4096 and the LF byte 4097, so a reader working in blocks of 4096
  // meets them in separate reads.
  const std::vector<Case> cases = {
      {"CR LF ends", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"bare LF ends", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"bare CR dropped", "ab\rcd\r\r\n", "abcd\r\n"},
      {"end-of-text mark", "art\r\n\x1b[0m\x1a" + sauce, "art\r\n\x1b[0m"},
      {"only the first mark counts", "a\x1a" "b\x1a" "c", "a"},
      {"mark first", "\x1a" "after", ""},
      {"every other byte unchanged", every_other_byte, every_other_byte},
      {"a line of 10,000 bytes", long_line, long_line},
      {"many lines", many_lines, many_lines_out},
      {"CR and LF apart across a read", std::string(4095, 'a') + "\r\nz", std::string(4095, 'a') + "\r\nz"},
      {"mark after the first read", std::string(5000, 'b') + "\x1a" + sauce, std::string(5000, 'b')},
      {"no line end at the end", "last", "last"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("screen.ans", c.file);
    const Shown shown = show("screen.ans");
    EXPECT_EQ(shown.stdout_bytes, c.out);
    EXPECT_TRUE(shown.took_only_that_key);
  }
}

TEST_F(AppgenTest, AMissingScreenFileShowsNothingButStillWaitsForAKey) {
  const Shown shown = show("missing.ans");
  EXPECT_EQ(shown.stdout_bytes, "");
  EXPECT_TRUE(shown.took_only_that_key);

  // With no key typed the throw must come out of show_ansi_file itself, which shows that the wait
  // happens there.
  console::VirtualDevice dev;
  dev.redirect_stdout();
  console::Session session(dev);
  EXPECT_THROW(appgen::show_ansi_file("missing.ans"), console::VirtualDevice::ScriptExhausted);
}

// Both files go through the same changes as above: the intro ends at its mark, and in the closing
// screen the LF gains a CR while the last lone CR goes. The credit lines must follow directly.
TEST_F(AppgenTest, AWholeRunWritesTheScreenFilesAndTheCreditLinesToStandardOutput) {
  write_file("intro.ans", "\x1b[2J\x1b[1;31mWELCOME\r\n\xDB\xDB\x1a" "SAUCE00 intro");
  write_file("close.ans", "BYE\nNOW\r");
  Application a;
  const Outcome out = run_appgen(a.keys(), {.redirect_stdout = true, .stop = std::nullopt});
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(out.stdout_bytes, "\x1b[2J\x1b[1;31mWELCOME\r\n\xDB\xDB" "BYE\r\nNOW" + kCreditLines);
}

TEST_F(AppgenTest, WithNoScreenFilesOneKeyStillLeadsOnAtBothEnds) {
  Application a;
  // Without a key at the intro the run waits there, on the screen as it was.
  Outcome out = run_appgen({});
  ASSERT_TRUE(out.script_exhausted);
  // No frame and 25 empty rows: nothing may be drawn before the intro's key.
  EXPECT_TRUE(out.frames.empty());
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(out.screen, row), "");
  // Without the closing key the run waits after the rename.
  std::vector<std::string> keys = a.keys();
  // The last key is the closing one. Without it the run stops when the application already has its
  // final name, which must then be the only name in the directory.
  keys.pop_back();
  ScratchWorkingDir dir;
  out = run_appgen(keys);
  ASSERT_TRUE(out.script_exhausted);
  EXPECT_EQ(directory_names(), std::set<std::string>{"Ab_c_rip.app"});
}

TEST_F(AppgenTest, TheIntroArtIsShownOnTheConsoleUntilAKeyIsPressed) {
  std::filesystem::copy_file(std::filesystem::path(ART_DIR) / "intro.ans", "intro.ans");
  const Outcome out = run_appgen({});
  ASSERT_TRUE(out.script_exhausted);
  // Counts rows with any text. The bound is loose, so the art can be redrawn without breaking the
  // test as long as more than five rows show something.
  int drawn = 0;
  for (int row = 1; row <= 25; ++row) drawn += !row_text(out.screen, row).empty();
  EXPECT_GT(drawn, 5);
}

}  // namespace
}  // namespace appgen_test
