// The title screen and its marquee, watched frame by frame in whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/key_decoder.h"
#include "reqgen/reqgen.h"
#include "reqgen/title_screen.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

using console::Micros;
using console::Screen;
using console::VirtualDevice;

constexpr Micros kMarqueeStart = 11'500;  // 46 title step pauses
constexpr Micros kSweep = 23'890;

const std::string kCaption = "\xFA\xF9\xFE Rape Me \xFE\xF9\xFA";

// One frame seen while the title screen was up.
struct Frame {
  Micros at;
  long pause;  // the pause it began, 0 when none
  Screen screen;
};

class TitleScreen : public test_support::InScratchDir {
 protected:
  // Runs reqgen to its end, keeping every frame of the title screen.
  void run(VirtualDevice& dev) {
    type_answers(dev, plain_answers());
    dev.type_at(5'000'000, "k");  // long after the closing screen is up
    dev.on_frame([this, &dev](const Screen& s, Micros now) {
      if (s.mode() != console::ScreenMode::Vga80x30) return;
      const auto& p = dev.pauses();
      const long pause = (!p.empty() && p.back().start == now) ? p.back().count : 0;
      frames.push_back(Frame{now, pause, s});
    });
    console::Session session(dev);
    status = reqgen::run();
  }
  // The frames at the start of the pauses of `count` units.
  std::vector<const Frame*> at_pauses(long count) const {
    std::vector<const Frame*> found;
    for (const Frame& f : frames)
      if (f.pause == count) found.push_back(&f);
    return found;
  }
  // The columns of row 28 in white.
  static std::vector<int> lit(const Screen& s) {
    std::vector<int> columns;
    for (int c = 1; c <= 80; ++c)
      if (s.cell(28, c).fg == 15 && s.cell(28, c).glyph != ' ') columns.push_back(c);
    return columns;
  }
  std::vector<Frame> frames;
  int status = -1;
};

void expect_dark_caption(const Screen& s) {
  EXPECT_EQ(row_text(s, 28, 31, 45), kCaption);
  for (int c = 31; c <= 45; ++c)
    if (s.cell(28, c).glyph != ' ') {
      EXPECT_EQ(s.cell(28, c).fg, 8) << "column " << c;
    }
  EXPECT_EQ(row_text(s, 28, 1, 30), std::string(30, ' '));
  EXPECT_EQ(row_text(s, 28, 46, 80), std::string(35, ' '));
}

