// A run that ends before its request file is written (a hang-up, the time
// up, which the door's device brings as a hang-up, or a stop signal) keeps
// the answers given so far in the file's usual 20 lines; a run with no
// answer leaves no file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "reqgen/reqgen.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

using console::VirtualDevice;

class RequestKept : public test_support::InScratchDir {};

// The stop that ended the run, if one did.
std::optional<console::StopReason> run_until_stopped(VirtualDevice& dev) {
  console::Session session(dev);
  try {
    reqgen::run();
  } catch (const console::Stopped& stopped) {
    return stopped.reason;
  }
  return std::nullopt;
}

constexpr console::Micros kLate = 100 * kInterviewEnd;  // after every key typed

TEST_F(RequestKept, AnEarlyEndKeepsTheAnswersGivenSoFar) {
  struct Case {
    const char* what;
    console::StopReason stop;
    std::vector<std::string> typed;  // each arrives at a key wait
    std::vector<std::string> kept;   // the answers in the file; none: no file
  };
  const Case cases[] = {
      {"a hang-up (or the time up) after two answers", console::StopReason::HangUp, {"Zed\r", "Nowhere\r"}, {"Zed", "Nowhere"}},
      {"a terminate in the comments", console::StopReason::Terminate,
       {"Zed\r", "Nowhere\r", "555-1212\r", "Zed\r", "ANSI\r", "a logo\r", "\r", "in blue\r"},
       {"Zed", "Nowhere", "555-1212", "Zed", "ANSI", "a logo", "", "in blue"}},
      {"an interrupt with the third answer half typed", console::StopReason::Interrupt, {"Zed\r", "Nowhere\r", "555"}, {"Zed", "Nowhere"}},
      {"a hang-up after only empty answers", console::StopReason::HangUp, {"\r", "\r"}, {}},
      {"a hang-up before any answer", console::StopReason::HangUp, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchWorkingDir dir;
    VirtualDevice dev;
    dev.type_at(0, "k");
    type_answers(dev, c.typed);
    dev.stop_at(kLate, c.stop);
    EXPECT_EQ(run_until_stopped(dev), c.stop);
    if (c.kept.empty()) {
      EXPECT_TRUE(test_support::directory_names().empty());
    } else {
      EXPECT_EQ(read_file("vexLart.req"), request_file(c.kept));
    }
  }
}

// A stop during the title screen, before the interview, leaves no file.
TEST_F(RequestKept, AStopDuringTheTitleLeavesNoFile) {
  VirtualDevice dev;
  dev.stop_at(5'000, console::StopReason::Terminate);
  EXPECT_EQ(run_until_stopped(dev), console::StopReason::Terminate);
  EXPECT_TRUE(test_support::directory_names().empty());
}

// Once the request is written, a stop at the closing screen leaves it whole.
TEST_F(RequestKept, AStopAfterTheFileIsWrittenLeavesItWhole) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, plain_answers());
  dev.stop_at(kLate, console::StopReason::HangUp);
  EXPECT_EQ(run_until_stopped(dev), console::StopReason::HangUp);
  EXPECT_EQ(read_file("vexLart.req"), request_with_handle("Zed"));
}

// A request file that another run holds locked is left to it.
TEST_F(RequestKept, AFileAnotherRunHoldsIsLeftToIt) {
  const int held = ::open("vexLart.req", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, "another request", 15), 15);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, {"Zed\r"});
  dev.stop_at(kLate, console::StopReason::Terminate);
  EXPECT_EQ(run_until_stopped(dev), console::StopReason::Terminate);
  ::close(held);
  EXPECT_EQ(read_file("vexLart.req"), "another request");
}

}  // namespace
}  // namespace reqgen_test
