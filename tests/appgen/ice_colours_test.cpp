// Screen files drawn with iCE colours: the SAUCE record at the end of the
// file says so, and the screen shows the blink bit as a bright background
// until the file's key; only what the record says counts.
#include "appgen_test_support.h"

#include <cstdint>

namespace appgen_test {
namespace {

// A SAUCE record written out field by field: "SAUCE", version, title 35,
// author 20, group 20, date 8, file size 4, data type, file type, four
// 16-bit numbers, comment lines, flags, font name 22.
std::string sauce_record(int data_type, int file_type, int flags, int comment_lines = 0,
                         std::string_view version = "00") {
  std::string r = "SAUCE" + std::string(version);
  r += std::string("a test screen").append(22, ' ');
  r += std::string("a tester").append(12, ' ');
  r += std::string("a group").append(13, ' ');
  r += "20261223";
  r += std::string(4, '\0');  // file size: not read
  r += static_cast<char>(data_type);
  r += static_cast<char>(file_type);
  r += std::string("\x50\x00\x19\x00\x00\x00\x00\x00", 8);  // 80 wide, 25 lines
  r += static_cast<char>(comment_lines);
  r += static_cast<char>(flags);
  r += std::string("IBM VGA").append(15, '\0');
  EXPECT_EQ(r.size(), 128u);
  return r;
}

constexpr int kCharacter = 1, kBinaryText = 5, kBitmap = 2;
constexpr int kAscii = 0, kAnsi = 1, kRip = 3;
constexpr int kIce = 0x01;

// Three cells: grey on blinking blue, bright yellow on blinking red, grey on
// steady blue.
const std::string kArt = "\x1b[0;5;44mA\x1b[0;1;5;33;41mC\x1b[0;44mB\x1b[0m";

// A cell as the terminal shows it: under iCE colours a blinking cell has the
// bright form of its background (8-15) and does not blink.
struct ShownCell {
  int fg, bg;
  bool blink;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};
std::ostream& operator<<(std::ostream& os, const ShownCell& c) {
  return os << "fg " << c.fg << " bg " << c.bg << (c.blink ? " blinking" : " steady");
}
ShownCell shown_cell(const console::Screen& screen, int row, int column) {
  const console::Cell& c = screen.cell(row, column);
  const bool ice = screen.ice_colours();
  return {c.fg, c.bg + (ice && c.blink ? 8 : 0), c.blink && !ice};
}

const std::vector<ShownCell> kWithIce = {{7, 9, false}, {14, 12, false}, {7, 1, false}};
const std::vector<ShownCell> kWithBlink = {{7, 1, true}, {14, 4, true}, {7, 1, false}};

// show_ansi_file on its own: the screen at its key wait, and afterwards.
struct Showing {
  console::Screen at_the_key;
  bool ice_after_the_key = true;
  std::string stdout_bytes;
};
Showing show_on_console(const char* name, bool redirect_stdout = false) {
  Showing s;
  console::VirtualDevice dev;
  if (redirect_stdout) dev.redirect_stdout();
  dev.type("k");
  dev.on_frame([&](const console::Screen& screen, console::Micros) { s.at_the_key = screen; });
  console::Session session(dev);
  appgen::show_ansi_file(name);
  s.ice_after_the_key = session.screen().ice_colours();
  s.stdout_bytes = dev.stdout_bytes();
  return s;
}

TEST_F(AppgenTest, TheSauceRecordsIceFlagShowsBrightBackgroundsUntilTheKey) {
  const std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  struct Case {
    const char* what;
    std::string file;
    bool ice;
  };
  const std::vector<Case> cases = {
      {"ANSi, iCE flag set", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce), true},
      {"ANSi, letter spacing and aspect flags but not iCE", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, 0x1E), false},
      {"ASCII, iCE flag set", kArt + "\x1a" + sauce_record(kCharacter, kAscii, kIce | 0x12), true},
      {"BinaryText, iCE flag set", kArt + "\x1a" + sauce_record(kBinaryText, 40, kIce), true},
      {"BinaryText, flag clear", kArt + "\x1a" + sauce_record(kBinaryText, 40, 0), false},
      {"a comment block before the record", kArt + "\x1a" + comments + sauce_record(kCharacter, kAnsi, kIce, 2), true},
      {"RIP script: the bit is no iCE flag there", kArt + "\x1a" + sauce_record(kCharacter, kRip, kIce), false},
      {"a bitmap's record", kArt + "\x1a" + sauce_record(kBitmap, 0, kIce), false},
      {"another record version", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce, 0, "01"), false},
      {"a record cut short", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce).substr(0, 120), false},
      {"a record with bytes after it", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce) + "\r\n", false},
      {"SAUCE00 inside the text, not at the end",
       kArt + "\x1b[30;40m" + sauce_record(kCharacter, kAnsi, kIce) + "\x1b[0m more text\r\n", false},
      {"a record without an end-of-text mark before it", kArt + sauce_record(kCharacter, kAnsi, kIce), true},
      {"no record", kArt, false},
      {"ESC[?33h in a file without a record", "\x1b[?33h" + kArt, true},
      {"ESC[?33h in a file whose record has no flag", "\x1b[?33h" + kArt + "\x1a" + sauce_record(kCharacter, kAnsi, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("screen.ans", c.file);
    const Showing s = show_on_console("screen.ans");
    EXPECT_EQ(s.at_the_key.ice_colours(), c.ice);
    const std::vector<ShownCell>& want = c.ice ? kWithIce : kWithBlink;
    for (int column = 1; column <= 3; ++column)
      EXPECT_EQ(shown_cell(s.at_the_key, 1, column), want[static_cast<std::size_t>(column - 1)]) << "column " << column;
    // The record's flag lasts for its own screen only; a mode the text set
    // itself stays as it always has.
    if (c.file.starts_with("\x1b[?33h")) {
      EXPECT_TRUE(s.ice_after_the_key);
    } else {
      EXPECT_FALSE(s.ice_after_the_key);
    }
  }
}