// The logo's construction rules, checked on the screen over its 23 rows.
TEST_F(TitleScreen, LogoFollowsTheConstructionRules) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  run(dev);
  const auto handover = at_pauses(9999);
  ASSERT_EQ(handover.size(), 1u);
  const Screen& s = handover[0]->screen;

  const std::string kFull = "\xDB", kUpper = "\xDF", kLower = "\xDC";
  const std::string kShades = "\xB0\xB1\xB2";  // ░ ▒ ▓
  auto glyph = [&s](int row, int column) -> unsigned char {
    if (row < 1 || row > 30 || column < 1 || column > 80) return ' ';
    return s.cell(row, column).glyph;
  };
  auto is = [&](int row, int column, const std::string& set) { return set.find(static_cast<char>(glyph(row, column))) != std::string::npos; };

  std::set<int> used_columns;
  for (int row = 1; row <= 23; ++row) {
    for (int c = 1; c <= 80; ++c) {
      const unsigned char g = glyph(row, c);
      if (g == ' ') continue;
      used_columns.insert(c);
      EXPECT_TRUE(is(row, c, kFull + kUpper + kLower + kShades)) << row << "," << c;
      EXPECT_EQ(s.cell(row, c).fg, 8) << row << "," << c;
      EXPECT_EQ(s.cell(row, c).bg, 0);
      // Solid blocks and bars make the body, rows 4 to 20.
      if (is(row, c, kFull + kUpper + kLower)) {
        EXPECT_TRUE(row >= 4 && row <= 20) << row << "," << c;
      }
      // Strokes are one column wide.
      if (is(row, c, kFull)) {
        EXPECT_FALSE(is(row, c + 1, kFull)) << row << "," << c;
      }
      // A bar lies between or beside strokes: its row runs into a block.
      if (is(row, c, kUpper + kLower)) {
        int left = c, right = c;
        while (is(row, left - 1, kUpper + kLower)) --left;
        while (is(row, right + 1, kUpper + kLower)) ++right;
        EXPECT_TRUE(is(row, left - 1, kFull) || is(row, right + 1, kFull)) << row << "," << c;
      }
      // A shade belongs to a fade-in (░ ▒ ▓ down to a block, beginning on
      // row 1 or 2) or to a fade-out (a block, then ▓ ▒ ░).
      if (is(row, c, kShades)) {
        const int step = static_cast<int>(kShades.find(static_cast<char>(g)));  // 0 ░, 1 ▒, 2 ▓
        const int top = row - step;         // where its fade-in would begin
        const bool fade_in = (top == 1 || top == 2) && glyph(top - 1, c) == ' ' && glyph(top, c) == 0xB0 &&
                             glyph(top + 1, c) == 0xB1 && glyph(top + 2, c) == 0xB2 && glyph(top + 3, c) == 0xDB;
        const int solid = row - (3 - step);  // the last block of a fade-out
        const bool fade_out = glyph(solid, c) == 0xDB && glyph(solid + 1, c) == 0xB2 && glyph(solid + 2, c) == 0xB1 &&
                              glyph(solid + 3, c) == 0xB0 && glyph(solid + 4, c) == ' ';
        EXPECT_TRUE(fade_in || fade_out) << row << "," << c;
      }
      // No block stands alone: a stroke continues up, down or diagonally.
      if (is(row, c, kFull)) {
        bool joined = false;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dc = -1; dc <= 1; ++dc)
            if ((dr != 0 || dc != 0) && glyph(row + dr, c + dc) != ' ' && !is(row + dr, c + dc, kUpper + kLower))
              joined = true;
        EXPECT_TRUE(joined) << row << "," << c;
      }
    }
  }
  // Four letters, 1 to 5 columns wide, four blank columns apart, from
  // column 27, some 26 columns in all.
  std::vector<std::pair<int, int>> letters;
  for (int c : used_columns) {
    if (!letters.empty() && letters.back().second == c - 1) {
      letters.back().second = c;
    } else {
      letters.emplace_back(c, c);
    }
  }
  ASSERT_EQ(letters.size(), 4u);
  EXPECT_EQ(letters.front().first, 27);
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const int width = letters[i].second - letters[i].first + 1;
    EXPECT_TRUE(width >= 1 && width <= 5) << "letter " << i;
    if (i > 0) {
      EXPECT_EQ(letters[i].first - letters[i - 1].second - 1, 4) << "gap before letter " << i;
    }
  }
  const int extent = letters.back().second - letters.front().first + 1;
  EXPECT_TRUE(extent >= 22 && extent <= 30) << extent;
  expect_blank_row(s, 24);
}

TEST(TitleLogo, RowsAreWholeLinesWithNothingAfterTheLastGlyph) {
  const auto rows = reqgen::title_logo();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    if (row.empty()) continue;
    EXPECT_NE(row.back(), ' ') << "row " << i + 1;
    EXPECT_GE(row.find_first_not_of(' '), 26u) << "row " << i + 1;
  }
}

TEST_F(TitleScreen, TitleRowAfterTheReveal) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  run(dev);
  const auto steps = at_pauses(250);
  ASSERT_EQ(steps.size(), 46u);
  const Screen& s = steps.back()->screen;
  expect_row(s, 25, {{27, {{"VE", 7}, {"x", 15}, {"L Request Generator", 7}}}});
  EXPECT_EQ(s.cell(25, 31).glyph, ' ');
  EXPECT_EQ(s.cell(25, 39).glyph, ' ');
  expect_blank_row(s, 24);
  for (int row = 26; row <= 30; ++row) expect_blank_row(s, row);
}

TEST_F(TitleScreen, RevealShowsTheLettersInItsOrder) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  run(dev);
  const auto steps = at_pauses(250);
  ASSERT_EQ(steps.size(), 46u);
  // The logo: 23 rows, then one more pause, before any letter.
  for (int i = 0; i < 24; ++i) expect_blank_row(steps[static_cast<std::size_t>(i)]->screen, 25);
  // Row 25 after each of the 22 steps.
  const std::vector<std::string> expected = {
      "             G        ",  // 1
      "       q     G        ",  // 2
      "       q  e  G        ",  // 3
      "  x    q  e  G        ",  // 4
      "  x    q  e  G n      ",  // 5
      "  x   eq  e  G n      ",  // 6
      "  x   eq  s  G n      ",  // 7: the e of step 3 becomes s
      "  x   eq  s  G n r    ",  // 8
      "  x   eq  st G n r    ",  // 9
      "  xL  eq  st G n r    ",  // 10
      "  xL  eq  st G n r    ",  // 11: the same r again
      "  xL  eq  st G n r t  ",  // 12
      "  xL  eq  st G n rat  ",  // 13
      "  xL Req  st G n rat  ",  // 14
      "  xL Req  st Gen rat  ",  // 15
      "  xL Req est Gen rat  ",  // 16
      "  xL Req est Generat  ",  // 17
      "  xL Request Generat  ",  // 18
      " ExL Request Generat  ",  // 19
      " ExL Request Generato ",  // 20
      "VExL Request Generato ",  // 21
      "VExL Request Generator",  // 22
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(row_text(steps[24 + i]->screen, 25, 27, 48), expected[i]) << "step " << i + 1;
  }
}

