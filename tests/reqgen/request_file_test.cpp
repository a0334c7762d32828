// The request file on its own (its layout for any answers, replacing an old
// file) and the failures of whole runs, with real faults injected.
#include "reqgen/request_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/device.h"
#include "reqgen/interview.h"
#include "reqgen/reqgen.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

using console::VirtualDevice;

class RequestFile : public test_support::InScratchDir {};

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(file.substr(start, end - start));
  EXPECT_EQ(start, file.size()) << "bytes after the last CR LF";
  return lines;
}

TEST_F(RequestFile, LayoutAndLengthForAnyAnswers) {
  struct Answers {
    std::string handle, board, numbers, sysops, art;
    std::vector<std::string> comments;
  };
  const Answers cases[] = {
      {"Abc", "B", "1", "S", "A", {}},
      {std::string(44, 'h'), std::string(44, 'b'), std::string(64, '5'), std::string(59, 's'), std::string(29, 'a'),
       {std::string(56, 'c'), std::string(74, 'd'), "", "\x80\xFF\xB0", "", "", "", "", "", std::string(74, 'e')}},
      {"\x1A", "\x01", "\t", "\xFF", "\x7F", {"\x1A"}},
  };
  for (const Answers& c : cases) {
    reqgen::RequestAnswers a;
    a.handle = c.handle;
    a.board_name = c.board;
    a.board_numbers = c.numbers;
    a.board_sysops = c.sysops;
    a.art_type = c.art;
    std::size_t answers = c.handle.size() + c.board.size() + c.numbers.size() + c.sysops.size() + c.art.size();
    for (std::size_t i = 0; i < c.comments.size(); ++i) {
      a.comment_lines[i] = c.comments[i];
      answers += c.comments[i].size();
    }
    VirtualDevice dev;
    {
      console::Session session(dev);
      reqgen::write_request_file(a);
    }
    const std::string file = read_file("vexLart.req");
    EXPECT_EQ(file.size(), 244 + answers) << c.handle;
    const auto lines = lines_of(file);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[0], "                      Vexl Request 1.0                    .");
    EXPECT_EQ(lines[2].substr(0, 14), " Handle-      ");
    EXPECT_EQ(lines[2].substr(14), c.handle);
    EXPECT_EQ(lines[3].substr(0, 28), " Board requested for-       ");
    EXPECT_EQ(lines[4].substr(0, 28), " Board's number(s)-         ");
    EXPECT_EQ(lines[5].substr(0, 28), " Sysops of Board-           ");
    EXPECT_EQ(lines[6].substr(0, 28), " Type of Art needed-        ");
    EXPECT_EQ(lines[3].substr(28), c.board);
    EXPECT_EQ(lines[4].substr(28), c.numbers);
    EXPECT_EQ(lines[5].substr(28), c.sysops);
    EXPECT_EQ(lines[6].substr(28), c.art);
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], "Additional Comments");
    EXPECT_EQ(lines[9], "");
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(lines[10 + i], i < c.comments.size() ? c.comments[i] : "");
  }
}

TEST_F(RequestFile, KeysTypedMeanwhileAreDiscarded) {
  VirtualDevice dev;
  dev.type_at(0, "xyz");
  console::Session session(dev);
  reqgen::write_request_file(reqgen::RequestAnswers{});
  EXPECT_EQ(dev.total(console::PauseKind::Units), 300);
  EXPECT_FALSE(console::poll_key());
}

