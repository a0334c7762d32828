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
#include <cstdlib>
#include <optional>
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
  explicit PairDevice(int fd, const LinkOptions& options = {}) : LinkDevice(options, "Bigger, please."), fd_(fd) {}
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

// The notice in a narrow window: its lines broken between phrases, never
// inside one, and none wider than the window from 40 columns up.
TEST(LinkDevice, TheNoticeIsBrokenBetweenPhrasesToFitTheWindow) {
  struct Case {
    int rows, columns;
    bool door;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {24, 80, true,
       {"This program needs a terminal of 80 x 25; this one is 80 x 24.", "Bigger, please.",
        "In a BBS door: the sysop sets the door's terminal to 80 x 25."}},
      {15, 58, true,
       {"This program needs a terminal of 80 x 25;", "this one is 58 x 15.", "Bigger, please.",
        "In a BBS door: the sysop sets", "the door's terminal to 80 x 25."}},
      {10, 40, false, {"This program needs a terminal", "of 80 x 25; this one is 40 x 10.", "Bigger, please."}},
  };
  for (const Case& c : cases) {
    Pair pair;
    PairDevice device(pair.device, {.door = c.door});
    Session session(device);
    device.resize(c.rows, c.columns);
    device.start();
    device.present();
    const std::string shown = pair.shown();
    const std::size_t from = shown.find("\x1b[2J"), to = shown.find("\x1b", from + 1);
    ASSERT_NE(from, std::string::npos) << shown;
    std::vector<std::string> lines;
    const std::string text = shown.substr(from + 4, to - from - 4);
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find("\r\n", at), text.size());
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    EXPECT_EQ(lines, c.lines) << c.columns;
    device.finish();
  }
}

// The board's time limit, with and without a status line that the start
// hid: the last line, then that status line put back, and nothing after.
TEST(LinkDevice, TheBoardsTimeLimitEndsAWaitAsAHangUpWithALineOnTheBottomRow) {
  for (const bool hid : {false, true}) {
    Pair pair;
    PairDevice device(pair.device, {.time_left = 90'000'000, .hides_status_display = hid});
    VirtualClock clock;
    device.set_clock(clock);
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
    PairDevice device(pair.device, {.asks_window_size = true});
    VirtualClock clock;
    device.set_clock(clock);
    device.resize(c.rows, c.columns);
    Session session(device);
    device.start();
    device.present();
    EXPECT_EQ(pair.shown(), "\x1b[>c\x1b[c" + c.asked) << c.rows << " x " << c.columns;
    device.finish();
  }
}

// Before the window is asked to grow, the terminal is asked what it is:
// PuTTY's answer (0;136) turns the request off. The answers never reach
// the keys, whole or in pieces, at the start or a little later.
TEST(LinkDevice, PuttyIsNeverAskedToResizeItsWindowAndTheAnswersAreNoKeys) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // pieces typed before the start, each read on its own
    std::string later;                // typed after it
    bool asked;                       // whether the window is asked to grow
  };
  const Case cases[] = {
      {"PuTTY", {"\x1b[>0;136;0c\x1b[?6cq"}, "", false},
      {"PuTTY, in pieces after a key", {"q\x1b[>0;13", "6;0c\x1b[", "?6c"}, "", false},
      {"xterm", {"\x1b[>41;390;0c\x1b[?64;1;2;6cq"}, "", true},
      {"a terminal without the secondary ones", {"\x1b[?1;2cq"}, "", true},
      {"no answer", {"q"}, "", true},
      {"PuTTY's answer after the wait", {"q"}, "\x1b[>0;136;0c\x1b[?6c", true},
  };
  for (const Case& c : cases) {
    Pair pair(SOCK_SEQPACKET);
    PairDevice device(pair.device, {.asks_window_size = true});
    VirtualClock clock;
    clock.step_ = 100'000;
    device.set_clock(clock);
    device.resize(24, 80);
    Session session(device);
    for (const std::string& piece : c.before) pair.type(piece);
    device.start();
    if (!c.later.empty()) pair.type(c.later);
    put_text("top line");
    device.present();
    const std::string shown = pair.shown();
    EXPECT_TRUE(shown.starts_with("\x1b[>c\x1b[c")) << c.what;
    EXPECT_EQ(shown.find("\x1b[8;25;80t") != std::string::npos, c.asked) << c.what << ": " << shown;
    device.resize(25, 80);  // the window made large enough
    pair.type("w");
    EXPECT_EQ(read_key(), 'q') << c.what;
    EXPECT_EQ(read_key(), 'w') << c.what;
    device.finish();
  }
}

