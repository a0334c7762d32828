// The renderer: its frames are played on a small terminal of the test's own
// (which knows only the sequences a frame may use and fails on any other),
// and after every frame, bracketed by synchronized output or not, that
// terminal must show exactly the model. Then the economy of frames (nothing
// for nothing, a typed key in its byte, colours once, short moves), the
// colour codes, iCE colours, CP437 output and the way out to the shell.
#include "renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/ansi_interpreter.h"
#include "console/cp437.h"

namespace console {
namespace {

// The ANSI index each DOS colour shows as, and the VGA palette.
constexpr std::array<int, 16> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
constexpr std::array<std::uint32_t, 16> kVga = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                                0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                                0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A colour as the test terminal holds it: default, an index, or 24-bit.
struct Colourant {
  enum Kind { Default, Index, Rgb } kind = Default;
  std::uint32_t value = 0;
  friend bool operator==(const Colourant&, const Colourant&) = default;
};

struct TermCell {
  char32_t glyph = U' ';
  Colourant fg, bg;
  bool blink = false;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

// How the test terminal behaves.
struct TerminalKind {
  bool cp437 = false;
  // Background colour erase: ED, EL and ECH fill with the background set.
  // Without it they fill with the terminal's default colours.
  bool bce = true;
  // A client that keeps the PC attribute byte (SyncTERM, ANSI.SYS): one
  // bright bit for the foreground (SGR 1 and 90-97 set it, 22 clears it,
  // 30-37 set only the colour), one blink bit (SGR 5 and 100-107 set it, 25
  // clears it), shown as a bright background only under DECSET 33.
  bool pc = false;
  // A host between the program and the terminal turns every LF into CR LF.
  bool host_rewrites_lf = false;
};

// A terminal that understands only what a frame may contain.
class TestTerminal {
 public:
  TestTerminal(int rows, int columns, bool cp437) : TestTerminal(rows, columns, TerminalKind{cp437}) {}
  TestTerminal(int rows, int columns, TerminalKind kind)
      : rows_(rows), columns_(columns), cp437_(kind.cp437), kind_(kind),
        cells_(static_cast<std::size_t>(rows * columns)) {
    if (kind_.pc) {
      pen_ = pc_default();
      std::fill(cells_.begin(), cells_.end(), pen_);
    }
  }

  void play(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = escape(bytes, i);
      } else if (b == '\r') {
        column_ = 1, ++i;
      } else if (b == '\n') {
        // A line feed's meaning is the host's to change: only CR LF, whose
        // meaning stays, may be sent.
        EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a bare line feed";
        if (kind_.host_rewrites_lf) column_ = 1;
        line_feed(), ++i;
      } else if (b == '\b') {
        column_ = std::max(1, column_ - 1), ++i;
      } else if (b == 0x07) {
        ++bells_, ++i;
      } else if (cp437_) {
        ASSERT_FALSE(b < 0x20 || b == 0x7F || b == 0x9B) << "control byte " << int(b) << " sent raw";
        put(cp437::to_unicode(b));
        ++i;
      } else {
        ASSERT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " in text";
        put(decode_utf8(bytes, i));
      }
    }
  }

  // A cell as it is seen: on a PC client, the blink bit shows as a bright
  // background under DECSET 33.
  TermCell cell(int row, int column) const {
    TermCell c = cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
    if (kind_.pc && ice_mode_ && c.blink) c.bg.value += 8, c.blink = false;
    return c;
  }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool autowrap() const { return autowrap_; }
  bool synchronized() const { return sync_; }
  bool ice_mode() const { return ice_mode_; }
  int bells() const { return bells_; }
  int synchronized_frames() const { return synchronized_frames_; }
  int scrolled() const { return scrolled_; }
  Colourant pen_fg() const { return pen_.fg; }

 private:
  static TermCell pc_default() { return TermCell{U' ', {Colourant::Index, 7}, {Colourant::Index, 0}, false}; }
  // What an erase leaves.
  TermCell erased() const {
    if (kind_.pc) return TermCell{U' ', pen_.fg, pen_.bg, pen_.blink};
    return TermCell{U' ', Colourant{}, kind_.bce ? pen_.bg : Colourant{}, false};
  }
  void erase(int row, int from, int to) {
    for (int c = from; c <= to; ++c) cells_[static_cast<std::size_t>((row - 1) * columns_ + (c - 1))] = erased();
  }

