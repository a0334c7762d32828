// The installed service for the session and door tests: `cmake --install`
// of this build into a prefix of the test's own, its settings file written
// as a sysop writes it, a spool of its own for each program, and the
// launcher run on a pty or without a terminal.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pty_harness.h"
#include "reqgen_script.h"
#include "scratch_dir.h"

namespace e2e {

namespace fs = std::filesystem;

inline constexpr int kServiceTimeout = 15000;

// The environment must have it; CI must not skip what it cannot run.
#define REQUIRE_OR_SKIP(condition, what)                \
  do {                                                  \
    if (!(condition)) {                                 \
      if (std::getenv("CI") != nullptr) FAIL() << what; \
      GTEST_SKIP() << what;                             \
    }                                                   \
  } while (false)

inline int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const fs::path& path) { return std::string(1, '\'').append(path.string()).append(1, '\''); }

// Every path under a folder, relative to it.
inline std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& e : fs::recursive_directory_iterator(root)) found.insert(fs::relative(e.path(), root).string());
  return found;
}

// The folders in a spool, by name.
inline std::vector<fs::path> folders(const fs::path& spool) {
  std::vector<fs::path> found;
  if (!fs::exists(spool)) return found;
  for (const auto& e : fs::directory_iterator(spool)) found.push_back(e.path());
  std::sort(found.begin(), found.end());
  return found;
}

inline unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

class InstalledService : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other accounts (the tests' own, nobody) reach the installation.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + BUILD_DIR + "' --prefix " +
                                quoted(prefix_) + " > " + quoted(root_ / "install.log") + " 2>&1";
    ASSERT_EQ(shell(install), 0) << test_support::read_file(root_ / "install.log");
    for (const fs::path& spool : {appgen_spool_, reqgen_spool_}) {
      fs::create_directories(spool);
      fs::permissions(spool, fs::perms::owner_all);
    }
    // The run folder, as the package makes /run/vexl (here open to every
    // account of the tests, sticky as the package's is).
    fs::create_directories(run_dir_);
    fs::permissions(run_dir_, fs::perms::all | fs::perms::sticky_bit);
    write_settings("appgen_spool=" + appgen_spool_.string() + "\nreqgen_spool=" + reqgen_spool_.string() + "\n");
    fs::create_directories(elsewhere_);
  }

  fs::path launcher() const { return prefix_ / "bin" / "vexl-session"; }
  fs::path settings_file() const { return prefix_ / "etc" / "vexl" / "session.conf"; }
  // The settings as given, with this test's run folder unless they name one.
  void write_settings(const std::string& text) const {
    test_support::write_file(settings_file(), text.find("run_dir") == std::string::npos
                                                  ? text + "run_dir=" + run_dir_.string() + "\n"
                                                  : text);
  }
  // reqgen with a pause unit of 1 µs in the installation, so that a whole
  // request takes a moment.
  void install_fast_reqgen() const {
    fs::copy_file(REQGEN_FAST_BIN, prefix_ / "bin" / "reqgen", fs::copy_options::overwrite_existing);
  }

  // Runs a command under sh on a pty, from the folder `elsewhere`, keeping
  // the terminal's settings before and after, the command's standard error
  // (with `err_to_file`) and its status.
  Options on_a_terminal(const std::string& command, bool err_to_file = false) const {
    Options o;
    o.argv = {"/bin/sh", "-c",
              "stty -g > " + quoted(root_ / "before") + "; " + command +
                  (err_to_file ? " 2> " + quoted(root_ / "err") : "") + "; echo $? > " + quoted(root_ / "status") +
                  "; stty -g > " + quoted(root_ / "after")};
    o.cwd = elsewhere_;
    return o;
  }
  std::string run_launcher(const std::string& arguments) const { return quoted(launcher()) + " " + arguments; }
  // The launcher's appgen on a pty of its own (a signal sent to the pty's
  // process reaches the launcher), at the intro: its folder is the spool's
  // one more than `folders_before`.
  void start_appgen(std::optional<PtyProcess>& p, std::size_t folders_before = 0) const {
    Options o;
    o.argv = {launcher().string(), "appgen"};
    p.emplace(o);
    ASSERT_TRUE(p->wait_for([&] { return folders(appgen_spool_).size() == folders_before + 1; }, kServiceTimeout))
        << p->screen_text();
    p->settle(300);
  }
  // Waits for what on_a_terminal's command leaves at its end.
  bool ended(PtyProcess& p) const {
    return p.wait_for([&] { return !test_support::read_file(root_ / "after").empty(); }, kServiceTimeout);
  }
  // The scripted request, typed from the title to the closing screen's key,
  // and the run's end.
  void request_to_the_end(PtyProcess& p) const {
    ASSERT_NO_FATAL_FAILURE(pass_title(p)) << test_support::read_file(root_ / "sshd.log");
    ASSERT_NO_FATAL_FAILURE(answer_first_page(p));
    ASSERT_NO_FATAL_FAILURE(answer_comments(p));
    ASSERT_TRUE(p.wait_for_text("Storming yer way!", kServiceTimeout)) << p.screen_text();
    p.settle(200);
    p.send("\r");
    ASSERT_TRUE(ended(p)) << p.screen_text();
  }
  std::string status() const { return test_support::read_file(root_ / "status"); }
  std::string err() const { return test_support::read_file(root_ / "err"); }
  void expect_terminal_restored() const {
    EXPECT_FALSE(test_support::read_file(root_ / "before").empty());
    EXPECT_EQ(test_support::read_file(root_ / "after"), test_support::read_file(root_ / "before"));
  }
  // A session folder and its files: 0700 and 0600.
  static void expect_private(const fs::path& folder) {
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_EQ(mode_of(e.path()), 0600u) << e.path();
  }

  test_support::ScratchDir scratch_{"vexl_service"};
  const fs::path root_ = scratch_.path();
  const fs::path prefix_ = root_ / "prefix";
  const fs::path appgen_spool_ = root_ / "spool" / "appgen";
  const fs::path reqgen_spool_ = root_ / "spool" / "reqgen";
  const fs::path elsewhere_ = root_ / "elsewhere";
  const fs::path run_dir_ = root_ / "run";
};

}  // namespace e2e
