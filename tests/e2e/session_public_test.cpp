// The installed launcher open to the public: the sysop's lines in a system
// log of the test's own (never on the caller's screen), the count of a
// program's runs across accounts, each caller's address held to its share,
// the idle end for every way in, notify for every finished file, and a
// full disk.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "appgen_script.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "scratch_dir.h"
#include "service_fixture.h"
#include "small_disk.h"
#include "syslog_listener.h"

namespace {

namespace fs = std::filesystem;
using e2e::folders;
using e2e::quoted;
using test_support::read_file;
using test_support::write_file;

constexpr int kTimeout = e2e::kServiceTimeout;
constexpr std::string_view kNotSetUp = "This service is not set up yet; please tell the sysop.";
constexpr std::string_view kBoardFull = "The board is full; try again in a few minutes.";
constexpr std::string_view kAddressFull = "Too many sessions from your address at once; please finish one first.";
constexpr int kDaemon = 3;  // LOG_DAEMON >> 3
constexpr int kErr = 3, kInfo = 6;

// The end line a run writes to its report descriptor.
const std::regex kReport("end=([a-z-]+) saved=(yes|no) at=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ( folder=(.+))?\n");

class Public : public e2e::InstalledService {
 protected:
  void SetUp() override {
    InstalledService::SetUp();
    if (HasFatalFailure()) return;
    REQUIRE_OR_SKIP(::geteuid() == 0, "a system log of the test's own needs root (unshare -m)");
    ASSERT_TRUE(log_.ready());
  }
  void write_settings_with(const std::string& more) const {
    write_settings("appgen_spool=" + appgen_spool_.string() + "\nreqgen_spool=" + reqgen_spool_.string() + "\n" + more);
  }
  // The launcher with ARGUMENTS on a terminal of its own (the pty's process
  // is the launcher), its system log this test's, its report on `report`.
  e2e::Options logged_launcher(const std::string& arguments, int rows = 25) const {
    e2e::Options o;
    o.argv = {"/bin/sh", "-c",
              log_.wrap("exec " + run_launcher("--report-fd 3 " + arguments) + " 3> " + quoted(root_ / "report"))};
    o.cwd = elsewhere_;
    o.rows = rows;
    return o;
  }
  std::string report() const { return read_file(root_ / "report"); }
  // The log's message holding `text`, after waiting for it; every message
  // the launcher's (ident, facility daemon).
  std::optional<e2e::LogMessage> logged(const std::string& text) {
    std::optional<e2e::LogMessage> found;
    for (const e2e::LogMessage& m : log_.messages(text, kTimeout)) {
      EXPECT_EQ(m.ident, "vexl-session") << m.text;
      EXPECT_EQ(m.facility, kDaemon) << m.text;
      if (m.text.find(text) != std::string::npos) found = m;
    }
    return found;
  }
  // A run that holds its slot at the intro: the spool's one more folder.
  void start(std::optional<e2e::PtyProcess>& p, const std::vector<std::string>& arguments,
             std::map<std::string, std::optional<std::string>> env = {}) const {
    const std::size_t before = folders(appgen_spool_).size();
    e2e::Options o;
    o.argv = {launcher().string()};
    o.argv.insert(o.argv.end(), arguments.begin(), arguments.end());
    o.env = std::move(env);
    p.emplace(o);
    ASSERT_TRUE(p->wait_for([&] { return folders(appgen_spool_).size() == before + 1; }, kTimeout))
        << p->screen_text();
  }
  // What a caller turned away reads: one line, and nothing of the sysop's.
  static void expect_only(e2e::PtyProcess& p, std::string_view line, const std::string& what) {
    EXPECT_EQ(p.row_text(1), line) << what << "\n" << p.screen_text();
    EXPECT_EQ(p.row_text(2), "") << what;
    EXPECT_EQ(p.screen_text().find("vexl-session"), std::string::npos) << what << "\n" << p.screen_text();
  }

