// Both programs as BBS doors on a telnet connection over 127.0.0.1: a small
// test BBS (door_host) accepts the connection, writes door32.sys and runs
// the door with the socket inherited. On the other side either the real
// telnet client in a pseudo-terminal read as a CP437 terminal, or a raw
// socket of the test that speaks telnet byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "appgen_script.h"
#include "door_host_process.h"
#include "loopback.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "reqgen_texts.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using e2e::first_difference;
using e2e::snapshot;
using e2e::Snapshot;
using Clock = std::chrono::steady_clock;

constexpr int kTimeout = 10000;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", SB = "\xfa", SE = "\xf0";
const std::string NAWS = "\x1f", ECHO_ = "\x01", TTYPE = "\x18", TM = "\x06", NOP = "\xf1";
const std::string NUL(1, '\0');

std::string naws(int columns, int rows) {
  std::string s = IAC + SB + NAWS;
  for (int v : {columns >> 8, columns & 0xff, rows >> 8, rows & 0xff}) s += static_cast<char>(v);
  return s + IAC + SE;
}

int ms_left(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void copy_art(const fs::path& dir) {
  fs::copy_file(fs::path(ART_DIR) / "intro.ans", dir / "intro.ans");
  fs::copy_file(fs::path(ART_DIR) / "close.ans", dir / "close.ans");
}

using DoorHost = e2e::DoorHostProcess;

// A telnet client of the test's own: a plain TCP socket, every byte sent
// and received as it is.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(e2e::connect_to_loopback(port)) {}
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Reads until `what` has come (after `from`), the connection ends or
  // `ms` pass.
  bool wait_for(const std::string& what, int ms = kTimeout, std::size_t from = 0) {
    return read_until([&] { return got_.find(what, from) != std::string::npos; }, ms);
  }
  bool read_until(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (eof_ || ms_left(end) == 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, std::min(ms_left(end), 50)) <= 0) continue;
      char buf[8192];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) eof_ = true;
      else got_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  void read_for(int ms) {
    read_until([] { return false; }, ms);
  }
  const std::string& got() const { return got_; }
  bool eof() const { return eof_; }

 private:
  int fd_ = -1;
  bool eof_ = false;
  std::string got_;
};

