// Shared pieces of the reqgen tests: a fresh temporary working directory for
// every test, reading the screen model back, and a scripted requester.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/virtual_device.h"
#include "reqgen_texts.h"
#include "scratch_dir.h"

namespace reqgen_test {

using test_support::read_file;

// The glyphs of one row, columns `from` to `to`.
inline std::string row_text(const console::Screen& s, int row, int from = 1, int to = 80) {
  std::string text;
  for (int c = from; c <= to; ++c) text += static_cast<char>(s.cell(row, c).glyph);
  return text;
}

// What a row should show: pieces of text, each a list of runs in their
// colours, starting at a column. Every cell outside the pieces is blank.
struct Run {
  std::string text;
  int colour;
};
struct Piece {
  int column;
  std::vector<Run> runs;
};

// Checks every cell of `row`: glyphs everywhere, colours of the non-blank
// cells.
inline void expect_row(const console::Screen& s, int row, const std::vector<Piece>& pieces) {
  std::string glyphs(80, ' ');
  std::vector<int> colours(80, -1);
  for (const Piece& piece : pieces) {
    auto c = static_cast<std::size_t>(piece.column - 1);
    for (const Run& run : piece.runs) {
      for (char ch : run.text) {
        glyphs.at(c) = ch;
        colours.at(c) = run.colour;
        ++c;
      }
    }
  }
  EXPECT_EQ(row_text(s, row), glyphs) << "row " << row;
  for (int col = 1; col <= 80; ++col) {
    const auto i = static_cast<std::size_t>(col - 1);
    if (glyphs[i] == ' ') continue;
    EXPECT_EQ(s.cell(row, col).fg, colours[i]) << "row " << row << ", column " << col << " ('" << glyphs[i] << "')";
  }
}

// A chat page's divider row: the dark grey divider from column 1 to
// `last_column`, the white header across it with its light blue x.
inline std::vector<Piece> divider_row(int last_column) {
  return {{1,
           {{std::string(29, '\xC4'), 8},
            {"VE", 15},
            {"x", 9},
            {"L Split Screen Chat!", 15},
            {std::string(static_cast<std::size_t>(last_column - 52), '\xC4'), 8}}}};
}

inline void expect_blank_row(const console::Screen& s, int row) { expect_row(s, row, {}); }

// The virtual time at which reqgen's interview is over (the screen is clear
// and the request file is about to be written) when the marquee's key was
// pending from the start and no key came while the persona typed: the
// title's 46 step pauses (11,500), the hand-over (9,999), 597 typed
// characters (474,615), the script's pauses 5 x 495, 995, 6,000, 5,000 and
// 1,300.
inline constexpr console::Micros kInterviewEnd = 11'500 + 9'999 + 597 * 795 + 5 * 495 + 995 + 6'000 + 5'000 + 1'300;

// The fifteen answers of a requester, one chunk of keys each (each chunk is
// typed when the editor waits for its first key).
inline void type_answers(console::VirtualDevice& dev, const std::vector<std::string>& answers) {
  for (const std::string& a : answers) dev.type(a);
}

// A plain requester: five answers and ten comment lines.
inline std::vector<std::string> plain_answers() {
  return {"Zed\r", "Nowhere\r", "555-1212\r", "Zed\r", "ANSI\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r",
          "\r", "\r"};
}

inline std::string line(const std::string& content) { return content + "\r\n"; }

// The request file that plain_answers() give, with `handle` for theirs.
inline std::string request_with_handle(const std::string& handle) {
  return request_file({handle, "Nowhere", "555-1212", "Zed", "ANSI"});
}

// The screen as a copy at the start of the first pause of `count` units.
struct PauseSnapshot {
  explicit PauseSnapshot(long pause_count) : count(pause_count) {}
  long count;
  bool taken = false;
  console::Screen screen;
};

inline void snapshot_at_pause(console::VirtualDevice& dev, PauseSnapshot& snapshot) {
  dev.on_frame([&dev, &snapshot](const console::Screen& s, console::Micros now) {
    if (snapshot.taken || dev.pauses().empty()) return;
    const auto& p = dev.pauses().back();
    if (p.count == snapshot.count && p.start == now) {
      snapshot.screen = s;
      snapshot.taken = true;
    }
  });
}

}  // namespace reqgen_test
