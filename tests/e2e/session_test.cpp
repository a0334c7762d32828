// The installed service: `cmake --install` into a prefix of the test's own,
// its settings file as a sysop writes it, and the launcher alone on a pty,
// as a login shell, and behind a real sshd and the real ssh client (one or
// two at a time, whatever command and variables the client sends), and the
// group reading what came in.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appgen_script.h"
#include "loopback.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "scratch_dir.h"
#include "service_fixture.h"

namespace {

namespace fs = std::filesystem;
using e2e::folders;
using e2e::kServiceTimeout;
using e2e::quoted;
using e2e::shell;
using e2e::tree;
using test_support::directory_names;
using test_support::read_file;
using test_support::write_file;

// The unit is milliseconds: the polling loops below add each sleep of 20 or 50 to a counter and
// give up when it reaches this value. Time spent inside the checks is not counted, so a real wait
// can last longer.
constexpr int kTimeout = kServiceTimeout;
// This and the next message are compared with a whole row of the screen, so a change of wording in
// the launcher, or a text long enough to wrap, fails the tests that use them.
constexpr std::string_view kNotSetUp = "This service is not set up yet; please tell the sysop.";
constexpr std::string_view kBoardFull = "The board is full; try again in a few minutes.";

// The full content of a folder after a finished run with both screens in place. The name comes
// from the answers: handle "Ab c" and position "rip" give Ab_c_rip.app. The whole set is compared,
// so a leftover VEXL.APP, which holds the answers during a run, would be noticed.
const std::set<std::string> kFinishedApplicationFolder{"Ab_c_rip.app", "close.ans", "intro.ans"};

// Lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  // A newline at the end of the text adds no empty line, so "a\nb\n" gives two lines and an empty
  // text gives none. That lets the size of the result stand for the number of runs listed.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Empty fields are kept, so a column stays at its index: "a\t\tb" gives three fields, and a line
// without a tab gives one. The list tests rely on this to check for exactly six.
std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (;;) {
    const auto tab = line.find('\t', at);
    // For the last field tab is npos, and npos - at is a huge count that substr cuts down to the
    // end of the line. With "ab\tc" the second pass starts at 3 and takes "c". A tab at the very
    // end leaves at equal to the length, where substr gives an empty field.
    fields.push_back(line.substr(at, tab - at));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// The local time as `list` prints a start time.
std::string local_time_text(std::time_t t) {
  // The text has a fixed width with the largest unit first, so comparing two of them as strings
  // puts them in order of time. The list test uses that to hold a start time between two readings
  // of the clock.
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A command run as nobody, with no groups: an account that owns nothing.
std::string as_nobody(const std::string& command) {
  // The command is appended as it stands for a shell to split, so in a list such as "a; b" the
  // change of account covers a alone. Without the clearing of groups the process would keep the
  // caller's supplementary groups, and a group permission could then let it in.
  return "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
}

// The inbox, ssh and account suites further down all derive from this class, so a change to what
// it offers reaches every test here.
class Installed : public e2e::InstalledService {
 protected:
  // The spool holds one folder, that of a whole application.
  void expect_one_finished_application() const {
    // The assertion on the size comes before made[0] is read. It returns from this helper alone,
    // so a test that goes on afterwards has to look for the failure itself.
    const std::vector<fs::path> made = folders(appgen_spool_);
    ASSERT_EQ(made.size(), 1u) << "one folder";
    EXPECT_TRUE(made[0].filename().string().starts_with("appgen-")) << made[0];
    EXPECT_EQ(directory_names(made[0]), kFinishedApplicationFolder);
    EXPECT_EQ(read_file(made[0] / "Ab_c_rip.app"), e2e::expected_application());
    expect_private(made[0]);
  }
  // Until the clock has passed a whole second, so that the next run's
  // folder is named after a later time.
  static void next_second() {
    // Folder names and list both give the start to the second, so two runs within one second would
    // have no order by time. Started at 12.95 s, the loop ends shortly after 13.00 s; the wait is
    // about a second at most.
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
};

TEST_F(Installed, TheFilesWhereTheyBelong) {
  for (const char* program : {"bin/appgen", "bin/reqgen", "bin/vexl-session"}) {
    EXPECT_EQ(::access((prefix_ / program).c_str(), X_OK), 0) << program;
  }
  // Each screen is installed twice: the copy under etc is the one the sysop may change and the
  // runs take, while the one under share stays as the sample. The next tests change the first and
  // expect the second untouched.
  for (const char* screen : {"intro.ans", "close.ans"}) {
    EXPECT_EQ(read_file(prefix_ / "share/vexl" / screen), read_file(fs::path(ART_DIR) / screen)) << screen;
    EXPECT_EQ(read_file(prefix_ / "etc/vexl" / screen), read_file(fs::path(ART_DIR) / screen)) << screen;
  }
  for (const char* page : {"appgen.1", "reqgen.1", "vexl-session.1"}) {
    const fs::path gz = prefix_ / "share/man/man1" / (std::string(page) + ".gz");
    ASSERT_TRUE(fs::exists(gz)) << gz;
    // A manual page opens with the .TH macro, and four bytes are enough to see it. The status of a
    // pipeline is that of its last command, grep, so an archive that does not unpack shows up here
    // as missing text.
    EXPECT_EQ(shell("gzip -dc " + quoted(gz) + " | head -c 4 | grep -q '^.TH '"), 0) << page;
  }
  EXPECT_TRUE(fs::exists(prefix_ / "share/doc/vexl/README.md"));
  EXPECT_NE(read_file(prefix_ / "share/doc/vexl/copyright").find("Copyright: 2026 the VExL developers"),
            std::string::npos);
  EXPECT_EQ(shell("gzip -dc " + quoted(prefix_ / "share/doc/vexl/changelog.gz") + " | head -n 1 | grep -q '^vexl ('"),
            0);
  // The settings file as shipped: every key at its default, each spool
  // its own.
  fs::remove(settings_file());
  // An install leaves a settings file that is already there alone, so the old one had to be
  // removed first. Otherwise the text read next would be the earlier file and not the shipped one.
  ASSERT_EQ(shell(std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR + "' --prefix " + quoted(prefix_) +
                  " > /dev/null"),
            0);
  const std::string shipped = read_file(settings_file());
  // The newlines on both sides make each entry match a whole line: "\nmax_sessions=100\n" is found
  // neither in "max_sessions=1000" nor in a commented "#max_sessions=100". A key on the very first
  // line of the file would not match either.
  for (const char* line : {"\nappgen_spool=/var/spool/vexl/appgen\n", "\nreqgen_spool=/var/spool/vexl/reqgen\n",
                           "\nmax_sessions=100\n", "\nmax_per_address=3\n", "\nidle_minutes=10\n",
                           "\nrun_dir=/run/vexl\n", "\nnotify=\n"})
    EXPECT_NE(shipped.find(line), std::string::npos) << line;
  // The installed programs answer as the built ones.
  const e2e::DetachedResult v = e2e::run_without_terminal({(prefix_ / "bin/appgen").string(), "--version"});
  EXPECT_TRUE(v.status.exited_with(0));
  EXPECT_TRUE(v.out.starts_with("appgen (VExL) ")) << v.out;
}

TEST_F(Installed, AnotherInstallKeepsTheSysopsSettingsAndScreens) {
  // The text includes a comment line and is compared byte for byte below, so an install that
  // merged or rewrote the settings would fail even if it kept the values.
  const std::string settings = "# ours\nappgen_spool=" + appgen_spool_.string() + "\nmax_sessions=3\n";
  write_file(settings_file(), settings);
  write_file(prefix_ / "etc/vexl/intro.ans", "Our own intro");
  fs::remove(prefix_ / "etc/vexl/close.ans");  // put back: it is missing
  // One install has to give three results: the changed settings and intro stay, the missing close
  // screen comes back from the art folder, and the sample under share is still the shipped one.
  ASSERT_EQ(shell(std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR + "' --prefix " + quoted(prefix_) +
                  " > /dev/null"),
            0);
  EXPECT_EQ(read_file(settings_file()), settings);
  EXPECT_EQ(read_file(prefix_ / "etc/vexl/intro.ans"), "Our own intro");
  EXPECT_EQ(read_file(prefix_ / "etc/vexl/close.ans"), read_file(fs::path(ART_DIR) / "close.ans"));
  EXPECT_EQ(read_file(prefix_ / "share/vexl/intro.ans"), read_file(fs::path(ART_DIR) / "intro.ans")) << "the sample";
}

TEST_F(Installed, TheLauncherRunsAppgenInAFreshFolderWithTheSysopsScreensAndWritesNothingElsewhere) {
  // The sysop's own close screen, and no intro at all: copied as it is,
  // and the missing one skipped without a word.
  write_file(prefix_ / "etc/vexl/close.ans", "Thanks from the group");
  fs::remove(prefix_ / "etc/vexl/intro.ans");
  // Taken after the screens are changed and before the launcher runs. An earlier snapshot would
  // still hold intro.ans and differ from the one at the end.
  const std::set<std::string> installed = tree(prefix_);
  // The second argument sends standard error to a file, which err() reads back below. Without it
  // the launcher's lines would appear on the terminal among the rows that are checked.
  e2e::Options o = on_a_terminal(run_launcher("appgen"), true);
  // What a client could send changes nothing.
  o.env["SSH_ORIGINAL_COMMAND"] = "reqgen";
  e2e::PtyProcess p(o);
  // The new folder is the first outside sign that the run has started, and its name is not known
  // in advance, so the test waits for it and then looks it up. The pause after that leaves time
  // for the screens to be copied and painted.
  ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout));
  const fs::path folder = folders(appgen_spool_)[0];
  p.settle(300);
  EXPECT_EQ(read_file(folder / "close.ans"), "Thanks from the group");
  EXPECT_FALSE(fs::exists(folder / "intro.ans"));
  e2e::type_application(p);
  // An ASSERT inside a called function returns from that function alone. Without this check the
  // test would carry on with a half-typed application and report failures that only follow from
  // the first.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(p)) << p.screen_text();
  EXPECT_EQ(status(), "0\n");
  // Standard error, a file here, is a log: the run's start and end.
  EXPECT_EQ(err(), "vexl-session: appgen from an unknown address (terminal): started in " + folder.string() +
                       "\nvexl-session: appgen from an unknown address (terminal): end=finished saved=yes status 0 in " +
                       folder.string() + "\n");
  expect_terminal_restored();
  // The set has no intro.ans, so a missing screen is not replaced by the sample, and no VEXL.APP,
  // so the working file is gone once the application is finished.
  EXPECT_EQ(directory_names(folder), (std::set<std::string>{"Ab_c_rip.app", "close.ans"}));
  EXPECT_EQ(read_file(folder / "Ab_c_rip.app"), e2e::expected_application());
  expect_private(folder);
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
  EXPECT_TRUE(tree(elsewhere_).empty()) << "nothing in the folder it was started from";
  EXPECT_EQ(tree(prefix_), installed) << "nothing in the installation";
}

TEST_F(Installed, TheLauncherRefusesAnythingButItsCommandsAndNeedsATerminal) {
  // Status 2 marks a command line the launcher does not accept, status 1 an accepted one that
  // lacks a terminal. The err text is only the start of what is expected, since a usage line goes
  // on after it.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // No case has a terminal, yet the first eight expect the usage line, so the words are checked
  // before the terminal is. Names must match exactly: another case, a path or a second word is
  // refused.
  const Case cases[] = {
      {{"sh"}, 2, "usage: vexl-session "},
      {{"APPGEN"}, 2, "usage: vexl-session "},
      {{"../bin/appgen"}, 2, "usage: vexl-session "},
      {{"appgen", "reqgen"}, 2, "usage: vexl-session "},
      {{"--door"}, 2, "usage: vexl-session "},
      {{"--door", "sh", "door32.sys"}, 2, "usage: vexl-session "},
      {{"list", "sh"}, 2, "usage: vexl-session "},
      {{"show"}, 2, "usage: vexl-session "},
      {{"appgen"}, 1, "vexl-session: appgen needs a terminal (ssh -t)\n"},
      {{"reqgen"}, 1, "vexl-session: reqgen needs a terminal (ssh -t)\n"},
      {{"--door", "appgen"}, 1, "vexl-session: appgen needs a terminal (ssh -t)\n"},
      // As a login shell: the command is never run, and nothing runs
      // without a terminal.
      {{"-c", "touch MARK"}, 1, "vexl-session: appgen needs a terminal (ssh -t)\n"},
      {{"-c", "vexl-session list"}, 1, "vexl-session: appgen needs a terminal (ssh -t)\n"},
      {{}, 1, "vexl-session: appgen needs a terminal (ssh -t)\n"},
  };
  // The spool this user owns makes appgen the login shell's program.
  ASSERT_EQ(::chown(reqgen_spool_.c_str(), 65534, 65534), 0);
  for (const Case& c : cases) {
    // The launcher is started directly, with no shell between, so it receives the arguments split
    // exactly as the table has them; "touch MARK" stays one word.
    std::vector<std::string> argv{launcher().string()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const e2e::DetachedResult r = e2e::run_without_terminal(argv, elsewhere_);
    // The first argument alone would not tell the cases apart, so the count goes with it:
    // {"appgen"} is reported as "appgen 1" and {"appgen", "reqgen"} as "appgen 2".
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0] + " " + std::to_string(c.arguments.size());
    EXPECT_TRUE(r.status.exited_with(c.status)) << what << ": " << r.status.describe();
    EXPECT_TRUE(r.err.starts_with(c.err)) << what << ": " << r.err;
    // The first newline has to be the last character, which means exactly one line. An empty text
    // would pass this line, because size() - 1 wraps round to npos; the comparison with the
    // expected start above is what demands a text.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": one line";
    EXPECT_EQ(r.out, "") << what;
    EXPECT_TRUE(folders(appgen_spool_).empty()) << what << ": no folder";
  }
  EXPECT_TRUE(tree(elsewhere_).empty());
}

// The launcher waits for its program, so a suspended program stops the
// launcher too: the shell that started it gets its terminal back, and `fg`
// brings back the whole screen.
TEST_F(Installed, CtrlZThroughTheLauncherGivesTheShellItsTerminalBackAndFgResumes) {
  REQUIRE_OR_SKIP(fs::exists("/bin/bash"), "needs bash for job control");
  e2e::Options o;
  // Job control comes with -i, and the other two options keep bash from reading start-up files
  // that could replace the prompt the test waits for.
  o.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  o.cwd = elsewhere_;
  o.env["PS1"] = "prompt$ ";
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for_text("prompt$", kTimeout)) << p.screen_text();
  p.send(run_launcher("appgen") + "\r");
  ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << p.screen_text();
  p.settle(300);
  // This is the byte Ctrl-Z sends. Bash prints "Stopped" only after it has the terminal back, so
  // seeing the word shows that the launcher stopped along with its program.
  p.send("\x1a");
  ASSERT_TRUE(p.wait_for_text("Stopped", kTimeout)) << p.screen_text();
  p.send("fg\r");
  // Bash wrote "Stopped" over the program's picture, and a program that redrew only what it had
  // changed itself would leave the word standing. Its absence is the sign of a full repaint; the
  // key sent next shows that the program also reads again.
  ASSERT_TRUE(p.wait_for([&] { return p.screen_text().find("Stopped") == std::string::npos; }, kTimeout))
      << "the screen redrawn whole: " << p.screen_text();
  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << p.screen_text();
}

// A wrong setting: one line to the applicant, one to the log, a status of
// its own, and no folder anywhere.
TEST_F(Installed, AWrongSettingTellsTheApplicantAndTheLogInALineEach) {
  // The file has to exist, or the case that uses it as a spool would end in "No such file or
  // directory" and never reach the test for a folder.
  const fs::path file_in_the_way = root_ / "a-file";
  write_file(file_in_the_way, "");
  struct Case {
    const char* name;
    std::string settings;
    bool as_nobody;
    std::string log;  // the start of the log line
  };
  // A valid line to put in front of a wrong one: the unknown key then stands on the second line,
  // and the case shows that the number in the message is counted.
  const std::string reqgen_line = "reqgen_spool=" + reqgen_spool_.string() + "\n";
  const std::string fault = "vexl-session: appgen from an unknown address (terminal): not set up: ";
  const std::string file = settings_file().string();
  // One case runs as nobody, the one about permission, because root may write to a folder whatever
  // its mode. For idle_minutes the value 1 lies between the two accepted forms, 0 for never and
  // the range from 2 to 1440.
  const Case cases[] = {
      {"spool missing", "appgen_spool=" + (root_ / "nowhere").string() + "\n", false,
       fault + "appgen_spool " + (root_ / "nowhere").string() + ": No such file or directory"},
      {"spool a file", "appgen_spool=" + file_in_the_way.string() + "\n", false,
       fault + "appgen_spool " + file_in_the_way.string() + ": not a folder"},
      {"spool not writable by the account", "appgen_spool=" + appgen_spool_.string() + "\n", true,
       fault + "appgen_spool " + appgen_spool_.string() + ": Permission denied for this account"},
      {"run folder missing", "appgen_spool=" + appgen_spool_.string() + "\nrun_dir=" + (root_ / "norun").string() + "\n",
       false, fault + "run_dir " + (root_ / "norun").string() + ": No such file or directory"},
      {"a line that is no setting", "spool /var/spool/vexl\n", false, fault + file + " line 1: not a key=value line"},
      {"an unknown key", reqgen_line + "spool=/var/spool/vexl\n", false, fault + file + " line 2: unknown setting spool"},
      {"max_sessions not a number", "max_sessions=lots\n", false,
       fault + file + " line 1: max_sessions is not a whole number from 1 up"},
      {"max_per_address zero", "max_per_address=0\n", false,
       fault + file + " line 1: max_per_address is not a whole number from 1 up"},
      {"idle_minutes one", "idle_minutes=1\n", false,
       fault + file + " line 1: idle_minutes is not 0 (never) or a whole number from 2 to 1440"},
      {"a relative spool", "appgen_spool=spool\n", false, fault + file + " line 1: appgen_spool is not an absolute path"},
      {"a relative run folder", "run_dir=run\n", false, fault + file + " line 1: run_dir is not an absolute path"},
  };
  for (const Case& c : cases) {
    write_settings(c.settings);
    const std::string command = run_launcher("appgen");
    e2e::PtyProcess p(on_a_terminal(c.as_nobody ? as_nobody(command) : command, true));
    ASSERT_TRUE(ended(p)) << c.name << "\n" << p.screen_text();
    EXPECT_EQ(status(), "78\n") << c.name;
    // The applicant gets the general sentence, while the path and the cause go to the log. The
    // empty second row shows that the log line did not reach the screen as well.
    EXPECT_EQ(p.row_text(1), kNotSetUp) << c.name << "\n" << p.screen_text();
    EXPECT_EQ(p.row_text(2), "") << c.name;
    EXPECT_TRUE(err().starts_with(c.log)) << c.name << ": " << err();
    EXPECT_EQ(err().find('\n'), err().size() - 1) << c.name << ": one line";
    EXPECT_TRUE(folders(appgen_spool_).empty()) << c.name;
    // Every pass uses the same folder, so this file is cleared to let the next case start without
    // what the last one left.
    fs::remove(root_ / "after");
  }
}

TEST_F(Installed, SettingPrintsOneValueAsTheWebFrontReadsIt) {
  // The text tests the reader's leniency: a comment line, blanks before the key, around the equals
  // sign and after the value, and quotes around a value with a blank in it. The answers expected
  // below have neither the outer blanks nor the quotes.
  write_settings("# the group's\n  max_sessions = 5 \nnotify=\"/usr/local/bin/tell us\"\n");
  struct Case {
    const char* key;
    int status;
    std::string out;
  };
  // The output is the bare value and a newline, so a caller needs no parsing. A key that is not in
  // the file answers with its default, and a key that does not exist prints nothing and ends with
  // status 2.
  const Case cases[] = {
      {"max_sessions", 0, "5\n"},
      {"notify", 0, "/usr/local/bin/tell us\n"},
      {"appgen_spool", 0, "/var/spool/vexl/appgen\n"},  // the default
      {"reqgen_spool", 0, "/var/spool/vexl/reqgen\n"},
      {"max_per_address", 0, "3\n"},
      {"idle_minutes", 0, "10\n"},
      {"run_dir", 0, run_dir_.string() + "\n"},
      {"spool", 2, ""},
  };
  for (const Case& c : cases) {
    const e2e::DetachedResult r = e2e::run_without_terminal({launcher().string(), "setting", c.key});
    EXPECT_TRUE(r.status.exited_with(c.status)) << c.key << ": " << r.status.describe();
    EXPECT_EQ(r.out, c.out) << c.key;
  }
}

// A run that ends before its first answer leaves nothing; one answer keeps
// the folder.
TEST_F(Installed, ARunEndedBeforeItsFirstAnswerLeavesNoFolder) {
  install_fast_reqgen();
  // The until function drives the run to the point where it is hung up, and kept says whether the
  // folder must outlive it. It receives the folder too, because one case has to watch a file
  // there.
  struct Case {
    const char* name;
    const char* program;
    std::function<void(e2e::PtyProcess&, const fs::path& folder)> until;
    bool kept;
  };
  // The cursor at row 3, column 31 shows that the first field is waiting for input; the heading
  // alone may be drawn earlier. A failed assertion returns from the lambda alone, so the loop
  // below asks for fatal failures after the call.
  const auto at_the_form = [](e2e::PtyProcess& p, const fs::path&) {
    p.send(" ");
    ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << p.screen_text();
    ASSERT_TRUE(e2e::cursor_at(p, 3, 31, kTimeout)) << p.screen_text();
  };
  const Case cases[] = {
      {"appgen at its intro", "appgen", [](e2e::PtyProcess&, const fs::path&) {}, false},
      {"appgen at the first field", "appgen", at_the_form, false},
      {"appgen with its handle typed, not entered", "appgen",
       [&](e2e::PtyProcess& p, const fs::path& folder) {
         at_the_form(p, folder);
         // There is no carriage return, so the four characters are still being edited and do not
         // count as an answer. The pause gives the program time to read them before the hang-up.
         p.send("Ab c");
         p.settle(200);
       },
       false},
      {"appgen after one answer", "appgen",
       [&](e2e::PtyProcess& p, const fs::path& folder) {
         at_the_form(p, folder);
         p.send("Ab c\r");
         // The hang-up must come after the answer has reached the file. Sent earlier, it could end
         // the run with nothing stored, and the folder would rightly be removed.
         ASSERT_TRUE(p.wait_for([&] { return read_file(folder / "VEXL.APP").find("Ab c") != std::string::npos; },
                                kTimeout));
       },
       true},
      {"reqgen at its title", "reqgen", [](e2e::PtyProcess&, const fs::path&) {}, false},
  };
  for (const Case& c : cases) {
    // The string_view makes this a comparison of text; two const char pointers would be compared
    // by address.
    const fs::path& spool = std::string_view(c.program) == "appgen" ? appgen_spool_ : reqgen_spool_;
    // The case with one answer leaves its folder behind. Emptying the spool first makes the wait
    // for exactly one folder mean the new run.
    for (const fs::path& f : folders(spool)) fs::remove_all(f);
    e2e::Options o;
    // The launcher is the pty's own process here, with no shell in front, so the signal and the
    // exit status below are the launcher's.
    o.argv = {launcher().string(), c.program};
    o.rows = 30;
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return folders(spool).size() == 1; }, kTimeout)) << c.name;
    const fs::path folder = folders(spool)[0];
    p.settle(300);
    c.until(p, folder);
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    p.kill(SIGHUP);  // the hang-up, as sshd passes it on
    // The launcher has to end by the signal itself and not by an ordinary exit. The folder is
    // looked at right after that with no further wait, so any removal must be done before the
    // launcher is gone.
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP)) << c.name;
    EXPECT_EQ(fs::exists(folder), c.kept) << c.name;
    EXPECT_EQ(folders(spool).size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST_F(Installed, PastMaxSessionsTheNextOneIsToldTheBoardIsFull) {
  write_settings("appgen_spool=" + appgen_spool_.string() + "\nreqgen_spool=" + reqgen_spool_.string() +
                 "\nmax_sessions=2\n");
  // An optional lets start_appgen build the process in place and keeps it alive until the test
  // ends. Destroyed earlier, it would take its terminal away and free the place that the limit is
  // meant to count.
  std::optional<e2e::PtyProcess> first, second;
  // The number is how many folders the spool already holds, so 0 and then 1 for the first two
  // runs. The fourth run is given 1 again, because the folder of the first has gone by then.
  start_appgen(first, 0);
  start_appgen(second, 1);
  ASSERT_FALSE(HasFatalFailure());
  {
    e2e::PtyProcess third(on_a_terminal(run_launcher("appgen"), true));
    ASSERT_TRUE(ended(third)) << third.screen_text();
    EXPECT_EQ(status(), "75\n");
    EXPECT_EQ(third.row_text(1), kBoardFull) << third.screen_text();
    EXPECT_EQ(err(),
              "vexl-session: appgen from an unknown address (terminal): turned away: the board is full (max_sessions 2)\n");
    // Still two folders: the run that was turned away made none, not even for a moment that left
    // something behind.
    EXPECT_EQ(folders(appgen_spool_).size(), 2u);
  }
  // Each program counts its own.
  {
    // This run comes in while two appgen sessions fill their limit of 2, which it could not do if
    // both programs shared one count.
    e2e::Options o;
    o.argv = {launcher().string(), "reqgen"};
    o.rows = 30;
    e2e::PtyProcess reqgen(o);
    EXPECT_TRUE(reqgen.wait_for([&] { return folders(reqgen_spool_).size() == 1; }, kTimeout)) << reqgen.screen_text();
  }
  // One ends (its folder goes with it): the next one comes in.
  first->kill(SIGHUP);
  // The next run must not start before the first is gone; until then its place is taken and the
  // newcomer would be told that the board is full.
  ASSERT_TRUE(first->wait_exit(kTimeout).signalled(SIGHUP));
  std::optional<e2e::PtyProcess> fourth;
  start_appgen(fourth, 1);
  EXPECT_NE(fourth->screen_text().find("\u2588"), std::string::npos) << "the intro: " << fourth->screen_text();
}

TEST_F(Installed, NotifyRunsAfterAFinishedRunWithTheFilesPathAsItsOneArgument) {
  const fs::path script = root_ / "tell the group";
  const fs::path told = root_ / "told";
  // The script writes the number of its arguments and then each of them, every one followed by a
  // bar. A single argument p gives "1|p|". It appends, so a second call would show as the same
  // text twice.
  write_file(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + told.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  // The path has a blank: it is one word only because no shell reads it.
  write_settings("appgen_spool=" + appgen_spool_.string() + "\nnotify=\"" + script.string() + "\"\n");
  // A broken-off run tells nobody.
  {
    e2e::Options o;
    o.argv = {launcher().string(), "appgen"};
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout));
    p.settle(300);
    p.send(" ");
    ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout));
    ASSERT_TRUE(e2e::cursor_at(p, 3, 31, kTimeout));
    p.send("Ab c\r");
    p.settle(300);
    p.kill(SIGHUP);
    ASSERT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP));
  }
  // Kept while it is the only folder. One answer had been entered, so the hang-up left it there,
  // and it is needed below to tell the finished run's folder from this one.
  const fs::path broken_off = folders(appgen_spool_)[0];
  std::optional<e2e::PtyProcess> p;
  start_appgen(p, 1);
  e2e::type_application(*p);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(p->wait_exit(kTimeout).exited_with(0)) << p->screen_text();
  std::vector<fs::path> both = folders(appgen_spool_);
  both.erase(std::find(both.begin(), both.end(), broken_off));
  ASSERT_EQ(both.size(), 1u);
  const std::string expected = "1|" + (both[0] / "Ab_c_rip.app").string() + "|";
  // The script's output may appear after the launcher has ended, so the file is polled until it
  // holds the expected text. The further 300 ms after the loop give an unwanted second call time
  // to add its own.
  for (int waited = 0; waited < kTimeout && read_file(told) != expected; waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(read_file(told), expected) << "once, and only for the finished run";
}

