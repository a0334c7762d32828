// appgen on a real terminal: a whole application from the intro to the
// credit lines, standard output sent to a file, and Ctrl-C in the middle;
// what a kill, an earlier file, a second run, a named pipe and a file-size
// limit leave of the answers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appgen_positions.h"
#include "appgen_script.h"
#include "palette.h"
#include "pty_harness.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::cursor_at;

constexpr int kTimeout = 10000;

using appgen_test::kCreditLines;

// Whether the program has begun drawing within the time; the output has
// gone quiet then, as it does at the intro's wait for a key.
bool started(e2e::PtyProcess& p) {
  const bool drawing = p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout);
  p.settle(300);
  return drawing;
}

class AppgenTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(ART_DIR) / "intro.ans", dir_ / "intro.ans");
    fs::copy_file(fs::path(ART_DIR) / "close.ans", dir_ / "close.ans");
  }

  e2e::Options appgen() const {
    e2e::Options o;
    o.argv = {APPGEN_BIN};
    o.cwd = dir_;
    return o;
  }
  std::string file(const std::string& name) const { return scratch_.read(name); }
  std::set<std::string> names() const { return test_support::directory_names(dir_); }
  // A screen file as appgen passes it on: CR dropped, LF as CR LF, nothing
  // from the first 0x1A on.
  std::string shown(const std::string& name) const {
    std::string out;
    for (char ch : file(name)) {
      if (ch == '\x1a') break;
      if (ch == '\r') continue;
      if (ch == '\n') out += '\r';
      out += ch;
    }
    return out;
  }
  // Whether the file has content within the time, output read meanwhile.
  bool wait_for_file(e2e::PtyProcess& p, const std::string& name) const {
    return p.wait_for([&] { return !file(name).empty(); }, kTimeout);
  }

  static void type_application(e2e::PtyProcess& p, const std::vector<std::string>& handle_reads = {"Ab c\r"}) {
    e2e::type_application(p, e2e::kAccentedUtf8, kTimeout, handle_reads);
  }
  static std::string expected_file(const std::string& handle = "Ab c") { return e2e::expected_application(handle); }

  // appgen run by a shell that reports the terminal's settings before and
  // after it and its exit status.
  e2e::Options appgen_in_shell() const {
    e2e::Options o = appgen();
    o.argv = e2e::reporting_shell(APPGEN_BIN);
    return o;
  }

  test_support::ScratchDir scratch_{"appgen_e2e"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(AppgenTerminal, AWholeApplicationFromIntroToCredits) {
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(started(p));
  int drawn = 0;
  for (int row = 1; row <= 25; ++row) drawn += !p.row_text(row).empty();
  EXPECT_GT(drawn, 5) << "the intro art shows:\n" << p.screen_text();
  type_application(p);
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  EXPECT_EQ(names(), (std::set<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"}));
  EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
  EXPECT_EQ(p.row_text(1), "appgen - VExL membership application generator, by the VExL developers");
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(p.row_text(row), "") << "row " << row;
}

// The same with an intro drawn with iCE colours: its record changes nothing
// in what standard output gets.
TEST_F(AppgenTerminal, StandardOutputToAFileGetsTheScreenFilesAndCreditsWhileTheFormsShow) {
  for (const fs::path& intro : {fs::path(ART_DIR) / "intro.ans", fs::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans"}) {
    SCOPED_TRACE(intro.filename().string());
    fs::copy_file(intro, dir_ / "intro.ans", fs::copy_options::overwrite_existing);
    fs::remove(dir_ / "Ab_c_rip.app");
    e2e::Options o = appgen();
    o.stdout_file = (dir_ / "out").string();
    e2e::PtyProcess p(o);
    ASSERT_TRUE(started(p));
    type_application(p);
    const e2e::ExitStatus st = p.wait_exit(kTimeout);
    EXPECT_TRUE(st.exited_with(0)) << st.describe();
    EXPECT_EQ(file("out"), shown("intro.ans") + shown("close.ans") + kCreditLines);
    EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
    EXPECT_EQ(p.screen_text().find("Revision"), std::string::npos) << p.screen_text();
  }
}

// An intro whose SAUCE record asks for iCE colours: row 3 of the fixture
// has eight blinking backgrounds, row 4 the same eight steady.
TEST_F(AppgenTerminal, AnIntroDrawnWithIceColoursShowsBrightBackgroundsNothingBlinking) {
  fs::copy_file(fs::path(TEST_DATA_DIR) / "ansi" / "ice-colours.ans", dir_ / "intro.ans",
                fs::copy_options::overwrite_existing);
  for (const bool truecolor : {false, true}) {
    SCOPED_TRACE(truecolor ? "24-bit colour" : "16 colours");
    e2e::Options o = appgen();
    if (truecolor) o.env["COLORTERM"] = "truecolor";
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for_text("press a key", kTimeout)) << p.screen_text();
    p.settle(200);
    for (int b = 0; b < 8; ++b) {
      for (const int row : {3, 4}) {
        const int shown = row == 3 ? b + 8 : b;
        for (int column = b * 9 + 1; column <= b * 9 + 9; ++column) {
          const e2e::Cell c = p.cell(row, column);
          EXPECT_FALSE(c.blink) << row << ", " << column;
          if (truecolor) {
            EXPECT_EQ(c.bg, e2e::kVga[static_cast<std::size_t>(shown)]) << row << ", " << column << ": " << e2e::to_string(c.bg);
          } else {
            EXPECT_EQ(c.bg_index, e2e::kAnsiIndex[static_cast<std::size_t>(shown)]) << row << ", " << column;
          }
        }
      }
    }
    p.send(" ");
    ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << p.screen_text();
    ASSERT_TRUE(cursor_at(p, 3, 31)) << p.screen_text();
    p.kill(SIGTERM);
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGTERM));
  }
}

TEST_F(AppgenTerminal, CtrlCInThePersonalFormKeepsTheAnswersAndTheTerminalSettings) {
  e2e::PtyProcess p(appgen_in_shell());
  ASSERT_TRUE(started(p));
  p.send(" ");
  ASSERT_TRUE(cursor_at(p, 3, 31)) << p.screen_text();
  p.send("Ab c\rPrev\rReal");
  ASSERT_TRUE(p.wait_for([&] { return p.row_text(5).ends_with("Real"); }, kTimeout)) << p.screen_text();
  p.send("\x03");
  ASSERT_TRUE(wait_for_file(p, "after")) << p.screen_text();
  EXPECT_EQ(file("status"), "130\n");
  EXPECT_EQ(file("after"), file("before"));
  EXPECT_TRUE(p.wait_for([&] { return p.cursor_visible(); }, kTimeout));  // the last bytes read
  EXPECT_EQ(file("VEXL.APP"),
            "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
            "\r\n  \xAF     Present Handle:  Ab c"
            "\r\n  \xAF   Previous Handles:  Prev");
  EXPECT_FALSE(fs::exists(dir_ / "Ab_c_rip.app"));
}

// An Escape typed at the handle, a moment's wait, then the rest of a title
// change: the Escape is no character, so the file holds the rest as plain
// text and no ESC byte, and nothing of it went to the terminal as a
// control sequence.
TEST_F(AppgenTerminal, AnEscapeTypedAtTheHandleNeverReachesTheFile) {
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(started(p));
  type_application(p, {"\x1b", "]0;pwned\x07\r"});
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(0)) << st.describe();
  std::vector<std::string> apps;
  for (const std::string& name : names())
    if (name.ends_with("rip.app")) apps.push_back(name);
  ASSERT_EQ(apps.size(), 1u);
  const std::string application = file(apps[0]);
  EXPECT_EQ(application.find('\x1b'), std::string::npos);
  EXPECT_EQ(application, expected_file("]0;pwned\x07"));
  // (The program's own OSC is the cursor's colour, 12 and 112.)
  EXPECT_EQ(p.bytes_received().find("\x1b]0;"), std::string::npos);
}

