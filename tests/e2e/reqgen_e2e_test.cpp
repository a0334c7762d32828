// reqgen on a real terminal of 80 x 30, built with a 1 µs pause unit: a
// whole request from the title to the closing screen, there and on a
// caller's 80 x 25 screen, the size notice below that, and a request file
// that cannot be written: a directory, a named pipe, a file-size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "reqgen_script.h"
#include "reqgen_texts.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::answer_first_page;
using e2e::editor_at;
using e2e::pass_title;

constexpr int kTimeout = 10000;

// The palette index a terminal shows for each console colour.
constexpr int kDarkGrey = 8, kGrey = 7, kWhite = 15, kLightBlue = 12;

class ReqgenTerminal : public ::testing::Test {
 protected:

  e2e::Options reqgen(int rows = 30) const {
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = dir_.string();
    o.rows = rows;
    o.cols = 80;
    return o;
  }
  // The interview, the file and the closing screen, from the marquee's key
  // on to the program's end.
  void whole_request_after_the_title(e2e::PtyProcess& p);
  std::string file(const std::string& name) const { return scratch_.read(name); }
  // Ten empty comment lines, each once its editor is ready.
  static void answer_second_page_blank(e2e::PtyProcess& p) {
    ASSERT_TRUE(editor_at(p, 9, 19)) << p.screen_text();
    p.send("\r");
    for (int row = 10; row <= 18; ++row) {
      ASSERT_TRUE(editor_at(p, row, 3)) << p.screen_text();
      p.send("\r");
    }
  }
  // The failure report and the key that ends it with status 255.
  static void expect_report(e2e::PtyProcess& p, const std::string& text) {
    ASSERT_TRUE(p.wait_for_text("Hit any key to return to system", kTimeout)) << p.screen_text();
    EXPECT_EQ(p.row_text(2), text);
    p.pump(200);  // past the short delay, which discards keys typed before it
    EXPECT_TRUE(p.running());
    p.send("k");
    const e2e::ExitStatus st = p.wait_exit(kTimeout);
    EXPECT_TRUE(st.exited_with(255)) << st.describe();
    // The report's last line end leaves the cursor at the start of row 5,
    // where the shell's prompt comes, the report still above it.
    EXPECT_EQ(p.cursor(), (e2e::Position{5, 1}));
    EXPECT_EQ(p.row_text(4), "Hit any key to return to system");
  }

  test_support::ScratchDir scratch_{"reqgen_e2e"};
  const fs::path& dir_ = scratch_.path();
};

void ReqgenTerminal::whole_request_after_the_title(e2e::PtyProcess& p) {
  answer_first_page(p);
  ASSERT_TRUE(editor_at(p, 9, 19)) << p.screen_text();
  EXPECT_EQ(p.row_text(2), "  Vellumcrast-  Ok, Almost finished... :>, Ok, for this last part just tell");
  ASSERT_NO_FATAL_FAILURE(e2e::answer_comments(p));
  ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << p.screen_text();

  EXPECT_EQ(file("vexLart.req"), reqgen_test::request_file({"Night Owl", "Gr\x81ne H\x94hle", "(555) 555-0100", "Zed & Mara",
                                                    "ANSI", "Blue and grey", "", "The end"}));

  EXPECT_EQ(p.row_text(2), "   Rename Vexlart.Req to YOURHANDLE.req and zip it along with any other");
  EXPECT_EQ(p.row_text(3), "   Stuff that you want us to see, such as a picture of what you want to");
  std::string divider = "  ";
  for (int i = 0; i < 71; ++i) divider += "\u2500";
  EXPECT_EQ(p.row_text(6), divider);
  EXPECT_EQ(p.row_text(7), "                       VExl-Storming yer way!");
  EXPECT_EQ(p.cell(3, 4).fg_index, kDarkGrey);
  EXPECT_EQ(p.cell(3, 5).fg_index, kGrey);
  EXPECT_EQ(p.cell(3, 6).fg_index, kWhite);
  EXPECT_EQ(p.cell(3, 70).fg_index, kGrey);
  EXPECT_EQ(p.cell(3, 71).fg_index, kDarkGrey);
  EXPECT_EQ(p.cell(7, 26).fg_index, kLightBlue);
  EXPECT_EQ(p.cell(6, 3).fg_index, kDarkGrey);

  p.send("\x1b[A");  // a cursor key ends the wait like any other
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  EXPECT_EQ(p.row_text(7), "                       VExl-Storming yer way!");  // left on display
  // The shell's prompt comes where the program left the cursor, on the
  // empty row below the slogan, not a row lower.
  EXPECT_EQ(p.cursor(), (e2e::Position{8, 1}));
  EXPECT_EQ(p.lines_scrolled_off(), 0);
}

