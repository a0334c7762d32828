// The installed launcher as a BBS door: the test BBS (door_host) hands a
// telnet connection on 127.0.0.1 to `vexl-session --door PROGRAM
// door32.sys` in a node folder that every caller of the node shares, with
// the real telnet client or a raw socket on the other side; and as a stdio
// door on the terminal the BBS gives it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "appgen_script.h"
#include "door_host_process.h"
#include "loopback.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "scratch_dir.h"
#include "service_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::folders;
using test_support::directory_names;
using test_support::read_file;

constexpr int kTimeout = e2e::kServiceTimeout;

int ms_left(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The test BBS running one door in the node folder, given two seconds to
// end by itself (the launcher still writes after the caller has gone).
class Board : public e2e::DoorHostProcess {
 public:
  Board(const fs::path& node, const std::vector<std::string>& door) : DoorHostProcess(node, {}, door, 2000) {}
};

// A caller on a plain socket: reads what comes until a text is there.
std::string read_until(int fd, const std::string& what, int ms) {
  std::string got;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  pollfd p{fd, POLLIN, 0};
  while (got.find(what) == std::string::npos && ::poll(&p, 1, ms_left(end)) > 0) {
    char buf[1024];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

class Door : public e2e::InstalledService {
 protected:
  void SetUp() override {
    InstalledService::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(node_);
    install_fast_reqgen();
  }
  // The real telnet client in a pseudo-terminal, a BBS caller's CP437
  // terminal of 30 rows.
  static e2e::Options telnet(int port) {
    e2e::Options o;
    o.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)};
    o.rows = 30;
    o.cp437 = true;
    return o;
  }
  std::vector<std::string> door(const char* program) const {
    return {launcher().string(), "--door", program, "door32.sys"};
  }
  // The board's own text after the door, on the same connection.
  static void expect_back_at_the_board(const std::string& got) {
    EXPECT_NE(got.find("Back at the board."), std::string::npos) << got;
  }

  const fs::path node_ = root_ / "bbs" / "node1";
};

TEST_F(Door, TwoCallersOnOneNodeKeepTwoRequests) {
  REQUIRE_OR_SKIP(fs::exists("/usr/bin/telnet"), "no telnet client (Debian: inetutils-telnet)");
  for (int caller = 1; caller <= 2; ++caller) {
    Board board(node_, door("reqgen"));
    e2e::PtyProcess p(telnet(board.port()));
    ASSERT_NO_FATAL_FAILURE(e2e::pass_title(p));
    ASSERT_NO_FATAL_FAILURE(e2e::answer_first_page(p, e2e::kBoardNameCp437));
    ASSERT_NO_FATAL_FAILURE(e2e::answer_comments(p));
    ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << p.screen_text();
    p.settle(200);
    p.send("\x1b[A");  // a cursor key ends the closing screen's wait
    ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << p.screen_text();
    EXPECT_EQ(read_file(node_ / "door-status"), "exit 0") << "caller " << caller;
    p.send("z");
    EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  }
  const std::vector<fs::path> made = folders(reqgen_spool_);
  ASSERT_EQ(made.size(), 2u);
  for (const fs::path& folder : made) {
    EXPECT_EQ(directory_names(folder), std::set<std::string>{"vexLart.req"}) << folder;
    const std::string request = read_file(folder / "vexLart.req");
    EXPECT_NE(request.find("Gr\x81ne H\x94hle"), std::string::npos) << folder;
    e2e::InstalledService::expect_private(folder);
  }
  EXPECT_EQ(directory_names(node_), (std::set<std::string>{"door-pid", "door-status", "door32.sys"}))
      << "nothing of the runs in the node's folder";
}

TEST_F(Door, AStdioDoorRunsOnItsTerminalInAFolderOfItsOwn) {
  e2e::Options o;
  o.argv = {launcher().string(), "--door", "appgen"};
  o.cwd = node_.string();
  o.env["VEXL_CHARSET"] = "cp437";
  o.cp437 = true;
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return folders(appgen_spool_).size() == 1; }, kTimeout)) << p.screen_text();
  p.settle(300);
  e2e::type_application(p, e2e::kAccentedCp437);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(p.wait_exit(kTimeout).exited_with(0)) << p.screen_text();
  const fs::path folder = folders(appgen_spool_)[0];
  EXPECT_EQ(read_file(folder / "Ab_c_rip.app"), e2e::expected_application());
  EXPECT_TRUE(directory_names(node_).empty());
}

// A door counts with every other live session; a caller past the cap, or
// on a service not set up, is told so on the connection, and the board goes
// on with it.
TEST_F(Door, TheCallerIsToldOnTheConnectionWhenTheBoardIsFullOrNotSetUp) {
  struct Case {
    const char* name;
    std::string settings;
    bool another_session;
    std::string told;
    std::string status;
  };
  const Case cases[] = {
      {"full", "appgen_spool=" + appgen_spool_.string() + "\nmax_sessions=1\n", true,
       "\r\nThe board is full; try again in a few minutes.\r\n", "exit 75"},
      {"not set up", "appgen_spool=" + (root_ / "nowhere").string() + "\n", false,
       "\r\nThis service is not set up yet; please tell the sysop.\r\n", "exit 78"},
  };
  for (const Case& c : cases) {
    write_settings(c.settings);
    std::optional<e2e::PtyProcess> other;
    if (c.another_session) {
      ASSERT_NO_FATAL_FAILURE(start_appgen(other));
    }
    Board board(node_, door("appgen"));
    const int caller = e2e::connect_to_loopback(board.port());
    ASSERT_GE(caller, 0);
    const std::string got = read_until(caller, "Back at the board.", kTimeout);
    EXPECT_NE(got.find(c.told), std::string::npos) << c.name << ": " << got;
    expect_back_at_the_board(got);
    EXPECT_EQ(read_file(node_ / "door-status"), c.status) << c.name;
    ::send(caller, "z", 1, MSG_NOSIGNAL);
    EXPECT_TRUE(board.wait_exit(kTimeout)) << c.name;
    ::close(caller);
    EXPECT_EQ(folders(appgen_spool_).size(), c.another_session ? 1u : 0u) << c.name << ": no folder for the door";
    if (other) {
      other->kill(SIGHUP);
      EXPECT_TRUE(other->wait_exit(kTimeout).signalled(SIGHUP));
    }
  }
}

}  // namespace