// The intro screen as a terminal shows it once the program waits for its key.
e2e::Snapshot intro(e2e::PtyProcess& p) {
  EXPECT_TRUE(started(p));
  return e2e::snapshot(p, 25);
}

// UTF-8 of the block elements (U+2580 to U+259F) that the intro is drawn with.
constexpr std::string_view kUtf8Blocks = "\xE2\x96";

TEST_F(AppgenTerminal, TheIntroIsTheSameScreenInCp437AsInUtf8) {
  e2e::PtyProcess reference(appgen());
  const e2e::Snapshot expected = intro(reference);
  ASSERT_NE(reference.bytes_received().find(kUtf8Blocks), std::string::npos) << "the art has block glyphs";
  // One appgen at a time in a folder: the others would find VEXL.APP taken.
  reference.kill(SIGKILL);
  ASSERT_TRUE(reference.wait_exit(kTimeout).signalled(SIGKILL));

  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> env;
    bool cp437;  // what the terminal must be sent
  };
  const Case cases[] = {
      {"SyncTERM", {{"TERM", "syncterm"}}, true},
      {"an ANSI-BBS client", {{"TERM", "ansi-bbs"}}, true},
      {"Qodem's ANSI", {{"TERM", "ANSI"}}, true},
      {"the sysop's setting", {{"TERM", "xterm-256color"}, {"VEXL_CHARSET", "cp437"}}, true},
      {"the sysop's UTF-8 over a CP437 name", {{"TERM", "syncterm"}, {"VEXL_CHARSET", "utf-8"}}, false},
      {"a UTF-8 terminal", {{"TERM", "xterm"}}, false},
  };
  for (const Case& c : cases) {
    e2e::Options o = appgen();
    o.env = c.env;
    o.cp437 = c.cp437;
    e2e::PtyProcess p(o);
    const e2e::Snapshot seen = intro(p);
    EXPECT_EQ(seen, expected) << c.name << ": " << e2e::first_difference(seen, expected) << "\n" << p.screen_text();
    EXPECT_EQ(p.bytes_received().find(kUtf8Blocks) == std::string::npos, c.cp437) << c.name;
  }
}