TEST_F(ReqgenTerminal, WholeRequestFromTitleToClosingScreen) {
  e2e::PtyProcess p(reqgen());
  pass_title(p);
  ASSERT_NO_FATAL_FAILURE(whole_request_after_the_title(p));
}

// The title row and the caption as they show once the marquee runs, on the
// row each is given.
void expect_title_rows(const e2e::PtyProcess& p, int title_row, int caption_row) {
  EXPECT_EQ(p.row_text(title_row), std::string(26, ' ') + "VExL Request Generator");
  EXPECT_EQ(p.cell(title_row, 27).fg_index, kGrey);
  EXPECT_EQ(p.cell(title_row, 29).fg_index, kWhite);
  EXPECT_EQ(p.cell(title_row, 48).fg_index, kGrey);
  EXPECT_EQ(p.row_text(caption_row), std::string(30, ' ') + "\u00B7\u2219\u25A0 Rape Me \u25A0\u2219\u00B7");
  for (int c : {31, 35, 45}) {
    const int fg = p.cell(caption_row, c).fg_index;  // dark grey, or white under the light
    EXPECT_TRUE(fg == kDarkGrey || fg == kWhite) << c;
  }
}

// A caller's 80 x 25 screen: the logo from row 1 to 23, the title on row 24
// and the marquee on row 25, with nothing scrolled; then the whole request
// as on 30 rows.
TEST_F(ReqgenTerminal, WholeRequestOnAnEightyByTwentyFiveScreen) {
  e2e::PtyProcess p(reqgen(25));
  ASSERT_TRUE(p.wait_for_text("VExL Request Generator", kTimeout)) << p.screen_text();
  ASSERT_TRUE(p.wait_for([&] { return p.cell(25, 31).glyph == U'\u00B7' && p.cell(25, 45).glyph == U'\u00B7'; },
                         kTimeout))
      << p.screen_text();
  EXPECT_EQ(p.screen_text().find("needs a terminal"), std::string::npos);
  EXPECT_EQ(p.cell(1, 27).glyph, U'\u2591');  // the first stroke's fade-in: ░
  EXPECT_EQ(p.cell(1, 27).fg_index, kDarkGrey);
  EXPECT_EQ(p.cell(4, 27).glyph, U'\u2588');  // █
  for (int c = 1; c <= 80; ++c) {
    const char32_t g = p.cell(23, c).glyph;
    EXPECT_TRUE(g == U' ' || g == U'\u2591') << "row 23, column " << c;
  }
  expect_title_rows(p, 24, 25);
  EXPECT_FALSE(p.cursor_visible());
  EXPECT_EQ(p.lines_scrolled_off(), 0);
  p.send("k");
  ASSERT_NO_FATAL_FAILURE(whole_request_after_the_title(p));
}

// Below 80 x 25 the size notice asks for 25 rows, the title's fewest; at 25
// the title comes, folded.
TEST_F(ReqgenTerminal, TwentyFourRowsAreAskedForTwentyFive) {
  e2e::PtyProcess p(reqgen(24));
  ASSERT_TRUE(p.wait_for_text("This program needs a terminal of 80 x 25; this one is 80 x 24.", kTimeout))
      << p.screen_text();
  p.resize(25, 80);
  ASSERT_TRUE(p.wait_for([&] { return p.cell(25, 31).glyph == U'\u00B7'; }, kTimeout)) << p.screen_text();
  ASSERT_TRUE(p.wait_for_text("VExL Request Generator", kTimeout)) << p.screen_text();
  expect_title_rows(p, 24, 25);
  EXPECT_EQ(p.screen_text().find("needs a terminal"), std::string::npos);
}

