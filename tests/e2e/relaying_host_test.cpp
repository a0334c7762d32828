// Hosts that change what a line feed means: a BBS that relays a stdio
// door's output turns every LF into CR LF, and so does a tty whose output
// processing is left on (OPOST|ONLCR). Both programs show the same screens
// behind either as on a plain terminal, since no frame moves the cursor
// with a line feed; and the output has no bare LF to begin with.
#include <gtest/gtest.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appgen_positions.h"
#include "appgen_script.h"
#include "pty_harness.h"
#include "reqgen_script.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimeout = 10000;

enum class Host { Plain, RewritesLf, CookedPty };
struct HostCase {
  const char* name;
  Host host;
};
constexpr HostCase kHosts[] = {
    {"a plain terminal", Host::Plain},
    {"a host that turns LF into CR LF", Host::RewritesLf},
    {"a pty with its output processing on", Host::CookedPty},
};

e2e::Options behind(Host host, e2e::Options o) {
  o.host_rewrites_lf = host == Host::RewritesLf;
  o.cooked_output = host == Host::CookedPty;
  return o;
}

// Where a line feed in the output does not follow a CR ("" when none does).
std::string bare_line_feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return "a bare LF at byte " + std::to_string(i);
  return "";
}

// The output processing the pty has now (oflag, the second field of stty -g).
bool output_processing_on(const e2e::PtyProcess& p) {
  const std::string g = p.stty_g();
  const std::size_t colon = g.find(':');
  const unsigned long oflag = std::stoul(g.substr(colon + 1, g.find(':', colon + 1) - colon - 1), nullptr, 16);
  return (oflag & (OPOST | ONLCR)) == (OPOST | ONLCR);
}

// The fixtures themselves: behind each host, a bare LF from column 3 lands
// at column 1, where a plain raw terminal keeps the column.
TEST(RelayingHost, ABareLineFeedLosesItsColumnBehindEither) {
  for (const HostCase& h : kHosts) {
    e2e::Options o;
    o.argv = {"/bin/sh", "-c", "stty -opost; sleep 0.3; printf 'ab\\ncd'; sleep 5"};
    e2e::PtyProcess p(behind(h.host, o));
    ASSERT_TRUE(p.wait_for_text("cd", kTimeout)) << h.name;
    EXPECT_EQ(p.row_text(2), h.host == Host::Plain ? "  cd" : "cd") << h.name;
  }
}

// A UTF-8 character cut between two reads shows whole (libvterm alone
// would show two wrong ones).
TEST(RelayingHost, ACharacterCutBetweenTwoReadsShowsWhole) {
  e2e::Options o;
  o.argv = {"/bin/sh", "-c", "printf 'a\\342\\226'; sleep 0.3; printf '\\210b'; sleep 5"};
  e2e::PtyProcess p(o);
  ASSERT_TRUE(p.wait_for_text("b", kTimeout)) << p.screen_text();
  EXPECT_EQ(p.row_text(1), "a\u2588b");
}

// appgen's personal form with empty answers between typed ones: each
// answer is echoed in its field, and the screens match the plain one.
TEST(RelayingHost, AppgenFieldsAfterEmptyAnswersKeepTheirColumn) {
  const auto& rows = appgen_test::kPersonalRows;
  const std::vector<std::string> answers = {"", "", "", "", "bbs field 6", "", "x"};
  std::vector<e2e::Snapshot> seen;
  for (const HostCase& h : kHosts) {
    const test_support::ScratchDir scratch("relaying-host");
    for (const char* name : {"intro.ans", "close.ans"})
      fs::copy_file(fs::path(ART_DIR) / name, scratch.path() / name);
    e2e::Options o;
    o.argv = {APPGEN_BIN};
    o.cwd = scratch.path();
    e2e::PtyProcess p(behind(h.host, o));
    ASSERT_TRUE(p.wait_for([&] { return p.row_text(10) != ""; }, kTimeout)) << h.name;
    if (h.host == Host::CookedPty) {
      EXPECT_TRUE(output_processing_on(p)) << "the fixture";
    }
    p.send(" ");
    ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", kTimeout)) << h.name << "\n" << p.screen_text();
    ASSERT_TRUE(e2e::cursor_at(p, rows[0].row, 31, kTimeout)) << h.name << "\n" << p.screen_text();
    p.send("Ab c\r");
    for (std::size_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(e2e::cursor_at(p, rows[i + 1].row, 31, kTimeout))
          << h.name << ": field " << i + 2 << "\n" << p.screen_text();
      p.send(answers[i] + (i + 1 < answers.size() ? "\r" : ""));
    }
    p.settle(200);
    seen.push_back(e2e::snapshot(p, 25));
    EXPECT_EQ(bare_line_feed(p.bytes_received()), "") << h.name;
    EXPECT_EQ(seen.back(), seen.front()) << h.name << ": " << e2e::first_difference(seen.back(), seen.front());
  }
}

// reqgen's comments: empty lines after typed ones, each editor at column 3;
// the closing screen the same behind every host.
TEST(RelayingHost, ReqgenEditorsAfterEmptyAnswersKeepTheirColumn) {
  std::vector<e2e::Snapshot> closing;
  for (const HostCase& h : kHosts) {
    const test_support::ScratchDir scratch("relaying-host");
    e2e::Options o;
    o.argv = {REQGEN_FAST_BIN};
    o.cwd = scratch.path();
    o.rows = 30;  // the title's grid
    e2e::PtyProcess p(behind(h.host, o));
    ASSERT_NO_FATAL_FAILURE(e2e::pass_title(p, kTimeout)) << h.name;
    ASSERT_NO_FATAL_FAILURE(e2e::answer_first_page(p, e2e::kBoardNameUtf8, kTimeout)) << h.name;
    ASSERT_NO_FATAL_FAILURE(e2e::answer_comments(p, kTimeout)) << h.name;
    ASSERT_TRUE(p.wait_for_text("Storming yer way!", kTimeout)) << h.name << "\n" << p.screen_text();
    p.settle(200);
    closing.push_back(e2e::snapshot(p, 30));
    EXPECT_EQ(bare_line_feed(p.bytes_received()), "") << h.name;
    EXPECT_EQ(closing.back(), closing.front()) << h.name << ": " << e2e::first_difference(closing.back(), closing.front());
  }
}

}  // namespace