TEST_F(AppgenTerminal, AWholeApplicationFromACp437TerminalStoresItsBytes) {
  e2e::Options o = appgen();
  o.env["TERM"] = "syncterm";
  o.cp437 = true;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(started(p));
  e2e::type_application(p, e2e::kAccentedCp437, kTimeout);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(file("Ab_c_rip.app"), e2e::expected_application());
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
}

// Where each answer is typed, in order: the handle and the nineteen
// personal fields, the six RiP answers, the five statement lines; and the
// keys typed for it.
struct AnswerField {
  e2e::Position at;
  std::string keys;  // Enter last
};
std::vector<AnswerField> answer_fields() {
  std::vector<AnswerField> fields;
  const auto& personal_rows = appgen_test::kPersonalRows;
  fields.push_back({{personal_rows[0].row, 31}, "Ab c\r"});
  for (std::size_t i = 0; i < e2e::kPersonalAnswers.size(); ++i)
    fields.push_back({{personal_rows[i + 1].row, 31}, e2e::kPersonalAnswers[i] + "\r"});
  const std::vector<appgen_test::EntryText>& rip = appgen_test::kPositions[2].entries;
  for (std::size_t i = 0; i < e2e::kRipAnswers.size(); ++i)
    fields.push_back({{rip[i].row, rip[i].column}, e2e::kRipAnswers[i] + "\r"});
  const std::vector<std::string> statement = e2e::statement_lines(e2e::kAccentedUtf8);
  for (std::size_t i = 0; i < statement.size(); ++i)
    fields.push_back({{8 + static_cast<int>(i), 4}, statement[i] + "\r"});
  return fields;
}

// The length of the whole file's prefix that ends with the k-th answer: an
// answer's entry ends where the next entry, a section break or the file
// begins.
std::size_t through_answer(const std::string& whole, std::size_t k) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= k; ++i) {
    start = std::min(whole.find("\r\n  \xAF  ", start + 1), whole.find("\r\n\xAF ", start + 1));
  }
  return std::min({whole.find("\r\n  \xAF  ", start + 1), whole.find("\r\n\xAF ", start + 1),
                   whole.find("\r\n\r\n", start + 1), whole.size()});
}