// --- The group's inbox --------------------------------------------------------------

class Inbox : public Installed {
 protected:
  // The folder a run leaves, made by hand: what a run killed together with
  // its launcher leaves, or a finished one with a handle starting with ".".
  fs::path hand_made(const fs::path& spool, const std::string& name, const std::map<std::string, std::string>& files) {
    // An empty map gives an empty folder, which is how the entry that is no run's is made. The
    // name counts as much as the files, since the program and the start time are read from it.
    const fs::path folder = spool / name;
    fs::create_directories(folder);
    for (const auto& [file, bytes] : files) write_file(folder / file, bytes);
    return folder;
  }
  std::string list(const std::string& arguments = "list") {
    // The arguments are one string, such as "list reqgen", and the shell splits it. The checks are
    // EXPECTs because an ASSERT cannot be used in a function that returns a value.
    const e2e::DetachedResult r = e2e::run_without_terminal({"/bin/sh", "-c", run_launcher(arguments)});
    EXPECT_TRUE(r.status.exited_with(0)) << r.status.describe() << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
  }
  // What iconv makes of a CP437 file, its CRs dropped: the text `show`
  // must print.
  static std::string iconv_text(const fs::path& file) {
    // A second, independent converter gives the expected text, so the launcher's own table of
    // characters is not checked against itself.
    const e2e::DetachedResult r = e2e::run_without_terminal(
        {"/bin/sh", "-c", "iconv -f CP437 -t UTF-8 " + quoted(file) + " | tr -d '\\r'"});
    EXPECT_TRUE(r.status.exited_with(0)) << r.err;
    return r.out;
  }
};