  std::size_t escape(const std::string& s, std::size_t i) {
    EXPECT_LT(i + 1, s.size());
    EXPECT_EQ(s[i + 1], '[') << "only CSI sequences";
    std::size_t j = i + 2;
    bool priv = false;
    if (j < s.size() && s[j] == '?') priv = true, ++j;
    std::vector<int> params;
    std::string digits;
    while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';')) {
      if (s[j] == ';') {
        params.push_back(digits.empty() ? 0 : std::stoi(digits));
        digits.clear();
      } else {
        digits += s[j];
      }
      ++j;
    }
    if (!digits.empty() || !params.empty()) params.push_back(digits.empty() ? 0 : std::stoi(digits));
    EXPECT_LT(j, s.size()) << "cut sequence";
    if (j >= s.size()) return j;
    const char final = s[j];
    // mlterm keeps 10 parameters of one SGR and drops the rest.
    if (final == 'm') {
      EXPECT_LE(params.size(), 10u) << "an SGR of " << params.size() << " parameters";
    }
    auto arg = [&](std::size_t k, int dflt) { return k < params.size() && params[k] != 0 ? params[k] : dflt; };
    if (priv) {
      EXPECT_EQ(params.size(), 1u);
      const bool on = final == 'h';
      EXPECT_TRUE(final == 'h' || final == 'l');
      switch (params.at(0)) {
        case 25: cursor_visible_ = on; break;
        case 7: autowrap_ = on; break;
        case 2026:
          EXPECT_FALSE(on && sync_) << "synchronized output nested";
          sync_ = on;
          if (on) ++synchronized_frames_;
          break;
        case 33:
          EXPECT_TRUE(kind_.pc) << "DECSET 33 to a terminal that is not a PC client";
          ice_mode_ = on;
          break;
        default: ADD_FAILURE() << "unexpected private mode " << params.at(0);
      }
      return j + 1;
    }
    switch (final) {
      case 'H':
        row_ = std::clamp(arg(0, 1), 1, rows_);
        column_ = std::clamp(arg(1, 1), 1, columns_);
        break;
      case 'A': row_ = std::max(1, row_ - arg(0, 1)); break;
      case 'B': row_ = std::min(rows_, row_ + arg(0, 1)); break;
      case 'C': column_ = std::min(columns_, column_ + arg(0, 1)); break;
      case 'D': column_ = std::max(1, column_ - arg(0, 1)); break;
      case 'J':
        EXPECT_EQ(arg(0, 0), 2);
        for (int r = 1; r <= rows_; ++r) erase(r, 1, columns_);
        break;
      case 'K':
        EXPECT_EQ(arg(0, 0), 0) << "only EL to the end of the row";
        erase(row_, column_, columns_);
        break;
      case 'X': erase(row_, column_, std::min(columns_, column_ + arg(0, 1) - 1)); break;
      case 'm': kind_.pc ? pc_sgr(params) : sgr(params); break;
      default: ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
    return j + 1;
  }

  // The PC attribute byte: colours as ANSI indices, the bright bit as 8.
  void pc_sgr(std::vector<int> p) {
    if (p.empty()) p.push_back(0);
    for (const int v : p) {
      std::uint32_t& fg = pen_.fg.value;
      std::uint32_t& bg = pen_.bg.value;
      if (v == 0) pen_ = pc_default();
      else if (v == 1) fg |= 8;
      else if (v == 22) fg &= 7;
      else if (v == 5) pen_.blink = true;
      else if (v == 25) pen_.blink = false;
      else if (v >= 30 && v <= 37) fg = (fg & 8) | static_cast<std::uint32_t>(v - 30);
      else if (v >= 90 && v <= 97) fg = 8 | static_cast<std::uint32_t>(v - 90);
      else if (v >= 40 && v <= 47) bg = static_cast<std::uint32_t>(v - 40);
      else if (v >= 100 && v <= 107) bg = static_cast<std::uint32_t>(v - 100), pen_.blink = true;
      else ADD_FAILURE() << "SGR " << v << " to a PC client";
    }
  }