// Waits for a file of the host to have content.
bool wait_for_file(const fs::path& dir, const std::string& name, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (test_support::read_file(dir / name).empty()) {
    if (ms_left(end) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// --- Drop files and descriptors the door cannot use ------------------------------

// A connected TCP pair on 127.0.0.1: the door's end and the client's.
struct Connection {
  int door = -1, client = -1;
  Connection() {
    const int listener = e2e::listen_on_loopback();
    client = e2e::connect_to_loopback(e2e::port_of(listener));
    door = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
  }
  ~Connection() {
    ::close(door);
    ::close(client);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

std::string drop_file(const std::string& type, const std::string& handle, const std::string& minutes = "60",
                      const std::string& emulation = "1") {
  return type + "\r\n" + handle + "\r\n38400\r\nTest Board 1.0\r\n7\r\nAnn Example\r\nAnnie\r\n100\r\n" + minutes +
         "\r\n" + emulation + "\r\n1\r\n";
}

// WWIV's: LF lines, always comm type 0, line 9 in seconds.
std::string wwiv_drop_file(const std::string& handle, const std::string& seconds = "3540") {
  return "0\n" + handle + "\n38400\nWWIV 5.9.0\n7\nAnn Example\nAnnie\n100\n" + seconds + "\n1\n1\n";
}

enum class Passed { Connected, Nothing, RegularFile, Pipe, Udp, Listening };

struct BadDoor {
  const char* what;
  std::string drop;       // door32.sys ("" with no_file: none at all)
  Passed passed;          // what the door finds at descriptor 40
  std::string message;    // the line on standard error after "appgen: PATH: "
  int status = 2;
  bool no_file = false;
};

TEST(DoorRefuses, WhatItCannotUseInOneLineAndLeavesTheSocketAlone) {
  constexpr int kFd = 40;
  const std::vector<BadDoor> cases = {
      {"no drop file", "", Passed::Connected, "No such file or directory", 2, true},
      {"an empty file", "", Passed::Connected, "has 0 lines, a DOOR32.SYS file has 11"},
      {"nine lines", "2\r\n40\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", Passed::Connected,
       "has 9 lines, a DOOR32.SYS file has 11"},
      {"a comm type that is no number", drop_file("telnet", "40"), Passed::Connected,
       "line 1: comm type \"telnet\" is not 0 (local), 1 (serial) or 2 (telnet)"},
      {"comm type 3", drop_file("3", "40"), Passed::Connected,
       "line 1: comm type \"3\" is not 0 (local), 1 (serial) or 2 (telnet)"},
      {"serial", drop_file("1", "40"), Passed::Connected,
       "line 1: comm type 1 (serial) is not supported; run the door on a telnet socket or locally"},
      {"a host that passes no socket", drop_file("2", "-1"), Passed::Connected,
       "line 2: socket handle -1: this BBS passes no socket; set the door up as a stdio door, without -D"},
      {"a handle that is no number", drop_file("2", "4O"), Passed::Connected,
       "line 2: socket handle \"4O\" is not a number"},
      {"a handle out of range", drop_file("2", "99999999999"), Passed::Connected,
       "line 2: socket handle \"99999999999\" is not a number"},
      {"minutes left that are no number", drop_file("2", "40", "lots"), Passed::Connected,
       "line 9: minutes left \"lots\" is not a number of minutes"},
      {"negative minutes", drop_file("2", "40", "-5"), Passed::Connected,
       "line 9: minutes left \"-5\" is not a number of minutes"},
      {"emulation 7", drop_file("2", "40", "60", "7"), Passed::Connected, "line 10: emulation \"7\" is not 0 to 4"},
      {"control bytes are not echoed", drop_file("\x1b[2J\x07", "40"), Passed::Connected,
       "line 1: comm type \"?[2J?\" is not 0 (local), 1 (serial) or 2 (telnet)"},
      {"a file far too large", drop_file("2", "40") + std::string(8000, 'x'), Passed::Connected,
       "is larger than 4096 bytes, no DOOR32.SYS file"},
      {"a descriptor that is not open", drop_file("2", "40"), Passed::Nothing,
       "line 2: descriptor 40 is not open (a stdio door is started without -D)"},
      {"a regular file", drop_file("2", "40"), Passed::RegularFile,
       "line 2: descriptor 40 is not a socket (a stdio door is started without -D)"},
      {"a pipe", drop_file("2", "40"), Passed::Pipe,
       "line 2: descriptor 40 is not a socket (a stdio door is started without -D)"},
      {"a datagram socket", drop_file("2", "40"), Passed::Udp, "line 2: descriptor 40 is not a stream socket"},
      {"a listening socket", drop_file("2", "40"), Passed::Listening,
       "line 2: descriptor 40 is not a connected socket: Transport endpoint is not connected"},
      // Comm type 0 is the terminal, which a detached door does not have.
      {"local, without a terminal", drop_file("0", "40"), Passed::Connected,
       "no terminal: cannot open /dev/tty: No such device or address", 1},
      // WWIV's comm type 0 is a socket door only where line 2 is the caller's.
      {"WWIV's local door with a datagram socket", wwiv_drop_file("40"), Passed::Udp,
       "no terminal: cannot open /dev/tty: No such device or address", 1},
      {"WWIV's local door with a listening socket", wwiv_drop_file("40"), Passed::Listening,
       "no terminal: cannot open /dev/tty: No such device or address", 1},
      {"WWIV's local door with no socket", wwiv_drop_file("-1"), Passed::Connected,
       "no terminal: cannot open /dev/tty: No such device or address", 1},
      {"WWIV's seconds that are no number", wwiv_drop_file("40", "59 min"), Passed::Connected,
       "line 9: seconds left \"59 min\" is not a number of seconds"},
  };
  for (const BadDoor& c : cases) {
    test_support::ScratchDir scratch("door_refuses");
    const fs::path& dir = scratch.path();
    if (!c.no_file) test_support::write_file(dir / "door32.sys", c.drop);
    Connection connection;
    int passed = -1;
    int pipe_fds[2] = {-1, -1};
    switch (c.passed) {
      case Passed::Connected: passed = connection.door; break;
      case Passed::Nothing: break;
      case Passed::RegularFile: passed = ::open((dir / "door32.sys").c_str(), O_RDONLY | O_CLOEXEC); break;
      case Passed::Pipe: ::pipe2(pipe_fds, O_CLOEXEC); passed = pipe_fds[0]; break;
      case Passed::Udp: passed = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); break;
      case Passed::Listening: passed = e2e::listen_on_loopback(); break;
    }
    std::vector<std::pair<int, int>> inherit;
    if (passed >= 0) inherit.emplace_back(passed, kFd);
    const std::string path = (dir / "door32.sys").string();
    const e2e::DetachedResult r = e2e::run_without_terminal({APPGEN_BIN, "-D", path}, dir.string(), kTimeout, inherit);
    EXPECT_TRUE(r.status.exited_with(c.status)) << c.what << ": " << r.status.describe();
    const std::string expected = c.status == 1 ? "appgen: " + c.message + "\n"
                                               : "appgen: " + path + ": " + c.message + "\n";
    EXPECT_EQ(r.err, expected) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    // Nothing was written to the connection, and it is neither closed nor
    // shut down: the board can go on with it.
    char byte = 0;
    EXPECT_EQ(::recv(connection.client, &byte, 1, MSG_DONTWAIT), -1) << c.what << ": the client got a byte or EOF";
    EXPECT_EQ(::send(connection.door, "k", 1, MSG_NOSIGNAL), 1) << c.what;
    EXPECT_EQ(::recv(connection.client, &byte, 1, 0), 1) << c.what;
    if (c.passed != Passed::Connected && passed >= 0) ::close(passed);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  }
}

// --- Telnet from a raw socket ----------------------------------------------------

class RawDoor : public ::testing::Test {
 protected:
  void SetUp() override { copy_art(dir_); }
  std::string file(const std::string& name) const { return scratch_.read(name); }

  test_support::ScratchDir scratch_{"door_raw"};
  const fs::path& dir_ = scratch_.path();
};

// Every IAC the door sends is its one request, IAC DO NAWS, first of all, or
// an answer to a DO TIMING-MARK: no option the board set is touched.
void expect_only_door_telnet(const std::string& got, int timing_marks) {
  ASSERT_TRUE(got.starts_with(IAC + DO + NAWS));
  std::string rest = got.substr(3);
  int marks = 0;
  for (std::size_t at; (at = rest.find(IAC + WILL + TM)) != std::string::npos; ++marks) rest.erase(at, 3);
  EXPECT_EQ(marks, timing_marks);
  EXPECT_EQ(rest.find(IAC), std::string::npos) << "another telnet command at byte " << rest.find(IAC);
}

TEST_F(RawDoor, TelnetInTheMiddleOfAnswersAndADroppedConnectionKeepEveryEnteredAnswer) {
  DoorHost host(dir_, {"--quiet"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.connected());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 25));
  c.read_for(200);
  c.send(" ");
  ASSERT_TRUE(c.wait_for("PERSONAL INFORMATION:")) << c.got().size();
  c.send("Ab" + IAC + NOP + " c\r" + NUL);
  // The client's late answers to the board, and an offer of its own: taken
  // out, not answered.
  c.send("p1" + IAC + DO + ECHO_ + IAC + WILL + TTYPE + "x\r\n");
  // A long subnegotiation, and a 0xFF typed (doubled on the wire).
  c.send(IAC + SB + TTYPE + std::string(3000, 'Z') + "\r" + IAC + SE + "p2" + IAC + IAC + "\r" + NUL);
  c.send(IAC + DO + TM + "p3");  // typed, not entered
  ASSERT_TRUE(c.wait_for(IAC + WILL + TM));
  const std::size_t mark = c.got().find(IAC + WILL + TM);
  ASSERT_TRUE(c.wait_for("p3", kTimeout, mark)) << "the echo of p3";
  c.close();
  const auto dropped = Clock::now();
  ASSERT_TRUE(wait_for_file(dir_, "door-status", 1000)) << "the door still runs a second after the drop";
  EXPECT_LT(Clock::now() - dropped, std::chrono::seconds(1));
  EXPECT_EQ(file("door-status"), "signal 1");  // as a hang-up
  EXPECT_EQ(file("VEXL.APP"),
            "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
            "\r\n  \xAF     Present Handle:  Ab c"
            "\r\n  \xAF   Previous Handles:  p1x"
            "\r\n  \xAF          Real Name:  p2\xFF");
  EXPECT_EQ(c.got().find("ZZ"), std::string::npos) << "the subnegotiation's bytes were echoed";
  expect_only_door_telnet(c.got(), 1);
  EXPECT_TRUE(host.wait_exit(kTimeout));
}

TEST_F(RawDoor, AStopSignalFromTheBoardKeepsTheAnswersAndEndsAsTheSignalWould) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    test_support::ScratchDir scratch("door_signal");
    copy_art(scratch.path());
    DoorHost host(scratch.path(), {"--quiet"}, {APPGEN_BIN, "-D", "door32.sys"});
    RawClient c(host.port());
    ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
    c.send(IAC + WONT + NAWS + " ");
    ASSERT_TRUE(c.wait_for("PERSONAL INFORMATION:"));
    c.send("Ab c\r" + NUL + "Qz");  // typed, not entered
    ASSERT_TRUE(c.wait_for("Qz", kTimeout, c.got().find("PERSONAL INFORMATION:")));
    ASSERT_TRUE(wait_for_file(scratch.path(), "door-pid", kTimeout));
    ::kill(std::atoi(test_support::read_file(scratch.path() / "door-pid").c_str()), sig);
    ASSERT_TRUE(wait_for_file(scratch.path(), "door-status", kTimeout)) << sig;
    EXPECT_EQ(test_support::read_file(scratch.path() / "door-status"), "signal " + std::to_string(sig));
    EXPECT_EQ(test_support::read_file(scratch.path() / "VEXL.APP"),
              "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:\r\n  \xAF     Present Handle:  Ab c")
        << sig;
    // The board goes on with the connection.
    EXPECT_TRUE(c.wait_for("Back at the board.")) << sig;
  }
}

struct SizeCase {
  const char* what;
  const char* program;
  std::string answer;          // the client's answer to DO NAWS ("": none at all)
  std::string notice;          // the first line of the size notice, "" for none
  std::string enlarged;        // what the client sends then
  std::string shown;           // what the program's screen then shows
};

TEST_F(RawDoor, TheWindowSizeFromNawsAndTheNoticeWhenItIsTooSmall) {
  const std::string intro_key = "appgen-intro";
  const std::vector<SizeCase> cases = {
      {"appgen, 80 x 25", APPGEN_BIN, IAC + WILL + NAWS + naws(80, 25), "", "", intro_key},
      {"appgen, 80 x 24 then 25", APPGEN_BIN, IAC + WILL + NAWS + naws(80, 24),
       "This program needs a terminal of 80 x 25; this one is 80 x 24.", naws(80, 25), intro_key},
      {"appgen, 79 x 25 then 132 x 50", APPGEN_BIN, IAC + WILL + NAWS + naws(79, 25),
       "This program needs a terminal of 80 x 25; this one is 79 x 25.", naws(132, 50), intro_key},
      {"appgen, no size: 80 x 25", APPGEN_BIN, IAC + WONT + NAWS, "", "", intro_key},
      {"appgen, no answer at all: 80 x 25", APPGEN_BIN, "", "", "", intro_key},
      {"reqgen, 80 x 24 then 25", REQGEN_FAST_BIN, IAC + WILL + NAWS + naws(80, 24),
       "This program needs a terminal of 80 x 25; this one is 80 x 24.", naws(80, 25), "Rape Me"},
      // The title is folded to the rows the caller has.
      {"reqgen, 80 x 25", REQGEN_FAST_BIN, IAC + WILL + NAWS + naws(80, 25), "", "", "Rape Me"},
      {"reqgen, 80 x 30", REQGEN_FAST_BIN, IAC + WILL + NAWS + naws(80, 30), "", "", "Rape Me"},
      // A client that does not say is taken to have the rows the title needs.
      {"reqgen, no size", REQGEN_FAST_BIN, IAC + WONT + NAWS, "", "", "Rape Me"},
  };
  for (const SizeCase& k : cases) {
    test_support::ScratchDir scratch("door_size");
    copy_art(scratch.path());
    DoorHost host(scratch.path(), {"--quiet"}, {k.program, "-D", "door32.sys"});
    RawClient c(host.port());
    ASSERT_TRUE(c.wait_for(IAC + DO + NAWS)) << k.what;
    if (!k.answer.empty()) c.send(k.answer);
    if (!k.notice.empty()) {
      ASSERT_TRUE(c.wait_for(k.notice)) << k.what;
      EXPECT_TRUE(c.wait_for("Please enlarge your terminal's window.")) << k.what;
      c.read_for(300);
      const std::size_t held = c.got().size();
      c.send(" ");  // kept for the program, which is held meanwhile
      c.read_for(300);
      EXPECT_EQ(c.got().size(), held) << k.what << ": drew while held";
      c.send(k.enlarged);
    }
    const std::size_t from = c.got().size();
    if (k.shown == intro_key) {
      // The intro, then the key typed while held (or now) passes it.
      if (k.notice.empty()) c.send(" ");
      EXPECT_TRUE(c.wait_for("PERSONAL INFORMATION:", kTimeout, from)) << k.what;
    } else {
      EXPECT_TRUE(c.wait_for(k.shown, kTimeout, from)) << k.what;
    }
    if (k.notice.empty()) {
      EXPECT_EQ(c.got().find("This program needs"), std::string::npos) << k.what;
    }
    expect_only_door_telnet(c.got(), 0);
  }
}

TEST_F(RawDoor, TheTimeLeftEndsTheRunAsAHangUpWithANoticeFirst) {
  DoorHost host(dir_, {"--quiet", "--minutes", "0"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 25));
  ASSERT_TRUE(c.wait_for("Your time on the board is up."));
  ASSERT_TRUE(wait_for_file(dir_, "door-status", kTimeout));
  EXPECT_EQ(file("door-status"), "signal 1");
  // Nothing was entered; the application file is there, empty.
  EXPECT_TRUE(fs::exists(dir_ / "VEXL.APP"));
  EXPECT_EQ(file("VEXL.APP"), "");
  // The board goes on with the connection after the door.
  EXPECT_TRUE(c.wait_for("Back at the board."));
}

// libfaketime, which runs a program's clocks and timed waits faster.
std::string faketime_library() {
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
    const fs::path lib = fs::path(dir) / "faketime" / "libfaketime.so.1";
    if (fs::exists(lib)) return lib.string();
  }
  return "";
}

