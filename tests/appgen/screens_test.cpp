// What a person sees during a whole run: each form after its reveal, the
// reveal's frames, the menu with its prompt and digits, the statement bars,
// and answers that run off their row.
#include "appgen_positions.h"
#include "appgen_test_support.h"

namespace appgen_test {
namespace {

const char* const kMenuItems[] = {
    " 1 \xAF  ANSi Artist:", " 2 \xAF   VGA Artist:", " 3 \xAF   RiP Artist:", " 4 \xAF ASCii Artist:",
    " 5 \xAF   Lit Writer:", " 6 \xAF   Programmer:", " 7 \xAF     Musician:", " 8 \xAF      Courier:",
    " 9 \xAF  Distro Site:", " 10 \xAF    Position:",
};
const std::string kPrompt = std::string(30, ' ') + "Make Your Choice: ";

// The keys of an application up to and including the menu entry.
std::vector<std::string> keys_to_menu(const Application& a) {
  std::vector<std::string> keys = a.keys();
  keys.resize(1 + a.handle_keys.size() + a.personal.size() + 1);
  return keys;
}

// Checks the personal information form's labels in one colour.
void expect_personal_form(const console::Screen& s, int label_colour) {
  EXPECT_EQ(row_text(s, 1), "PERSONAL INFORMATION:");
  EXPECT_TRUE(span_in_colour(s, 1, 1, 21, 1));
  for (const int empty : {2, 15, 18, 22}) EXPECT_EQ(row_text(s, empty), "") << "row " << empty;
  for (const auto& r : kPersonalRows) {
    EXPECT_EQ(cells_text(s, r.row, 1, 28), r.screen_label) << "row " << r.row;
    EXPECT_TRUE(span_in_colour(s, r.row, 1, 28, label_colour)) << "row " << r.row;
  }
}

// Checks the menu's items in one colour, header and prompt in red.
void expect_menu(const console::Screen& s, int item_colour) {
  EXPECT_EQ(row_text(s, 1), "MATRICULATION:");
  EXPECT_TRUE(span_in_colour(s, 1, 1, 14, 4));
  EXPECT_EQ(row_text(s, 2), "");
  for (int i = 0; i < 10; ++i) {
    const std::string_view item = kMenuItems[i];
    EXPECT_EQ(row_text(s, 3 + i), item);
    EXPECT_TRUE(span_in_colour(s, 3 + i, 1, item.size(), item_colour)) << "item " << i + 1;
  }
  EXPECT_EQ(row_text(s, 13), "");
  EXPECT_EQ(cells_text(s, 14, 1, 48), kPrompt);
  EXPECT_TRUE(span_in_colour(s, 14, 1, 48, 4));
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(row_text(s, row), "") << "row " << row;
}

TEST_F(AppgenTest, ThePersonalFormIsRevealedInFiveFramesAndWaitsForTheHandle) {
  const Outcome out = run_appgen({" "});
  ASSERT_TRUE(out.script_exhausted);
  ASSERT_EQ(out.frames.size(), 5u);
  const int colours[] = {8, 7, 15, 12, 4};
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k + 1);
    expect_personal_form(out.frames[static_cast<std::size_t>(k)], colours[k]);
  }
  for (const auto& pause : out.pauses) {
    EXPECT_EQ(pause.kind, console::PauseKind::Milliseconds);
    EXPECT_EQ(pause.count, 105);
  }
  expect_personal_form(out.screen, 4);
  EXPECT_EQ(out.screen.cursor_row(), 3);
  EXPECT_EQ(out.screen.cursor_column(), 31);
  EXPECT_EQ(out.screen.foreground(), 15);
}

TEST_F(AppgenTest, AnswersAreEchoedInWhiteAtColumn31OfTheirRows) {
  Application a;
  std::vector<std::string> keys = keys_to_menu(a);
  keys.pop_back();                 // no menu entry
  keys.back() = a.personal.back();  // the last answer typed, not ended
  const Outcome out = run_appgen(keys);
  ASSERT_TRUE(out.script_exhausted);
  EXPECT_EQ(cells_text(out.screen, 3, 29, 6), "  Ab c");
  EXPECT_TRUE(span_in_colour(out.screen, 3, 31, 4, 15));
  for (std::size_t i = 1; i < kPersonalRows.size(); ++i) {
    const int row = kPersonalRows[i].row;
    EXPECT_EQ(row_text(out.screen, row), kPersonalRows[i].screen_label + ("  " + a.personal[i - 1]));
    EXPECT_TRUE(span_in_colour(out.screen, row, 31, a.personal[i - 1].size(), 15)) << "row " << row;
  }
}