  void sgr(std::vector<int> p) {
    if (p.empty()) p.push_back(0);
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) {
        pen_ = TermCell{};
      } else if (v == 22) {
        // Bold off: this terminal never had it on.
      } else if (v == 5) {
        pen_.blink = true;
      } else if (v == 25) {
        pen_.blink = false;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = {Colourant::Index, static_cast<std::uint32_t>(v - 30)};
      } else if (v >= 90 && v <= 97) {
        pen_.fg = {Colourant::Index, static_cast<std::uint32_t>(v - 90 + 8)};
      } else if (v >= 40 && v <= 47) {
        pen_.bg = {Colourant::Index, static_cast<std::uint32_t>(v - 40)};
      } else if (v >= 100 && v <= 107) {
        pen_.bg = {Colourant::Index, static_cast<std::uint32_t>(v - 100 + 8)};
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const Colourant c{Colourant::Rgb, static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4])};
        (v == 38 ? pen_.fg : pen_.bg) = c;
        k += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << v;
      }
    }
  }

  static char32_t decode_utf8(const std::string& s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    auto cp = static_cast<char32_t>(extra == 0 ? b : (b & (0x3F >> extra)));
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | static_cast<char32_t>(static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra + 1);
    return cp;
  }

  void put(char32_t glyph) {
    EXPECT_FALSE(autowrap_) << "text drawn with autowrap on";
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1))] = TermCell{glyph, pen_.fg, pen_.bg, pen_.blink};
    if (column_ < columns_) ++column_;  // autowrap off: the last column holds
  }

  void line_feed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    erase(rows_, 1, columns_);
    ++scrolled_;
  }

  int rows_, columns_;
  bool cp437_;
  TerminalKind kind_;
  std::vector<TermCell> cells_;
  int row_ = 1, column_ = 1;
  TermCell pen_;
  bool cursor_visible_ = true, autowrap_ = true, sync_ = false, ice_mode_ = false;
  int bells_ = 0, scrolled_ = 0, synchronized_frames_ = 0;
};

// What the terminal must show for a model cell.
TermCell expected(const Cell& c, bool ice, const RenderOptions& o) {
  const int bg = c.bg + (ice && c.blink ? 8 : 0);
  TermCell t;
  t.glyph = cp437::to_unicode(c.glyph);
  if (o.cp437 && (c.glyph < 0x20 || c.glyph == 0x7F || c.glyph == 0x9B)) t.glyph = U'\0';  // a stand-in: any
  if (o.truecolor && !o.pc_attributes) {
    t.fg = {Colourant::Rgb, kVga[c.fg]};
    t.bg = {Colourant::Rgb, kVga[static_cast<std::size_t>(bg)]};
  } else {
    t.fg = {Colourant::Index, static_cast<std::uint32_t>(kAnsiIndex[c.fg])};
    t.bg = {Colourant::Index, static_cast<std::uint32_t>(kAnsiIndex[static_cast<std::size_t>(bg)])};
  }
  t.blink = c.blink && !ice;
  return t;
}

void expect_shows(const TestTerminal& term, const Screen& screen, const RenderOptions& o, const std::string& when) {
  int wrong = 0;
  for (int r = 1; r <= screen.rows(); ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      TermCell want = expected(screen.cell(r, c), screen.ice_colours(), o);
      TermCell got = term.cell(r, c);
      if (want.glyph == U'\0') got.glyph = U'\0';
      // A blank shows no foreground, and nothing of it blinks.
      if (want.glyph == U' ') got.fg = want.fg, got.blink = want.blink;
      if (!(want == got) && ++wrong <= 3)
        ADD_FAILURE() << when << ": cell " << r << "," << c << " glyph " << uint32_t(got.glyph) << " want "
                      << uint32_t(want.glyph) << " fg " << got.fg.value << "/" << want.fg.value << " bg "
                      << got.bg.value << "/" << want.bg.value << " blink " << got.blink << "/" << want.blink;
    }
  }
  EXPECT_EQ(term.row(), screen.cursor_row()) << when;
  EXPECT_EQ(term.column(), screen.cursor_column()) << when;
  // The graphics mode shows no text cursor.
  EXPECT_EQ(term.cursor_visible(), screen.cursor_visible() && screen.mode() == ScreenMode::Text80x25) << when;
  // Autowrap stays off for as long as the program holds the terminal.
  EXPECT_FALSE(term.autowrap()) << when << ": autowrap turned on";
  EXPECT_FALSE(term.synchronized()) << when << ": synchronized output left on";
}