TEST_F(RawDoor, NoKeyForTheSysopsMinutesEndsTheRunAsAHangUpAfterAWarning) {
  const std::string faketime = faketime_library();
  if (faketime.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "no libfaketime (Debian: libfaketime)";
    GTEST_SKIP() << "no libfaketime here (Debian: libfaketime)";
  }
  // Two minutes at 120 times the speed: the warning after half a second,
  // the end after one.
  DoorHost host(dir_, {"--quiet"},
                {"/usr/bin/env", "LD_PRELOAD=" + faketime, "FAKETIME=+0 x120", "ASAN_OPTIONS=verify_asan_link_order=0",
                 "VEXL_IDLE_MINUTES=2", APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 25));
  ASSERT_TRUE(c.wait_for("No key for 1 minute: this session ends in one minute.")) << c.got().size();
  ASSERT_TRUE(wait_for_file(dir_, "door-status", kTimeout));
  EXPECT_EQ(file("door-status"), "signal 1");  // as a hang-up
  EXPECT_TRUE(fs::exists(dir_ / "VEXL.APP"));
  EXPECT_TRUE(c.wait_for("Back at the board."));
}

TEST_F(RawDoor, ACrashPutsTheCallersTerminalBackAsTheBoardExpectsIt) {
  DoorHost host(dir_, {"--quiet"}, {CONSOLE_DEMO_BIN, "-D", "door32.sys", "crash"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 25));
  ASSERT_TRUE(wait_for_file(dir_, "door-status", kTimeout));
  EXPECT_EQ(file("door-status"), "signal " + std::to_string(SIGSEGV));
  ASSERT_TRUE(c.wait_for("Back at the board."));
  const std::string before_board = c.got().substr(0, c.got().find("\r\nBack at the board."));
  // The crash came before any frame: the reset alone, as the start set it.
  EXPECT_TRUE(before_board.ends_with("\x1b[0m\x1b[?25h\x1b[?7h\x1b[?2026l")) << before_board;
}