  e2e::SyslogListener log_{root_ / "syslog"};
};

TEST_F(Public, TheCallerReadsOnlyTheCallersLineAndTheSysopsLineGoesToTheLog) {
  struct Case {
    const char* name;
    std::string settings;
    std::string_view caller_line;
    std::string logged;
    int status;
    std::string end;
  };
  const Case cases[] = {
      {"a spool missing", "appgen_spool=" + (root_ / "nowhere").string() + "\n", kNotSetUp,
       "appgen from an unknown address (terminal): not set up: appgen_spool " + (root_ / "nowhere").string() +
           ": No such file or directory",
       78, "not-set-up"},
      {"the board full", "appgen_spool=" + appgen_spool_.string() + "\nmax_sessions=1\n", kBoardFull,
       "appgen from an unknown address (terminal): turned away: the board is full (max_sessions 1)", 75, "board-full"},
  };
  std::optional<e2e::PtyProcess> holder;
  start(holder, {"appgen"});
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    write_settings(c.settings);
    e2e::PtyProcess p(logged_launcher("appgen"));
    EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(c.status)) << c.name;
    expect_only(p, c.caller_line, c.name);
    const std::optional<e2e::LogMessage> line = logged(c.logged);
    ASSERT_TRUE(line) << c.name << "\n" << log_.texts();
    EXPECT_LE(line->severity, 5) << c.name << ": a fault or a refusal";
    std::smatch m;
    const std::string got = report();
    ASSERT_TRUE(std::regex_match(got, m, kReport)) << c.name << ": " << got;
    EXPECT_EQ(m[1], c.end) << c.name;
    EXPECT_EQ(m[2], "no") << c.name;
  }
}

TEST_F(Public, EachVisitIsLoggedWithItsAddressItsFolderAndItsEnd) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string ssh_connection;  // "" for none
    std::string visitor;
  };
  const Case cases[] = {
      {"over ssh", "appgen", "198.51.100.7 40022 127.0.0.1 22", "appgen from 198.51.100.7 (ssh)"},
      {"from the web front", "--peer 2001:db8::5 appgen", "", "appgen from 2001:db8::5 (web)"},
      {"on a terminal", "appgen", "", "appgen from an unknown address (terminal)"},
  };
  for (const Case& c : cases) {
    for (const fs::path& f : folders(appgen_spool_)) fs::remove_all(f);
    e2e::Options o = logged_launcher(c.arguments);
    o.env["SSH_CONNECTION"] = c.ssh_connection.empty() ? std::nullopt : std::optional(c.ssh_connection);
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << c.name;
    const fs::path folder = folders(appgen_spool_)[0];
    p.settle(300);
    p.send(" ");
    ASSERT_TRUE(e2e::cursor_at(p, 3, 31, kTimeout)) << c.name << p.screen_text();
    p.send("Ab c\r");
    ASSERT_TRUE(p.wait_for([&] { return read_file(folder / "VEXL.APP").find("Ab c") != std::string::npos; }, kTimeout));
    p.kill(SIGHUP);
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP)) << c.name;
    const std::optional<e2e::LogMessage> started = logged(c.visitor + ": started in " + folder.string());
    ASSERT_TRUE(started) << c.name << "\n" << log_.texts();
    EXPECT_EQ(started->severity, kInfo);
    EXPECT_TRUE(logged(c.visitor + ": end=broken-off saved=yes signal 1 in " + folder.string())) << log_.texts();
    EXPECT_EQ(report().substr(0, 30), "end=broken-off saved=yes at=20") << c.name;
    EXPECT_TRUE(report().ends_with(" folder=" + folder.string() + "\n")) << report();
  }
}