TEST(LinkDevice, TheWindowAskedForTheRowsBeforeTheNoticeAndPutBackAtTheEnd) {
  for (const bool honoured : {true, false}) {
    Pair pair;
    PairDevice device(pair.device, {.asks_window_size = true});
    VirtualClock clock;
    device.set_clock(clock);
    device.resize(24, 100);
    Session session(device);
    device.start();
    put_text("top line");
    device.present();
    std::string shown = pair.shown();
    EXPECT_EQ(shown, "\x1b[>c\x1b[c\x1b[8;25;100t") << honoured << ": asked, nothing else yet";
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
    PairDevice device(pair.device, {.hides_status_display = true});
    VirtualClock clock;
    clock.step_ = 100'000;  // the start's wait reads more than once
    device.set_clock(clock);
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

// The run's options as the environment asks for them, on a terminal and
// on a door's socket; the environment is put back as found.
TEST(LinkOptions, TheEnvironmentReadInOnePlace) {
  constexpr const char* kNames[] = {"TERM", "VEXL_CHARSET", "COLORTERM", "VEXL_IDLE_MINUTES", "VEXL_DOOR"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  struct Case {
    const char* what;
    std::vector<const char*> values;  // as kNames (null: unset)
    bool door;
    bool socket_door;
    std::string codeset;
    Charset charset;
    bool truecolor, asks_window_size, hides_status_display, notice_door;
    int idle_minutes;
  };
  const Case cases[] = {
      {"a desktop terminal", {"xterm-256color", nullptr, "truecolor", nullptr, nullptr}, false, false, "UTF-8",
       Charset::Utf8, true, true, false, false, 0},
      {"24-bit by its other name", {"xterm", nullptr, "24bit", nullptr, nullptr}, false, false, "UTF-8",
       Charset::Utf8, true, true, false, false, 0},
      {"SyncTERM", {"syncterm", nullptr, nullptr, nullptr, nullptr}, false, false, "UTF-8",
       Charset::Cp437, false, false, true, false, 0},
      {"CP437 asked for", {"xterm", "CP437", nullptr, nullptr, nullptr}, false, false, "UTF-8",
       Charset::Cp437, false, false, false, false, 0},
      {"a CP437 locale", {"xterm", nullptr, nullptr, nullptr, nullptr}, false, false, "CP437",
       Charset::Cp437, false, false, false, false, 0},
      {"a stdio door by the idle setting", {"xterm", nullptr, nullptr, "5", nullptr}, false, false, "UTF-8",
       Charset::Utf8, false, true, false, true, 5},
      {"a stdio door by -D", {"xterm", nullptr, nullptr, nullptr, nullptr}, true, false, "UTF-8",
       Charset::Utf8, false, true, false, true, 10},
      {"a socket door: this machine's terminal does not count", {"xterm", "utf-8", "truecolor", "30", nullptr}, true, true,
       "UTF-8", Charset::Cp437, false, false, true, false, 30},
      {"the launcher's run, not a door, with its idle minutes", {"xterm", nullptr, nullptr, "5", "0"}, false, false,
       "UTF-8", Charset::Utf8, false, true, false, false, 5},
      {"the launcher's stdio door", {"xterm", nullptr, nullptr, nullptr, "1"}, false, false, "UTF-8",
       Charset::Utf8, false, true, false, true, 0},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (c.values[i] != nullptr) ::setenv(kNames[i], c.values[i], 1);
      else ::unsetenv(kNames[i]);
    }
    const LinkOptions o = link_options_from_environment(150, c.door, c.socket_door, c.codeset);
    EXPECT_EQ(o.pause_unit, 150) << c.what;
    EXPECT_EQ(o.charset, c.charset) << c.what;
    EXPECT_EQ(o.truecolor, c.truecolor) << c.what;
    EXPECT_EQ(o.asks_window_size, c.asks_window_size) << c.what;
    EXPECT_EQ(o.hides_status_display, c.hides_status_display) << c.what;
    EXPECT_EQ(o.door, c.notice_door) << c.what;
    EXPECT_EQ(o.socket_door, c.socket_door) << c.what;
    EXPECT_EQ(o.idle_minutes, c.idle_minutes) << c.what;
  }
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (saved[i]) ::setenv(kNames[i], saved[i]->c_str(), 1);
    else ::unsetenv(kNames[i]);
  }
}

}  // namespace
}  // namespace console