TEST_F(TitleScreen, KeyPendingBeforeTheMarqueeEndsItAtOnce) {
  VirtualDevice dev;
  dev.type_at(100, "k");  // typed while the logo is drawn
  run(dev);
  EXPECT_EQ(status, 0);
  for (const Frame& f : frames) EXPECT_TRUE(lit(f.screen).empty()) << "light shown at " << f.at;
  const auto handover = at_pauses(9999);
  ASSERT_EQ(handover.size(), 1u);
  EXPECT_EQ(handover[0]->at, kMarqueeStart);
  expect_dark_caption(handover[0]->screen);
  EXPECT_EQ(handover[0]->screen.cursor_row(), 29);
  EXPECT_EQ(handover[0]->screen.cursor_column(), 1);
  // The marquee took the key: the persona's first step drains nothing.
  EXPECT_NE(dev.pauses()[47].count, 100);
}

TEST_F(TitleScreen, LightRunsItsPathSweepAfterSweep) {
  VirtualDevice dev;
  dev.type_at(kMarqueeStart + 2 * kSweep + 500, "k");  // while the light rests on 31
  run(dev);
  std::vector<int> path;
  std::vector<long> pauses;
  const Screen* first = nullptr;
  for (const Frame& f : frames) {
    if (f.pause != 1000 && f.pause != 1090) continue;
    if (first == nullptr) first = &f.screen;
    const auto columns = lit(f.screen);
    ASSERT_EQ(columns.size(), 1u) << "at " << f.at;
    path.push_back(columns[0]);
    pauses.push_back(f.pause);
    EXPECT_EQ(row_text(f.screen, 28, 31, 45), kCaption);
    // Nothing else on the screen changes, sweep after sweep.
    for (int row = 1; row <= 27; ++row) EXPECT_EQ(row_text(f.screen, row), row_text(*first, row)) << "row " << row;
  }
  const std::vector<int> sweep = {31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45, 44, 43, 41, 40, 38, 37, 36, 35, 33, 32};
  std::vector<int> expected = sweep;
  expected.insert(expected.end(), sweep.begin(), sweep.end());
  expected.push_back(31);
  EXPECT_EQ(path, expected);
  std::vector<long> expected_pauses;
  for (int i = 0; i < 2; ++i) {
    expected_pauses.push_back(1000);
    expected_pauses.insert(expected_pauses.end(), 21, 1090);
  }
  expected_pauses.push_back(1000);
  EXPECT_EQ(pauses, expected_pauses);
  // The key is found at the move to column 32, right after the 1,000 units.
  const auto handover = at_pauses(9999);
  ASSERT_EQ(handover.size(), 1u);
  EXPECT_EQ(handover[0]->at, kMarqueeStart + 2 * kSweep + 1000);
  expect_dark_caption(handover[0]->screen);
}

TEST_F(TitleScreen, KeyWhileTheLightIsOnColumn45) {
  VirtualDevice dev;
  // The light reaches 45 after 1,000 + 10 x 1,090 units and rests there.
  constexpr Micros on45 = kMarqueeStart + 1000 + 10 * 1090;
  dev.type_at(on45 + 600, "k");
  run(dev);
  const auto handover = at_pauses(9999);
  ASSERT_EQ(handover.size(), 1u);
  // Found after the pause and the move back to 44; no white left behind.
  EXPECT_EQ(handover[0]->at, on45 + 1090);
  expect_dark_caption(handover[0]->screen);
  EXPECT_TRUE(lit(handover[0]->screen).empty());
  EXPECT_EQ(handover[0]->screen.cursor_row(), 29);
  EXPECT_EQ(handover[0]->screen.cursor_column(), 1);
  EXPECT_EQ(at_pauses(1090).size(), 11u);
}

