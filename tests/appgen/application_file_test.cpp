// The application file over whole runs: its bytes for each position, its
// final name, and what happens when the name is taken, the answers cannot
// be saved, or the program is stopped.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/resource.h>

#include <csignal>

#include "appgen/application_file.h"
#include "appgen_positions.h"
#include "appgen_test_support.h"
#include "console/exit_status.h"
#include "console/log_line.h"
#include "small_disk.h"

namespace appgen_test {
namespace {

Application application_for(const PositionText& p) {
  Application a;
  a.menu = p.menu;
  a.answers = numbered(std::string(p.code) + "-", static_cast<int>(p.entries.size()));
  return a;
}

TEST_F(AppgenTest, EachPositionWritesItsWholeFileAndName) {
  for (const PositionText& p : kPositions) {
    SCOPED_TRACE(p.code);
    ScratchWorkingDir dir;
    const Application a = application_for(p);
    const Outcome out = run_appgen(a.keys());
    ASSERT_EQ(out.status, 0);
    const std::string name = std::string("Ab_c_") + p.code + ".app";
    EXPECT_EQ(directory_names(), std::set<std::string>{name});
    EXPECT_EQ(read_file(name), expected_file(a, "Ab c", p));
  }
}

TEST_F(AppgenTest, EachQuestionnaireShowsItsQuestionsAndTakesAnswersWhereTheyBelong) {
  for (const PositionText& p : kPositions) {
    SCOPED_TRACE(p.code);
    ScratchWorkingDir dir;
    Application a = application_for(p);
    // Everything up to the last answer, which is typed but not ended.
    std::vector<std::string> keys = a.keys();
    const std::size_t first_answer = 1 + a.handle_keys.size() + a.personal.size() + 1;
    keys.resize(first_answer + p.entries.size());
    keys.back() = a.answers.back();
    const Outcome out = run_appgen(keys);
    ASSERT_TRUE(out.script_exhausted);

    const console::Screen& s = out.screen;
    EXPECT_EQ(row_text(s, 1), p.screen_header);
    EXPECT_TRUE(span_in_colour(s, 1, 1, std::string_view(p.screen_header).size(), 1));
    EXPECT_EQ(row_text(s, 2), "");
    // An answer stands on its question's row or the row below it.
    std::set<int> answer_rows;
    for (const auto& e : p.entries) answer_rows.insert(e.row);
    for (std::size_t i = 0; i < p.questions.size(); ++i) {
      const int row = 3 + static_cast<int>(i);
      const std::string_view question = p.questions[i];
      EXPECT_EQ(cells_text(s, row, 1, question.size()), question) << "row " << row;
      EXPECT_TRUE(span_in_colour(s, row, 1, question.size(), 4)) << "row " << row;
      if (!answer_rows.contains(row)) {
        EXPECT_EQ(row_text(s, row), question) << "row " << row;
      }
    }
    EXPECT_EQ(row_text(s, 3 + static_cast<int>(p.questions.size())), "");
    for (std::size_t i = 0; i < p.entries.size(); ++i) {
      const EntryText& e = p.entries[i];
      EXPECT_EQ(cells_text(s, e.row, 1, static_cast<std::size_t>(e.column) - 1 + a.answers[i].size()),
                std::string(p.questions[static_cast<std::size_t>(e.row - 3)]) +
                    std::string(static_cast<std::size_t>(e.column) - 1 -
                                    std::string_view(p.questions[static_cast<std::size_t>(e.row - 3)]).size(),
                                ' ') +
                    a.answers[i])
          << "entry " << i;
      EXPECT_TRUE(span_in_colour(s, e.row, e.column, a.answers[i].size(), 15)) << "entry " << i;
    }
    const EntryText& last = p.entries.back();
    EXPECT_EQ(s.cursor_row(), last.row);
    EXPECT_EQ(s.cursor_column(), last.column + static_cast<int>(a.answers.back().size()));

    // The questions came in five frames: dark grey, grey, white, light red, red.
    ASSERT_EQ(out.frames.size(), 15u);
    const int colours[] = {8, 7, 15, 12, 4};
    for (int k = 0; k < 5; ++k) {
      const console::Screen& frame = out.frames[static_cast<std::size_t>(10 + k)];
      EXPECT_EQ(row_text(frame, 1), p.screen_header);
      EXPECT_TRUE(span_in_colour(frame, 1, 1, std::string_view(p.screen_header).size(), 1));
      for (std::size_t i = 0; i < p.questions.size(); ++i) {
        const int row = 3 + static_cast<int>(i);
        EXPECT_EQ(row_text(frame, row), p.questions[i]) << "frame " << k + 1;
        EXPECT_TRUE(span_in_colour(frame, row, 1, std::string_view(p.questions[i]).size(), colours[k]))
            << "frame " << k + 1 << " row " << row;
      }
    }
    for (const auto& pause : out.pauses) EXPECT_EQ(pause.count, 105);
  }
}

TEST_F(AppgenTest, EmptyAnswersStillWriteEveryLabel) {
  Application a;
  a.handle_keys = {"\r"};
  a.personal = std::vector<std::string>(19, "");
  a.menu = "10\r";
  a.answers = {"", ""};
  a.statement = std::vector<std::string>(5, "");
  const Outcome out = run_appgen(a.keys());
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(read_file("_____pos.app"), expected_file(a, "", kPositions[9]));
  EXPECT_TRUE(read_file("_____pos.app").ends_with("\r\n\xAF "));
}

TEST_F(AppgenTest, TypedLineFeedsAreStoredAsCrLfAndNothingElseChanges) {
  Application a;
  a.handle_keys = {"a\nb\r"};
  a.personal[0] = "x\ny\n";
  a.personal[1] = " \t trailing  ";
  a.statement[4] = "last\n";
  const Outcome out = run_appgen(a.keys());
  ASSERT_EQ(out.status, 0);
  const std::string name = "a\u25D9b__rip.app";  // LF shows as its glyph in the name
  ASSERT_EQ(directory_names(), std::set<std::string>{name});
  const std::string file = read_file(name);
  EXPECT_EQ(file, expected_file(a, "a\nb", kPositions[2]));
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      EXPECT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at " << i;
    }
    if (file[i] == '\r') {
      EXPECT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "bare CR at " << i;
    }
  }
}