// The rows that cannot be injected here, by the errno that would bring them.
TEST(FailureText, ByErrnoAndStep) {
  using reqgen::FileStep;
  struct Row {
    FileStep step;
    int error;
    const char* text;
  };
  const Row rows[] = {
      {FileStep::Create, EACCES, "Path/File access error"}, {FileStep::Create, EPERM, "Path/File access error"},
      {FileStep::Create, EISDIR, "Path/File access error"}, {FileStep::Create, EROFS, "Permission denied"},
      {FileStep::Create, ETXTBSY, "Permission denied"},     {FileStep::Create, EMFILE, "Too many files"},
      {FileStep::Create, ENFILE, "Too many files"},         {FileStep::Create, ENOSPC, "Too many files"},
      {FileStep::Create, ENOENT, "Path not found"},         {FileStep::Create, ENOTDIR, "Path not found"},
      {FileStep::Create, EIO, "Device I/O error"},          {FileStep::Create, ENXIO, "Device unavailable"},
      {FileStep::Create, ENODEV, "Device unavailable"},     {FileStep::Create, EINVAL, "Too many files"},
      {FileStep::Write, ENOSPC, "Disk full"},               {FileStep::Write, EDQUOT, "Disk full"},
      {FileStep::Write, EACCES, "Path/File access error"},  {FileStep::Write, EROFS, "Permission denied"},
      // The drive's report of a failed write is a write fault; a failed
      // read of the directory while creating, or any other write error, is
      // some other device failure.
      {FileStep::Write, EIO, "Device fault"},               {FileStep::Write, EINVAL, "Device I/O error"},
      {FileStep::Close, EIO, "Device fault"},               {FileStep::Close, ENOSPC, "Disk full"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(reqgen::failure_text(r.step, r.error), r.text) << "errno " << r.error << " step " << static_cast<int>(r.step);
}

// A whole run that ends on a failure of the request file.
struct FailedRun {
  VirtualDevice dev;
  int status = -1;
  console::Screen screen;
};

void run_to_failure(FailedRun& r) {
  r.dev.type_at(0, "k");
  type_answers(r.dev, plain_answers());
  r.dev.type_at(kInterviewEnd + 1, "qq");  // during the short delay: discarded
  r.dev.type("k");                        // the key that ends the program
  console::Session session(r.dev);
  r.status = reqgen::run();
  r.screen = session.screen();
}

void expect_report(const FailedRun& r, const std::string& text) {
  EXPECT_EQ(r.status, 255);
  expect_blank_row(r.screen, 1);
  EXPECT_EQ(row_text(r.screen, 2), text + std::string(80 - text.size(), ' '));
  expect_blank_row(r.screen, 3);
  const std::string hit = "Hit any key to return to system";
  EXPECT_EQ(row_text(r.screen, 4), hit + std::string(80 - hit.size(), ' '));
  for (int row = 5; row <= 25; ++row) expect_blank_row(r.screen, row);
  EXPECT_EQ(r.screen.cursor_row(), 5);
  EXPECT_EQ(r.screen.cursor_column(), 1);
  // No closing screen: after the interview's last pause only the delay
  // and the two discarded keys.
  const auto& p = r.dev.pauses();
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[p.size() - 4].count, 1300);
  EXPECT_EQ(p[p.size() - 3].count, 3000);
  EXPECT_EQ(p[p.size() - 2].count, 100);
  EXPECT_EQ(p[p.size() - 1].count, 100);
  EXPECT_EQ(r.dev.clock(), kInterviewEnd + 3200);
}

class RequestFileFailure : public test_support::InScratchDir {};

TEST_F(RequestFileFailure, DirectoryOfThatName) {
  ASSERT_EQ(mkdir("vexLart.req", 0755), 0);
  FailedRun r;
  run_to_failure(r);
  expect_report(r, "Path/File access error while creating vexLart.req");
}

TEST_F(RequestFileFailure, DiskFull) {
  ASSERT_EQ(symlink("/dev/full", "vexLart.req"), 0);
  FailedRun r;
  run_to_failure(r);
  expect_report(r, "Disk full while writing vexLart.req");
}

TEST_F(RequestFileFailure, WorkingDirectoryRemoved) {
  const std::string gone = (dir() / "gone").string();
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  FailedRun r;
  run_to_failure(r);
  expect_report(r, "Path not found while creating vexLart.req");
}

TEST_F(RequestFileFailure, NoFileHandleFree) {
  // A whole run first, with descriptors to spare: under the sanitizers the
  // first check of each virtual call needs a descriptor of its own, and
  // with none free it would fail for the wrong reason.
  {
    FailedRun warm_up;
    ASSERT_EQ(mkdir("vexLart.req", 0755), 0);
    run_to_failure(warm_up);
    ASSERT_EQ(rmdir("vexLart.req"), 0);
  }
  FailedRun r;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // The lowest free descriptor: every one below it is in use, so with the
  // limit there the next open is refused.
  const int next = dup(0);
  ASSERT_GE(next, 0);
  close(next);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(next);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  run_to_failure(r);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  expect_report(r, "Too many files while creating vexLart.req");
  EXPECT_NE(access("vexLart.req", F_OK), 0);
}

}  // namespace
}  // namespace reqgen_test
