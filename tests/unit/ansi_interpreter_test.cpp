// The ANSI interpreter: a table of byte streams and the cells and cursor they
// leave, colours kept apart from the screen's, play in pieces, and real art.
#include "console/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace console {
namespace {

using namespace std::string_literals;

// A macro rather than a constant, so that it joins neighbouring literals at compile time: CSI "2J"
// is a single literal, and a std::string can then be added to it with +.
#define CSI "\x1B["

// --- Helpers ----------------------------------------------------------------

Screen played(std::string_view bytes) {
  Screen screen;
  AnsiInterpreter ansi;
  ansi.play(screen, bytes);
  return screen;
}

// Rows and columns count from 1. The defaults are grey on black without blink, so {1, 1, 'X'} also
// demands that X has plain colours.
struct ExpectedCell {
  int row;
  int column;
  std::uint8_t glyph;
  // In DOS order, with 8 added for bright: SGR 31 (red) gives 4, and with bold 12. ANSI 1 and 4
  // change places on the way to the screen, as do 3 and 6; 0, 2, 5 and 7 stay.
  Colour fg = 7;
  Colour bg = 0;
  bool blink = false;
};

void expect_cells(const Screen& screen, const std::vector<ExpectedCell>& cells) {
  for (const ExpectedCell& e : cells) {
    // Puts the cell's position into each failure message below, which would otherwise show only
    // two numbers.
    SCOPED_TRACE("cell " + std::to_string(e.row) + "," + std::to_string(e.column));
    const Cell& c = screen.cell(e.row, e.column);
    EXPECT_EQ(c.glyph, e.glyph);
    EXPECT_EQ(c.fg, e.fg);
    EXPECT_EQ(c.bg, e.bg);
    EXPECT_EQ(c.blink, e.blink);
  }
}

void expect_same_screen(Screen& a, Screen& b) {
  // Stops here when the heights differ, so the loop does not ask b for rows it lacks. An ASSERT
  // leaves only this helper, not the test that called it.
  ASSERT_EQ(a.rows(), b.rows());
  for (int r = 1; r <= a.rows(); ++r)
    for (int c = 1; c <= a.columns(); ++c)
      ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << "cell " << r << "," << c;
  EXPECT_EQ(a.cursor_row(), b.cursor_row());
  EXPECT_EQ(a.cursor_column(), b.cursor_column());
  EXPECT_EQ(a.ice_colours(), b.ice_colours());
  EXPECT_EQ(a.take_beeps(), b.take_beeps());
}

// A screen file as the program passes it on: cut at the first 0x1A, CR
// dropped, each LF as CR LF.
std::string screen_file(const std::string& name) {
  // Binary mode, so that no platform's text mode changes CR LF or ends the input at 0x1A before
  // the loop sees them. TEST_DATA_DIR must be a string literal or something else that converts to
  // std::string.
  std::ifstream in(std::string(TEST_DATA_DIR) + "/ansi/" + name, std::ios::binary);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed open
  // the result is an empty string.
  EXPECT_TRUE(in) << name;
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string text;
  // CR is dropped before LF is widened, so "a\r\nb" and "a\nb" both come out as "a\r\nb". Without
  // the added CR each row would start in the column where the last one ended.
  for (char ch : raw) {
    if (ch == '\x1A') break;
    if (ch == '\r') continue;
    if (ch == '\n') text += '\r';
    text += ch;
  }
  return text;
}

// Every file here is played whole and in pieces. Expected cells stand in kArtCases, which has no
// entry for n-silove.ans.
const char* const kArtFiles[] = {
    "bs-ansilove.ans",      "cl-al02.ans",       "n-silove.ans",
    "enigma-test.ans",      "MATRIX.ANS",        "us-eto-orange.ans",
    "pablodraw-README.ans", "controlcharacters.ans",
};

// --- The table --------------------------------------------------------------

struct Case {
  // Also becomes part of the test's name, so it must stay unique once case_name has turned spaces
  // and punctuation into underscores.
  const char* name;
  // A std::string, so that a stream can hold a 0 byte; the case that needs one uses the s suffix
  // to keep its length. Some literals are split, as in "\x1B" "7c", because a hex escape takes in
  // every hex digit that follows it.
  std::string input;
  // The position after the last byte, with wraps and scrolls done. A Z written at 25;80 wraps at
  // once, which scrolls the screen, so the cursor ends at 25,1 and the Z is found on row 24.
  int cursor_row;
  int cursor_column;
  // Only the cells worth checking; the others are not looked at. Empty where the cursor alone is
  // the result.
  std::vector<ExpectedCell> cells;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// prints the name in place of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Fills one row exactly and, with wrap on, leaves the cursor at 2,1. The parentheses matter:
// braces would make the two-character string "Px". It must stand before kCases, which reads it
// during static initialisation.
const std::string kFull80(80, 'x');

// Some results take a step or two. After 80 columns the cursor is already on row 2, so CR LF moves
// it to row 3 and row 2 stays empty. A TAB from column 75 has no stop left, as the next would be
// 81, so it goes to column 80; the X written there wraps to 2,1. With 1;5;7;31;42 the colours are
// 4 on 2, reverse makes them 2 on 4, and bold then brightens the foreground to 10.
const Case kCases[] = {
    // Text and control bytes.
    {"text moves right", "AB", 1, 3, {{1, 1, 'A'}, {1, 2, 'B'}}},
    {"unlisted control bytes are glyphs", "\x01\x0C\x1A\x7F", 1, 5,
     {{1, 1, 0x01}, {1, 2, 0x0C}, {1, 3, 0x1A}, {1, 4, 0x7F}}},
    {"0 and 0xFF are blank cells", "a\x00\xFF"s "b", 1, 5,
     {{1, 2, ' '}, {1, 3, ' '}, {1, 4, 'b'}}},
    {"past column 80 wraps at once", kFull80 + "y", 2, 2, {{1, 80, 'x'}, {2, 1, 'y'}}},
    {"80 columns then CR LF leave an empty row", kFull80 + "\r\ny", 3, 2,
     {{2, 1, ' '}, {3, 1, 'y'}}},
    {"writing the bottom right cell scrolls", CSI "25;80HZ", 25, 1,
     {{24, 80, 'Z'}, {25, 80, ' '}}},
    {"CR goes to column 1", "abc\rX", 1, 2, {{1, 1, 'X'}, {1, 2, 'b'}}},
    {"LF keeps the column", "ab\nX", 2, 4, {{1, 2, 'b'}, {2, 3, 'X'}}},
    {"BS moves left without erasing", "ab\bX", 1, 3, {{1, 1, 'a'}, {1, 2, 'X'}}},
    {"BS stops at column 1", "a\b\bX", 1, 2, {{1, 1, 'X'}}},
    {"TAB goes to the next stop of eight", "a\tX", 1, 10, {{1, 2, ' '}, {1, 9, 'X'}}},
    {"TAB on a stop goes to the next", CSI "1;9H\tX", 1, 18, {{1, 17, 'X'}}},
    {"TAB past the last stop stays on the row", CSI "1;75H\tX", 2, 1, {{1, 80, 'X'}}},

    // Cursor moves.
    {"CUU", CSI "10;10H" CSI "3A", 7, 10, {}},
    {"CUD", CSI "10;10H" CSI "2B", 12, 10, {}},
    {"CUF without a count moves one", CSI "10;10H" CSI "C", 10, 11, {}},
    {"CUB with 0 moves one", CSI "10;10H" CSI "0D", 10, 9, {}},
    {"moves stop at the top left", CSI "5;5H" CSI "99A" CSI "99D", 1, 1, {}},
    {"moves stop at the bottom right", CSI "99B" CSI "99C", 25, 80, {}},
    {"a huge count is clamped", CSI "99999999999999999999B", 25, 1, {}},
    {"CUP without parameters homes", CSI "5;5H" CSI "H", 1, 1, {}},
    {"CUP with a missing row", CSI ";5H", 1, 5, {}},
    {"CUP with a row only", CSI "7H", 7, 1, {}},
    {"HVP with zeros homes", CSI "5;5H" CSI "0;0f", 1, 1, {}},
    {"HVP", CSI "3;4fX", 3, 5, {{3, 4, 'X'}}},
    {"CUP is clamped to the screen", CSI "99;99H", 25, 80, {}},
    {"save and restore the cursor", CSI "5;6H" CSI "s" CSI "1;1Hab" CSI "uX", 5, 7,
     {{1, 1, 'a'}, {5, 6, 'X'}}},
    {"restore without a save homes", CSI "5;6H" CSI "u", 1, 1, {}},

    // Erases: cells take the current colours; only ED 2 moves the cursor.
    {"ED 2 blanks all in the background and homes", "abc" CSI "44m" CSI "2J", 1, 1,
     {{1, 1, ' ', 7, 1}, {25, 80, ' ', 7, 1}}},
    {"ED 0 from the cursor to the end", "ab" CSI "2;1Hcd" CSI "1;2H" CSI "J", 1, 2,
     {{1, 1, 'a'}, {1, 2, ' '}, {2, 1, ' '}, {25, 80, ' '}}},
    {"ED 1 from the start to the cursor", "abc" CSI "2;1Hde" CSI "2;1H" CSI "1J", 2, 1,
     {{1, 3, ' '}, {2, 1, ' '}, {2, 2, 'e'}}},
    {"EL 0 from the cursor to the end of the row", "abcd\r\nefgh" CSI "1;2H" CSI "41m" CSI "K",
     1, 2, {{1, 1, 'a'}, {1, 2, ' ', 7, 4}, {1, 80, ' ', 7, 4}, {2, 1, 'e'}}},
    {"EL 1 from the start of the row to the cursor", "abcd" CSI "1;2H" CSI "1K", 1, 2,
     {{1, 1, ' '}, {1, 2, ' '}, {1, 3, 'c'}}},
    {"EL 2 the whole row", "abcd\r\nefgh" CSI "1;3H" CSI "2K", 1, 3,
     {{1, 1, ' '}, {1, 4, ' '}, {2, 1, 'e'}}},
    {"erased cells keep bold, reverse and blink", CSI "1;5;7;31;42m" CSI "K", 1, 1,
     {{1, 1, ' ', 10, 4, true}}},

    // Colours: ANSI order in, DOS order on the screen.
    {"SGR 30 black", CSI "30mX", 1, 2, {{1, 1, 'X', 0}}},
    {"SGR 31 red", CSI "31mX", 1, 2, {{1, 1, 'X', 4}}},
    {"SGR 32 green", CSI "32mX", 1, 2, {{1, 1, 'X', 2}}},
    {"SGR 33 brown", CSI "33mX", 1, 2, {{1, 1, 'X', 6}}},
    {"SGR 34 blue", CSI "34mX", 1, 2, {{1, 1, 'X', 1}}},
    {"SGR 35 magenta", CSI "35mX", 1, 2, {{1, 1, 'X', 5}}},
    {"SGR 36 cyan", CSI "36mX", 1, 2, {{1, 1, 'X', 3}}},
    {"SGR 37 grey", CSI "34;37mX", 1, 2, {{1, 1, 'X', 7}}},
    {"SGR 41 and 46 backgrounds", CSI "41mX" CSI "46mY", 1, 3,
     {{1, 1, 'X', 7, 4}, {1, 2, 'Y', 7, 3}}},
    {"SGR 1;30 is dark grey", CSI "1;30mX", 1, 2, {{1, 1, 'X', 8}}},
    {"SGR 30;1 is dark grey", CSI "30;1mX", 1, 2, {{1, 1, 'X', 8}}},
    {"bold survives a later colour", CSI "1m" CSI "31mX" CSI "36mY", 1, 3,
     {{1, 1, 'X', 12}, {1, 2, 'Y', 11}}},
    {"SGR 22 ends bold", CSI "1;31m" CSI "22mX", 1, 2, {{1, 1, 'X', 4}}},
    {"SGR 0 resets to grey on black", CSI "1;5;7;33;44m" CSI "0mX", 1, 2, {{1, 1, 'X'}}},
    {"SGR without parameters resets", CSI "1;33;44m" CSI "mX", 1, 2, {{1, 1, 'X'}}},
    {"SGR 5 blinks, 25 ends it", CSI "5mX" CSI "25mY", 1, 3,
     {{1, 1, 'X', 7, 0, true}, {1, 2, 'Y'}}},
    {"SGR 7 swaps the colours", CSI "31;44;7mX", 1, 2, {{1, 1, 'X', 1, 4}}},
    {"bold brightens the reversed foreground", CSI "1;31;44;7mX", 1, 2, {{1, 1, 'X', 9, 4}}},
    {"SGR 27 ends reverse", CSI "31;44;7m" CSI "27mX", 1, 2, {{1, 1, 'X', 4, 1}}},
    {"SGR 39 and 49 give the default colours", CSI "31;44m" CSI "39;49mX", 1, 2, {{1, 1, 'X'}}},
    {"SGR 39 keeps bold", CSI "1;31m" CSI "39mX", 1, 2, {{1, 1, 'X', 15}}},
    {"unknown SGR values are skipped", CSI "4;31;8mX", 1, 2, {{1, 1, 'X', 4}}},
    {"the numbers of an extended colour are not attributes",
     CSI "38;5;1mX" CSI "48;2;7;5;1mY", 1, 3, {{1, 1, 'X'}, {1, 2, 'Y'}}},

    // Wrap mode.
    {"mode 7 with a question mark off stops at the last column", CSI "?7l" + kFull80 + "yz", 1, 80, {{1, 79, 'x'}, {1, 80, 'z'}}},
    {"mode 7 with an equals sign off stops at the last column", CSI "=7l" + kFull80 + "z", 1, 80, {{1, 80, 'z'}}},
    {"mode 7 alone off stops at the last column", CSI "7l" + kFull80 + "z", 1, 80, {{1, 80, 'z'}}},
    {"mode ?7 on wraps again", CSI "?7l" CSI "?7h" + kFull80 + "z", 2, 2, {{2, 1, 'z'}}},
    {"other modes change nothing", CSI "?25l" CSI "=3h" + kFull80 + "z", 2, 2, {{2, 1, 'z'}}},

    // Other well-formed sequences are used up.
    {"PabloDraw 24-bit colours are ignored", CSI "1;31m" CSI "0;255;0;0t" CSI "1;10;20;30tX", 1, 2,
     {{1, 1, 'X', 12}}},
    {"a sequence with an intermediate is ignored", CSI "31 mX" CSI "!pY", 1, 3,
     {{1, 1, 'X'}, {1, 2, 'Y'}}},
    {"a private marker on a move is ignored", CSI "3;3H" CSI "?1A" CSI ">c", 3, 3, {}},
    {"sub-parameters are ignored", CSI "3:4mX", 1, 2, {{1, 1, 'X'}}},
    {"a status request is ignored", CSI "6nX", 1, 2, {{1, 1, 'X'}}},
    {"a long run of digits is one parameter", CSI + std::string(100000, '9') + "C", 1, 80, {}},
    {"many parameters are used up", CSI + [] {
       std::string s;
       // With the final m this makes 5000 zeros and one empty parameter, all of them resets, so X
       // must come out in the default colours with no parameter digits shown as text.
       for (int i = 0; i < 5000; ++i) s += "0;";
       return s;
     }() + "mX", 1, 2, {{1, 1, 'X'}}},

    // Broken sequences lose no text.
    {"a control byte breaks a sequence and shows", CSI "12\x01" "abc", 1, 5,
     {{1, 1, 0x01}, {1, 2, 'a'}, {1, 4, 'c'}}},
    {"a high byte breaks a sequence and shows", CSI "\xB0X", 1, 3, {{1, 1, 0xB0}, {1, 2, 'X'}}},
    {"CR LF break a sequence and act", CSI "31\r\nX", 2, 2, {{2, 1, 'X'}}},
    {"ESC breaks a sequence and starts one", CSI "3\x1B[32mX", 1, 2, {{1, 1, 'X', 2}}},
    {"a parameter after an intermediate breaks it", CSI "1 5A", 1, 3, {{1, 1, '5'}, {1, 2, 'A'}}},
    {"ESC and another byte: the byte is text", "\x1BXab\x1B" "7c", 1, 6,
     {{1, 1, 'X'}, {1, 3, 'b'}, {1, 4, '7'}, {1, 5, 'c'}}},
    {"ESC ESC [ starts a sequence", "\x1B\x1B[31mA", 1, 2, {{1, 1, 'A', 4}}},
};

// Both tests below run for every entry of kCases, so a new entry is checked against its expected
// cells and for play in pieces.
class AnsiTable : public testing::TestWithParam<Case> {};

TEST_P(AnsiTable, LeavesCellsAndCursor) {
  const Case& c = GetParam();
  const Screen screen = played(c.input);
  EXPECT_EQ(screen.cursor_row(), c.cursor_row);
  EXPECT_EQ(screen.cursor_column(), c.cursor_column);
  expect_cells(screen, c.cells);
}

// Cuts the stream at every possible place, so a half-read sequence, its parameters and the colours
// must all live in the interpreter between calls to play.
TEST_P(AnsiTable, ByteByByteEqualsWhole) {
  const Case& c = GetParam();
  Screen whole = played(c.input);
  Screen pieces;
  AnsiInterpreter ansi;
  // The view points at the loop's own ch and is valid only during the call, so play must not keep
  // it.
  for (char ch : c.input) ansi.play(pieces, std::string_view(&ch, 1));
  expect_same_screen(whole, pieces);
}

// googletest allows only letters, digits and underscores in these names: "SGR 5 blinks, 25 ends
// it" becomes SGR_5_blinks__25_ends_it. The cast to unsigned char is needed because isalnum is
// undefined for negative values, which a plain char above 0x7F may have.
std::string case_name(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// Gives full names such as Sequences/AnsiTable.LeavesCellsAndCursor/CUU, which can be used in a
// test filter.
INSTANTIATE_TEST_SUITE_P(Sequences, AnsiTable, testing::ValuesIn(kCases), case_name);

// --- Real art ---------------------------------------------------------------

class AnsiArt : public testing::TestWithParam<const char*> {};

TEST_P(AnsiArt, ByteByByteEqualsWhole) {
  const std::string text = screen_file(GetParam());
  // Two untouched screens are equal, so without this check a missing or empty file would pass the
  // comparison.
  ASSERT_FALSE(text.empty());
  Screen whole = played(text);
  Screen pieces;
  AnsiInterpreter ansi;
  for (char ch : text) ansi.play(pieces, std::string_view(&ch, 1));
  expect_same_screen(whole, pieces);
}

std::string file_name(const testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char* p = info.param; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, AnsiArt, testing::ValuesIn(kArtFiles), file_name);

// Cells read off ansilove's renderings of the files (the rows of a file
// taller than the screen shifted by the scroll), and off the bytes where
// ansilove differs from DOS: it moves a TAB on by eight columns and ignores
// a bare CR (which the program drops anyway).
struct ArtCase {
  // Looked up by screen_file and also used as the test's name, so a file can have only one entry.
  const char* file;
  int cursor_row;
  int cursor_column;
  // The state at the end of the file, whatever it was in between.
  bool ice;
  std::vector<ExpectedCell> cells;
};

// Rows are those of the screen after scrolling. The 29 rows of cl-al02.ans would leave the cursor
// on row 30, so five scroll off, and row 14 of the file is expected on row 9. A file of 24 rows
// ends on row 25 and scrolls nothing.
const ArtCase kArtCases[] = {
    // 23 CR LF rows: dark grey from 1;30, bold kept across 42;37.
    {"bs-ansilove.ans", 24, 1, false,
     {{1, 60, 0xDC, 7, 0}, {1, 61, 0xDC, 15, 0}, {1, 62, 0xDC, 5, 0}, {2, 17, 0xB0, 8, 0},
      {2, 51, 'a', 8, 0}, {2, 54, 'i', 8, 0}, {4, 19, 0xB2, 15, 2}, {4, 21, 0xDC, 15, 2},
      {4, 24, 0xB2, 15, 7}, {22, 33, 'l', 8, 0}, {22, 36, 'e', 8, 0}}},
    // 29 rows, 12 of them ended by the wrap at column 80: the last five
    // scroll the top off. "Cl!" fills columns 78-80 and the next row follows.
    {"cl-al02.ans", 25, 1, false,
     {{9, 78, 'C', 8, 0}, {9, 80, '!', 8, 0}, {10, 1, 0xB0, 5, 0}, {10, 2, 0xB0, 5, 0},
      {18, 17, 'A', 10, 5}, {18, 23, 'N', 10, 5}, {22, 3, 'J', 7, 0}, {22, 6, 't', 7, 0},
      {23, 52, 'h', 7, 0}, {23, 55, 'p', 7, 0}}},
    // Bare LF; ?33h turns iCE on for the blinking colour table.
    {"enigma-test.ans", 25, 1, true,
     {{1, 8, 'F', 14, 0}, {4, 3, 'c', 12, 0}, {4, 7, 'R', 12, 0},
      {15, 8, 0xB0, 0, 0, true}, {15, 10, 0xB2, 0, 0, true}, {18, 8, 0xB0, 6, 0, true},
      {18, 40, 0xB0, 14, 0, true}, {19, 8, 0xB0, 1, 0, true}}},
    // Bare LF, 24 rows of at most 79 columns.
    {"MATRIX.ANS", 25, 1, false,
     {{1, 1, ' ', 7, 0}, {2, 2, 0xDC, 10, 0}, {2, 3, 0xDF, 10, 2}, {2, 4, 0xDC, 10, 2},
      {12, 40, 0xDF, 15, 7}}},
    // Starts with ESC[7h.
    {"us-eto-orange.ans", 20, 1, false,
     {{2, 18, 0xDC, 7, 0}, {2, 19, 0xDC, 7, 0}, {3, 13, 0xDC, 7, 0}, {3, 15, 0xDB, 7, 0},
      {19, 70, '!', 7, 0}}},
    // The 24-bit ESC[...t sequences leave the 16-colour SGR in force.
    {"pablodraw-README.ans", 25, 1, false,
     {{1, 10, 'A', 3, 0}, {1, 15, 'p', 3, 0}, {1, 25, '-', 3, 0},
      {2, 10, 'A', 3, 0}}},
    // Row 5: ESC[6C to column 7, ESC[47;30m, TAB to column 9 painting
    // nothing, then " 10 Linefeed (LF)"; row 4 likewise, its CR dropped. The
    // text stops at the 0x1A after the last ESC[18C.
    {"controlcharacters.ans", 5, 44, false,
     {{2, 3, 'C', 7, 0}, {2, 7, '7', 7, 0}, {4, 10, '0', 8, 0}, {4, 11, '9', 8, 0},
      {4, 45, '1', 8, 0}, {5, 7, ' ', 7, 0}, {5, 8, ' ', 7, 0}, {5, 9, ' ', 7, 0},
      {5, 10, '1', 8, 0}, {5, 11, '0', 8, 0}, {5, 13, 'L', 7, 0}}},
};

void PrintTo(const ArtCase& c, std::ostream* os) { *os << c.file; }

class AnsiArtCells : public testing::TestWithParam<ArtCase> {};

TEST_P(AnsiArtCells, ShowsTheArt) {
  const ArtCase& c = GetParam();
  const Screen screen = played(screen_file(c.file));
  EXPECT_EQ(screen.cursor_row(), c.cursor_row);
  EXPECT_EQ(screen.cursor_column(), c.cursor_column);
  EXPECT_EQ(screen.ice_colours(), c.ice);
  expect_cells(screen, c.cells);
}

std::string art_case_name(const testing::TestParamInfo<ArtCase>& info) {
  std::string name;
  for (const char* p = info.param.file; *p != '\0'; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, AnsiArtCells, testing::ValuesIn(kArtCases), art_case_name);

// --- Beyond the table -------------------------------------------------------

TEST(AnsiInterpreter, BelBeepsWithoutMoving) {
  // The literal is split because b is a hex digit and would be read as part of the escape. Finding
  // it in column 2 shows that the two BEL bytes took no cells.
  Screen screen = played("a\x07\x07" "b");
  EXPECT_EQ(screen.take_beeps(), 2);
  EXPECT_EQ(screen.cell(1, 2).glyph, 'b');
}

TEST(AnsiInterpreter, PlaysFromTheScreensCursor) {
  Screen screen;
  // The interpreter has to take its position from the screen at play: 'a' lands in column 4, 'b'
  // in 5, and the cursor ends in 6.
  screen.move_cursor(3, 4);
  AnsiInterpreter ansi;
  ansi.play(screen, "ab");
  EXPECT_EQ(screen.cell(3, 4).glyph, 'a');
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 6);
}

TEST(AnsiInterpreter, KeepsItsColoursApartFromTheScreens) {
  Screen screen;
  screen.set_foreground(14);
  screen.set_background(5);
  screen.set_blink(true);
  AnsiInterpreter ansi;
  ansi.play(screen, "a");
  // Sent apart from the text before and after it, so the new colours must last from one call to
  // the next.
  ansi.play(screen, CSI "31;42m");
  ansi.play(screen, "b");
  // The stream starts grey on black, whatever the screen's colours.
  expect_cells(screen, {{1, 1, 'a', 7, 0}, {1, 2, 'b', 4, 2}});
  EXPECT_EQ(screen.foreground(), 14);
  EXPECT_EQ(screen.background(), 5);
  EXPECT_TRUE(screen.blink());

  // The screen's own text is not coloured by the stream.
  screen.put_text("c");
  expect_cells(screen, {{1, 3, 'c', 14, 5, true}});
}

TEST(AnsiInterpreter, RowScrolledInTakesTheStreamsBackground) {
  // The LF on the bottom row scrolls. The new row 25 is blue (44 gives 1) over its full width,
  // while the old bottom row, now 24, keeps its black.
  Screen screen = played(CSI "25;1H" CSI "44m\n");
  EXPECT_EQ(screen.cell(25, 1).bg, 1);
  EXPECT_EQ(screen.cell(25, 80).bg, 1);
  EXPECT_EQ(screen.cell(24, 1).bg, 0);
}

TEST(AnsiInterpreter, UsesAllRowsOfA30RowScreen) {
  Screen screen;
  screen.set_mode(ScreenMode::Vga80x30);
  AnsiInterpreter ansi;
  // ED 2 also sends the cursor home, so the 99B that follows starts from row 1 and has to stop at
  // 30, not 25.
  ansi.play(screen, CSI "99;1HX" CSI "44m" CSI "2J");
  EXPECT_EQ(screen.cell(30, 1).bg, 1);
  ansi.play(screen, CSI "99B");
  EXPECT_EQ(screen.cursor_row(), 30);
}

TEST(AnsiInterpreter, Mode33SwitchesIceColours) {
  Screen screen;
  AnsiInterpreter ansi;
  // Unlike wrap mode 7, which also works without a marker, mode 33 needs the question mark.
  ansi.play(screen, CSI "33h");
  EXPECT_FALSE(screen.ice_colours());
  ansi.play(screen, CSI "?33h");
  EXPECT_TRUE(screen.ice_colours());
  ansi.play(screen, CSI "?33l");
  EXPECT_FALSE(screen.ice_colours());
}

TEST(AnsiInterpreter, WrapModeIsKeptBetweenCalls) {
  Screen screen;
  AnsiInterpreter ansi;
  ansi.play(screen, CSI "?7l");
  // With wrap off the cursor stays on column 80 after the last x, so z replaces that x and row 2
  // is never reached.
  ansi.play(screen, kFull80 + "z");
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cell(1, 80).glyph, 'z');
}

}  // namespace
}  // namespace console