// What a person types into an answer, and the bytes the file then holds.
// No key puts ESC, SO or SI into the file, since a file shown on a terminal
// must not change what that terminal does; the other control bytes are
// stored as typed. Each chunk is one read of the terminal, a second after
// the one before, so an Escape alone in its chunk is the Escape key itself.
TEST_F(AppgenTest, TypedKeysGiveTheseHandleBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // the handle's chunks, Enter last
    std::vector<std::pair<console::Micros, std::string>> during_reveal;  // keys while the form appears
    std::string handle;  // as the file holds it
  };
  const std::string x76(76, 'x');
  // The personal information form appears from 1 s to 1.525 s, in five
  // pauses of 105 ms; the handle's first chunk comes at 2 s.
  const std::vector<Case> cases = {
      {"a lone Escape, then text", {"\x1b", "ab\r"}, {}, "ab"},
      {"an Escape as the 77th character takes no place", {x76, "\x1b", "yz\r"}, {}, x76 + "y"},
      {"an Escape on a full line changes nothing", {x76 + "y", "\x1b", "\x7f" "z\r"}, {}, x76 + "z"},
      {"an Escape, a pause, then the rest of an OSC", {"\x1b", "]0;pwned\x07\r"}, {}, "]0;pwned\x07"},
      {"an Escape held across a reveal pause, the rest of an OSC in the same pause",
       {"\x07\r"},
       {{1'200'000, "\x1b"}, {1'240'000, "]0;pwned"}},
       "]0;pwned\x07"},
      {"Escapes while the form appears, alone and as Alt", {"c\r"}, {{1'100'000, "\x1b"}, {1'400'000, "\x1b" "ab"}},
       "bc"},
      {"a pasted OSC: Alt plus ], then its text", {"\x1b]0;pwned\x07\r"}, {}, "0;pwned\x07"},
      {"a pasted clipboard write", {"\x1b]52;c;aGk=\x07\r"}, {}, "52;c;aGk=\x07"},
      {"pasted CSI colours are used up whole", {"\x1b[31mred\x1b[0m\r"}, {}, "red"},
      {"a pasted key remap ends at its first final byte", {"\x1b[13;\"dir\"p\r"}, {}, "ir\"p"},
      {"Ctrl-J is stored", {"a\nb\r"}, {}, "a\nb"},
      {"Ctrl-A and Ctrl-G are stored", {"\x01\x07\r"}, {}, "\x01\x07"},
      {"SO and SI are not", {"a\x0e" "b\x0f" "c\r"}, {}, "abc"},
      {"SO and SI alone in their reads", {"a", "\x0e", "\x0f", "b\r"}, {}, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchWorkingDir dir;
    Application a;
    a.handle_keys = c.typed;
    const Outcome out = run_appgen(a.keys(), RunOptions{.stop = std::nullopt, .typed_at = c.during_reveal});
    ASSERT_EQ(out.status, 0);
    const std::set<std::string> names = directory_names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(read_file(*names.begin()), expected_file(a, c.handle, kPositions[2]));
  }
}

