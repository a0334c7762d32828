// The request file on its own (its layout for any answers, replacing an old
// file) and the failures of whole runs, with real faults injected.
#include "reqgen/request_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/log_line.h"
#include "reqgen/interview.h"
#include "reqgen/reqgen.h"
#include "reqgen_test_support.h"
#include "small_disk.h"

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

// The file is data only: writing it neither pauses nor takes a key (the
// program's spine drops the keys typed meanwhile).
TEST_F(RequestFile, WritingTakesNoKeyAndNoPause) {
  VirtualDevice dev;
  dev.type_at(0, "xyz");
  console::Session session(dev);
  reqgen::write_request_file(reqgen::RequestAnswers{});
  EXPECT_EQ(dev.total(console::PauseKind::Units), 0);
  EXPECT_EQ(dev.total(console::PauseKind::Milliseconds), 0);
  const std::optional<console::Key> key = console::poll_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, 'x');
}

// The rows that cannot be injected here, by the kind of refusal that would
// bring them.
TEST(FailureText, ByRefusalAndStep) {
  using console::FileProblem;
  using console::FileStep;
  struct Row {
    FileStep step;
    FileProblem problem;
    const char* text;
  };
  const Row rows[] = {
      {FileStep::Open, FileProblem::NoAccess, "Path/File access error"},
      {FileStep::Open, FileProblem::ReadOnly, "Permission denied"},
      {FileStep::Open, FileProblem::Busy, "Permission denied"},
      {FileStep::Lock, FileProblem::Locked, "Permission denied"},
      {FileStep::Open, FileProblem::TooManyFiles, "Too many files"},
      {FileStep::Open, FileProblem::DiskFull, "Too many files"},
      {FileStep::Open, FileProblem::PathNotFound, "Path not found"},
      {FileStep::Open, FileProblem::DeviceFault, "Device I/O error"},
      {FileStep::Open, FileProblem::NoDevice, "Device unavailable"},
      {FileStep::Open, FileProblem::NoMedium, "Disk not ready"},
      {FileStep::Open, FileProblem::WrongMedium, "Disk-media error"},
      {FileStep::Open, FileProblem::Other, "Too many files"},
      {FileStep::Write, FileProblem::DiskFull, "Disk full"},
      {FileStep::Write, FileProblem::TooLarge, "Disk full"},
      {FileStep::Truncate, FileProblem::NoAccess, "Path/File access error"},
      {FileStep::Write, FileProblem::ReadOnly, "Permission denied"},
      // The drive's report of a failed write is a write fault; a failed
      // read of the directory while creating, or any other write error, is
      // some other device failure.
      {FileStep::Write, FileProblem::DeviceFault, "Device fault"},
      {FileStep::Write, FileProblem::Other, "Device I/O error"},
      {FileStep::Write, FileProblem::TooManyFiles, "Device I/O error"},
      {FileStep::Write, FileProblem::PathNotFound, "Device I/O error"},
      {FileStep::Close, FileProblem::DeviceFault, "Device fault"},
      {FileStep::Sync, FileProblem::DiskFull, "Disk full"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(reqgen::failure_text(r.step, r.problem), r.text)
        << "refusal " << static_cast<int>(r.problem) << " step " << static_cast<int>(r.step);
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

// An entry of that name that is no regular file is an existing file that
// may not be written to; none of them is waited on or written to.
TEST_F(RequestFileFailure, AnEntryOfThatNameThatIsNoRegularFile) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"a directory", [] { ASSERT_EQ(mkdir("vexLart.req", 0755), 0); }},
      {"a device", [] { ASSERT_EQ(symlink("/dev/full", "vexLart.req"), 0); }},
      {"a named pipe nobody reads", [] { ASSERT_EQ(mkfifo("vexLart.req", 0644), 0); }},
      {"a named pipe with a reader",
       [] {
         ASSERT_EQ(mkfifo("vexLart.req", 0644), 0);
         ASSERT_GE(open("vexLart.req", O_RDONLY | O_NONBLOCK | O_CLOEXEC), 0);  // held to the test's end
       }},
      {"a socket",
       [] {
         const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         ASSERT_GE(s, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, "vexLart.req");
         ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ASSERT_EQ(listen(s, 1), 0);
       }},
  };
  const std::string start_dir = dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = start_dir + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_EQ(chdir(sub.c_str()), 0);
    c.make();
    struct stat before {};
    ASSERT_EQ(lstat("vexLart.req", &before), 0);
    FailedRun r;
    run_to_failure(r);
    expect_report(r, "Path/File access error while creating vexLart.req");
    struct stat after {};
    ASSERT_EQ(lstat("vexLart.req", &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

// A write past the file-size limit (as `ulimit -f` sets it) stores what
// fits and fails: the disk is full. On the terminal the console ignores
// SIGXFSZ; so does the test, as the fault is the same.
TEST_F(RequestFileFailure, DiskFull) {
  constexpr rlim_t kLimit = 100;
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit low = old;
  low.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  FailedRun r;
  run_to_failure(r);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, old_handler);
  expect_report(r, "Disk full while writing vexLart.req");
  EXPECT_EQ(read_file("vexLart.req"), request_with_handle("Zed").substr(0, kLimit));
}

// Another program that holds the file locked is waited for a moment: when
// it lets go, the file is written whole; while it holds on, the file is
// left as it was and the run reports a lock violation.
TEST_F(RequestFileFailure, AFileHeldLockedByAnotherProgram) {
  {
    SCOPED_TRACE("let go after 20 ms");
    const int held = open("vexLart.req", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(write(held, "another request, being written", 30), 30);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    VirtualDevice dev;
    dev.type_at(0, "k");
    type_answers(dev, plain_answers());
    dev.type_at(kInterviewEnd + 1'000'000, "k");
    int released = held;
    dev.on_frame([&](const console::Screen&, console::Micros now) {
      if (released >= 0 && now > kInterviewEnd + 20'000) {
        close(std::exchange(released, -1));
      }
    });
    int status = -1;
    {
      console::Session session(dev);
      status = reqgen::run();
    }
    if (released >= 0) close(released);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("vexLart.req"), request_with_handle("Zed"));
  }
  {
    SCOPED_TRACE("held on");
    const int held = open("vexLart.req", O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(write(held, "another request", 15), 15);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    FailedRun r;
    run_to_failure(r);
    close(held);
    EXPECT_EQ(r.status, 255);
    const std::string report = "Permission denied while creating vexLart.req";
    EXPECT_EQ(row_text(r.screen, 2), report + std::string(80 - report.size(), ' '));
    EXPECT_EQ(read_file("vexLart.req"), "another request");
  }
}

// A full disk and a folder that cannot be written, each on a small file
// system of its own: the report on the screen, and one line for the
// sysop's log on standard error.
TEST_F(RequestFileFailure, AFullDiskAndAReadOnlyFolder) {
  struct Case {
    test_support::SmallDisk::Kind kind;
    const char* report;
    const char* log;
  };
  const Case cases[] = {
      {test_support::SmallDisk::Kind::Full, "Disk full while writing vexLart.req",
       "reqgen: cannot write vexLart.req: write: No space left on device\n"},
      {test_support::SmallDisk::Kind::ReadOnly, "Permission denied while creating vexLart.req",
       "reqgen: cannot write vexLart.req: open: Read-only file system\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    SMALL_DISK_OR_SKIP(disk, c.kind);
    ASSERT_EQ(chdir(disk->path().c_str()), 0);
    FailedRun r;
    testing::internal::CaptureStderr();
    run_to_failure(r);
    console::write_held_log_lines();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string file = read_file("vexLart.req");
    ASSERT_EQ(chdir(dir().c_str()), 0);
    expect_report(r, c.report);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(file, "");
  }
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
