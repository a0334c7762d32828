// The link device with a transport of the test's own: a socket pair, the
// far side read back as bytes. What every device shares is checked here
// once: the notice and the holding while the screen does not fit, the
// board's time limit on a virtual clock, a stop signal waking a wait for
// ever, and the signal actions put back as they were found.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "link_device.h"
#include "posix_stops.h"

namespace console {
namespace {

// A third device: the whole of its transport.
class PairDevice : public LinkDevice {
 public:
  explicit PairDevice(int fd) : LinkDevice(LinkOptions{.words = {.enlarge = "Bigger, please."}}), fd_(fd) {}
  void resize(int rows, int columns) { presenter().set_size(rows, columns); }
  bool stdout_is_console() const override { return true; }
  void write_stdout(std::string_view) override {}

 private:
  void send(std::string_view bytes) override {
    [[maybe_unused]] const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void receive(std::optional<Micros> timeout, std::string& input) override {
    if ((stop_signals::poll_with_wake(fd_, POLLIN, timeout) & POLLIN) == 0) return;
    char buf[256];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) input.append(buf, static_cast<std::size_t>(n));
  }
  int crash_link() const override { return fd_; }
  int fd_;
};

// A poll moves the time on by its timeout, or by at most `step` when one
// is set (then a wait polls several times before its end).
class VirtualClock : public Clock {
 public:
  Micros now() override { return now_; }
  Micros poll_for(Micros timeout) override {
    now_ += step_ > 0 ? std::min(timeout, step_) : timeout;
    return 0;
  }
  Micros now_ = 1'000'000;
  Micros step_ = 0;
};

// `type`: SOCK_STREAM, or SOCK_SEQPACKET where each piece typed must reach
// the device in a read of its own.
struct Pair {
  int device = -1, far = -1;
  explicit Pair(int type = SOCK_STREAM) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds), 0);
    device = fds[0];
    far = fds[1];
  }
  ~Pair() {
    ::close(device);
    ::close(far);
  }
  void type(const std::string& bytes) const { ASSERT_EQ(::send(far, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  // What the device has sent so far.
  std::string shown() const {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::recv(far, buf, sizeof buf, MSG_DONTWAIT)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    return got;
  }
};

std::size_t count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = in.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(LinkDevice, TooSmallTheNoticeOnceForEachSizeKeysKeptAndTheScreenWholeOnceItFits) {
  Pair pair;
  PairDevice device(pair.device);
  Session session(device);
  device.resize(24, 80);
  device.start();
  put_text("top line");
  pair.type("k");
  device.present();
  device.present();  // the same size: no second notice
  std::string shown = pair.shown();
  EXPECT_EQ(count(shown, "This program needs a terminal of 80 x 25; this one is 80 x 24.\r\nBigger, please."), 1u)
      << shown;
  EXPECT_EQ(shown.find("In a BBS door"), std::string::npos) << "a sysop line off a door";
  EXPECT_EQ(shown.find("top line"), std::string::npos);
  device.resize(24, 79);
  device.present();
  EXPECT_NE(pair.shown().find("this one is 79 x 24."), std::string::npos);
  device.resize(25, 80);
  EXPECT_EQ(read_key(), 'k');  // typed while held, kept for the program
  shown = pair.shown();
  EXPECT_NE(shown.find("\x1b[2J"), std::string::npos) << "a whole redraw";
  EXPECT_NE(shown.find("top line"), std::string::npos);
  EXPECT_EQ(device.terminal_rows(), 25);
  device.finish();
}

// The board's time limit, with and without a status line that the start
// hid: the last line, then that status line put back, and nothing after.
TEST(LinkDevice, TheBoardsTimeLimitEndsAWaitAsAHangUpWithALineOnTheBottomRow) {
  for (const bool hid : {false, true}) {
    Pair pair;
    PairDevice device(pair.device);
    VirtualClock clock;
    device.set_clock(clock);
    device.set_time_left(90'000'000);
    device.set_hides_status_display(hid);
    Session session(device);
    if (hid) pair.type("\x1bP1$r1$~\x1b\\");
    device.start();
    const Micros started = clock.now_;
    put_text("answer");
    StopReason stopped = StopReason::None;
    try {
      read_key();
    } catch (const Stopped& s) {
      stopped = s.reason;
    }
    EXPECT_EQ(stopped, StopReason::HangUp) << hid;
    EXPECT_EQ(clock.now_, 91'000'000) << hid;
    EXPECT_LE(started, 1'500'000) << hid;
    const std::string shown = pair.shown();
    EXPECT_TRUE(shown.ends_with(std::string("\x1b[25H\x1b[2KYour time on the board is up.\r\n") +
                                (hid ? "\x1b[1$~" : "")))
        << hid << ": " << shown;
    device.finish();
    EXPECT_EQ(pair.shown(), "") << hid << ": nothing after the last line";
  }
}

// Each stop signal wakes a wait for ever and ends it as its own stop.
TEST(LinkDevice, AStopSignalWakesAWaitWithoutDeadline) {
  const struct {
    int signal;
    StopReason reason;
  } cases[] = {{SIGINT, StopReason::Interrupt},
               {SIGTERM, StopReason::Terminate},
               {SIGHUP, StopReason::HangUp},
               {SIGQUIT, StopReason::Quit}};
  for (const auto& c : cases) {
    Pair pair;
    PairDevice device(pair.device);
    Session session(device);
    device.start();
    std::thread stopper([sig = c.signal] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::kill(::getpid(), sig);
    });
    StopReason stopped = StopReason::None;
    try {
      read_key();
    } catch (const Stopped& s) {
      stopped = s.reason;
    }
    stopper.join();
    EXPECT_EQ(stopped, c.reason) << "signal " << c.signal;
    device.finish();
  }
}

TEST(LinkDevice, TheSignalActionsAreThoseFoundBeforeTheStartAndAnIgnoredStopStaysIgnored) {
  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGPIPE, SIGXFSZ};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction found_hup {};
  ::sigaction(SIGHUP, &ignore, &found_hup);
  struct sigaction before[std::size(kSignals)];
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], nullptr, &before[i]);
  {
    Pair pair;
    PairDevice device(pair.device);
    Session session(device);
    device.start();
    struct sigaction during {};
    ::sigaction(SIGHUP, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before[1].sa_handler);
    device.finish();
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction after {};
    ::sigaction(kSignals[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, before[i].sa_handler) << "signal " << kSignals[i];
    // The C library's own flag (SA_RESTORER) aside, which it adds to every
    // action set through it.
    constexpr int kLibraryFlags = 0x04000000;
    EXPECT_EQ(after.sa_flags & ~kLibraryFlags, before[i].sa_flags & ~kLibraryFlags) << "signal " << kSignals[i];
  }
  ::sigaction(SIGHUP, &found_hup, nullptr);
}

