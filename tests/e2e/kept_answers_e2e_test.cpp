// The built programs on a real terminal when answers are at risk: reqgen
// stopped or hung up on in the middle of its interview keeps the answers
// given so far, and appgen on a full disk tells the applicant at once and
// ends with its own status, the terminal as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "pty_harness.h"
#include "reqgen_script.h"
#include "reqgen_texts.h"
#include "scratch_dir.h"
#include "small_disk.h"

namespace {

namespace fs = std::filesystem;
using e2e::editor_at;

constexpr int kTimeout = 10000;

// Two answers, the third half typed, then the end a signal brings.
TEST(KeptAnswers, ReqgenStoppedOrHungUpOnKeepsTheAnswersGivenSoFar) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    test_support::ScratchDir dir("reqgen_kept");
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = dir.path().string();
    o.rows = 30;
    e2e::PtyProcess p(o);
    e2e::pass_title(p);
    ASSERT_TRUE(editor_at(p, 15, 14)) << p.screen_text();
    p.send("Night Owl\r");
    ASSERT_TRUE(editor_at(p, 16, 4)) << p.screen_text();
    p.send("Grey Fox BBS\r");
    ASSERT_TRUE(editor_at(p, 17, 4)) << p.screen_text();
    p.send("(555)");
    ASSERT_TRUE(p.wait_for([&] { return p.row_text(17).ends_with("(555)"); }, kTimeout)) << p.screen_text();
    p.kill(signal);
    const e2e::ExitStatus st = p.wait_exit(kTimeout);
    EXPECT_TRUE(st.signalled(signal)) << st.describe();
    EXPECT_EQ(dir.read("vexLart.req"), reqgen_test::request_file({"Night Owl", "Grey Fox BBS"}));
  }
}

// A full disk: the intro's key brings the notice, a key ends the run with
// status 4, and the sysop's line follows on standard error (the terminal
// here) once the terminal is restored.
TEST(KeptAnswers, AppgenOnAFullDiskSaysSoAndEnds) {
  SMALL_DISK_OR_SKIP(disk, test_support::SmallDisk::Kind::Full);
  e2e::Options o;
  o.argv = {APPGEN_BIN};
  o.cwd = disk->path().string();
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for([&] { return !p.bytes_received().empty(); }, kTimeout));
  p.settle(300);  // no intro.ans here: an empty screen waits for its key
  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("Your answers cannot be saved: the disk is full.", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.bytes_received().find("appgen: cannot save"), std::string::npos);
  p.settle(600);
  p.send("k");
  const e2e::ExitStatus st = p.wait_exit(kTimeout);
  EXPECT_TRUE(st.exited_with(4)) << st.describe();
  EXPECT_NE(p.bytes_received().find("appgen: cannot save the answers in VEXL.APP: write: No space left on device"),
            std::string::npos);
  EXPECT_TRUE(p.cursor_visible());
}

}  // namespace