TEST_F(Inbox, ListShowsEveryRunAndShowPrintsItsFileAsUtf8) {
  install_fast_reqgen();
  // This and ended_at below enclose all four real runs; the start times in the list have to lie
  // between them.
  const std::time_t began = std::time(nullptr);
  // A finished application, a broken-off one, and a request, each a real run.
  {
    std::optional<e2e::PtyProcess> p;
    start_appgen(p, 0);
    e2e::type_application(*p);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(p->wait_exit(kTimeout).exited_with(0)) << p->screen_text();
  }
  const fs::path finished = folders(appgen_spool_)[0];
  next_second();
  {
    std::optional<e2e::PtyProcess> p;
    start_appgen(p, 1);
    p->send(" ");
    ASSERT_TRUE(p->wait_for_text("PERSONAL INFORMATION:", kTimeout));
    ASSERT_TRUE(e2e::cursor_at(*p, 3, 31, kTimeout));
    // Two answers, each ended by a carriage return. The fields stand one below the other, so the
    // cursor moves from row 3 to row 5 once both are taken, and only then is the run hung up. The
    // accented letter also tests the handle's way into the file and back out as UTF-8.
    p->send("Zo\u00E9\rZoe Example\r");
    ASSERT_TRUE(e2e::cursor_at(*p, 5, 31, kTimeout)) << p->screen_text();
    p->kill(SIGHUP);
    ASSERT_TRUE(p->wait_exit(kTimeout).signalled(SIGHUP));
  }
  next_second();
  {
    e2e::Options o = on_a_terminal(run_launcher("reqgen"));
    o.rows = 30;
    e2e::PtyProcess p(o);
    ASSERT_NO_FATAL_FAILURE(request_to_the_end(p));
  }
  ASSERT_EQ(folders(reqgen_spool_).size(), 1u);
  const fs::path request = folders(reqgen_spool_)[0];
  next_second();
  {
    // A request hung up after two answers: its answers kept.
    e2e::Options o;
    o.argv = {launcher().string(), "reqgen"};
    o.rows = 30;
    e2e::PtyProcess p(o);
    ASSERT_NO_FATAL_FAILURE(e2e::pass_title(p));
    // Each wait for the next row, 15, 16 and then 17, confirms that the line before it was
    // accepted. Two lines are entered by the time of the hang-up, and list has to report that
    // number.
    ASSERT_TRUE(e2e::editor_at(p, 15, 14)) << p.screen_text();
    p.send("Grey Owl\r");
    ASSERT_TRUE(e2e::editor_at(p, 16, 4)) << p.screen_text();
    p.send("Fox BBS\r");
    ASSERT_TRUE(e2e::editor_at(p, 17, 4)) << p.screen_text();
    p.kill(SIGHUP);
    ASSERT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP));
  }
  const std::time_t ended_at = std::time(nullptr);
  std::vector<fs::path> appgen_folders = folders(appgen_spool_);
  ASSERT_EQ(appgen_folders.size(), 2u);
  // The finished run's folder was noted when it was alone in the spool, so the other one is the
  // broken-off run, whatever order the folders come in.
  const fs::path broken_off = appgen_folders[0] == finished ? appgen_folders[1] : appgen_folders[0];
  std::vector<fs::path> reqgen_folders = folders(reqgen_spool_);
  ASSERT_EQ(reqgen_folders.size(), 2u);
  const fs::path broken_off_request = reqgen_folders[0] == request ? reqgen_folders[1] : reqgen_folders[0];
  // Made by hand: a run killed with its launcher, a handle beginning with
  // ".", a folder that is no run's.
  const fs::path killed = hand_made(appgen_spool_, "appgen-20261201-101600-bbbbbb",
                                    {{"intro.ans", "x"}, {"close.ans", "x"}, {"VEXL.APP", "Application for VExL: \"Zandravel\"\r\n"}});
  // The text is in CP437, where byte AF is the sign that show prints as U+00BB. It ends in "50"
  // without a newline, which makes it the case where show has to add one.
  const std::string dotted_text =
      "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:\r\n  \xAF     Present Handle:  .dot\r\n\r\n"
      "-=\xF0 Applying as an ANSi artist \xF0=-\r\n\r\nANSi ANSWERS:\r\n  \xAF  Biggest Picture:  50";
  // This folder is made after the killed one but named a minute before it, 10:15 against 10:16, so
  // the order of the list has to come from the names and not from when the folders were created.
  // In the file name everything before "_ans.app" is the handle, leading dot included.
  const fs::path dotted = hand_made(appgen_spool_, "appgen-20261201-101500-aaaaaa", {{".dot_ans.app", dotted_text}});
  hand_made(appgen_spool_, "lost+found", {});

  // Six lines for four real runs and two made by hand; lost+found must not appear, as its name is
  // not that of a run.
  const std::vector<std::string> listed = lines_of(list());
  ASSERT_EQ(listed.size(), 6u) << list();
  struct Row {
    fs::path folder;
    std::string program, state, handle, position;
  };
  // The order is part of the check. The two folders made by hand come first because their names
  // carry an earlier start, so the test needs a machine clock later than those names.
  const Row rows[] = {
      {dotted, "appgen", "finished", ".dot", "ans"},
      {killed, "appgen", "no answers", "-", "-"},
      {finished, "appgen", "finished", "Ab c", "rip"},
      {broken_off, "appgen", "broken off with 2 answers", "Zo\u00E9", "-"},
      {request, "reqgen", "request", "Night Owl", "-"},
      {broken_off_request, "reqgen", "broken off with 2 answers", "Grey Owl", "-"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // The columns are start time, program, state, handle, position and folder, in that order, with
    // "-" where there is no handle or position.
    const std::vector<std::string> fields = tab_fields(listed[i]);
    ASSERT_EQ(fields.size(), 6u) << listed[i];
    EXPECT_EQ(fields[5], rows[i].folder.string()) << "oldest first: " << list();
    EXPECT_EQ(fields[1], rows[i].program) << listed[i];
    EXPECT_EQ(fields[2], rows[i].state) << listed[i];
    EXPECT_EQ(fields[3], rows[i].handle) << listed[i];
    EXPECT_EQ(fields[4], rows[i].position) << listed[i];
    if (i >= 2) {
      // A real run's start time, as this test saw the clock.
      EXPECT_GE(fields[0], local_time_text(began)) << listed[i];
      EXPECT_LE(fields[0], local_time_text(ended_at)) << listed[i];
    }
  }
  // The time is read from the name: the part 101500 becomes 10:15:00.
  EXPECT_EQ(tab_fields(lines_of(list())[0])[0], "2026-12-01 10:15:00");
  // The filtered list has to repeat the two request lines exactly as they stood in the full one,
  // in the same order.
  EXPECT_EQ(lines_of(list("list reqgen")), (std::vector<std::string>{listed[4], listed[5]}));

  // show: a file, or the folder that holds it.
  struct Shown {
    fs::path path;
    fs::path file;
  };
  // Given a folder, show has to find the right file among others: the finished application beside
  // the copied screens, VEXL.APP where the run was broken off, and the request in a reqgen folder.
  const Shown shown[] = {
      {finished / "Ab_c_rip.app", finished / "Ab_c_rip.app"},
      {finished, finished / "Ab_c_rip.app"},
      {broken_off, broken_off / "VEXL.APP"},
      {request, request / "vexLart.req"},
      {request.string() + "/", request / "vexLart.req"},  // as tab completion gives it
      {broken_off_request, broken_off_request / "vexLart.req"},
      {dotted, dotted / ".dot_ans.app"},
  };
  for (const Shown& s : shown) {
    const e2e::DetachedResult r = e2e::run_without_terminal({launcher().string(), "show", s.path.string()});
    EXPECT_TRUE(r.status.exited_with(0)) << s.path << r.err;
    std::string expected = iconv_text(s.file);
    // The output of show ends in a newline even when the file does not, so the expected text is
    // brought to the same form. A file that already ends in one gets no second.
    if (!expected.ends_with('\n')) expected += '\n';
    EXPECT_EQ(r.out, expected) << s.path;
  }
  const e2e::DetachedResult finished_shown =
      e2e::run_without_terminal({launcher().string(), "show", (finished / "Ab_c_rip.app").string()});
  EXPECT_NE(finished_shown.out.find("\n  \u00BB     Present Handle:  Ab c\n"), std::string::npos) << finished_shown.out;
  EXPECT_NE(finished_shown.out.find("\u00E9"), std::string::npos) << "the accented statement line";
  EXPECT_EQ(finished_shown.out.find('\r'), std::string::npos);
  // A folder with neither an application nor a request in it ends with status 1, a line on
  // standard error and nothing on standard output.
  const e2e::DetachedResult nothing =
      e2e::run_without_terminal({launcher().string(), "show", (appgen_spool_ / "lost+found").string()});
  EXPECT_TRUE(nothing.status.exited_with(1));
  EXPECT_EQ(nothing.out, "");
  EXPECT_TRUE(nothing.err.starts_with("vexl-session: show: ")) << nothing.err;
}

