// The installed programs behind the session launcher: `cmake --install` into
// a prefix of the test's own, the launcher on a pty, and a real sshd on
// 127.0.0.1 whose forced command is the launcher, reached by the real ssh
// client, one or two at a time, whatever command and variables it sends.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeout = 15000;

using test_support::directory_names;
using test_support::read_file;
using test_support::write_file;

// Every path under a folder, relative to it.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& e : fs::recursive_directory_iterator(root)) found.insert(fs::relative(e.path(), root).string());
  return found;
}
std::vector<fs::path> folders(const fs::path& spool) {
  std::vector<fs::path> found;
  if (!fs::exists(spool)) return found;
  for (const auto& e : fs::directory_iterator(spool)) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment must have it; CI must not skip what it cannot run.
#define REQUIRE_OR_SKIP(condition, what)                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      if (std::getenv("CI") != nullptr) FAIL() << what;                    \
      GTEST_SKIP() << what;                                                \
    }                                                                      \
  } while (false)

// `cmake --install` of this build into a fresh prefix, with the launcher's
// spool set to a folder of the test's own, as the README tells a sysop.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR + "' --prefix '" +
                                prefix_.string() + "' > '" + (root_ / "install.log").string() + "' 2>&1";
    ASSERT_EQ(shell(install), 0) << read_file(root_ / "install.log");
    std::string script = read_file(launcher());
    const std::string setting = "\nspool=/var/spool/vexl\n";
    const auto at = script.find(setting);
    ASSERT_NE(at, std::string::npos) << "the launcher's one setting, with its default";
    script.replace(at, setting.size(), "\nspool=" + spool_.string() + "\n");
    write_file(launcher(), script);
    fs::create_directories(elsewhere_);
  }

  fs::path launcher() const { return prefix_ / "bin" / "vexl-session"; }
  // Runs a command under sh on a pty, from the folder `elsewhere`, keeping
  // the terminal's settings before and after and the command's status.
  e2e::Options on_a_terminal(const std::string& command) const {
    e2e::Options o;
    o.argv = {"/bin/sh", "-c",
              "stty -g > '" + (root_ / "before").string() + "'; " + command + "; echo $? > '" +
                  (root_ / "status").string() + "'; stty -g > '" + (root_ / "after").string() + "'"};
    o.cwd = elsewhere_;
    return o;
  }
  // Waits for what on_a_terminal's command leaves at its end.
  bool ended(e2e::PtyProcess& p) const {
    return p.wait_for([&] { return !read_file(root_ / "after").empty(); }, kTimeout);
  }
  void expect_terminal_restored() const {
    EXPECT_FALSE(read_file(root_ / "before").empty());
    EXPECT_EQ(read_file(root_ / "after"), read_file(root_ / "before"));
  }
  // The spool holds one folder, that of a whole application.
  void expect_one_finished_application() const {
    const std::vector<fs::path> made = folders(spool_);
    ASSERT_EQ(made.size(), 1u) << "one folder";
    EXPECT_TRUE(made[0].filename().string().starts_with("appgen-")) << made[0];
    EXPECT_EQ(directory_names(made[0]), (std::set<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"}));
    EXPECT_EQ(read_file(made[0] / "Ab_c_rip.app"), e2e::expected_application());
  }

  test_support::ScratchDir scratch_{"vexl_session"};
  const fs::path root_ = scratch_.path();
  const fs::path prefix_ = root_ / "prefix";
  const fs::path spool_ = root_ / "spool";
  const fs::path elsewhere_ = root_ / "elsewhere";
};

TEST_F(Installed, TheFilesWhereTheyBelong) {
  for (const char* program : {"bin/appgen", "bin/reqgen", "bin/vexl-session"}) {
    EXPECT_EQ(::access((prefix_ / program).c_str(), X_OK), 0) << program;
  }
  for (const char* screen : {"intro.ans", "close.ans"}) {
    EXPECT_EQ(read_file(prefix_ / "share/vexl" / screen), read_file(fs::path(ART_DIR) / screen)) << screen;
  }
  for (const char* page : {"appgen.1", "reqgen.1", "vexl-session.1"}) {
    EXPECT_TRUE(read_file(prefix_ / "share/man/man1" / page).starts_with(".TH ")) << page;
  }
  EXPECT_TRUE(fs::exists(prefix_ / "share/doc/vexl/README.md"));
  EXPECT_NE(read_file(prefix_ / "share/doc/vexl/LICENSE").find("the VExL developers"), std::string::npos);
  // The installed programs answer as the built ones.
  const e2e::DetachedResult v = e2e::run_without_terminal({(prefix_ / "bin/appgen").string(), "--version"});
  EXPECT_TRUE(v.status.exited_with(0));
  EXPECT_TRUE(v.out.starts_with("appgen (VExL) ")) << v.out;
}

TEST_F(Installed, TheLauncherRunsAppgenInAFreshFolderAndWritesNothingElsewhere) {
  const std::set<std::string> installed = tree(prefix_);
  e2e::Options o = on_a_terminal("'" + launcher().string() + "' appgen");
  // What a client could send changes nothing.
  o.env["SSH_ORIGINAL_COMMAND"] = "reqgen";
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return folders(spool_).size() == 1; }, kTimeout));
  p.settle(300);
  e2e::type_application(p);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(p)) << p.screen_text();
  EXPECT_EQ(read_file(root_ / "status"), "0\n");
  expect_terminal_restored();
  expect_one_finished_application();
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22");
  EXPECT_TRUE(tree(elsewhere_).empty()) << "nothing in the folder it was started from";
  EXPECT_EQ(tree(prefix_), installed) << "nothing in the installation";
}