TEST_F(TitleScreen, OfTwoPendingKeysTheSecondWaitsForTheInterview) {
  VirtualDevice dev;
  dev.type_at(0, "ab");
  run(dev);
  const auto& p = dev.pauses();
  ASSERT_GT(p.size(), 49u);
  EXPECT_EQ(p[46].count, 9999);
  EXPECT_EQ(p[47].count, 795);
  EXPECT_EQ(p[48].count, 100);  // the first typing step drains the b
  EXPECT_EQ(p[49].count, 795);
}

// A function key and a lone Escape each end the marquee as one key: the
// hand-over follows within a sweep, and nothing is left to drain.
TEST_F(TitleScreen, FunctionKeyOrEscapeEndsTheMarqueeAsOneKey) {
  struct Case {
    const char* what;
    std::string bytes;
    Micros timeout;  // how long the decoder holds it
  };
  const Case cases[] = {{"F1", "\x1bOP", 0}, {"a lone Escape", "\x1b", console::KeyDecoder::kEscapeTimeout}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frames.clear();
    VirtualDevice dev;
    dev.type_at(kMarqueeStart + 5000, c.bytes);
    dev.type_at(6'000'000, "k");  // the closing screen's key, should the marquee take the 5 s one
    run(dev);
    EXPECT_EQ(at_pauses(9999).size(), 1u);
    const auto& p = dev.pauses();
    const auto handover = static_cast<std::size_t>(
        std::find_if(p.begin(), p.end(), [](const auto& x) { return x.count == 9999; }) - p.begin());
    ASSERT_LT(handover + 2, p.size());
    EXPECT_GE(p[handover].start, kMarqueeStart + 5000 + c.timeout);
    EXPECT_LT(p[handover].start, kMarqueeStart + 5000 + c.timeout + kSweep);
    EXPECT_EQ(p[handover + 1].count, 795);
    EXPECT_EQ(p[handover + 2].count, 795);  // nothing of the key left to drain
  }
}

// --- The title on a terminal of fewer than 30 rows ----------------------------

// Where the rows of the title's 30-row grid land on a terminal that says it
// has `terminal_rows` (0: it says nothing). The logo keeps rows 1 to 23; of
// the rows that carry nothing (24, 26, 27, 29, 30), 30 and 29 go first,
// then 27 and 26, and last 24. Below 25 rows the title is laid out for 25,
// and the terminal's size notice asks for those.
struct Fold {
  int terminal_rows;
  int screen_rows;
  int title_row;    // the grid's row 25
  int caption_row;  // the grid's row 28
};
const Fold kFolds[] = {
    {24, 25, 24, 25}, {25, 25, 24, 25}, {26, 26, 25, 26}, {27, 27, 25, 27}, {28, 28, 25, 28},
    {29, 29, 25, 28}, {30, 30, 25, 28}, {31, 30, 25, 28}, {60, 30, 25, 28},
};

// Every frame of a whole run and what the run left: the marquee's key comes
// in its second sweep, while the light rests on column 38 on its way back.
struct WholeRun {
  std::vector<Screen> title;      // the frames while the title's screen is up
  std::vector<Screen> interview;  // every frame after it
  std::vector<VirtualDevice::Pause> pauses;
  std::string file;
  int status = -1;
};

class FoldedTitle : public test_support::InScratchDir {
 protected:
  static constexpr Micros kKeyAt = kMarqueeStart + kSweep + 1000 + 15 * 1090 + 300;

  static WholeRun run(int terminal_rows) {
    WholeRun r;
    VirtualDevice dev;
    dev.set_terminal_rows(terminal_rows);
    dev.type_at(kKeyAt, "k");
    type_answers(dev, plain_answers());
    dev.type_at(5'000'000, "k");  // long after the closing screen is up
    dev.on_frame([&r](const Screen& s, Micros) {
      (s.mode() != console::ScreenMode::Text80x25 ? r.title : r.interview).push_back(s);
    });
    {
      console::Session session(dev);
      r.status = reqgen::run();
    }
    r.pauses = dev.pauses();
    r.file = read_file("vexLart.req");
    return r;
  }
};

bool same_row(const Screen& a, int a_row, const Screen& b, int b_row) {
  for (int c = 1; c <= 80; ++c)
    if (!(a.cell(a_row, c) == b.cell(b_row, c))) return false;
  return true;
}

bool same_screen(const Screen& a, const Screen& b) {
  if (a.rows() != b.rows() || a.mode() != b.mode()) return false;
  for (int row = 1; row <= a.rows(); ++row)
    if (!same_row(a, row, b, row)) return false;
  return true;
}