// The inbox is root's alone, even where the spool could be read.
TEST_F(Inbox, TheInboxAnswersRootOnly) {
  // Others get the right to pass through the parent and, next, to read the spool itself. The file
  // system would now let nobody in, so the refusals below can only come from the launcher.
  fs::permissions(root_ / "spool", fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(appgen_spool_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  ASSERT_EQ(::chown(appgen_spool_.c_str(), 65534, 65534), 0) << "nobody's own spool";
  const fs::path folder = hand_made(appgen_spool_, "appgen-20261201-101500-aaaaaa", {{"VEXL.APP", "x"}});
  const std::vector<std::string> verbs{"list", "list appgen", "show " + folder.string(), "setting max_sessions"};
  for (const std::string& verb : verbs) {
    const e2e::DetachedResult r = e2e::run_without_terminal({"/bin/sh", "-c", as_nobody(run_launcher(verb))});
    // nobody owns a spool here: a program's account, whose every command
    // is the program, which needs a terminal.
    EXPECT_TRUE(r.status.exited_with(1)) << verb << ": " << r.status.describe();
    EXPECT_EQ(r.out, "") << verb;
    EXPECT_EQ(r.err, "vexl-session: appgen needs a terminal (ssh -t)\n") << verb;
  }
  // With the spool back in root's hands nobody is no longer a program's account, and the same
  // commands get a different answer: refused by name with status 77, and no longer treated as a
  // request for the program.
  ASSERT_EQ(::chown(appgen_spool_.c_str(), 0, 0), 0);
  for (const std::string& verb : verbs) {
    const e2e::DetachedResult r = e2e::run_without_terminal({"/bin/sh", "-c", as_nobody(run_launcher(verb))});
    // The message names the verb without its arguments: "list appgen" gives "list". For a plain
    // "list" find returns npos and substr keeps the whole word.
    const std::string first = verb.substr(0, verb.find(' '));
    EXPECT_TRUE(r.status.exited_with(77)) << verb << ": " << r.status.describe();
    EXPECT_EQ(r.out, "") << verb;
    EXPECT_EQ(r.err, "vexl-session: " + first + ": for root only\n") << verb;
  }
}

// --- A real sshd --------------------------------------------------------------

// A port on 127.0.0.1 that nothing listens on (-1 when there is none).
int free_port() {
  // Closing the socket gives the port back, so the number is a choice and not a reservation. It
  // has to be used soon, and start_sshd checks that something really answers on it.
  const int s = e2e::listen_on_loopback();
  if (s < 0) return -1;
  const int port = e2e::port_of(s);
  ::close(s);
  return port;
}

// One attempt, closed at once. No login takes place, so these probes add nothing to the "Accepted
// publickey" lines counted in the last test.
bool accepts(int port) {
  const int s = e2e::connect_to_loopback(port);
  if (s >= 0) ::close(s);
  return s >= 0;
}

// An sshd of the test's own: throwaway host and user keys, 127.0.0.1 at a
// free port, this user's logins forced to the launcher as the README's
// Match block does it, and the `extra` configuration after it.
class OverSsh : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    // A fatal failure in the base set-up returns from that function alone; without this line the
    // keys would be made for an installation that is not there.
    if (HasFatalFailure()) return;
    REQUIRE_OR_SKIP(fs::exists(kSshd) && fs::exists(kSsh) && fs::exists(kKeygen),
                    "needs sshd, ssh and ssh-keygen (Debian: openssh-server openssh-client)");
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    user_ = me->pw_name;
    fs::create_directories(keys_);
    ASSERT_EQ(shell("'" + std::string(kKeygen) + "' -q -t ed25519 -N '' -f " + quoted(keys_ / "host") + " && '" +
                    kKeygen + "' -q -t ed25519 -N '' -f " + quoted(keys_ / "user")),
              0);
    user_key_ = keys_ / "user";
    // start_sshd builds the same text for its ForceCommand. For this user the launcher is thus set
    // both in the key's options and in the server's configuration, and the two should be changed
    // together.
    const std::string forced = launcher().string() + " appgen";
    // The key may only run the launcher, which root logins need.
    authorize(user_, "command=\"" + forced + "\" ");
    // The port is settled here and not in start_sshd, because the known_hosts line below contains
    // it and ssh_command uses it.
    port_ = free_port();
    ASSERT_GT(port_, 0);
    std::istringstream host_pub(read_file(keys_ / "host.pub"));
    std::string type, key;
    // The public key file holds a type, the key and a comment; reading two words leaves the
    // comment out. The address in brackets with the port is the form ssh looks up for a port other
    // than the standard one, and with strict checking a missing entry refuses the connection.
    host_pub >> type >> key;
    write_file(keys_ / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + key + "\n");
  }

  // The user's key in the authorized keys of `account`, after `options`.
  void authorize(const std::string& account, const std::string& options) const {
    // The file is written anew, so a second call for an account replaces its options. The
    // account's name is part of the file name, which is what %u in the AuthorizedKeysFile setting
    // resolves to.
    write_file(keys_ / ("authorized_keys_" + account), options + read_file(keys_ / "user.pub"));
  }

  // Starts sshd; `extra` is configuration after this user's Match block.
  void start_sshd(const std::string& extra = "") {
    const std::string forced = launcher().string() + " appgen";
    // A Match block runs to the next Match or the end of the file, so configuration in extra
    // belongs to this user's block unless it opens one of its own. StrictModes is off because sshd
    // would otherwise judge the owners and modes of the folders above the key files.
    write_file(root_ / "sshd_config",
         "ListenAddress 127.0.0.1\n"
         "Port " + std::to_string(port_) + "\n"
         "HostKey " + (keys_ / "host").string() + "\n"
         "PidFile " + (root_ / "sshd.pid").string() + "\n"
         "AuthorizedKeysFile " + (keys_ / "authorized_keys_%u").string() + "\n"
         "AuthenticationMethods publickey\n"
         "PasswordAuthentication no\n"
         "KbdInteractiveAuthentication no\n"
         "PermitRootLogin forced-commands-only\n"
         "UsePAM no\n"
         "StrictModes no\n"
         "AcceptEnv LANG LC_*\n"
         "Match User " + user_ + "\n"
         "    ForceCommand " + forced + "\n"
         "    DisableForwarding yes\n"
         "    PermitTTY yes\n" + extra);
    if (::geteuid() == 0) fs::create_directories("/run/sshd");  // its privilege separation folder
    // The option -D keeps sshd in the foreground, so the process id from this fork is the server's
    // own and TearDown can signal it. With -e it logs to standard error, which the child has
    // turned to sshd.log, the file the failure messages quote.
    sshd_ = ::fork();
    ASSERT_GE(sshd_, 0);
    if (sshd_ == 0) {
      const int log = ::open((root_ / "sshd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(log, 1);
      ::dup2(log, 2);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      const std::string config = (root_ / "sshd_config").string();
      ::execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    bool ready = false;
    // Up to 250 tries, 20 ms apart. The first connection that is accepted ends the loop; if none
    // is, the reason given carries the server's log.
    for (int waited = 0; waited < 5000 && !ready; waited += 20) {
      ready = accepts(port_);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    REQUIRE_OR_SKIP(ready, "sshd did not start: " + read_file(root_ / "sshd.log"));
  }

  void TearDown() override {
    // TearDown also runs after a set-up that failed or was skipped, when sshd_ is still -1. To
    // kill, -1 means every process the caller may signal, and 0 its own process group, so neither
    // may get past this line.
    if (sshd_ <= 0) return;
    ::kill(sshd_, SIGTERM);
    // The server has about five seconds to end by itself, and waitpid reaps it as soon as it does.
    // After that it is killed, and the blocking wait leaves no zombie behind.
    for (int waited = 0; waited < 5000; waited += 10) {
      if (::waitpid(sshd_, nullptr, WNOHANG) == sshd_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(sshd_, SIGKILL);
    ::waitpid(sshd_, nullptr, 0);
  }

  // The ssh command line of a client: this test's keys and nothing of the
  // user's own configuration; a terminal asked for unless `options` says
  // otherwise.
  std::string ssh_command(const std::string& options, const std::string& command,
                          const std::string& account = "") const {
    // The result is text for a shell. The remote command goes in unquoted, so a caller who wants
    // it kept as one word for the local shell adds the quotes. The test for -T is a plain search
    // in the options. BatchMode makes ssh fail where it would ask, and the log level keeps its
    // notices off the screen that is compared.
    return std::string(kSsh) + " -F /dev/null -o BatchMode=yes -o IdentitiesOnly=yes -o LogLevel=ERROR" +
           " -o StrictHostKeyChecking=yes -o UserKnownHostsFile=" + quoted(keys_ / "known_hosts") + " -i " +
           quoted(user_key_) + " -p " + std::to_string(port_) + " " +
           (options.find("-T") == std::string::npos ? "-tt " : "") + options + " " +
           (account.empty() ? user_ : account) + "@127.0.0.1" + (command.empty() ? "" : " " + command);
  }

  static constexpr const char* kSshd = "/usr/sbin/sshd";
  static constexpr const char* kSsh = "/usr/bin/ssh";
  static constexpr const char* kKeygen = "/usr/bin/ssh-keygen";
  // Set while the object is constructed, so root_ must have its value by the end of the base's
  // construction; a value given in SetUp would come too late.
  const fs::path keys_ = root_ / "keys";
  std::string user_;
  fs::path user_key_;
  int port_ = -1;
  pid_t sshd_ = -1;
};

// What a client sends, and how its terminal reads the screen.
struct ClientCase {
  const char* name;
  std::string ssh_options;
  std::string command;  // the client's remote command ("" for none)
  std::map<std::string, std::optional<std::string>> env;
  bool cp437;
};

// gtest finds this function by the type of its argument and uses it to print a parameter. Without
// it a failure would show the bytes of the struct.
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class Clients : public OverSsh, public ::testing::WithParamInterface<ClientCase> {
 protected:
  void SetUp() override {
    OverSsh::SetUp();
    // A skip does not count as a failure, so both are asked for; otherwise sshd would be started
    // on a machine that lacks it.
    if (HasFatalFailure() || IsSkipped()) return;
    start_sshd();
  }
};

TEST_P(Clients, AWholeApplicationInAFolderOfItsOwn) {
  const ClientCase& c = GetParam();
  e2e::Options o = on_a_terminal(ssh_command(c.ssh_options, c.command));
  // Set after on_a_terminal, so the case has the last word. TERM travels with the request for a
  // terminal, while LANG and LC_ALL need SendEnv at the client and AcceptEnv at the server.
  for (const auto& [name, value] : c.env) o.env[name] = value;
  o.cp437 = c.cp437;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << read_file(root_ / "sshd.log");
  p.settle(500);
  // The block characters start with the bytes E2 96 in UTF-8; U+2588, for one, is E2 96 88. In
  // CP437 such a character is a single byte. The pair must therefore be absent exactly when the
  // client reads CP437.
  EXPECT_EQ(p.bytes_received().find("\xE2\x96") == std::string::npos, c.cp437) << "CP437 bytes or UTF-8";
  e2e::type_application(p, c.cp437 ? e2e::kAccentedCp437 : e2e::kAccentedUtf8, kTimeout);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(p)) << p.screen_text() << read_file(root_ / "sshd.log");
  EXPECT_EQ(status(), "0\n") << read_file(root_ / "sshd.log");
  expect_terminal_restored();
  // The accented line was typed in the client's own encoding, yet the file expected is the same
  // for every client, so the input has to be converted before it is stored.
  expect_one_finished_application();
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22") << p.screen_text();
  EXPECT_TRUE(tree(elsewhere_).empty());
  EXPECT_FALSE(fs::exists(root_ / "MARK")) << "the client's command ran";
}

// The first three cases differ only in the command the client sends, and all must end in an appgen
// application. LANG, LC_ALL and a vt100 do not turn the output to CP437; syncterm as TERM does.
// The names become part of the test names, so they hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sshd, Clients,
    ::testing::Values(
        ClientCase{"plain", "", "", {}, false},
        ClientCase{"a_command_for_the_other_program", "", "reqgen", {}, false},
        ClientCase{"a_shell_command", "", "'touch MARK; sh'", {}, false},
        ClientCase{"LANG_and_TERM_sent", "-o SendEnv=LANG -o SendEnv=LC_ALL", "",
                   {{"LANG", "C"}, {"LC_ALL", "POSIX"}, {"TERM", "vt100"}}, false},
        ClientCase{"a_CP437_terminal", "", "", {{"TERM", "syncterm"}}, true}),
    [](const ::testing::TestParamInfo<ClientCase>& client) { return std::string(client.param.name); });

TEST_F(OverSsh, TwoApplicantsAtOnceGetTwoFoldersAndTwoWholeFiles) {
  start_sshd();
  e2e::Options o1 = on_a_terminal(ssh_command("", ""));
  // The second client writes its status to a file of its own; on_a_terminal for both would have
  // them overwrite each other's.
  e2e::Options o2;
  o2.argv = {"/bin/sh", "-c", ssh_command("", "") + "; echo $? > " + quoted(root_ / "status2")};
  o2.cwd = elsewhere_;
  e2e::PtyProcess first(o1);
  e2e::PtyProcess second(o2);
  // Both connected and waiting at the intro at the same time.
  ASSERT_TRUE(first.wait_for([&] { second.pump(0); return folders(appgen_spool_).size() == 2; }, kTimeout))
      << read_file(root_ / "sshd.log");
  const std::vector<fs::path> both = folders(appgen_spool_);
  first.settle(500);
  second.settle(500);
  e2e::type_application(first);
  ASSERT_FALSE(HasFatalFailure());
  // While the first application is typed, nobody reads the second terminal. Taking in its output
  // here, as the wait above also does, keeps it from filling up and holding the second run back.
  second.pump(0);
  e2e::type_application(second);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(first)) << first.screen_text();
  ASSERT_TRUE(second.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(status(), "0\n");
  EXPECT_EQ(read_file(root_ / "status2"), "0\n");
  // The folders are compared with the pair seen at the start, so a run that moved to another
  // folder or opened a new one would show.
  ASSERT_EQ(folders(appgen_spool_), both) << "no third folder";
  for (const fs::path& folder : both) {
    EXPECT_EQ(directory_names(folder), kFinishedApplicationFolder) << folder;
    EXPECT_EQ(read_file(folder / "Ab_c_rip.app"), e2e::expected_application()) << folder;
  }
}

// --- The service's two accounts ------------------------------------------------------

// Two accounts of the system made as the README makes them, for this test
// only: the launcher as their login shell, each the owner of one program's
// spool, and a published way in (here the test's key; sshd adds nothing for
// them, no forced command): whatever way in, only the program runs.
class Accounts : public OverSsh {
 protected:
  void SetUp() override {
    OverSsh::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    REQUIRE_OR_SKIP(::geteuid() == 0, "making accounts needs root");
    install_fast_reqgen();
    // Accounts belong to the whole machine, so the name has to be unique beyond this test: the
    // process id separates test programs running side by side, the counter the tests within one.
    // Process 4321 makes vexl-t4321-0a and vexl-t4321-0r first.
    static std::atomic<int> made{0};
    const std::string stem = "vexl-t" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    apply_ = stem + "a";
    request_ = stem + "r";
    // The pairing decides what each account can do, because the launcher picks the program by
    // whose spool the account owns.
    for (const auto& [account, spool] : {std::pair{apply_, appgen_spool_}, std::pair{request_, reqgen_spool_}}) {
      const fs::path home = root_ / ("home-" + account);
      fs::create_directories(home);
      int status = -1;
      // Another test may hold the account files' lock for a moment.
      for (int attempt = 0; attempt < 50 && status != 0; ++attempt) {
        // The password field "*" matches no password, so until a test sets one, the key is the way
        // in. With 50 attempts 100 ms apart, a lock held by someone else is waited out for about
        // five seconds.
        status = shell("useradd --no-create-home --home-dir " + quoted(home) + " --shell " + quoted(launcher()) +
                       " --password '*' " + account + " 2>> " + quoted(root_ / "useradd.log"));
        if (status != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_EQ(status, 0) << read_file(root_ / "useradd.log");
      // Noted as soon as the account exists, so that TearDown removes it even if one of the next
      // steps fails.
      made_.push_back(account);
      ASSERT_EQ(shell("chown " + account + " " + quoted(home) + " " + quoted(spool)), 0);
      authorize(account, "");
    }
    // Started last, once accounts, ownership and keys are in place. The block opens its own Match,
    // so the forced command of the block before it does not apply here and the login shell alone
    // has to do the work.
    start_sshd("Match User " + apply_ + "," + request_ + "\n    DisableForwarding yes\n");
  }
  void TearDown() override {
    // The server goes first, so that no new login can start while the accounts are being removed.
    // The removal is retried like the creation, because the same lock may be held.
    OverSsh::TearDown();
    for (const std::string& account : made_) {
      for (int attempt = 0; attempt < 50; ++attempt) {
        if (shell("userdel --force " + account + " 2>/dev/null") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  }
  // A command on a pty shows the program at its start, which gives no
  // shell whatever is typed; when the caller's terminal goes away, the run
  // ends. With `no_terminal`, the command runs without a controlling
  // terminal (su -c) and the launcher says so and ends.
  void expect_the_program(const std::string& command, const char* program, bool no_terminal = false) {
    const fs::path& spool = std::string_view(program) == "appgen" ? appgen_spool_ : reqgen_spool_;
    // The count is taken anew because the spool may already hold folders, and the run is
    // recognised by one more. Nothing is answered in it, so its folder goes away again at the end.
    const std::size_t before = folders(spool).size();
    {
      e2e::Options o = on_a_terminal(command);
      o.rows = 30;
      e2e::PtyProcess p(o);
      if (no_terminal) {
        ASSERT_TRUE(ended(p)) << command << "\n" << p.screen_text();
        EXPECT_EQ(status(), "1\n") << command;
        // The launcher's message is on the terminal here, as standard error was not sent to a
        // file, and it has to be the first thing shown.
        EXPECT_EQ(p.row_text(1), "vexl-session: " + std::string(program) + " needs a terminal (ssh -t)") << command;
        EXPECT_EQ(folders(spool).size(), before) << command;
        fs::remove(root_ / "after");
        return;
      }
      EXPECT_TRUE(p.wait_for([&] { return folders(spool).size() == before + 1; }, kTimeout))
          << command << "\n" << p.screen_text() << read_file(root_ / "sshd.log");
      // Each program is known by its start: the full block appears in the art of appgen's intro,
      // and reqgen shows its name.
      const std::string shows = std::string_view(program) == "appgen" ? "\u2588" : "VExL Request Generator";
      EXPECT_TRUE(p.wait_for_text(shows, kTimeout)) << command << "\n" << p.screen_text();
      // In a shell this line would create the file in the folder the command was started from.
      // Here it is just keys to the program.
      p.send("touch MARK\r");
      p.settle(300);
      EXPECT_FALSE(fs::exists(elsewhere_ / "MARK")) << command;
    }  // the caller's terminal goes away
    bool ended_too = false;
    // The end of a run follows the loss of its terminal with some delay, so the list is asked
    // until no line has the state "running". The tabs on both sides make it match that column and
    // not a handle or a path.
    for (int waited = 0; waited < kTimeout && !ended_too; waited += 50) {
      const e2e::DetachedResult r = e2e::run_without_terminal({launcher().string(), "list", program});
      ended_too = r.out.find("\trunning\t") == std::string::npos;
      if (!ended_too) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended_too) << command << ": the run ended with the caller's terminal";
  }

  std::string apply_, request_;
  std::vector<std::string> made_;
};

TEST_F(Accounts, TheRequestAccountTakesAWholeRequestOverSsh) {
  e2e::Options o = on_a_terminal(ssh_command("", "", request_));
  o.rows = 30;
  e2e::PtyProcess p(o);
  ASSERT_NO_FATAL_FAILURE(request_to_the_end(p));
  EXPECT_EQ(status(), "0\n");
  ASSERT_EQ(folders(reqgen_spool_).size(), 1u);
  const fs::path folder = folders(reqgen_spool_)[0];
  // A finished request leaves its one file; unlike appgen, reqgen has no screens copied into its
  // folder.
  EXPECT_EQ(directory_names(folder), std::set<std::string>{"vexLart.req"});
  EXPECT_NE(read_file(folder / "vexLart.req").find("Night Owl"), std::string::npos);
  expect_private(folder);
  EXPECT_TRUE(folders(appgen_spool_).empty());
}

TEST_F(Accounts, TheApplyAccountTakesAWholeApplicationOverSsh) {
  e2e::PtyProcess p(on_a_terminal(ssh_command("", "", apply_)));
  ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << read_file(root_ / "sshd.log");
  p.settle(500);
  e2e::type_application(p);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(p)) << p.screen_text();
  EXPECT_EQ(status(), "0\n");
  expect_one_finished_application();
}

// The password the group publishes, given to `su` by an ordinary user of
// the machine: whatever su is asked to run as the account, the account's
// program runs or nothing does, never the inbox.
TEST_F(Accounts, ThePublishedPasswordThroughSuOpensOnlyTheProgram) {
  const std::string user = apply_ + "u";
  ASSERT_EQ(shell("useradd --no-create-home --home-dir / --shell /bin/sh " + user + " 2>> " +
                  quoted(root_ / "useradd.log")),
            0)
      << read_file(root_ / "useradd.log");
  // Added to the same list as the two service accounts, so that TearDown removes this user too.
  made_.push_back(user);
  ASSERT_EQ(shell("printf '%s:open-sesame\\n%s:open-sesame\\n' " + apply_ + " " + request_ + " | chpasswd"), 0);
  // What the inbox would print: a finished application and a request.
  const fs::path application = appgen_spool_ / "appgen-20261201-101500-aaaaaa";
  fs::create_directories(application);
  // The handle in this file and in the request below occurs nowhere else in the test, so finding
  // it on a screen would mean that the contents of the inbox got out.
  write_file(application / "Zed_ans.app", "Application for VExL: \"Zandravel\"\r\n");
  const fs::path request = reqgen_spool_ / "reqgen-20261201-101500-aaaaaa";
  fs::create_directories(request);
  write_file(request / "vexLart.req", "\r\n\r\n Handle-      Zandravel\r\n");
  struct Case {
    std::string su_arguments;
    const char* program;  // the program that runs
    bool no_terminal;     // su -c: no controlling terminal, so nothing runs
  };
  // The words after the account's name go from su to the login shell, which is the launcher. Each
  // case asks for something other than what it gets: an inbox command, the other program, or one
  // of the launcher's own options, which "--" keeps su from taking for itself.
  const Case cases[] = {
      {apply_ + " list", "appgen", false},
      {apply_ + " show " + application.string(), "appgen", false},
      {apply_ + " setting appgen_spool", "appgen", false},
      {apply_ + " reqgen", "appgen", false},
      {apply_ + " -- --door reqgen", "appgen", false},
      {apply_ + " -- --peer 192.0.2.1 appgen", "appgen", false},
      {"- " + apply_ + " list", "appgen", false},
      {apply_ + " -c '" + launcher().string() + " list'", "appgen", true},
      {request_ + " list reqgen", "reqgen", false},
      {request_ + " show " + request.string(), "reqgen", false},
  };
  // It has to be an ordinary user, since su asks root for no password and the prompt waited for
  // below would not come.
  const std::string as_user = "/usr/bin/setpriv --reuid=" + user + " --regid=" + user + " --init-groups /bin/su ";
  for (const Case& c : cases) {
    const fs::path& spool = std::string_view(c.program) == "appgen" ? appgen_spool_ : reqgen_spool_;
    // The folder made by hand is already there, so the count starts at 1 and the run is seen when
    // it reaches 2.
    const std::size_t before = folders(spool).size();
    {
      e2e::Options o = on_a_terminal(as_user + c.su_arguments);
      o.rows = 30;
      e2e::PtyProcess p(o);
      ASSERT_TRUE(p.wait_for_text("Password:", kTimeout)) << c.su_arguments << "\n" << p.screen_text();
      p.send("open-sesame\r");
      if (c.no_terminal) {
        ASSERT_TRUE(ended(p)) << c.su_arguments << "\n" << p.screen_text();
        EXPECT_EQ(status(), "1\n") << c.su_arguments;
        EXPECT_NE(p.screen_text().find(std::string(c.program) + " needs a terminal"), std::string::npos)
            << c.su_arguments << "\n" << p.screen_text();
        fs::remove(root_ / "after");
      } else {
        EXPECT_TRUE(p.wait_for([&] { return folders(spool).size() == before + 1; }, kTimeout))
            << c.su_arguments << "\n" << p.screen_text();
        p.settle(300);
      }
      EXPECT_EQ(p.screen_text().find("Zandravel"), std::string::npos) << c.su_arguments << "\n" << p.screen_text();
      // A path would give away the output of list or setting even where no handle is shown, so the
      // spool's name must be missing too.
      EXPECT_EQ(p.screen_text().find(spool.string()), std::string::npos) << c.su_arguments << "\n" << p.screen_text();
    }  // the terminal goes away: the run ends
    // The next case counts the folders again, and a run still closing down would be counted and
    // then vanish. Waiting until none is running keeps that number steady.
    for (int waited = 0; waited < kTimeout; waited += 50) {
      const e2e::DetachedResult r = e2e::run_without_terminal({launcher().string(), "list", c.program});
      if (r.out.find("\trunning\t") == std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

TEST_F(Accounts, NoWayInGivesAShell) {
  // Without a terminal nothing runs at all.
  struct Case {
    const char* name;
    std::string command;
  };
  const Case quiet[] = {
      {"ssh apply sh", ssh_command("-T", "sh", apply_)},
      {"ssh apply with a command", ssh_command("-T", "'touch MARK'", apply_)},
      {"ssh request sh", ssh_command("-T", "sh", request_)},
      {"su apply -c", "su " + apply_ + " -c 'touch MARK'"},
      {"su request -c sh", "su " + request_ + " -c sh"},
      {"su -l apply -c", "su -l " + apply_ + " -c 'touch MARK'"},
  };
  for (const Case& c : quiet) {
    // Commands are also fed through standard input. A shell that read them would create the file
    // and print the output of id, which the checks for an empty output and a missing MARK would
    // catch.
    const e2e::DetachedResult r =
        e2e::run_without_terminal({"/bin/sh", "-c", "echo 'touch MARK; id' | " + c.command}, elsewhere_);
    // Both ssh and su pass on the status of what they ran, so this 1 is the launcher's. A failed
    // connection would give 255 from ssh and not be mistaken for a refusal.
    EXPECT_TRUE(r.status.exited_with(1)) << c.name << ": " << r.status.describe() << r.err;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_NE(r.err.find("needs a terminal"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(elsewhere_ / "MARK")) << c.name;
  }
  EXPECT_TRUE(folders(appgen_spool_).empty());
  EXPECT_TRUE(folders(reqgen_spool_).empty());
  // With a terminal, the account's program and nothing else.
  expect_the_program(ssh_command("", "sh", apply_), "appgen");
  expect_the_program(ssh_command("", "", apply_), "appgen");
  expect_the_program(ssh_command("", "sh", request_), "reqgen");
  expect_the_program("su " + apply_, "appgen");
  // The same account with a terminal at hand, but su -c runs the command in a session without a
  // controlling one, so the refusal is expected here as well.
  expect_the_program("su " + apply_ + " -c sh", "appgen", true);
  expect_the_program("su - " + request_, "reqgen");
}

// A second session channel on the connection of a running applicant (ssh's
// connection sharing) gets the program again, in a folder of its own, and
// a command on it runs nothing.
TEST_F(Accounts, ASecondChannelOnTheSameConnectionGetsOnlyTheProgram) {
  const fs::path control = root_ / "control";
  e2e::PtyProcess first(on_a_terminal(ssh_command("-o ControlMaster=yes -o ControlPath=" + quoted(control), "", apply_)));
  // The second client joins through the control socket, so it must exist before the test goes on.
  // The first client has to stay alive to the end, because it holds the connection.
  ASSERT_TRUE(first.wait_for([&] { return folders(appgen_spool_).size() == 1 && fs::exists(control); }, kTimeout))
      << first.screen_text() << read_file(root_ / "sshd.log");
  // With no usable socket ssh would quietly open a connection of its own and the rest would still
  // pass. The count of logins at the end is what rules that out.
  const std::string shared = "-o ControlMaster=no -o ControlPath=" + quoted(control);
  const e2e::DetachedResult command = e2e::run_without_terminal(
      {"/bin/sh", "-c", "echo 'touch MARK' | " + ssh_command("-T " + shared, "'touch MARK; sh'", apply_)}, elsewhere_);
  EXPECT_TRUE(command.status.exited_with(1)) << command.status.describe() << command.err;
  EXPECT_NE(command.err.find("appgen needs a terminal"), std::string::npos) << command.err;
  EXPECT_FALSE(fs::exists(elsewhere_ / "MARK"));
  EXPECT_FALSE(fs::exists(root_ / "MARK"));
  {
    e2e::Options o;
    o.argv = {"/bin/sh", "-c", ssh_command(shared, "sh", apply_)};
    o.cwd = elsewhere_;
    e2e::PtyProcess second(o);
    // The first client carries the traffic of the second, so its terminal is read inside the wait
    // as well; left to fill up, it could hold back both.
    EXPECT_TRUE(second.wait_for([&] { first.pump(0); return folders(appgen_spool_).size() == 2; }, kTimeout))
        << second.screen_text();
    EXPECT_TRUE(second.wait_for_text("\u2588", kTimeout)) << "the intro: " << second.screen_text();
  }
  // All on one connection: sshd let one client in, once.
  const std::string log = read_file(root_ / "sshd.log");
  std::size_t logins = 0;
  // Each search starts one character after the last match, so every login is counted once. The
  // count would be 2 or more if either of the later sessions had made its own connection.
  for (std::size_t at = log.find("Accepted publickey"); at != std::string::npos; at = log.find("Accepted publickey", at + 1))
    ++logins;
  EXPECT_EQ(logins, 1u) << log;
}

}  // namespace