TEST_F(AppgenTest, HandlesGiveTheirFinalNames) {
  struct Case {
    std::vector<std::string> typed;  // the handle's chunks, Enter last
    std::string name;                // as the host file system holds it
  };
  const std::vector<Case> cases = {
      {{"Ab c\r"}, "Ab_c_rip.app"},
      {{"\r"}, "_____rip.app"},
      {{"Nightfall\r"}, "Nightrip.app"},
      {{" x\r"}, "_x___rip.app"},
      {{"a/b:c\r"}, "a_b_crip.app"},
      // What any file system may refuse, the same on every system.
      {{"W?<*|\r"}, "W____rip.app"},
      {{"a\">b\r"}, "a__b_rip.app"},
      {{"Dr. K\r"}, "Dr._Krip.app"},
      {{"\\\\..\r"}, "__.._rip.app"},
      {{"ab   cdef\r"}, "ab___rip.app"},
      // CP437 from UTF-8 keys: é is 0x82, a no-break space is 0xFF; 0xFF is
      // no blank, and goes into the name as a no-break space again.
      {{"\xC3\xA9t\xC3\xA9\xC2\xA0zz\r"}, "\xC3\xA9t\xC3\xA9\xC2\xA0zrip.app"},
      // A typed Escape is no character: the name starts at the k.
      {{"\x1b", "k\r"}, "k____rip.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchWorkingDir dir;
    Application a;
    a.handle_keys = c.typed;
    const Outcome out = run_appgen(a.keys());
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(directory_names(), std::set<std::string>{c.name});
  }
}

TEST(FinalName, CarriesEveryCp437ByteAsItsGlyph) {
  appgen::ProgramState state;
  appgen::make_handle_prefix(state, "\x01\x1b\x7f\xff\xdb");
  appgen::set_position_code(state, "mus");
  EXPECT_EQ(appgen::final_name(state), "\x01\x1b\x7f\xff\xdbmus.app");
  EXPECT_EQ(appgen::host_file_name(appgen::final_name(state)), "\u263A\u2190\u2302\u00A0\u2588mus.app");
  appgen::make_handle_prefix(state, "Longer than five");
  appgen::set_position_code(state, "cou");
  EXPECT_EQ(appgen::final_name(state), "Longecou.app");
}

TEST_F(AppgenTest, AFinalNameThatExistsIsNeverReplaced) {
  Application first;
  ASSERT_EQ(run_appgen(first.keys()).status, 0);
  const std::string first_file = read_file("Ab_c_rip.app");
  ASSERT_FALSE(first_file.empty());

  Application second;
  second.handle_keys = {"Ab c  x\r"};
  second.answers = numbered("second-", 6);
  ASSERT_EQ(run_appgen(second.keys()).status, 0);
  EXPECT_EQ(directory_names(), (std::set<std::string>{"Ab_c_rip.app", "VEXL.APP"}));
  EXPECT_EQ(read_file("Ab_c_rip.app"), first_file);
  EXPECT_EQ(read_file("VEXL.APP"), expected_file(second, "Ab c  x", kPositions[2]));
}

TEST_F(AppgenTest, AnEarlierFileWithDataIsKeptUnderTheNextBackupName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> planted;  // name, bytes
    std::set<std::string> after;  // beside the new run's Ab_c_rip.app
    std::string backup;           // the name the old VEXL.APP goes to ("" none)
  };
  const std::string old_app = "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:" + std::string(100'000, 'Z');
  const std::vector<Case> cases = {
      {"a first backup", {{"VEXL.APP", old_app}}, {"VEXL.APP.~1~"}, "VEXL.APP.~1~"},
      {"one past the highest",
       {{"VEXL.APP", old_app}, {"VEXL.APP.~1~", "one"}, {"VEXL.APP.~7~", "seven"}, {"VEXL.APP.~x~", "x"}},
       {"VEXL.APP.~1~", "VEXL.APP.~7~", "VEXL.APP.~8~", "VEXL.APP.~x~"},
       "VEXL.APP.~8~"},
      {"an empty leftover needs none", {{"VEXL.APP", ""}}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchWorkingDir dir;
    for (const auto& [name, bytes] : c.planted) write_file(name, bytes);
    Application a;
    const Outcome out = run_appgen(a.keys());
    ASSERT_EQ(out.status, 0);
    std::set<std::string> expected = c.after;
    expected.insert("Ab_c_rip.app");
    EXPECT_EQ(directory_names(), expected);
    EXPECT_EQ(read_file("Ab_c_rip.app"), expected_file(a, "Ab c", kPositions[2]));
    for (const auto& [name, bytes] : c.planted) {
      const std::string now_at = name == "VEXL.APP" ? c.backup : name;
      if (!now_at.empty()) {
        EXPECT_EQ(read_file(now_at), bytes) << now_at;
      }
    }
  }
}

TEST_F(AppgenTest, WhatIsOnDiskWhileTheRunWaitsEndsWithTheLastAnswerEnded) {
  const Application a;
  const std::string whole = expected_file(a, "Ab c", kPositions[2]);
  const auto through = [&](const std::string& text) { return whole.substr(0, whole.find(text) + text.size()); };
  const std::string header = "Application for VExL: \"Zandravel\"\r\n";
  const std::vector<std::string> keys = a.keys();
  const std::size_t to_menu = 1 + a.handle_keys.size() + a.personal.size() + 1;
  struct Case {
    const char* waiting_for;
    std::size_t chunks;  // of the application's keys
    std::string on_disk;
  };
  const std::vector<Case> cases = {
      {"the intro key", 0, ""},
      {"the handle", 1, header},
      {"the second personal answer", 2, through("Present Handle:  Ab c")},
      {"the third personal answer", 4, through(":  p2")},
      {"the menu choice", to_menu - 1, through(":  p19")},
      {"the first answer of the questionnaire", to_menu, through("\xF0=-\r\n")},
      {"the last answer of the questionnaire", to_menu + 5, through(":  q5")},
      {"the first statement line", to_menu + 6, through("PERSONAL STATEMENT:\r\n")},
      {"the last statement line", to_menu + 10, through("\xAF s4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting_for);
    ScratchWorkingDir dir;
    RunOptions options;
    options.watched_file = "VEXL.APP";
    const Outcome out = run_appgen({keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(c.chunks)}, options);
    ASSERT_TRUE(out.script_exhausted);
    EXPECT_EQ(out.watched_file_in_last_frame, c.on_disk);
  }
}

TEST_F(AppgenTest, ASecondRunFindsTheFileTakenAndTouchesNothing) {
  write_file("VEXL.APP", "the first applicant's answers");
  const int held = ::open("VEXL.APP", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Outcome out = run_appgen({" ", "Ab c\r"});
  ::close(held);
  EXPECT_EQ(out.status, console::exit_status::file_in_use);
  EXPECT_EQ(directory_names(), std::set<std::string>{"VEXL.APP"});
  EXPECT_EQ(read_file("VEXL.APP"), "the first applicant's answers");
  // The notice stands where the intro would, and one key ends the run.
  EXPECT_EQ(row_text(out.screen, 2), "  Another application is being taken in this folder right now.");
  EXPECT_TRUE(span_in_colour(out.screen, 2, 3, 60, 12));
  EXPECT_TRUE(row_text(out.screen, 4).starts_with("  Its answers go to VEXL.APP"));
  EXPECT_TRUE(span_in_colour(out.screen, 4, 3, 20, 7));
  EXPECT_EQ(row_text(out.screen, 8), "  Press any key.");
  EXPECT_TRUE(span_in_colour(out.screen, 8, 3, 14, 15));
  for (int row = 1; row <= 25; ++row) EXPECT_LE(row_text(out.screen, row).size(), 80u) << row;
  EXPECT_TRUE(out.stdout_bytes.empty());
}

TEST_F(AppgenTest, TheFileGetsOrdinaryPermissions) {
  const mode_t old_mask = ::umask(022);
  Application a;
  const Outcome out = run_appgen(a.keys());
  ::umask(old_mask);
  ASSERT_EQ(out.status, 0);
  struct stat info {};
  ASSERT_EQ(::stat("Ab_c_rip.app", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// The notice of a run whose answers cannot be saved, in the colours of the
// forms: the cause in light red, grey words, a white prompt.
void expect_cannot_save_notice(const Outcome& out, const std::string& cause) {
  EXPECT_EQ(out.status, console::exit_status::cannot_save);
  EXPECT_FALSE(out.script_exhausted);
  const std::string headline = "Your answers cannot be saved: " + cause;
  const std::string lines[] = {"This run stops here, so that nothing more is typed in vain.", "Please tell the sysop."};
  EXPECT_EQ(row_text(out.screen, 2), "  " + headline);
  EXPECT_TRUE(span_in_colour(out.screen, 2, 3, headline.size(), 12));
  EXPECT_EQ(row_text(out.screen, 4), "  " + lines[0]);
  EXPECT_TRUE(span_in_colour(out.screen, 4, 3, lines[0].size(), 7));
  EXPECT_EQ(row_text(out.screen, 5), "  " + lines[1]);
  EXPECT_TRUE(span_in_colour(out.screen, 5, 3, lines[1].size(), 7));
  EXPECT_EQ(row_text(out.screen, 7), "  Press any key.");
  EXPECT_TRUE(span_in_colour(out.screen, 7, 3, 14, 15));
  for (const int row : {1, 3, 6, 8, 25}) EXPECT_EQ(row_text(out.screen, row), "") << "row " << row;
}

// A run with standard error caught: the sysop's line.
struct LoggedRun {
  Outcome out;
  std::string log;
};
LoggedRun run_logged(const std::vector<std::string>& chunks, const RunOptions& options = {}) {
  testing::internal::CaptureStderr();
  LoggedRun run{run_appgen(chunks, options), {}};
  console::write_held_log_lines();
  run.log = testing::internal::GetCapturedStderr();
  return run;
}

// An entry of that name that is no regular file: the applicant is told
// before the intro, and the entry stays as it was, written to by no one.
TEST_F(AppgenTest, AnEntryThatIsNoFileIsToldBeforeTheIntro) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"a directory of that name", [] { ASSERT_EQ(::mkdir("VEXL.APP", 0755), 0); }},
      {"a device", [] { ASSERT_EQ(::symlink("/dev/full", "VEXL.APP"), 0); }},
      {"a named pipe nobody reads", [] { ASSERT_EQ(::mkfifo("VEXL.APP", 0644), 0); }},
      {"a named pipe with a reader",
       [] {
         ASSERT_EQ(::mkfifo("VEXL.APP", 0644), 0);
         // Left open for the rest of the test: the program may open the
         // pipe for writing, but must write nothing to it.
         ASSERT_GE(::open("VEXL.APP", O_RDONLY | O_NONBLOCK | O_CLOEXEC), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchWorkingDir dir;
    c.make();
    struct stat before {};
    ASSERT_EQ(::lstat("VEXL.APP", &before), 0);
    const LoggedRun run = run_logged({" "}, {.redirect_stdout = true, .stop = std::nullopt});
    expect_cannot_save_notice(run.out, "VEXL.APP in this folder is not a file.");
    EXPECT_EQ(run.out.stdout_bytes, "");  // no intro
    EXPECT_EQ(run.log, "appgen: cannot save the answers in VEXL.APP: open: not a regular file\n");
    EXPECT_EQ(directory_names(), std::set<std::string>{"VEXL.APP"});
    struct stat after {};
    ASSERT_EQ(::lstat("VEXL.APP", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  {
    SCOPED_TRACE("the directory stays empty");
    ScratchWorkingDir dir;
    ASSERT_EQ(::mkdir("VEXL.APP", 0755), 0);
    ASSERT_EQ(run_logged({" "}).out.status, console::exit_status::cannot_save);
    EXPECT_TRUE(std::filesystem::is_empty("VEXL.APP"));
  }
}

// A folder that cannot be written: told before the intro.
TEST_F(AppgenTest, AReadOnlyFolderIsToldBeforeTheIntro) {
  SMALL_DISK_OR_SKIP(disk, test_support::SmallDisk::Kind::ReadOnly);
  ASSERT_EQ(::chdir(disk->path().c_str()), 0);
  const LoggedRun run = run_logged({" "}, {.redirect_stdout = true, .stop = std::nullopt});
  ASSERT_EQ(::chdir(dir().c_str()), 0);
  expect_cannot_save_notice(run.out, "this folder cannot be written.");
  EXPECT_EQ(run.out.stdout_bytes, "");
  EXPECT_EQ(run.log, "appgen: cannot save the answers in VEXL.APP: open: Read-only file system\n");
  EXPECT_TRUE(std::filesystem::is_empty(disk->path()));
}

// A full disk takes the new file but not its first line: the applicant is
// told when the intro's key is pressed, before the first form. Keys typed
// while the notice is new are dropped; the first one after ends the run.
TEST_F(AppgenTest, AFullDiskIsToldBeforeTheFirstAnswer) {
  SMALL_DISK_OR_SKIP(disk, test_support::SmallDisk::Kind::Full);
  ASSERT_EQ(::chdir(disk->path().c_str()), 0);
  Application a;
  const LoggedRun run = run_logged({" "}, {.stop = std::nullopt, .typed_at = {{kSecond + 200'000, "Ab c\r"}, {3 * kSecond, "x"}}});
  const std::string file = read_file("VEXL.APP");
  const std::set<std::string> names = directory_names();
  ASSERT_EQ(::chdir(dir().c_str()), 0);
  expect_cannot_save_notice(run.out, "the disk is full.");
  EXPECT_GE(run.out.clock, 3 * kSecond);  // the key typed at once was dropped
  EXPECT_EQ(run.log, "appgen: cannot save the answers in VEXL.APP: write: No space left on device\n");
  EXPECT_EQ(names, (std::set<std::string>{"VEXL.APP", test_support::SmallDisk::kFiller}));
  EXPECT_EQ(file, "");
}

// A file that may grow no larger (`ulimit -f`) stops the run at the answer
// that crossed the limit: the file keeps every byte that fitted, and no
// more form is shown. The console ignores SIGXFSZ on the terminal; so does
// the test.
TEST_F(AppgenTest, AWriteThatFailsMidwayIsToldAtThatAnswer) {
  constexpr rlim_t kLimit = 300;
  Application a;
  const std::string whole = expected_file(a, "Ab c", kPositions[2]);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit low = old;
  low.rlim_cur = kLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  const LoggedRun run = run_logged(a.keys());
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, old_handler);
  expect_cannot_save_notice(run.out, "the file may grow no larger.");
  EXPECT_EQ(run.log, "appgen: cannot save the answers in VEXL.APP: write: File too large\n");
  EXPECT_EQ(read_file("VEXL.APP"), whole.substr(0, kLimit));
  EXPECT_EQ(directory_names(), std::set<std::string>{"VEXL.APP"});
  // The answer that crossed the limit was the last one taken: the key after
  // its Enter ended the notice, a second after it.
  std::size_t answers_written = 0;
  for (std::size_t at = whole.find("\r\n  \xAF  "); at != std::string::npos && at < kLimit;
       at = whole.find("\r\n  \xAF  ", at + 1))
    ++answers_written;
  // The intro key, then one chunk per answer up to the one that failed, then the notice's key.
  EXPECT_EQ(run.out.clock, static_cast<console::Micros>(answers_written + 2) * kSecond);
}

TEST_F(AppgenTest, AStopKeepsEveryAnswerTypedSoFarUnderTheWorkingName) {
  for (const console::StopReason reason :
       {console::StopReason::Interrupt, console::StopReason::Terminate, console::StopReason::HangUp}) {
    SCOPED_TRACE(static_cast<int>(reason));
    ScratchWorkingDir dir;
    // The intro key, the handle, one answer, and half of the next.
    const Outcome out = run_appgen({" ", "Ab c\r", "Prev\r", "Real"}, {.stop = {{5 * kSecond, reason}}});
    ASSERT_EQ(out.stopped, reason);
    EXPECT_EQ(directory_names(), std::set<std::string>{"VEXL.APP"});
    EXPECT_EQ(read_file("VEXL.APP"),
              "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
              "\r\n  \xAF     Present Handle:  Ab c"
              "\r\n  \xAF   Previous Handles:  Prev");
  }
}

TEST_F(AppgenTest, AStopInTheStatementKeepsTheQuestionnaire) {
  Application a;
  std::vector<std::string> keys = a.keys();
  keys.resize(keys.size() - 5);  // the first statement line is the last typed
  const auto stop_at = static_cast<console::Micros>(keys.size() + 1) * kSecond;
  const Outcome out = run_appgen(keys, {.stop = {{stop_at, console::StopReason::Terminate}}});
  ASSERT_EQ(out.stopped, console::StopReason::Terminate);
  a.statement = {"s1"};
  EXPECT_EQ(read_file("VEXL.APP"), expected_file(a, "Ab c", kPositions[2]));
}

}  // namespace
}  // namespace appgen_test