// A run of one account is counted by a run of another, which cannot even
// read the first one's folder.
TEST_F(Public, ARunIsCountedWhateverAccountItRunsAs) {
  write_settings_with("max_sessions=1\n");
  fs::permissions(root_ / "spool", fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(appgen_spool_, fs::perms::all | fs::perms::sticky_bit);
  std::optional<e2e::PtyProcess> root_run;
  start(root_run, {"appgen"});
  ASSERT_FALSE(HasFatalFailure());
  const std::string as_nobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups " + run_launcher("appgen");
  {
    e2e::PtyProcess p(on_a_terminal(as_nobody));
    ASSERT_TRUE(ended(p)) << p.screen_text();
    EXPECT_EQ(status(), "75\n");
    EXPECT_EQ(p.row_text(1), kBoardFull) << p.screen_text();
  }
  fs::remove(root_ / "after");
  root_run->kill(SIGHUP);
  ASSERT_TRUE(root_run->wait_exit(kTimeout).signalled(SIGHUP));
  e2e::PtyProcess p(on_a_terminal(as_nobody));
  EXPECT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << p.screen_text();
}

// Two runs from one address: its share. A third from it, whichever way it
// comes, is told so; another address, or none known, comes in.
TEST_F(Public, OneAddressHoldsNoMoreThanItsShare) {
  write_settings_with("max_per_address=2\n");
  std::optional<e2e::PtyProcess> first, second;
  start(first, {"--peer", "192.0.2.1", "appgen"});
  start(second, {"--peer", "192.0.2.1", "appgen"}, {{"SSH_CONNECTION", "203.0.113.4 4000 127.0.0.1 22"}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> ssh_connection;
    bool comes_in;
  };
  const Case cases[] = {
      {"the web, the same address", {"--peer", "192.0.2.1", "appgen"}, std::nullopt, false},
      {"ssh, the same address", {"appgen"}, "192.0.2.1 51000 127.0.0.1 22", false},
      {"the web, another address", {"--peer", "192.0.2.2", "appgen"}, std::nullopt, true},
      {"ssh, another address", {"appgen"}, "192.0.2.3 51000 127.0.0.1 22", true},
      {"no address known", {"appgen"}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const std::size_t before = folders(appgen_spool_).size();
    e2e::Options o;
    o.argv = {launcher().string()};
    o.argv.insert(o.argv.end(), c.arguments.begin(), c.arguments.end());
    o.env["SSH_CONNECTION"] = c.ssh_connection;
    e2e::PtyProcess p(o);
    if (c.comes_in) {
      EXPECT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == before + 1; }, kTimeout)) << c.name;
      p.kill(SIGHUP);
      EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP)) << c.name;
    } else {
      EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(75)) << c.name;
      expect_only(p, kAddressFull, c.name);
    }
    EXPECT_EQ(folders(appgen_spool_).size(), before) << c.name;
  }
}

// libfaketime, which runs a program's clocks and timed waits faster.
std::string faketime_library() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    const fs::path lib = fs::path(dir) / "faketime" / "libfaketime.so.1";
    if (fs::exists(lib)) return lib.string();
  }
  return "";
}