TEST_F(Installed, TheLauncherRefusesAnythingButItsTwoProgramsAndNeedsATerminal) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{}, 2},
      {{"sh"}, 2},
      {{"APPGEN"}, 2},
      {{"../bin/appgen"}, 2},
      {{"appgen", "reqgen"}, 2},
      {{"appgen"}, 1},  // no terminal
      {{"reqgen"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{"/bin/sh", launcher().string()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const e2e::DetachedResult r = e2e::run_without_terminal(argv, elsewhere_);
    const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
    EXPECT_TRUE(r.status.exited_with(c.status)) << what << ": " << r.status.describe();
    EXPECT_TRUE(r.err.starts_with("vexl-session: ") || r.err.starts_with("usage: vexl-session")) << what << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": one line";
    EXPECT_TRUE(folders(spool_).empty()) << what << ": no folder";
  }
  EXPECT_TRUE(tree(elsewhere_).empty());
}

// --- A real sshd --------------------------------------------------------------

// A port on 127.0.0.1 that nothing listens on (-1 when there is none).
int free_port() {
  const int s = e2e::listen_on_loopback();
  if (s < 0) return -1;
  const int port = e2e::port_of(s);
  ::close(s);
  return port;
}

bool accepts(int port) {
  const int s = e2e::connect_to_loopback(port);
  if (s >= 0) ::close(s);
  return s >= 0;
}

// An sshd of the test's own: throwaway host and user keys, 127.0.0.1 at a
// free port, this user's logins forced to the launcher as the README's
// Match block does it.
class OverSsh : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (HasFatalFailure()) return;
    REQUIRE_OR_SKIP(fs::exists(kSshd) && fs::exists(kSsh) && fs::exists(kKeygen),
                    "needs sshd, ssh and ssh-keygen (Debian: openssh-server openssh-client)");
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    user_ = me->pw_name;
    const fs::path keys = root_ / "keys";
    fs::create_directories(keys);
    ASSERT_EQ(shell("'" + std::string(kKeygen) + "' -q -t ed25519 -N '' -f '" + (keys / "host").string() + "' && '" +
                    kKeygen + "' -q -t ed25519 -N '' -f '" + (keys / "user").string() + "'"),
              0);
    user_key_ = keys / "user";
    const std::string forced = launcher().string() + " appgen";
    // The key may only run the launcher, which root logins need.
    write_file(keys / "authorized_keys", "command=\"" + forced + "\" " + read_file(keys / "user.pub"));
    port_ = free_port();
    ASSERT_GT(port_, 0);
    std::istringstream host_pub(read_file(keys / "host.pub"));
    std::string type, key;
    host_pub >> type >> key;
    write_file(keys / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + type + " " + key + "\n");
    write_file(root_ / "sshd_config",
         "ListenAddress 127.0.0.1\n"
         "Port " + std::to_string(port_) + "\n"
         "HostKey " + (keys / "host").string() + "\n"
         "PidFile " + (root_ / "sshd.pid").string() + "\n"
         "AuthorizedKeysFile " + (keys / "authorized_keys").string() + "\n"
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
         "    PermitTTY yes\n");
    if (::geteuid() == 0) fs::create_directories("/run/sshd");  // its privilege separation folder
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
    for (int waited = 0; waited < 5000 && !ready; waited += 20) {
      ready = accepts(port_);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    REQUIRE_OR_SKIP(ready, "sshd did not start: " + read_file(root_ / "sshd.log"));
  }

  void TearDown() override {
    if (sshd_ <= 0) return;
    ::kill(sshd_, SIGTERM);
    for (int waited = 0; waited < 5000; waited += 10) {
      if (::waitpid(sshd_, nullptr, WNOHANG) == sshd_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(sshd_, SIGKILL);
    ::waitpid(sshd_, nullptr, 0);
  }

  // The ssh command line of a client: a terminal asked for, this test's keys
  // and nothing of the user's own configuration.
  std::string ssh_command(const std::string& options, const std::string& command) const {
    return std::string(kSsh) + " -tt -F /dev/null -o BatchMode=yes -o IdentitiesOnly=yes -o LogLevel=ERROR" +
           " -o StrictHostKeyChecking=yes -o UserKnownHostsFile='" + (root_ / "keys/known_hosts").string() + "'" +
           " -i '" + user_key_.string() + "' -p " + std::to_string(port_) + " " + options + " " + user_ +
           "@127.0.0.1" + (command.empty() ? "" : " " + command);
  }

  static constexpr const char* kSshd = "/usr/sbin/sshd";
  static constexpr const char* kSsh = "/usr/bin/ssh";
  static constexpr const char* kKeygen = "/usr/bin/ssh-keygen";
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

void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class Clients : public OverSsh, public ::testing::WithParamInterface<ClientCase> {};

TEST_P(Clients, AWholeApplicationInAFolderOfItsOwn) {
  const ClientCase& c = GetParam();
  e2e::Options o = on_a_terminal(ssh_command(c.ssh_options, c.command));
  for (const auto& [name, value] : c.env) o.env[name] = value;
  o.cp437 = c.cp437;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return folders(spool_).size() == 1; }, kTimeout)) << read_file(root_ / "sshd.log");
  p.settle(500);
  EXPECT_EQ(p.bytes_received().find("\xE2\x96") == std::string::npos, c.cp437) << "CP437 bytes or UTF-8";
  e2e::type_application(p, c.cp437 ? e2e::kAccentedCp437 : e2e::kAccentedUtf8, kTimeout);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(p)) << p.screen_text() << read_file(root_ / "sshd.log");
  EXPECT_EQ(read_file(root_ / "status"), "0\n") << read_file(root_ / "sshd.log");
  expect_terminal_restored();
  expect_one_finished_application();
  EXPECT_EQ(p.row_text(2), "Revision 2026-12-22") << p.screen_text();
  EXPECT_TRUE(tree(elsewhere_).empty());
  EXPECT_FALSE(fs::exists(root_ / "MARK")) << "the client's command ran";
}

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
  e2e::Options o1 = on_a_terminal(ssh_command("", ""));
  e2e::Options o2;
  o2.argv = {"/bin/sh", "-c", ssh_command("", "") + "; echo $? > '" + (root_ / "status2").string() + "'"};
  o2.cwd = elsewhere_;
  e2e::PtyProcess first(o1);
  e2e::PtyProcess second(o2);
  // Both connected and waiting at the intro at the same time.
  ASSERT_TRUE(first.wait_for([&] { second.pump(0); return folders(spool_).size() == 2; }, kTimeout))
      << read_file(root_ / "sshd.log");
  const std::vector<fs::path> both = folders(spool_);
  first.settle(500);
  second.settle(500);
  e2e::type_application(first);
  ASSERT_FALSE(HasFatalFailure());
  second.pump(0);
  e2e::type_application(second);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ended(first)) << first.screen_text();
  ASSERT_TRUE(second.wait_exit(kTimeout).exited_with(0));
  EXPECT_EQ(read_file(root_ / "status"), "0\n");
  EXPECT_EQ(read_file(root_ / "status2"), "0\n");
  ASSERT_EQ(folders(spool_), both) << "no third folder";
  for (const fs::path& folder : both) {
    EXPECT_EQ(directory_names(folder), (std::set<std::string>{"Ab_c_rip.app", "close.ans", "intro.ans"})) << folder;
    EXPECT_EQ(read_file(folder / "Ab_c_rip.app"), e2e::expected_application()) << folder;
  }
}

}  // namespace