// SIGKILL (as an out-of-memory kill or a power cut would end it) right
// after each Enter of a whole application: every answer ended is in the
// file, which is always an exact prefix of the file the answers give. The
// runs go side by side, each in a folder of its own.
TEST_F(AppgenTerminal, AKillRightAfterAnyEnterLosesNoAnswer) {
  const std::vector<AnswerField> fields = answer_fields();
  const std::string whole = expected_file();
  ASSERT_EQ(through_answer(whole, fields.size() - 1), whole.size());
  struct Run {
    std::unique_ptr<test_support::ScratchDir> dir;
    std::unique_ptr<e2e::PtyProcess> p;
  };
  std::vector<Run> runs;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    Run r{std::make_unique<test_support::ScratchDir>("appgen_kill"), nullptr};
    for (const char* art : {"intro.ans", "close.ans"}) fs::copy_file(fs::path(ART_DIR) / art, r.dir->path() / art);
    e2e::Options o = appgen();
    o.cwd = r.dir->path();
    r.p = std::make_unique<e2e::PtyProcess>(o);
    runs.push_back(std::move(r));
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    e2e::PtyProcess& p = *runs[k].p;
    ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout)) << "kill point " << k;
    // Keys typed ahead wait for their field, through the reveals.
    std::string keys = " ";
    for (std::size_t i = 0; i <= k; ++i) keys += fields[i].keys + (i == 19 && k > 19 ? "3\r" : "");
    p.send(keys);
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    SCOPED_TRACE("killed after answer " + std::to_string(k + 1));
    e2e::PtyProcess& p = *runs[k].p;
    // The Enter is taken once the cursor stands at the next field: the
    // menu's after the last personal answer, the closing screen after the
    // last statement line.
    // The runs still to come are read meanwhile, so that none stalls on a
    // full terminal.
    const auto read_the_others = [&] {
      for (std::size_t later = k + 1; later < runs.size(); ++later) runs[later].p->pump(0);
    };
    const bool taken = p.wait_for(
        [&] {
          read_the_others();
          if (k == 19) return p.cursor() == e2e::Position{14, 49};
          return k + 1 < fields.size() ? p.cursor() == fields[k + 1].at
                                       : p.screen_text().find("thank you for applying") != std::string::npos;
        },
        kTimeout);
    ASSERT_TRUE(taken) << p.screen_text();
    p.kill(SIGKILL);
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGKILL));
    const std::string on_disk = runs[k].dir->read("VEXL.APP") + runs[k].dir->read("Ab_c_rip.app");
    const std::size_t needed = through_answer(whole, k);
    std::size_t kept = 0;
    while (kept < fields.size() && through_answer(whole, kept) <= on_disk.size()) ++kept;
    EXPECT_EQ(whole.substr(0, on_disk.size()), on_disk) << "not a prefix of the whole file";
    EXPECT_GE(on_disk.size(), needed) << "answers lost: " << k + 1 - kept;
  }
}

TEST_F(AppgenTerminal, AnEarlierApplicationSurvivesUnderTheBackupName) {
  std::string earlier = expected_file();
  earlier.replace(earlier.find("RipPaint"), 8, "OldPaint");
  test_support::write_file(dir_ / "VEXL.APP", earlier);
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(started(p));
  type_application(p);
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(names(), (std::set<std::string>{"Ab_c_rip.app", "VEXL.APP.~1~", "close.ans", "intro.ans"}));
  EXPECT_EQ(file("VEXL.APP.~1~"), earlier);
  EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
}