// The settings' idle minutes end a run on the terminal (SSH, the web
// front) as a stdio door's, after the warning, every answer kept.
TEST_F(Public, NoKeyForTheIdleMinutesEndsARunOfEveryWayInAfterAWarning) {
  const std::string faketime = faketime_library();
  REQUIRE_OR_SKIP(!faketime.empty(), "no libfaketime (Debian: libfaketime)");
  write_settings_with("idle_minutes=2\n");
  for (const char* arguments : {"--peer 192.0.2.9 appgen", "--door appgen"}) {
    for (const fs::path& f : folders(appgen_spool_)) fs::remove_all(f);
    e2e::Options o;
    o.argv = {"/bin/sh", "-c", "exec " + run_launcher(std::string("--report-fd 3 ") + arguments) + " 3> " +
                                   quoted(root_ / "report")};
    // Two minutes at 60 times the speed: the warning a second after the
    // last key, the end a second later.
    o.env = {{"LD_PRELOAD", faketime}, {"FAKETIME", "+0 x60"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    e2e::PtyProcess p(o);
    ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << arguments;
    const fs::path folder = folders(appgen_spool_)[0];
    p.settle(100);
    p.send(" ");
    ASSERT_TRUE(e2e::cursor_at(p, 3, 31, kTimeout)) << arguments << p.screen_text();
    p.send("Ab c\r");
    ASSERT_TRUE(p.wait_for_text("No key for 1 minute: this session ends in one minute.", kTimeout))
        << arguments << p.screen_text();
    EXPECT_TRUE(p.wait_exit(kTimeout).signalled(SIGHUP)) << arguments << ": as a hang-up";
    EXPECT_NE(read_file(folder / "VEXL.APP").find("Ab c"), std::string::npos) << arguments;
    EXPECT_EQ(report().substr(0, 22), "end=idle saved=yes at=") << arguments << ": " << report();
  }
}

// notify for a whole request as for a finished application; one that
// cannot run or fails is logged with its cause.
TEST_F(Public, NotifyRunsForAWholeRequestAndItsFailureIsLogged) {
  install_fast_reqgen();
  const fs::path script = root_ / "tell";
  const fs::path told = root_ / "told";
  write_file(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" + told.string() + "'\nexit 3\n");
  fs::permissions(script, fs::perms::owner_all);
  struct Case {
    fs::path notify;
    std::string logged;  // after the path of the request
    bool runs;
  };
  const Case cases[] = {
      {script, ": ended with status 3", true},
      {root_ / "nowhere", "", false},
  };
  for (const Case& c : cases) {
    for (const fs::path& f : folders(reqgen_spool_)) fs::remove_all(f);
    fs::remove(told);
    write_settings_with("notify=" + c.notify.string() + "\n");
    e2e::Options o = logged_launcher("reqgen", 30);
    o.argv[2] = "stty -g > " + quoted(root_ / "before") + "; " + o.argv[2] + "; echo $? > " +
                quoted(root_ / "status") + "; stty -g > " + quoted(root_ / "after");
    fs::remove(root_ / "after");
    e2e::PtyProcess p(o);
    ASSERT_NO_FATAL_FAILURE(request_to_the_end(p));
    ASSERT_EQ(folders(reqgen_spool_).size(), 1u);
    const fs::path request = folders(reqgen_spool_)[0] / "vexLart.req";
    if (c.runs) {
      EXPECT_TRUE(logged("notify " + c.notify.string() + " " + request.string() + c.logged)) << log_.texts();
      EXPECT_EQ(read_file(told), "1|" + request.string() + "|");
    } else {
      EXPECT_TRUE(logged("notify " + c.notify.string() + ": cannot run: No such file or directory")) << log_.texts();
    }
    EXPECT_EQ(report().substr(0, 26), "end=finished saved=yes at=") << report();
  }
}

// On a full disk nothing of the copy is left to show, the applicant is
// told as appgen tells a full disk, its line reaches the log, and the
// folder goes with its empty file.
TEST_F(Public, AFullDiskLeavesNoEmptyScreenAndItsCauseReachesTheLog) {
  SMALL_DISK_OR_SKIP(disk, test_support::SmallDisk::Kind::Full);
  const fs::path spool = disk->path() / "appgen";
  fs::create_directories(spool);
  fs::permissions(spool, fs::perms::owner_all);
  write_settings("appgen_spool=" + spool.string() + "\n");
  e2e::PtyProcess p(logged_launcher("appgen"));
  ASSERT_TRUE(p.wait_for([&] { return folders(spool).size() == 1; }, kTimeout)) << log_.texts();
  const fs::path folder = folders(spool)[0];
  p.settle(300);
  EXPECT_EQ(test_support::directory_names(folder), std::set<std::string>{"VEXL.APP"}) << "no empty screen file";
  p.send(" ");  // past the intro there is none of
  ASSERT_TRUE(p.wait_for_text("Your answers cannot be saved", kTimeout)) << p.screen_text() << log_.texts();
  std::optional<e2e::LogMessage> line = logged(": cannot save the answers in VEXL.APP");
  ASSERT_TRUE(line) << log_.texts();
  EXPECT_EQ(line->severity, kErr);
  EXPECT_TRUE(line->text.starts_with("appgen from an unknown address (terminal): ")) << line->text;
  EXPECT_TRUE(logged("intro.ans not copied: No space left on device")) << log_.texts();
  ASSERT_TRUE(p.wait_for_text("Press any key.", kTimeout)) << p.screen_text();
  p.settle(1500);  // the keys typed during the notice's delay are dropped
  p.send(" ");
  EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(4)) << p.screen_text();
  EXPECT_TRUE(folders(spool).empty()) << "no folder, no empty file";
  EXPECT_EQ(report().substr(0, 20), "end=failed saved=no ") << report();
}

}  // namespace