TEST_F(RawDoor, ACallerWithoutAnsiIsToldSoAndTheProgramDoesNotStart) {
  DoorHost host(dir_, {"--quiet", "--emulation", "0"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for("Back at the board."));
  EXPECT_EQ(c.got(), "appgen draws in ANSI colour: please turn ANSI on in your settings and come back.\r\n"
                     "\r\nBack at the board.\r\n");
  EXPECT_EQ(file("door-status"), "exit 0");
  EXPECT_FALSE(fs::exists(dir_ / "VEXL.APP"));
}

// --- SyncTERM's status line ------------------------------------------------------

const std::string kStatusQuery = "\x1bP$q$~\x1b\\";  // DECRQSS for DECSSDT
const std::string kHideStatus = "\x1b[0$~";
const std::string kShowStatus = "\x1b[1$~";

// SyncTERM reports 80 x 24 while its status line shows; the door asks
// which status display is set, hides it, and the freed row makes 80 x 25.
// The answer comes in two pieces with a key behind it; a stop from the board
// puts the status line back after the last frame.
TEST_F(RawDoor, SyncTermsStatusLineHiddenForTheRunAndPutBack) {
  DoorHost host(dir_, {"--quiet"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 24));
  ASSERT_TRUE(c.wait_for(kStatusQuery + kHideStatus)) << c.got();
  c.send("\x1bP1$r");
  c.read_for(50);
  c.send("1$~\x1b\\" + naws(80, 25));
  ASSERT_TRUE(c.wait_for("VExL"));
  c.read_for(200);
  c.send(" ");
  ASSERT_TRUE(c.wait_for("PERSONAL INFORMATION:")) << c.got().size();
  EXPECT_EQ(c.got().find("This program needs"), std::string::npos) << "the freed row fits the screen";
  ASSERT_TRUE(wait_for_file(dir_, "door-pid", kTimeout));
  ::kill(std::atoi(file("door-pid").c_str()), SIGTERM);
  ASSERT_TRUE(c.wait_for("Back at the board."));
  const std::string& got = c.got();
  const std::size_t shown_again = got.find(kShowStatus);
  ASSERT_NE(shown_again, std::string::npos) << "the status line put back";
  EXPECT_GT(shown_again, got.find("PERSONAL INFORMATION:"));
  EXPECT_LT(shown_again, got.find("Back at the board."));
  EXPECT_EQ(file("door-status"), "signal " + std::to_string(SIGTERM));
  expect_only_door_telnet(got, 0);
}

TEST_F(RawDoor, AClientWithoutAStatusLineIsAskedOnceAndNothingIsPutBack) {
  DoorHost host(dir_, {"--quiet"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for(IAC + DO + NAWS));
  c.send(IAC + WILL + NAWS + naws(80, 25));
  ASSERT_TRUE(c.wait_for(kStatusQuery + kHideStatus));
  const auto asked = Clock::now();
  ASSERT_TRUE(c.wait_for("VExL")) << "the intro, once the wait for an answer is over";
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(2));
  ASSERT_TRUE(wait_for_file(dir_, "door-pid", kTimeout));
  ::kill(std::atoi(file("door-pid").c_str()), SIGTERM);
  ASSERT_TRUE(c.wait_for("Back at the board."));
  EXPECT_EQ(c.got().find(kShowStatus), std::string::npos);
  EXPECT_EQ(c.got().find(kStatusQuery), c.got().rfind(kStatusQuery)) << "asked once";
}

// --- Behind a host that relays the socket (as Synchronet does) -------------------

// The door's socket is the host's relay: no telnet of the door's own, typed
// bytes as they come (0xFF among them), the size from the command line or
// 80 x 25, and a drop file with LF-only lines.
TEST_F(RawDoor, BehindARelayingHostAPlainByteStream) {
  DoorHost host(dir_, {"--quiet", "--relay"}, {APPGEN_BIN, "-D", "door32.sys"});
  RawClient c(host.port());
  ASSERT_TRUE(c.connected());
  c.send(" ");
  ASSERT_TRUE(c.wait_for("PERSONAL INFORMATION:")) << c.got().size();
  // Through the relay's telnet: a NOP taken out, a 0xFF doubled.
  c.send("Ab" + IAC + NOP + " c\r" + NUL + "p1\r" + "p2" + IAC + IAC + "\r");
  ASSERT_TRUE(c.wait_for("p2")) << c.got().size();
  c.read_for(200);
  c.close();
  ASSERT_TRUE(wait_for_file(dir_, "door-status", kTimeout));
  EXPECT_EQ(file("door-status"), "signal 1");  // as a hang-up
  EXPECT_EQ(file("VEXL.APP"),
            "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:"
            "\r\n  \xAF     Present Handle:  Ab c"
            "\r\n  \xAF   Previous Handles:  p1"
            "\r\n  \xAF          Real Name:  p2\xFF");
  // No telnet from the door: nothing the relay had to double.
  EXPECT_EQ(c.got().find(IAC), std::string::npos) << "at byte " << c.got().find(IAC);
  EXPECT_EQ(c.got().find("This program needs"), std::string::npos) << "80 x 25 when not told";
  EXPECT_TRUE(host.wait_exit(kTimeout));
}

TEST_F(RawDoor, BehindARelayingHostTheSizeFromTheCommandLine) {
  DoorHost host(dir_, {"--quiet", "--relay"}, {APPGEN_BIN, "-D", "door32.sys", "--rows", "24", "--cols", "80"});
  RawClient c(host.port());
  ASSERT_TRUE(c.wait_for("This program needs a terminal of 80 x 25; this one is 80 x 24.")) << c.got();
  EXPECT_TRUE(c.wait_for("Please enlarge your terminal's window."));
  c.read_for(200);
  EXPECT_EQ(c.got().find("In a BBS door"), std::string::npos) << "the caller cannot set the door up";
  EXPECT_EQ(c.got().find(IAC), std::string::npos);
}

// --- Behind the real telnet client ------------------------------------------------

// The same keys go to a program on a terminal of its own and to the door
// through telnet; only the characters beyond ASCII differ: UTF-8 from the
// terminal, CP437 bytes from a BBS client.

class TelnetDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fs::exists("/usr/bin/telnet")) return;
    if (std::getenv("CI") != nullptr) FAIL() << "no telnet client (Debian: inetutils-telnet)";
    GTEST_SKIP() << "no telnet client here (Debian: inetutils-telnet)";
  }
  // The telnet client in a pseudo-terminal, as a BBS caller's CP437
  // terminal, connected to the board.
  static e2e::Options telnet(int port, int rows) {
    e2e::Options o;
    o.argv = {"/usr/bin/telnet", "127.0.0.1", std::to_string(port)};
    o.rows = rows;
    o.cp437 = true;
    return o;
  }
  // The intro as it stands before its key.
  static Snapshot intro(e2e::PtyProcess& p) {
    EXPECT_TRUE(p.wait_for([&] { return p.row_text(10) != ""; }, kTimeout)) << p.screen_text();
    p.settle(300);
    return snapshot(p, 25);
  }
  // A whole application on a terminal of its own, in terminal_dir_: its
  // intro and its last two rows, what every door must show the same.
  void apply_on_a_terminal(Snapshot& intro_shown, Snapshot& credits_shown) const {
    e2e::Options o;
    o.argv = {APPGEN_BIN};
    o.cwd = terminal_dir_.string();
    e2e::PtyProcess p(o);
    intro_shown = intro(p);
    ASSERT_NO_FATAL_FAILURE(e2e::type_application(p));
    ASSERT_TRUE(p.wait_exit(kTimeout).exited_with(0));
    credits_shown = snapshot(p, 2);
  }
  // A whole request up to the closing screen, with a look at the second
  // chat page as the comments begin.
  static void type_request(e2e::PtyProcess& p, std::string_view board_name, Snapshot& page2) {
    ASSERT_NO_FATAL_FAILURE(e2e::pass_title(p));
    ASSERT_NO_FATAL_FAILURE(e2e::answer_first_page(p, board_name));
    ASSERT_TRUE(e2e::editor_at(p, 9, 19)) << p.screen_text();
    page2 = snapshot(p, 25);
    ASSERT_NO_FATAL_FAILURE(e2e::answer_comments(p));
    ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << p.screen_text();
    p.settle(200);
  }
  // After the door: the board's own line on the same connection, and a key
  // that the board echoes; the client neither echoes it itself nor waits
  // for a line, so echo and suppress-go-ahead are on as the board set them.
  static void expect_back_at_the_board(e2e::PtyProcess& p) {
    ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << p.screen_text();
    int row = 1;
    while (row < p.rows() && p.row_text(row) != "Back at the board.") ++row;
    p.send("z");
    ASSERT_TRUE(p.wait_for_text("Key: z", kTimeout)) << p.screen_text();
    EXPECT_EQ(p.row_text(row + 1), "Key: z") << p.screen_text();
    EXPECT_TRUE(p.wait_exit(kTimeout).exited_with(0)) << "telnet, after the board closed";
  }

  test_support::ScratchDir terminal_scratch_{"door_terminal"};
  test_support::ScratchDir door_scratch_{"door_telnet"};
  const fs::path& terminal_dir_ = terminal_scratch_.path();
  const fs::path& door_dir_ = door_scratch_.path();
};