TEST_F(AppgenTerminal, ASecondRunInTheSameFolderSaysWhyItStopsAndTouchesNothing) {
  e2e::PtyProcess first(appgen());
  ASSERT_TRUE(started(first));

  e2e::PtyProcess second(appgen());
  ASSERT_TRUE(second.wait_for_text("Another application is being taken in this folder right now.", kTimeout))
      << second.screen_text();
  EXPECT_EQ(second.row_text(8), "  Press any key.");
  EXPECT_EQ(second.cell(2, 3).fg_index, 9);  // light red, as the terminal numbers it
  EXPECT_EQ(second.cell(4, 3).fg_index, 7);
  EXPECT_EQ(second.cell(8, 3).fg_index, 15);
  second.pump(200);
  EXPECT_TRUE(second.running());
  second.send("k");
  EXPECT_TRUE(second.wait_exit(kTimeout).exited_with(3));

  type_application(first);
  EXPECT_TRUE(first.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(names(), (std::set<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"}));
  EXPECT_EQ(file("Ab_c_rip.app"), expected_file());
}

// A named pipe in place of a file: VEXL.APP is never waited on (the run
// is told at once that its answers cannot be saved), and the open of an intro.ans that waits for a
// writer ends with a stop signal. Either way the program ends within a
// second of the signal, with the terminal as it was.
TEST_F(AppgenTerminal, ANamedPipeNeverHoldsTheProgram) {
  struct Case {
    const char* name;
    bool ctrl_c;  // else SIGTERM to appgen
  };
  for (const Case c : {Case{"VEXL.APP", true}, Case{"intro.ans", false}}) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir("appgen_fifo");
    fs::copy_file(fs::path(ART_DIR) / "close.ans", dir.path() / "close.ans");
    if (std::string(c.name) == "VEXL.APP") fs::copy_file(fs::path(ART_DIR) / "intro.ans", dir.path() / "intro.ans");
    ASSERT_EQ(::mkfifo((dir.path() / c.name).c_str(), 0644), 0);
    e2e::Options o = appgen_in_shell();
    o.cwd = dir.path();
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return !p.children().empty(); }, kTimeout));
    if (c.ctrl_c) {
      // The pipe is told at once, in place of the intro.
      ASSERT_TRUE(p.wait_for_text("Please tell the sysop.", kTimeout)) << p.screen_text();
      p.send("\x03");
    } else {
      p.settle(300);  // appgen waits in the open of the pipe
      const std::vector<pid_t> children = p.children();
      ASSERT_EQ(children.size(), 1u);
      ASSERT_EQ(::kill(children[0], SIGTERM), 0);
    }
    ASSERT_TRUE(p.wait_for([&] { return !dir.read("after").empty(); }, kTimeout)) << p.screen_text();
    EXPECT_EQ(dir.read("status"), c.ctrl_c ? "130\n" : "143\n");
    EXPECT_EQ(dir.read("after"), dir.read("before"));
    EXPECT_TRUE(p.wait_for([&] { return p.cursor_visible(); }, kTimeout));
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / c.name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
  }
  // With no signal, a named pipe VEXL.APP is told at once, before the
  // intro, and stays as it was.
  ASSERT_EQ(::mkfifo((dir_ / "VEXL.APP").c_str(), 0644), 0);
  e2e::PtyProcess p(appgen());
  ASSERT_TRUE(p.wait_for_text("Your answers cannot be saved: VEXL.APP in this folder is not a file.", kTimeout))
      << p.screen_text();
  p.settle(600);  // past the notice's short delay, in which keys are dropped
  p.send("k");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(4));
  EXPECT_EQ(names(), (std::set<std::string>{"VEXL.APP", "close.ans", "intro.ans"}));
  EXPECT_TRUE(fs::is_fifo(dir_ / "VEXL.APP"));
}

// Under a file-size limit (`ulimit -f`) the file is cut at the limit, and
// the answer that crossed it brings the notice at once: a key ends the run
// with its own status, the terminal as it was, and the sysop's line on
// standard error (the terminal here) only after the terminal is restored.
TEST_F(AppgenTerminal, AFileSizeLimitCutsTheFileAndEndsTheRunWithANotice) {
  constexpr rlim_t kLimit = 300;
  e2e::Options o = appgen_in_shell();
  o.file_size_limit = kLimit;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return !p.children().empty() && !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);
  p.send(" ");
  const std::string notice = "Your answers cannot be saved: the file may grow no larger.";
  ASSERT_TRUE(cursor_at(p, 3, 31)) << p.screen_text();
  p.send("Ab c\r");
  for (int answer = 1; answer <= 19 && p.row_text(2) != "  " + notice; ++answer) {
    const e2e::Position before = p.cursor();
    p.send("p" + std::to_string(answer) + "\r");
    ASSERT_TRUE(p.wait_for([&] { return p.row_text(2) == "  " + notice || p.cursor().row != before.row; }, kTimeout))
        << p.screen_text();
  }
  ASSERT_EQ(p.row_text(2), "  " + notice) << p.screen_text();
  EXPECT_EQ(p.bytes_received().find("appgen: cannot save"), std::string::npos);
  p.settle(600);
  p.send("k");
  ASSERT_TRUE(wait_for_file(p, "after")) << p.screen_text();
  EXPECT_EQ(file("status"), "4\n");
  EXPECT_EQ(file("after"), file("before"));
  EXPECT_TRUE(p.wait_for_text("appgen: cannot save the answers in VEXL.APP: write: File too large", kTimeout))
      << p.screen_text();
  EXPECT_EQ(file("VEXL.APP"), expected_file().substr(0, kLimit));
}

}  // namespace