// One random change of the model, of the kinds programs make.
void random_change(Screen& s, std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 12)) {
    case 0: s.clear(); break;
    case 1: s.set_mode(pick(0, 1) ? ScreenMode::Vga80x30 : ScreenMode::Text80x25); break;
    case 2: s.set_ice_colours(!s.ice_colours()); break;
    case 3: s.set_cursor_visible(!s.cursor_visible()); break;
    case 4: s.scroll_up(); break;
    default: {
      s.move_cursor(pick(1, s.rows()), pick(1, kColumns));
      s.set_foreground(static_cast<Colour>(pick(0, 15)));
      s.set_background(static_cast<Colour>(pick(0, 7)));
      s.set_blink(pick(0, 5) == 0);
      std::string text;
      const int n = pick(1, 100);
      for (int k = 0; k < n; ++k) text += static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : pick('A', 'C'));
      s.put_text(text);
      break;
    }
  }
}

struct Variant {
  const char* name;
  RenderOptions options;
  TerminalKind terminal;
  bool ice = true;  // the model may switch iCE colours on
};
RenderOptions bce(RenderOptions o, bool ech = true) {
  o.erase_fills_background = true;
  o.erase_characters = ech;
  return o;
}
constexpr RenderOptions kPc{false, true, true, false, true};
const Variant kVariants[] = {
    {"16 colours", {false, false}, {}},
    {"truecolor", {true, false}, {}},
    {"cp437", {false, true}, {true}},
    {"16 colours, a terminal without bce", {}, {false, false}},
    {"16 colours, bce and ECH", bce({}), {}},
    {"16 colours, bce without ECH", bce({}, false), {}},
    {"truecolor, bce and ECH", bce({true, false}), {}},
    {"cp437, bce", bce({false, true}, false), {true}},
    {"a host that turns LF into CR LF", bce({}), {false, true, false, true}},
    {"the PC attribute byte", kPc, {true, true, true}},
    {"the PC attribute byte behind a host that turns LF into CR LF", kPc, {true, true, true, true}},
    // A PC client sent the plain ANSI colours (SyncTERM as TERM=xterm):
    // every colour right as long as no bright background is asked for.
    {"16 colours on a PC client", {}, {false, true, true}, false},
    {"16 colours with bce on a PC client", bce({}), {false, true, true}, false},
};

TEST(Renderer, EveryFrameLeavesTheTerminalShowingTheModel) {
  for (const Variant& v : kVariants) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      std::mt19937 rng(seed);
      Screen screen;
      Renderer renderer(v.options);
      TestTerminal term(30, kColumns, v.terminal);
      for (int step = 0; step < 40; ++step) {
        const int changes = std::uniform_int_distribution<int>(1, 4)(rng);
        for (int k = 0; k < changes; ++k) random_change(screen, rng);
        if (!v.ice) screen.set_ice_colours(false);
        term.play(renderer.frame(screen));
        expect_shows(term, screen, v.options,
                     std::string(v.name) + " seed " + std::to_string(seed) + " step " + std::to_string(step));
        if (::testing::Test::HasFailure()) return;
      }
      // The way out puts back every mode a frame set.
      term.play(renderer.leave(screen, 30));
      EXPECT_FALSE(term.ice_mode()) << v.name;
      EXPECT_TRUE(term.autowrap()) << v.name;
    }
  }
}

// A screen file played as the program shows one: cut at the first 0x1A,
// CR dropped, each LF as CR LF.
Screen screen_file(const std::string& path, bool ice) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (const char ch : bytes) {
    if (ch == '\x1a') break;
    if (ch == '\n') text += '\r';
    if (ch != '\r') text += ch;
  }
  EXPECT_FALSE(text.empty()) << path;
  Screen screen;
  screen.set_ice_colours(ice);
  AnsiInterpreter().play(screen, text);
  return screen;
}