TEST_F(TelnetDoor, AWholeApplicationAsOnATerminal) {
  copy_art(terminal_dir_);
  copy_art(door_dir_);
  Snapshot intro_on_terminal, credits_on_terminal;
  ASSERT_NO_FATAL_FAILURE(apply_on_a_terminal(intro_on_terminal, credits_on_terminal));
  DoorHost host(door_dir_, {}, {APPGEN_BIN, "-D", "door32.sys"});
  e2e::PtyProcess p(telnet(host.port(), 25));
  const Snapshot intro_through_door = intro(p);
  EXPECT_EQ(intro_through_door, intro_on_terminal) << first_difference(intro_on_terminal, intro_through_door);
  ASSERT_NO_FATAL_FAILURE(e2e::type_application(p, e2e::kAccentedCp437));
  ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << p.screen_text();
  EXPECT_EQ(test_support::read_file(door_dir_ / "door-status"), "exit 0");
  Snapshot credits = snapshot(p, 2);
  credits.cursor = credits_on_terminal.cursor;  // the board has written since
  EXPECT_EQ(credits, credits_on_terminal) << first_difference(credits_on_terminal, credits);
  EXPECT_EQ(test_support::read_file(door_dir_ / "Ab_c_rip.app"), e2e::expected_application());
  EXPECT_EQ(test_support::directory_names(door_dir_),
            (std::set<std::string>{"Ab_c_rip.app", "close.ans", "door-pid", "door-status", "door32.sys", "intro.ans"}));
  ASSERT_NO_FATAL_FAILURE(expect_back_at_the_board(p));
}