// The window asked for the rows the screen needs: one that takes them gets
// the screen and is put back at the end; one that does not gets the notice
// once the wait is over.
TEST(LinkDevice, TheWindowIsAskedToGrowWhereItFallsShortAndNeverToShrink) {
  struct Case {
    int rows, columns;
    std::string asked;
  };
  const Case cases[] = {{24, 100, "\x1b[8;25;100t"}, {50, 79, "\x1b[8;50;80t"}, {10, 40, "\x1b[8;25;80t"}};
  for (const Case& c : cases) {
    Pair pair;
    PairDevice device(pair.device);
    device.set_asks_window_size(true);
    device.resize(c.rows, c.columns);
    Session session(device);
    device.start();
    device.present();
    EXPECT_EQ(pair.shown(), c.asked) << c.rows << " x " << c.columns;
    device.finish();
  }
}

TEST(LinkDevice, TheWindowAskedForTheRowsBeforeTheNoticeAndPutBackAtTheEnd) {
  for (const bool honoured : {true, false}) {
    Pair pair;
    PairDevice device(pair.device);
    VirtualClock clock;
    device.set_clock(clock);
    device.set_asks_window_size(true);
    device.resize(24, 100);
    Session session(device);
    device.start();
    put_text("top line");
    device.present();
    std::string shown = pair.shown();
    EXPECT_EQ(shown, "\x1b[8;25;100t") << honoured << ": asked, nothing else yet";
    clock.now_ += 400'000;
    device.present();
    EXPECT_EQ(pair.shown(), "") << honoured << ": no notice while the window may still change";
    if (honoured) {
      device.resize(25, 100);
      pair.type("k");
      EXPECT_EQ(read_key(), 'k');
    } else {
      clock.now_ += 100'000;
      device.present();
    }
    shown = pair.shown();
    EXPECT_EQ(shown.find("This program needs a terminal of 80 x 25; this one is 100 x 24.") == std::string::npos,
              honoured)
        << shown;
    EXPECT_EQ(shown.find("top line") != std::string::npos, honoured) << shown;
    device.finish();
    shown = pair.shown();
    EXPECT_EQ(shown.ends_with("\x1b[8;24;100t"), honoured) << shown;
  }
}

// The status display's question and its answer, which never reaches the
// keys, whole or in pieces; what was found is put back at the end.
TEST(LinkDevice, TheStatusDisplaysAnswerIsTakenOutOfTheKeysAndWhatWasFoundPutBack) {
  struct Case {
    const char* what;
    std::vector<std::string> answer;  // pieces typed before the start, each read on its own
    std::string keys;                 // what the program reads
    std::string put_back;             // at the end ("": nothing)
  };
  const Case cases[] = {
      {"shown, a key behind it", {"\x1bP1$r1$~\x1b\\q"}, "q", "\x1b[1$~"},
      {"host-writable, in pieces", {"\x1bP1$r", "2$~\x1b", "\\w"}, "w", "\x1b[2$~"},
      {"none set", {"\x1bP1$r0$~\x1b\\z"}, "z", ""},
      {"not known", {"\x1bP0$r\x1b\\z"}, "z", ""},
      {"no answer", {"z"}, "z", ""},
  };
  for (const Case& c : cases) {
    Pair pair(SOCK_SEQPACKET);
    PairDevice device(pair.device);
    VirtualClock clock;
    clock.step_ = 100'000;  // the start's wait reads more than once
    device.set_clock(clock);
    device.set_hides_status_display(true);
    Session session(device);
    for (const std::string& piece : c.answer) pair.type(piece);
    device.start();
    EXPECT_EQ(pair.shown(), "\x1bP$q$~\x1b\\\x1b[0$~") << c.what;
    std::string keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) keys += static_cast<char>(read_key());
    EXPECT_EQ(keys, c.keys) << c.what;
    device.finish();
    const std::string end = pair.shown();
    if (c.put_back.empty()) {
      EXPECT_EQ(end.find("$~"), std::string::npos) << c.what;
    } else {
      EXPECT_TRUE(end.ends_with(c.put_back)) << c.what << ": " << end;
    }
  }
}

}  // namespace
}  // namespace console