// A UTF-8 terminal typing letters CP437 lacks: a Cyrillic handle, a Polish
// city, a statement line with Greek, a combining accent, a ligature and a
// Chinese character. Each shows at once as what is stored, and the file
// (and its name) holds their closest CP437 forms.
TEST_F(AppgenTerminal, LettersCp437LacksAreStoredInTheirClosestFormAsTheyShow) {
  e2e::Options o = appgen();
  o.env["LANG"] = "C.UTF-8";
  o.env["LC_ALL"] = "C.UTF-8";
  e2e::PtyProcess p(o);
  ASSERT_TRUE(started(p));
  const appgen_test::PositionText& rip = appgen_test::kPositions[2];
  std::vector<std::string> personal = e2e::kPersonalAnswers;
  personal[6] = "Wroc\u0142aw, \u0141\u00F3d\u017A 50-001";
  std::vector<std::string> statement = e2e::statement_lines("\u03A3\u03C0\u03CD\u03C1\u03BF\u03C2: Jose\u0301 \uFB01ne \u4E2D");

  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 3, 31, kTimeout)) << p.screen_text();
  p.send("\u0416\u043E\u0440\u0430");
  ASSERT_TRUE(cursor_at(p, 3, 36, kTimeout)) << p.screen_text();
  EXPECT_EQ(p.row_text(3).substr(30), "Zhora");
  p.send("\r");
  for (std::size_t i = 0; i < personal.size(); ++i) {
    ASSERT_TRUE(cursor_at(p, appgen_test::kPersonalRows[i + 1].row, 31, kTimeout)) << p.screen_text();
    if (i == 7) {
      EXPECT_EQ(p.row_text(10).substr(30), "Wroclaw, L\u00F3dz 50-001");
    }
    p.send(personal[i] + "\r");
  }
  ASSERT_TRUE(p.wait_for_text("MATRICULATION:", kTimeout)) << p.screen_text();
  p.send(rip.menu);
  ASSERT_TRUE(p.wait_for_text(rip.screen_header, kTimeout)) << p.screen_text();
  for (const std::string& answer : e2e::kRipAnswers) p.send(answer + "\r");
  ASSERT_TRUE(p.wait_for_text("PERSONAL STATEMENT:", kTimeout)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 8, 4, kTimeout)) << p.screen_text();
  for (std::size_t i = 0; i < statement.size(); ++i) {
    ASSERT_TRUE(cursor_at(p, 8 + static_cast<int>(i), 4, kTimeout)) << p.screen_text();
    if (i == 3) {
      const std::string shown = "\u03A3\u03C0yros: Jos\u00E9 fine \u25A0\u2591";  // the field's shade after it
      EXPECT_EQ(p.row_text(10).substr(3, shown.size()), shown);
    }
    p.send(statement[i] + "\r");
  }
  p.settle(300);
  p.send(" ");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));

  appgen_test::Application a;
  a.personal = e2e::kPersonalAnswers;
  a.personal[6] = "Wroclaw, L\xA2" "dz 50-001";
  a.answers = e2e::kRipAnswers;
  a.statement = e2e::statement_lines("\xE4\xE3yros: Jos\x82 fine \xFE");
  EXPECT_EQ(file("Zhorarip.app"), appgen_test::expected_file(a, "Zhora", rip));
}