TEST_F(TelnetDoor, AWholeRequestAsOnATerminal) {
  Snapshot on_terminal, through_door, closing_on_terminal;
  {
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = terminal_dir_.string();
    o.rows = 30;
    e2e::PtyProcess p(o);
    ASSERT_NO_FATAL_FAILURE(type_request(p, e2e::kBoardNameUtf8, on_terminal));
    closing_on_terminal = snapshot(p, 25);
    p.send("\x1b[A");
    ASSERT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  }
  DoorHost host(door_dir_, {}, {REQGEN_FAST_BIN, "-D", "door32.sys"});
  e2e::PtyProcess p(telnet(host.port(), 30));
  ASSERT_NO_FATAL_FAILURE(type_request(p, e2e::kBoardNameCp437, through_door));
  EXPECT_EQ(through_door, on_terminal) << first_difference(on_terminal, through_door);
  const Snapshot closing = snapshot(p, 25);
  EXPECT_EQ(closing, closing_on_terminal) << first_difference(closing_on_terminal, closing);
  const std::string file = test_support::read_file(terminal_dir_ / "vexLart.req");
  ASSERT_NE(file, "");
  EXPECT_EQ(test_support::read_file(door_dir_ / "vexLart.req"), file);
  p.send("\x1b[A");  // a cursor key ends the closing screen's wait
  ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << p.screen_text();
  EXPECT_EQ(test_support::read_file(door_dir_ / "door-status"), "exit 0");
  ASSERT_NO_FATAL_FAILURE(expect_back_at_the_board(p));
}