// The art of a client that keeps the PC attribute byte: the intro's light
// grey after bright white and its blue header after bright blue (cells such
// a client showed bright while the SGR 30-37 that followed set only their
// colour), and iCE art's bright backgrounds (there only under DECSET 33,
// which the way out puts back). As the PC attribute byte, and in the ANSI
// colours that every terminal is sent, which clear the bright bit too.
TEST(Renderer, ScreenFilesOnAClientThatKeepsThePcAttributeByte) {
  struct Case {
    const char* what;
    std::string file;
    bool ice;
    RenderOptions options;
  };
  const Case cases[] = {
      {"the intro as the PC attribute byte", ART_DIR "/intro.ans", false, kPc},
      {"the intro in ANSI colours", ART_DIR "/intro.ans", false, {}},
      {"the intro in ANSI colours with bce", ART_DIR "/intro.ans", false, bce({})},
      {"iCE art as the PC attribute byte", TEST_DATA_DIR "/ansi/ice-colours.ans", true, kPc},
      {"iCE art drawn with blink", TEST_DATA_DIR "/ansi/ice-colours.ans", false, kPc},
  };
  for (const Case& c : cases) {
    const Screen screen = screen_file(c.file, c.ice);
    Renderer renderer(c.options);
    TestTerminal term(25, kColumns, TerminalKind{c.options.cp437, true, true});
    const std::string frame = renderer.frame(screen);
    term.play(frame);
    expect_shows(term, screen, c.options, c.what);
    EXPECT_EQ(term.ice_mode(), c.ice) << c.what;
    // The case is one: a bright foreground is given up on the way.
    EXPECT_NE(frame.find("22;"), std::string::npos) << c.what;
    term.play(renderer.leave(screen, 25));
    EXPECT_FALSE(term.ice_mode()) << c.what;
    // The other ways out put it back too: the end under the size notice,
    // and the reset of a crash or a device torn down, which know nothing
    // of the frames.
    for (const bool crash : {false, true}) {
      renderer.invalidate();
      term.play(renderer.frame(screen));
      EXPECT_EQ(term.ice_mode(), c.ice) << c.what;
      term.play(crash ? renderer.full_reset() : renderer.abandon());
      EXPECT_FALSE(term.ice_mode()) << c.what;
    }
  }
}