TEST_F(AppgenTest, WithStandardOutputElsewhereTheIceFlagChangesNothing) {
  write_file("screen.ans", kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce));
  const Showing s = show_on_console("screen.ans", /*redirect_stdout=*/true);
  EXPECT_EQ(s.stdout_bytes, kArt);
  EXPECT_FALSE(s.at_the_key.ice_colours());
  EXPECT_FALSE(s.ice_after_the_key);
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(s.at_the_key.cell(1, column), console::Cell{}) << column;
}

TEST_F(AppgenTest, RealArtsSauceRecordsAreRead) {
  struct Case {
    const char* file;
    bool ice;
  };
  // MATRIX.ANS and pablodraw-README.ans carry the iCE flag; n-silove.ans
  // only letter spacing and aspect; enigma-test.ans has no record but turns
  // iCE on in its text.
  const Case cases[] = {{"MATRIX.ANS", true}, {"pablodraw-README.ans", true}, {"n-silove.ans", false},
                        {"enigma-test.ans", true}, {"cl-al02.ans", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::copy_file(std::filesystem::path(TEST_DATA_DIR) / "ansi" / c.file, "screen.ans",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(show_on_console("screen.ans").at_the_key.ice_colours(), c.ice);
  }
}

// The fixture of the end-to-end test: eight blinking backgrounds on row 3,
// the same eight steady on row 4.
TEST_F(AppgenTest, TheIceFixtureShowsEightBrightBackgroundsAboveEightDarkOnes) {
  std::filesystem::copy_file(std::filesystem::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans", "screen.ans");
  const console::Screen screen = show_on_console("screen.ans").at_the_key;
  for (int b = 0; b < 8; ++b) {
    for (int column = b * 9 + 1; column <= b * 9 + 9; ++column) {
      EXPECT_EQ(shown_cell(screen, 3, column), (ShownCell{15, b + 8, false})) << "row 3, column " << column;
      EXPECT_EQ(shown_cell(screen, 4, column), (ShownCell{15, b, false})) << "row 4, column " << column;
    }
  }
}

// In a whole run the intro's flag holds while the intro shows; the forms,
// and a closing screen without the flag, are drawn without iCE colours.
TEST_F(AppgenTest, TheIntrosIceColoursEndWithTheIntro) {
  write_file("intro.ans", "\x1b[2JINTRO" + kArt + "\x1a" + sauce_record(kCharacter, kAnsi, kIce));
  write_file("close.ans", "\x1b[2JCLOSE" + kArt);
  Application a;
  console::VirtualDevice dev;
  console::Micros at = kSecond;
  for (const auto& chunk : a.keys()) {
    dev.type_at(at, chunk);
    at += kSecond;
  }
  struct Seen {
    std::string row1;
    bool ice;
    ShownCell first_art_cell;
  };
  std::vector<Seen> seen;
  dev.on_frame([&](const console::Screen& screen, console::Micros) {
    seen.push_back({row_text(screen, 1), screen.ice_colours(), shown_cell(screen, 1, 6)});
  });
  {
    console::Session session(dev);
    ASSERT_EQ(appgen::run(), 0);
  }
  int intro_frames = 0, close_frames = 0, form_frames = 0;
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.row1);
    if (s.row1.starts_with("INTRO")) {
      ++intro_frames;
      EXPECT_TRUE(s.ice);
      EXPECT_EQ(s.first_art_cell, kWithIce[0]);
    } else if (s.row1.starts_with("CLOSE")) {
      ++close_frames;
      EXPECT_FALSE(s.ice);
      EXPECT_EQ(s.first_art_cell, kWithBlink[0]);
    } else {
      ++form_frames;
      EXPECT_FALSE(s.ice);
    }
  }
  EXPECT_GT(intro_frames, 0);
  EXPECT_GT(close_frames, 0);
  EXPECT_GT(form_frames, 10);
}

}  // namespace
}  // namespace appgen_test
