// The idle end on both real devices, the terminal on a pseudo-terminal and
// the socket on a socket pair, each on a virtual clock: the warning on the
// bottom row a minute before, a key that takes it away and starts the count
// again, and the end as a hang-up. The setting's reading as a table.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
#include "link_device.h"
#include "socket_device.h"
#include "terminal_device.h"

namespace console {
namespace {

constexpr Micros kMinute = 60'000'000;
constexpr Micros kStart = 1'000'000;
constexpr Micros kKeyArrives = 1'000'000;  // real time, at the most

// Moves on by each wait's whole timeout; types `key` on the far side once
// the time passes `key_at`.
class VirtualClock : public Clock {
 public:
  Micros now() override { return now_; }
  Micros poll_for(Micros timeout) override {
    if (key_at_ && now_ + timeout >= *key_at_) {
      // The key comes first: the clock stops there, and the poll really
      // waits for it (a pseudo-terminal passes it on a moment later).
      now_ = std::max(now_, *key_at_);
      key_at_.reset();
      type_();
      return kKeyArrives;
    }
    now_ += timeout;
    return 0;
  }
  void type_at(Micros at, std::function<void()> type) {
    key_at_ = at;
    type_ = std::move(type);
  }
  Micros now_ = kStart;

 private:
  std::optional<Micros> key_at_;
  std::function<void()> type_;
};

// A device and its far side, whose bytes the test reads.
struct Rig {
  std::unique_ptr<LinkDevice> device;
  int far = -1;
  int keep = -1;  // the pty's device side, kept open for the device
  ~Rig() {
    if (far >= 0) ::close(far);
    if (keep >= 0) ::close(keep);
  }
  std::string shown() const {
    std::string got;
    char buf[4096];
    pollfd p{far, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      const ssize_t n = ::read(far, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  void type(const std::string& bytes) const { ASSERT_EQ(::write(far, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
};

using MakeRig = std::function<void(Rig&, int idle_minutes)>;

void terminal_rig(Rig& rig, int idle_minutes) {
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  rig.far = master;
  rig.keep = slave;
  TerminalOptions options;
  options.link.idle_minutes = idle_minutes;
  Outcome<std::unique_ptr<TerminalDevice>> device = TerminalDevice::open_on(slave, slave, options);
  ASSERT_TRUE(device) << device.why();
  rig.device = std::move(*device);
}

void socket_rig(Rig& rig, int idle_minutes) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  rig.far = fds[1];
  SocketOptions options;
  options.link.socket_door = true;
  options.link.charset = Charset::Cp437;
  options.link.hides_status_display = true;
  options.link.idle_minutes = idle_minutes;
  const Outcome<DoorSocket> socket = check_door_socket(fds[0]);
  ASSERT_TRUE(socket) << socket.why();
  rig.device = SocketDevice::open(*socket, options);
}

struct DeviceCase {
  const char* name;
  MakeRig make;
};

// The device of the case, on the virtual clock, started with `minutes` as
// its idle setting and the program's text on the bottom row.
class IdleEnd : public ::testing::TestWithParam<DeviceCase> {
 protected:
  void start(int minutes) {
    ASSERT_NO_FATAL_FAILURE(GetParam().make(rig_, minutes));
    rig_.device->set_clock(clock_);
    session_ = std::make_unique<Session>(*rig_.device);
    rig_.device->start();
    move_cursor(25, 1);
    put_text("bottom row text");
  }
  void TearDown() override {
    if (session_) rig_.device->finish();
    session_.reset();
  }
  VirtualClock clock_;  // outlives the device that reads it
  Rig rig_;
  std::unique_ptr<Session> session_;
};

// A read_key that the device ends: the stop, or None with the key.
StopReason stopped_by(std::uint8_t& key) {
  try {
    key = read_key();
  } catch (const Stopped& s) {
    return s.reason;
  }
  return StopReason::None;
}

TEST_P(IdleEnd, AWarningAMinuteBeforeThenTheEndOfAHangUp) {
  ASSERT_NO_FATAL_FAILURE(start(10));
  Rig& rig = rig_;
  VirtualClock& clock = clock_;
  std::uint8_t key = 0;
  EXPECT_EQ(stopped_by(key), StopReason::HangUp);
  EXPECT_EQ(clock.now_ - kStart, 10 * kMinute);
  const std::string shown = rig.shown();
  const std::size_t warning = shown.find("No key for 9 minutes: this session ends in one minute.");
  ASSERT_NE(warning, std::string::npos) << shown;
  EXPECT_LT(shown.find("bottom row text"), warning) << "the program's row, then the warning over it";
}

TEST_P(IdleEnd, AKeyTakesTheWarningAwayAndStartsTheCountAgain) {
  ASSERT_NO_FATAL_FAILURE(start(3));
  Rig& rig = rig_;
  VirtualClock& clock = clock_;
  const Micros typed_at = kStart + 2 * kMinute + 30'000'000;
  clock.type_at(typed_at, [&rig] { rig.type("x"); });
  std::uint8_t key = 0;
  EXPECT_EQ(stopped_by(key), StopReason::None);
  EXPECT_EQ(key, 'x');
  EXPECT_EQ(clock.now_, typed_at);
  std::string shown = rig.shown();
  const std::size_t warning = shown.find("No key for 2 minutes: this session ends in one minute.");
  ASSERT_NE(warning, std::string::npos) << shown;
  EXPECT_NE(shown.find("bottom row text", warning), std::string::npos) << "the program's row drawn again";
  // Three minutes from the key, not from the start.
  EXPECT_EQ(stopped_by(key), StopReason::HangUp);
  EXPECT_EQ(clock.now_, typed_at + 3 * kMinute);
  EXPECT_NE(rig.shown().find("No key for 2 minutes"), std::string::npos);
}

TEST_P(IdleEnd, NoSettingNoEnd) {
  ASSERT_NO_FATAL_FAILURE(start(0));
  Rig& rig = rig_;
  VirtualClock& clock = clock_;
  clock.type_at(kStart + 600 * kMinute, [&rig] { rig.type("y"); });
  // A pause of ten hours, then the key typed at its end.
  pause_ms(600 * 60'000);
  std::uint8_t key = 0;
  EXPECT_EQ(stopped_by(key), StopReason::None);
  EXPECT_EQ(key, 'y');
  EXPECT_EQ(rig.shown().find("No key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothDevices, IdleEnd,
                         ::testing::Values(DeviceCase{"terminal", terminal_rig}, DeviceCase{"socket", socket_rig}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IdleMinutes, TheSysopsSettingOnADoorAndOff) {
  struct Case {
    const char* setting;
    bool door;
    int minutes;
  };
  const Case cases[] = {
      {nullptr, false, 0}, {nullptr, true, 10}, {"0", true, 0},      {"0", false, 0},  {"2", false, 2},
      {"30", true, 30},    {"1440", true, 1440}, {"1441", true, 10}, {"1", true, 10},  {"1", false, 0},
      {"", true, 10},      {"ten", true, 10},   {"5m", false, 0},    {"-5", true, 10}, {" 5", true, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idle_minutes(c.setting, c.door), c.minutes) << (c.setting ? c.setting : "unset") << " door " << c.door;
  EXPECT_EQ(idle_warning(10), "No key for 9 minutes: this session ends in one minute.");
  EXPECT_EQ(idle_warning(2), "No key for 1 minute: this session ends in one minute.");
}

}  // namespace
}  // namespace console