// WWIV's two kinds of door (door_host's --wwiv and --wwiv-stdio): comm
// type 0 on LF lines with the socket on line 2, the seconds left on line 9,
// Enter as CR NUL passed on by the stdio relay, which stops reading the
// moment the door exits. Both programs whole, and their last bytes on the
// caller's screen before the board's.
struct WwivHost {
  const char* what;
  const char* flag;
  bool stdio;
};
constexpr WwivHost kWwivHosts[] = {{"WWIV's socket door", "--wwiv", false}, {"WWIV's stdio door", "--wwiv-stdio", true}};

// The sysop's CP437 setting for a stdio door, whose terminal says nothing.
std::vector<std::string> wwiv_door(const WwivHost& h, const char* program) {
  if (!h.stdio) return {program, "-D", "door32.sys"};
  return {"/usr/bin/env", "VEXL_CHARSET=cp437", program, "-D", "door32.sys"};
}

// The terminal put back by the door's last bytes, before the board's line:
// autowrap on again after the frames turned it off, synchronized output
// closed.
void expect_terminal_put_back(const std::string& bytes, const char* what) {
  const std::size_t board = bytes.find("Back at the board.");
  ASSERT_NE(board, std::string::npos) << what;
  const std::string door = bytes.substr(0, board);
  ASSERT_NE(door.rfind("\x1b[?7l"), std::string::npos) << what;
  EXPECT_GT(door.rfind("\x1b[?7h") + 1, door.rfind("\x1b[?7l") + 1) << what;
  EXPECT_GT(door.rfind("\x1b[?2026l") + 1, door.rfind("\x1b[?2026h") + 1) << what;
}