// Every screen file drawn whole, as the first frame, on every kind of
// terminal: the full redraw's choices (the clear's colour, runs of another
// colour passed over and drawn after, colours set before a move so that the
// cells passed can be written again) must leave the real art as it is.
TEST(Renderer, ScreenFilesDrawnWholeOnEveryTerminal) {
  const char* const files[] = {ART_DIR "/intro.ans", ART_DIR "/close.ans",
                               TEST_DATA_DIR "/ansi/MATRIX.ANS", TEST_DATA_DIR "/ansi/bs-ansilove.ans",
                               TEST_DATA_DIR "/ansi/cl-al02.ans", TEST_DATA_DIR "/ansi/controlcharacters.ans",
                               TEST_DATA_DIR "/ansi/enigma-test.ans", TEST_DATA_DIR "/ansi/ice-colours.ans",
                               TEST_DATA_DIR "/ansi/n-silove.ans", TEST_DATA_DIR "/ansi/pablodraw-README.ans",
                               TEST_DATA_DIR "/ansi/us-eto-orange.ans"};
  for (const char* file : files) {
    for (const bool ice : {false, true}) {
      const Screen screen = screen_file(file, ice);
      bool bright_background = false;
      for (int r = 1; r <= screen.rows(); ++r)
        for (int c = 1; c <= kColumns; ++c)
          bright_background = bright_background || screen.cell(r, c).bg >= 8 ||
                              (screen.ice_colours() && screen.cell(r, c).blink);
      for (const Variant& v : kVariants) {
        // A PC client sent the ANSI colours shows no bright background.
        if (bright_background && !v.ice) continue;
        Renderer renderer(v.options);
        TestTerminal term(25, kColumns, v.terminal);
        term.play(renderer.frame(screen));
        expect_shows(term, screen, v.options, std::string(file) + (ice ? " (iCE) " : " ") + v.name);
        // A frame after it changes nothing: the renderer knows what it left.
        const std::string next = renderer.frame(screen);
        EXPECT_EQ(next, "") << file << " " << v.name;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A row whose colours take turns: the full redraw draws one colour's cells
// and passes over the others', then draws those, so that each colour is set
// a few times, not once for every cell.
TEST(Renderer, AlternatingColoursAreNotSetForEveryCell) {
  for (const RenderOptions& o : {RenderOptions{}, RenderOptions{true, false}, bce({}), bce({true, false}), kPc}) {
    Screen screen;
    screen.move_cursor(3, 1);
    for (int column = 1; column <= kColumns; ++column) {
      screen.set_foreground(column % 2 == 0 ? 15 : 7);
      screen.set_background(column % 2 == 0 ? 1 : 4);
      screen.put_text("\xdb");
    }
    Renderer renderer(o);
    TestTerminal term(25, kColumns, TerminalKind{o.cp437, true, o.pc_attributes});
    const std::string frame = renderer.frame(screen);
    term.play(frame);
    expect_shows(term, screen, o, "alternating colours");
    std::size_t sgr = 0;
    for (std::size_t at = frame.find("m"); at != std::string::npos; at = frame.find("m", at + 1)) ++sgr;
    // One for each colour, one for the clear, and where the terminal
    // paints its blanks one for the rows below.
    EXPECT_LE(sgr, 5u) << frame;
  }
}

// Blanks the clear made, between a cell in another background and one in
// theirs: the colour goes first and the blanks are written again (a byte
// each), not stepped over (CUF) and the colour set after.
TEST(Renderer, TheColourGoesFirstWhereTheCellsPassedCanThenBeWritten) {
  Screen screen;
  screen.move_cursor(5, 10);
  screen.set_background(7);
  screen.put_text("a");
  screen.set_background(0);
  screen.move_cursor(5, 13);
  screen.put_text("b");
  const RenderOptions o = bce({});
  Renderer renderer(o);
  TestTerminal term(25, kColumns, TerminalKind{});
  const std::string frame = renderer.frame(screen);
  term.play(frame);
  expect_shows(term, screen, o, "colour first");
  EXPECT_NE(frame.find("a\x1b[40m  b"), std::string::npos) << frame;
}

TEST(Renderer, AfterInvalidateTheWholeScreenIsDrawnAgain) {
  Screen screen;
  screen.put_text("hello");
  screen.set_cursor_visible(false);
  Renderer renderer;
  TestTerminal term(25, kColumns, false);
  term.play(renderer.frame(screen));
  // A terminal that lost everything, its cursor shown again (by the shell
  // during a suspend, or by the too-small notice).
  TestTerminal fresh(25, kColumns, false);
  renderer.invalidate();
  const std::string again = renderer.frame(screen);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  fresh.play(again);
  expect_shows(fresh, screen, {}, "after invalidate");
}

TEST(Renderer, NothingChangedNothingSent) {
  Screen screen;
  screen.put_text("x");
  Renderer renderer;
  EXPECT_FALSE(renderer.frame(screen).empty());
  EXPECT_EQ(renderer.frame(screen), "");
  // Writing the same cell again is no change on the terminal either.
  screen.move_cursor(1, 1);
  screen.put_text("x");
  const std::string only_cursor = renderer.frame(screen);
  EXPECT_EQ(only_cursor.find('x'), std::string::npos) << only_cursor;
}

// The frames of typing: each starts from a field where "a" was just typed
// at 3,31 in white, the cursor behind it, and must cost no more than its budget; only
// frames that could be seen half drawn go inside synchronized output.
TEST(Renderer, SmallFramesCostWhatTheyChange) {
  struct Case {
    const char* what;
    void (*change)(Screen&);
    std::size_t max_bytes;
    bool synchronized;
  };
  const Case cases[] = {
      {"a typed character", [](Screen& s) { s.put_text("b"); }, 1, false},
      {"a Backspace (left, blank, left)",
       [](Screen& s) {
         s.set_cell(3, 31, Cell{' ', s.foreground(), s.background(), false});
         s.move_cursor(3, 31);
       },
       4, false},
      {"a character in another colour (the persona's)",
       [](Screen& s) {
         s.set_foreground(9);
         s.put_text("x");
       },
       3 + std::string("\x1b[94m").size(), false},
      {"the cursor moved only", [](Screen& s) { s.move_cursor(20, 5); }, 8, false},
      {"the cursor hidden", [](Screen& s) { s.set_cursor_visible(false); }, 6, false},
      {"a character on each of two rows",
       [](Screen& s) {
         s.put_text("b");
         s.move_cursor(4, 31);
         s.put_text("c");
       },
       64, true},
      {"a long run on one row", [](Screen& s) { s.put_text(std::string(40, '#')); }, 64, true},
  };
  for (const Case& c : cases) {
    Screen screen;
    Renderer renderer;
    TestTerminal term(25, kColumns, false);
    term.play(renderer.frame(screen));
    screen.move_cursor(3, 31);
    screen.set_foreground(15);
    screen.put_text("a");
    term.play(renderer.frame(screen));
    c.change(screen);
    const std::string frame = renderer.frame(screen);
    const int before = term.synchronized_frames();
    term.play(frame);
    EXPECT_LE(frame.size(), c.max_bytes) << c.what << ": " << frame;
    EXPECT_EQ(term.synchronized_frames() - before, c.synchronized ? 1 : 0) << c.what << ": " << frame;
    expect_shows(term, screen, {}, c.what);
  }
}

TEST(Renderer, ColoursAreSentOnlyWhenTheyChange) {
  Screen screen;
  Renderer renderer;
  renderer.frame(screen);
  screen.set_foreground(12);
  screen.set_background(1);
  screen.move_cursor(5, 1);
  screen.put_text(std::string(80, '#'));
  screen.move_cursor(6, 1);
  screen.put_text(std::string(80, '#'));
  const std::string frame = renderer.frame(screen);
  std::size_t sgr = 0;
  for (std::size_t at = frame.find("m"); at != std::string::npos; at = frame.find("m", at + 1)) ++sgr;
  EXPECT_EQ(sgr, 1u) << frame;
}

TEST(Renderer, CellsCloseTogetherNeedNoAbsoluteMove) {
  Screen screen;
  Renderer renderer;
  renderer.frame(screen);
  screen.move_cursor(13, 10);
  screen.put_text("a");
  screen.move_cursor(13, 13);
  screen.put_text("b");  // two unchanged blanks between: rewritten or stepped over
  screen.move_cursor(14, 1);
  screen.put_text("c");  // the next row's start: CR and a row down, never a line feed
  screen.move_cursor(14, 2);
  const std::string frame = renderer.frame(screen);
  std::size_t cup = 0;
  for (std::size_t at = frame.find('H'); at != std::string::npos; at = frame.find('H', at + 1)) ++cup;
  EXPECT_EQ(cup, 1u) << frame;
}

TEST(Renderer, ColourCodes) {
  const Renderer ansi({false, false});
  const Renderer rgb({true, false});
  struct Case {
    int colour;
    const char* fg;
    const char* bg;
    const char* fg24;
  };
  for (const Case& c : {Case{0, "30", "40", "38;2;0;0;0"}, Case{1, "34", "44", "38;2;0;0;170"},
                        Case{3, "36", "46", "38;2;0;170;170"}, Case{4, "31", "41", "38;2;170;0;0"},
                        Case{6, "33", "43", "38;2;170;85;0"}, Case{7, "37", "47", "38;2;170;170;170"},
                        Case{8, "90", "100", "38;2;85;85;85"}, Case{9, "94", "104", "38;2;85;85;255"},
                        Case{14, "93", "103", "38;2;255;255;85"}, Case{15, "97", "107", "38;2;255;255;255"}}) {
    EXPECT_EQ(ansi.fg_parameters(c.colour), c.fg) << c.colour;
    EXPECT_EQ(ansi.bg_parameters(c.colour), c.bg) << c.colour;
    EXPECT_EQ(rgb.fg_parameters(c.colour), c.fg24) << c.colour;
    EXPECT_EQ(rgb.bg_parameters(c.colour), "48" + std::string(c.fg24).substr(2)) << c.colour;
  }
}

// The parameters of each SGR in `bytes`, counted: "1 6 5".
std::string sgr_lengths(const std::string& bytes) {
  std::string out;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    const std::string params = bytes.substr(at + 2, end - at - 2);
    if (!out.empty()) out += ' ';
    out += std::to_string(std::count(params.begin(), params.end(), ';') + 1);
  }
  return out;
}

// Both 24-bit colours and blink, or a reset before them, are more than ten
// parameters: they go out as two sequences, split between whole colours,
// and the terminal shows the cell right all the same.
TEST(Renderer, NoColourChangeCarriesMoreThanTenParameters) {
  struct Case {
    const char* what;
    RenderOptions options;
    bool blink;
    bool background_everywhere;  // the screen's blanks in the cell's background
    // The SGRs of the frame, counted; on a terminal without bce the blanks
    // after the cell are written in black.
    const char* lengths;
  };
  const Case cases[] = {
      {"16 colours and blink: one", {false, false}, true, false, "1 3 1"},
      {"24-bit, both colours: ten, one", {true, false}, false, false, "1 10 5"},
      {"24-bit, both colours and blink: split", {true, false}, true, false, "1 6 5 5"},
      {"24-bit reset with both colours: split", bce({true, false}), false, true, "6 5"},
      {"24-bit reset, then blink", bce({true, false}), true, true, "6 5 1"},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.set_foreground(15);
    screen.set_background(1);
    if (c.background_everywhere) screen.clear();
    screen.set_blink(c.blink);
    screen.put_text("!");
    Renderer renderer(c.options);
    TestTerminal term(25, kColumns, false);
    const std::string frame = renderer.frame(screen);
    term.play(frame);
    expect_shows(term, screen, c.options, c.what);
    EXPECT_EQ(sgr_lengths(frame), c.lengths) << c.what;
  }
}

TEST(Renderer, BlinkOrIceBrightBackground) {
  for (const bool ice : {false, true}) {
    Screen screen;
    screen.set_ice_colours(ice);
    screen.set_foreground(15);
    screen.set_background(4);
    screen.set_blink(true);
    screen.put_text("!");
    Renderer renderer;
    TestTerminal term(25, kColumns, false);
    term.play(renderer.frame(screen));
    EXPECT_EQ(term.cell(1, 1).blink, !ice);
    EXPECT_EQ(term.cell(1, 1).bg, (Colourant{Colourant::Index, ice ? 9u : 1u}));
    // Switching iCE colours redraws the blinking cells.
    screen.set_ice_colours(!ice);
    term.play(renderer.frame(screen));
    EXPECT_EQ(term.cell(1, 1).blink, ice);
    EXPECT_EQ(term.cell(1, 1).bg, (Colourant{Colourant::Index, ice ? 1u : 9u}));
  }
}

// Beeps with nothing else changed are their bells alone, no frame around
// them.
TEST(Renderer, BeepsAloneAreTheirBellsAndNothingElse) {
  Screen screen;
  Renderer renderer;
  renderer.frame(screen);
  TestTerminal term(25, kColumns, false);
  const std::string frame = renderer.frame(screen, 2);
  term.play(frame);
  EXPECT_EQ(term.bells(), 2);
  EXPECT_EQ(frame, "\a\a");
}

TEST(Renderer, Cp437OutputSendsBytesAndNoControls) {
  Screen screen;
  for (int g = 1; g < 256; ++g) screen.put_glyph(static_cast<std::uint8_t>(g));
  Renderer renderer({false, true});
  const std::string frame = renderer.frame(screen);
  EXPECT_NE(frame.find("\xB0\xB1\xB2"), std::string::npos);  // the shades as bytes
  TestTerminal term(25, kColumns, true);
  term.play(frame);  // fails on any raw control byte
  expect_shows(term, screen, {false, true}, "cp437");
}

TEST(Renderer, LeavingPutsTheShellOnAFreshLineOnlyWhereItNeedsOne) {
  struct Case {
    const char* what;
    int last_row;      // lowest non-blank row (0: none)
    bool coloured;     // that row's mark is a blank on a background
    int cursor_row, cursor_column;
    int terminal_rows;
    int end_row;
    int scrolled;
  };
  const Case cases[] = {
      {"cursor above the text", 10, false, 3, 1, 25, 11, 0},
      {"cursor on an empty row below the text stays", 5, false, 20, 1, 25, 20, 0},
      {"the row just below the text stays", 7, false, 8, 1, 25, 8, 0},
      {"mid-row on an empty row: its column 1", 7, false, 8, 30, 25, 8, 0},
      {"cursor after text on its row", 7, false, 7, 12, 25, 8, 0},
      {"cursor at column 1 of a row with text", 7, false, 7, 1, 25, 8, 0},
      {"empty screen", 0, false, 1, 1, 25, 1, 0},
      {"a coloured blank counts", 12, true, 1, 1, 25, 13, 0},
      {"last row used: scroll", 25, false, 1, 1, 25, 25, 1},
      {"taller terminal", 25, false, 25, 1, 40, 26, 0},
  };
  for (const Case& c : cases) {
    Screen screen;
    if (c.last_row > 0) {
      screen.move_cursor(c.last_row, 7);
      if (c.coloured) screen.set_background(2);
      screen.put_text(c.coloured ? " " : "z");
      screen.set_background(0);
    }
    screen.move_cursor(c.cursor_row, c.cursor_column);
    screen.set_cursor_visible(false);
    Renderer renderer;
    TestTerminal term(c.terminal_rows, kColumns, false);
    term.play(renderer.frame(screen));
    term.play(renderer.leave(screen, c.terminal_rows));
    EXPECT_EQ(term.row(), c.end_row) << c.what;
    EXPECT_EQ(term.column(), 1) << c.what;
    EXPECT_EQ(term.scrolled(), c.scrolled) << c.what;
    EXPECT_TRUE(term.cursor_visible()) << c.what;
    EXPECT_TRUE(term.autowrap()) << c.what;
    EXPECT_EQ(term.pen_fg(), Colourant{}) << c.what;
  }
}

}  // namespace
}  // namespace console