TEST_F(AppgenTest, KeysTypedDuringTheRevealBecomeTheStartOfTheHandle) {
  Application a;
  a.handle_keys = {" c\r"};
  // The intro key comes at 1 s; the reveal runs until 1.525 s.
  const Outcome out = run_appgen(a.keys(), {.stop = std::nullopt, .typed_at = {{1'200'000, "Ab"}}});
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(directory_names(), std::set<std::string>{"Ab_c_rip.app"});
  EXPECT_NE(read_file("Ab_c_rip.app").find("\r\n  \xAF     Present Handle:  Ab c\r\n"), std::string::npos);
  // The reveal ran its five frames regardless, and echoed nothing.
  ASSERT_GE(out.frames.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(row_text(out.frames[static_cast<std::size_t>(k)], 3), kPersonalRows[0].screen_label);
}

TEST_F(AppgenTest, AnAnswerOnTheLastRowRunningPastColumn80ScrollsTheScreen) {
  Application a;
  a.personal.back() = std::string(50, 'a') + std::string(27, 'b');
  std::vector<std::string> keys = keys_to_menu(a);
  keys.pop_back();
  keys.back() = a.personal.back();
  const Outcome out = run_appgen(keys);
  ASSERT_TRUE(out.script_exhausted);
  const console::Screen& s = out.screen;
  EXPECT_EQ(row_text(s, 1), "");
  EXPECT_EQ(row_text(s, 2), "   Present Handle (NO ANSi):  Ab c");
  EXPECT_EQ(row_text(s, 23), "            BBS/Sysop/AC #2:  p18");
  EXPECT_EQ(row_text(s, 24), "            BBS/Sysop/AC #3:  " + std::string(50, 'a'));
  EXPECT_EQ(row_text(s, 25), std::string(27, 'b'));
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 28);

  // Ended, the answer goes whole to the file and the menu follows on a clean screen.
  ScratchWorkingDir dir;
  a.answers = numbered("q", 6);
  const Outcome whole = run_appgen(a.keys());
  ASSERT_EQ(whole.status, 0);
  EXPECT_NE(read_file("Ab_c_rip.app").find("BBS/Sysop/AC #3:  " + a.personal.back() + "\r\n\r\n-="),
            std::string::npos);
  ASSERT_GE(whole.frames.size(), 10u);
  expect_menu(whole.frames[9], 1);
}

// The menu's five reveal frames from frames[first] on: items in dark grey,
// grey, white, light blue and blue, the cursor behind the prompt.
void expect_menu_reveal(const std::vector<console::Screen>& frames, std::size_t first) {
  const int colours[] = {8, 7, 15, 9, 1};
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k + 1);
    const console::Screen& frame = frames[first + k];
    expect_menu(frame, colours[k]);
    EXPECT_EQ(frame.cursor_row(), 14);
    EXPECT_EQ(frame.cursor_column(), 49);
  }
}

TEST_F(AppgenTest, TheMenuIsRevealedInFiveFramesAndEchoesTheDigitsBehindThePrompt) {
  Application a;
  a.menu = "12";
  const Outcome out = run_appgen(keys_to_menu(a));
  ASSERT_TRUE(out.script_exhausted);
  ASSERT_EQ(out.frames.size(), 10u);
  expect_menu_reveal(out.frames, 5);
  const console::Screen& s = out.screen;
  EXPECT_EQ(row_text(s, 14), kPrompt + "12");
  EXPECT_TRUE(span_in_colour(s, 14, 49, 2, 15));
  EXPECT_EQ(s.cursor_column(), 51);
}

TEST_F(AppgenTest, ARejectedChoiceRedrawsTheWholeMenu) {
  Application a;
  a.menu = "11\r";
  const Outcome out = run_appgen(keys_to_menu(a));
  ASSERT_TRUE(out.script_exhausted);
  ASSERT_EQ(out.frames.size(), 15u);
  expect_menu(out.frames[9], 1);
  expect_menu_reveal(out.frames, 10);
  expect_menu(out.screen, 1);  // the digits are gone
  EXPECT_EQ(out.screen.cursor_row(), 14);
  EXPECT_EQ(out.screen.cursor_column(), 49);
}