TEST_F(TelnetDoor, AWholeApplicationBehindWwivsDoors) {
  copy_art(terminal_dir_);
  Snapshot intro_on_terminal, credits_on_terminal;
  ASSERT_NO_FATAL_FAILURE(apply_on_a_terminal(intro_on_terminal, credits_on_terminal));
  for (const WwivHost& h : kWwivHosts) {
    const test_support::ScratchDir scratch("door_wwiv");
    const fs::path& dir = scratch.path();
    copy_art(dir);
    DoorHost host(dir, {h.flag}, wwiv_door(h, APPGEN_BIN));
    e2e::PtyProcess p(telnet(host.port(), 25));
    const Snapshot intro_through_door = intro(p);
    EXPECT_EQ(intro_through_door, intro_on_terminal) << h.what << ": " << first_difference(intro_on_terminal, intro_through_door);
    ASSERT_NO_FATAL_FAILURE(e2e::type_application(p, e2e::kAccentedCp437)) << h.what;
    ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << h.what << "\n" << p.screen_text();
    EXPECT_EQ(test_support::read_file(dir / "door-status"), "exit 0") << h.what;
    Snapshot credits = snapshot(p, 2);
    credits.cursor = credits_on_terminal.cursor;  // the board has written since
    EXPECT_EQ(credits, credits_on_terminal) << h.what << ": " << first_difference(credits_on_terminal, credits);
    EXPECT_EQ(test_support::read_file(dir / "Ab_c_rip.app"), e2e::expected_application()) << h.what;
    expect_terminal_put_back(p.bytes_received(), h.what);
    ASSERT_NO_FATAL_FAILURE(expect_back_at_the_board(p)) << h.what;
  }
}

TEST_F(TelnetDoor, AWholeRequestBehindWwivsDoors) {
  Snapshot on_terminal, closing_on_terminal;
  {
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = terminal_dir_.string();
    e2e::PtyProcess p(o);
    ASSERT_NO_FATAL_FAILURE(type_request(p, e2e::kBoardNameUtf8, on_terminal));
    closing_on_terminal = snapshot(p, 25);
    p.send("\x1b[A");
    ASSERT_TRUE(p.wait_exit(kTimeout).exited_with(0));
  }
  const std::string file = test_support::read_file(terminal_dir_ / "vexLart.req");
  ASSERT_NE(file, "");
  for (const WwivHost& h : kWwivHosts) {
    const test_support::ScratchDir scratch("door_wwiv");
    const fs::path& dir = scratch.path();
    DoorHost host(dir, {h.flag}, wwiv_door(h, REQGEN_FAST_BIN));
    e2e::PtyProcess p(telnet(host.port(), 25));
    Snapshot through_door;
    ASSERT_NO_FATAL_FAILURE(type_request(p, e2e::kBoardNameCp437, through_door)) << h.what;
    EXPECT_EQ(through_door, on_terminal) << h.what << ": " << first_difference(on_terminal, through_door);
    const Snapshot closing = snapshot(p, 25);
    EXPECT_EQ(closing, closing_on_terminal) << h.what << ": " << first_difference(closing_on_terminal, closing);
    EXPECT_EQ(test_support::read_file(dir / "vexLart.req"), file) << h.what;
    p.send("\x1b[A");  // a cursor key ends the closing screen's wait
    ASSERT_TRUE(p.wait_for_text("Back at the board.", kTimeout)) << h.what << "\n" << p.screen_text();
    EXPECT_EQ(test_support::read_file(dir / "door-status"), "exit 0") << h.what;
    expect_terminal_put_back(p.bytes_received(), h.what);
    ASSERT_NO_FATAL_FAILURE(expect_back_at_the_board(p)) << h.what;
  }
}

// The board's time runs out in the middle of the interview (one minute, at
// twelve times the speed): the caller is told, the door ends as on a
// hang-up, and the request file holds the answers given so far, the
// unanswered lines empty.
TEST_F(TelnetDoor, ReqgenWhoseTimeRunsOutKeepsTheAnswersGivenSoFar) {
  const std::string faketime = faketime_library();
  if (faketime.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "no libfaketime (Debian: libfaketime)";
    GTEST_SKIP() << "no libfaketime here (Debian: libfaketime)";
  }
  DoorHost host(door_dir_, {"--minutes", "1"},
                {"/usr/bin/env", "LD_PRELOAD=" + faketime, "FAKETIME=+0 x12", "ASAN_OPTIONS=verify_asan_link_order=0",
                 REQGEN_FAST_BIN, "-D", "door32.sys"});
  e2e::PtyProcess p(telnet(host.port(), 30));
  ASSERT_NO_FATAL_FAILURE(e2e::pass_title(p));
  ASSERT_TRUE(e2e::editor_at(p, 15, 14)) << p.screen_text();
  p.send("Night Owl\r");
  ASSERT_TRUE(e2e::editor_at(p, 16, 4)) << p.screen_text();
  p.send("Grey Fox BBS\r");
  ASSERT_TRUE(e2e::editor_at(p, 17, 4)) << p.screen_text();
  ASSERT_TRUE(p.wait_for_text("Your time on the board is up.", kTimeout)) << p.screen_text();
  ASSERT_TRUE(wait_for_file(door_dir_, "door-status", kTimeout));
  EXPECT_EQ(test_support::read_file(door_dir_ / "door-status"), "signal 1");  // as a hang-up
  EXPECT_EQ(test_support::read_file(door_dir_ / "vexLart.req"), reqgen_test::request_file({"Night Owl", "Grey Fox BBS"}));
  ASSERT_NO_FATAL_FAILURE(expect_back_at_the_board(p));
}

}  // namespace