TEST_F(ReqgenTerminal, RequestFileThatCannotBeWritten) {
  ASSERT_EQ(::mkdir((dir_ / "vexLart.req").c_str(), 0755), 0);
  e2e::PtyProcess p(reqgen());
  pass_title(p);
  answer_first_page(p);
  answer_second_page_blank(p);
  ASSERT_TRUE(p.wait_for_text("Hit any key to return to system", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.row_text(1), "");
  EXPECT_EQ(p.row_text(3), "");
  EXPECT_EQ(p.row_text(4), "Hit any key to return to system");
  expect_report(p, "Path/File access error while creating vexLart.req");
  EXPECT_TRUE(fs::is_directory(dir_ / "vexLart.req"));
}

// A named pipe of the request file's name is no file that may be written:
// with no signal the run reports it and ends; Ctrl-C right after the last
// answer ends the program within a second, with the terminal as it was.
TEST_F(ReqgenTerminal, ANamedPipeOfTheRequestFileNeverHoldsTheProgram) {
  {
    SCOPED_TRACE("no signal");
    ASSERT_EQ(::mkfifo((dir_ / "vexLart.req").c_str(), 0644), 0);
    e2e::PtyProcess p(reqgen());
    pass_title(p);
    answer_first_page(p);
    answer_second_page_blank(p);
    expect_report(p, "Path/File access error while creating vexLart.req");
    EXPECT_TRUE(fs::is_fifo(dir_ / "vexLart.req"));
  }
  {
    SCOPED_TRACE("Ctrl-C");
    test_support::ScratchDir dir("reqgen_fifo");
    ASSERT_EQ(::mkfifo((dir.path() / "vexLart.req").c_str(), 0644), 0);
    e2e::Options o = reqgen();
    o.cwd = dir.path();
    o.argv = e2e::reporting_shell(REQGEN_FAST_BIN);
    e2e::PtyProcess p(o);
    pass_title(p);
    answer_first_page(p);
    answer_second_page_blank(p);
    p.send("\x03");
    ASSERT_TRUE(p.wait_for([&] { return !dir.read("after").empty(); }, kTimeout)) << p.screen_text();
    EXPECT_EQ(dir.read("status"), "130\n");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "vexLart.req"));
  }
}

// Under a file-size limit (`ulimit -f`) the write stores what fits and the
// disk is full.
TEST_F(ReqgenTerminal, AFileSizeLimitIsAFullDisk) {
  constexpr rlim_t kLimit = 100;
  e2e::Options o = reqgen();
  o.file_size_limit = kLimit;
  e2e::PtyProcess p(o);
  pass_title(p);
  answer_first_page(p);
  answer_second_page_blank(p);
  expect_report(p, "Disk full while writing vexLart.req");
  EXPECT_EQ(file("vexLart.req").size(), kLimit);
}

}  // namespace

// A UTF-8 terminal typing letters CP437 lacks: a Cyrillic handle, a Polish
// board name, a comment with a ligature, a Chinese character and Greek.
// Each shows at once as what is stored, and the file holds their closest
// CP437 forms.
TEST_F(ReqgenTerminal, LettersCp437LacksAreStoredInTheirClosestFormAsTheyShow) {
  e2e::Options o = reqgen();
  o.env["LANG"] = "C.UTF-8";
  o.env["LC_ALL"] = "C.UTF-8";
  e2e::PtyProcess p(o);
  pass_title(p);
  ASSERT_TRUE(editor_at(p, 15, 14)) << p.screen_text();
  p.send("\u0416\u043E\u0440\u0430\r");
  ASSERT_TRUE(editor_at(p, 16, 4)) << p.screen_text();
  EXPECT_EQ(p.row_text(15).substr(13, 5), "Zhora");
  p.send("\u0141\u00F3d\u017A Online\r");
  ASSERT_TRUE(editor_at(p, 17, 4)) << p.screen_text();
  EXPECT_EQ(p.row_text(16).substr(3), "L\u00F3dz Online");
  p.send("(555) 555-0100\r");
  ASSERT_TRUE(editor_at(p, 18, 4)) << p.screen_text();
  p.send("Zed & Mara\r");
  ASSERT_TRUE(editor_at(p, 19, 4)) << p.screen_text();
  p.send("ANSI\r");
  ASSERT_TRUE(editor_at(p, 9, 19)) << p.screen_text();
  p.send("\uFB01ne \u4E2D \u03A3\u03C0\u03CD\u03C1\u03BF\u03C2\r");
  ASSERT_TRUE(editor_at(p, 10, 3)) << p.screen_text();
  EXPECT_EQ(p.row_text(9).substr(18), "fine \u25A0 \u03A3\u03C0yros");
  for (int row = 10; row <= 18; ++row) {
    ASSERT_TRUE(editor_at(p, row, 3)) << p.screen_text();
    p.send("\r");
  }
  ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << p.screen_text();
  EXPECT_EQ(file("vexLart.req"), reqgen_test::request_file({"Zhora", "L\xA2" "dz Online", "(555) 555-0100",
                                                            "Zed & Mara", "ANSI", "fine \xFE \xE4\xE3yros"}));
  p.send(" ");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
}