TEST_F(AppgenTest, MenuEntriesOutsideOneToTenAreRejectedAndReadAgain) {
  struct Case {
    std::string typed;
    int reveals;  // of the menu
    int position;  // the one chosen at last
  };
  const std::vector<Case> cases = {
      {"3\r", 1, 3},
      {"0\r3\r", 2, 3},
      {"11\r3\r", 2, 3},
      {"-3\r3\r", 2, 3},
      {"99999999999999999999\r3\r", 2, 3},
      {"x3\r", 2, 3},
      {"0\r11\rq-\r3\r", 5, 3},
      {"\r \t3\r", 1, 3},
      {"+4\r", 1, 4},
      {"007\r", 1, 7},
      {"10\r", 1, 10},
      {"1\x7f", 1, 1},
      {"1\x1b[D", 1, 1},
      {"12\r0\r5 ", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ScratchWorkingDir dir;
    const PositionText& p = kPositions[static_cast<std::size_t>(c.position - 1)];
    Application a;
    a.menu = c.typed;
    a.answers = numbered("a", static_cast<int>(p.entries.size()));
    const Outcome out = run_appgen(a.keys());
    ASSERT_EQ(out.status, 0);
    int menus = 0;
    for (const auto& frame : out.frames) menus += row_text(frame, 1) == "MATRICULATION:";
    EXPECT_EQ(menus, 5 * c.reveals);
    // One section only, its first answer taken whole: the key that ended
    // the number starts nothing.
    const std::string name = std::string("Ab_c_") + p.code + ".app";
    ASSERT_EQ(directory_names(), std::set<std::string>{name});
    EXPECT_EQ(read_file(name), expected_file(a, "Ab c", p));
  }
}

TEST_F(AppgenTest, TheStatementScreenHasItsNoteRuleAndBars) {
  Application a;
  std::vector<std::string> keys = a.keys();
  keys.resize(keys.size() - 6);  // every answer, no statement line
  const Outcome out = run_appgen(keys);
  ASSERT_TRUE(out.script_exhausted);
  const console::Screen& s = out.screen;
  EXPECT_EQ(row_text(s, 1), "PERSONAL STATEMENT:");
  EXPECT_TRUE(span_in_colour(s, 1, 1, 19, 4));
  EXPECT_EQ(row_text(s, 2), "");
  const std::string note[] = {
      "  Take this opportunity to write us a short note of why you should be",
      "  in VExL.  You've got five lines, and there's no turning back.  Good luck.",
  };
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(row_text(s, 3 + i), note[i]);
    EXPECT_TRUE(span_in_colour(s, 3 + i, 1, note[i].size(), 1));
  }
  EXPECT_EQ(row_text(s, 5), "");
  EXPECT_EQ(row_text(s, 6), std::string(79, '-'));
  EXPECT_TRUE(span_in_colour(s, 6, 1, 79, 4));
  EXPECT_EQ(row_text(s, 7), "");
  for (int row = 8; row <= 12; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(row_text(s, row), "  [" + std::string(74, '\xB0') + "]");
    EXPECT_TRUE(span_in_colour(s, row, 1, 3, 4, 0));
    EXPECT_TRUE(span_in_colour(s, row, 4, 74, 15, 1));
    EXPECT_TRUE(span_in_colour(s, row, 78, 1, 4, 0));
  }
  for (int row = 13; row <= 25; ++row) EXPECT_EQ(row_text(s, row), "");
  EXPECT_EQ(s.cursor_row(), 8);
  EXPECT_EQ(s.cursor_column(), 4);
  EXPECT_EQ(s.foreground(), 15);
  EXPECT_EQ(s.background(), 1);
}

TEST_F(AppgenTest, StatementLinesOverrunTheBarAndBackspaceLeavesABlueBlank) {
  Application a;
  a.statement = {std::string(74, 'x') + "YZW!", "a\x7f", "bc\x1b[D", "", "  as typed  "};
  std::vector<std::string> keys = a.keys();
  keys.resize(keys.size() - 3);
  keys.back().pop_back();  // the third line typed, not ended
  const Outcome out = run_appgen(keys);
  ASSERT_TRUE(out.script_exhausted);
  const console::Screen& s = out.screen;
  // 77 characters: the last three over the bracket and columns 79 and 80.
  EXPECT_EQ(cells_text(s, 8, 1, 80), "  [" + std::string(74, 'x') + "YZW");
  EXPECT_TRUE(span_in_colour(s, 8, 4, 77, 15, 1));
  // A character typed and taken back leaves a white-on-blue blank.
  EXPECT_EQ(cells_text(s, 9, 1, 78), "  [ " + std::string(73, '\xB0') + "]");
  EXPECT_TRUE(span_in_colour(s, 9, 4, 74, 15, 1));
  EXPECT_EQ(cells_text(s, 10, 1, 6), "  [b \xB0");
  EXPECT_TRUE(span_in_colour(s, 10, 4, 3, 15, 1));
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_column(), 5);

  ScratchWorkingDir dir;
  ASSERT_EQ(run_appgen(a.keys()).status, 0);
  EXPECT_TRUE(read_file("Ab_c_rip.app")
                  .ends_with("PERSONAL STATEMENT:\r\n\r\n\xAF " + std::string(74, 'x') +
                             "YZW\r\n\xAF \r\n\xAF b\r\n\xAF \r\n\xAF   as typed  "));
}

TEST_F(AppgenTest, TheRunEndsWithTheCreditLinesOnACleanScreen) {
  Application a;
  const Outcome out = run_appgen(a.keys());
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(row_text(out.screen, 1), "appgen - VExL membership application generator, by the VExL developers");
  EXPECT_EQ(row_text(out.screen, 2), "Revision 2026-12-22");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(row_text(out.screen, row), "");
  EXPECT_EQ(out.screen.cursor_row(), 2);
  EXPECT_EQ(out.screen.cursor_column(), 20);
  // Cleared in black, although the statement left the colours white on blue.
  EXPECT_EQ(out.screen.foreground(), 15);
  EXPECT_EQ(out.screen.background(), 0);
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(out.screen.cell(row, column).bg, 0) << row << "," << column;
  // Standard output elsewhere: the credit lines are all it gets.
  ScratchWorkingDir dir;
  const Outcome redirected = run_appgen(a.keys(), {.redirect_stdout = true, .stop = std::nullopt});
  ASSERT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.stdout_bytes, kCreditLines);
}

}  // namespace
}  // namespace appgen_test
