// reqgen on a real terminal of 80 x 30, built with a 1 µs pause unit: a
// whole request from the title to the closing screen, and a request file
// that cannot be written: a directory, a named pipe, a file-size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "reqgen_script.h"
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

  e2e::Options reqgen() const {
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = dir_.string();
    o.rows = 30;
    o.cols = 80;
    return o;
  }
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

TEST_F(ReqgenTerminal, WholeRequestFromTitleToClosingScreen) {
  e2e::PtyProcess p(reqgen());
  pass_title(p);
  answer_first_page(p);
  ASSERT_TRUE(editor_at(p, 9, 19)) << p.screen_text();
  EXPECT_EQ(p.row_text(2), "  Vellumcrast-  Ok, Almost finished... :>, Ok, for this last part just tell");
  ASSERT_NO_FATAL_FAILURE(e2e::answer_comments(p));
  ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << p.screen_text();

  auto line = [](const std::string& s) { return s + "\r\n"; };
  EXPECT_EQ(file("vexLart.req"),
            line(std::string(22, ' ') + "Vexl Request 1.0" + std::string(20, ' ') + ".") + line("") +
                line(" Handle-      Night Owl") + line(" Board requested for-       Gr\x81ne H\x94hle") +
                line(" Board's number(s)-         (555) 555-0100") + line(" Sysops of Board-           Zed & Mara") +
                line(" Type of Art needed-        ANSI") + line("") + line("Additional Comments") + line("") +
                line("Blue and grey") + line("") + line("The end") + line("") + line("") + line("") + line("") +
                line("") + line("") + line(""));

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
    ASSERT_TRUE(p.wait_for([&] { return !dir.read("after").empty(); }, 1000)) << p.screen_text();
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