// Frame by frame, the folded title is the 30-row title with its empty rows
// taken out: every glyph and colour of the logo, the reveal and the light,
// in the same order, at the same pauses; the interview and the file after
// it are those of the 30-row run.
TEST_F(FoldedTitle, EveryFrameIsTheThirtyRowTitlesWithItsEmptyRowsFoldedAway) {
  const WholeRun grid = run(0);
  ASSERT_EQ(grid.status, 0);
  ASSERT_FALSE(grid.title.empty());
  // The grid's rows that fold away carry nothing in any frame.
  for (const Screen& s : grid.title) {
    ASSERT_EQ(s.rows(), 30);
    for (int row : {24, 26, 27, 29, 30}) ASSERT_TRUE(same_row(s, row, Screen{}, 1)) << "row " << row;
  }
  EXPECT_EQ(grid.file, request_with_handle("Zed"));

  for (const Fold& f : kFolds) {
    SCOPED_TRACE("a terminal of " + std::to_string(f.terminal_rows) + " rows");
    const WholeRun folded = run(f.terminal_rows);
    EXPECT_EQ(folded.status, 0);
    EXPECT_EQ(folded.pauses, grid.pauses);
    ASSERT_EQ(folded.title.size(), grid.title.size());
    for (std::size_t i = 0; i < folded.title.size(); ++i) {
      const Screen& s = folded.title[i];
      const Screen& g = grid.title[i];
      ASSERT_EQ(s.rows(), f.screen_rows) << "frame " << i;
      for (int row = 1; row <= s.rows(); ++row) {
        const int from = row <= 23 ? row : row == f.title_row ? 25 : row == f.caption_row ? 28 : 0;
        if (from != 0) {
          EXPECT_TRUE(same_row(s, row, g, from)) << "frame " << i << ", row " << row << " against " << from;
        } else {
          EXPECT_TRUE(same_row(s, row, Screen{}, 1)) << "frame " << i << ", row " << row << " is not blank";
        }
      }
    }
    ASSERT_EQ(folded.interview.size(), grid.interview.size());
    for (std::size_t i = 0; i < folded.interview.size(); ++i)
      EXPECT_TRUE(same_screen(folded.interview[i], grid.interview[i])) << "interview frame " << i;
    EXPECT_EQ(folded.file, request_with_handle("Zed"));
  }
}

// The caller's 80 x 25 screen, read on its own: the logo down to row 23,
// the title on row 24 and the caption, with its light, on the last row,
// which never scrolls.
TEST_F(FoldedTitle, OnTwentyFiveRowsTheTitleIsOnRow24AndTheCaptionOnRow25) {
  const WholeRun r = run(25);
  ASSERT_FALSE(r.title.empty());
  std::vector<int> path;
  for (const Screen& s : r.title) {
    EXPECT_EQ(s.rows(), 25);
    // The white cells but the title's x: the light, if it is on.
    std::vector<std::pair<int, int>> white;
    for (int row = 1; row <= 25; ++row)
      for (int c = 1; c <= 80; ++c) {
        const bool the_x = row == 24 && c == 29;
        if (s.cell(row, c).fg == 15 && s.cell(row, c).glyph != ' ' && !the_x) white.emplace_back(row, c);
      }
    ASSERT_LE(white.size(), 1u);
    if (!white.empty() && (path.empty() || path.back() != white[0].second)) {
      EXPECT_EQ(white[0].first, 25);
      path.push_back(white[0].second);
    }
  }
  // The light's way out and back, once, then out again and back to column
  // 38, where the key comes; the move to 37 finds it, and the caption is
  // put out before the next frame.
  const std::vector<int> expected = {31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45, 44, 43, 41, 40, 38, 37, 36, 35,
                                     33, 32, 31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45, 44, 43, 41, 40, 38};
  EXPECT_EQ(path, expected);

  const Screen& last = r.title.back();
  for (int c = 1; c <= 80; ++c) {
    const unsigned char g = last.cell(23, c).glyph;
    EXPECT_TRUE(g == ' ' || g == 0xB0) << "row 23, column " << c;  // the fade-outs' last shade
    if (g != ' ') {
      EXPECT_EQ(last.cell(23, c).fg, 8);
    }
  }
  EXPECT_NE(row_text(last, 1), std::string(80, ' '));  // the logo's first row is still on top
  expect_row(last, 24, {{27, {{"VE", 7}, {"x", 15}, {"L Request Generator", 7}}}});
  expect_row(last, 25, {{31, {{kCaption, 8}}}});
  // The caption's last write leaves the cursor after it, on the screen.
  EXPECT_EQ(last.cursor_row(), 25);
  EXPECT_EQ(last.cursor_column(), 46);
}

}  // namespace
}  // namespace reqgen_test
