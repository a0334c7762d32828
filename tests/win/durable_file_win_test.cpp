// The durable file on Windows: what it refuses to write into, its lock
// against a second run, its sync and name checks, the rename that never
// replaces and a folder's names, on real names.
#include "console/durable_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using console::DurableFile;
using console::FileError;
using console::FileOutcome;
using console::FileProblem;
using console::FileStep;

// Each case must fail in the open step itself and leave the object closed. The refusal carries two
// answers that are checked apart: the kind of problem, and whether the path led to something that
// is no regular file.
TEST(WindowsDurableFile, OpenRefusesWhatIsNoRegularFile) {
  const test_support::ScratchDir dir("durable");
  const std::string base = dir.path().string();
  ASSERT_TRUE(::CreateDirectoryW((dir.path() / "folder").c_str(), nullptr));
  // The process id keeps two test runs at the same time from meeting on one pipe name. The table
  // below builds the same name again in narrow characters, so the two must be changed together.
  const std::wstring pipe_name = L"\\\\.\\pipe\\vexl-durable-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    std::string path;
    FileProblem problem;  // the kind of refusal
    // True where something is there but is of the wrong kind, false where the path leads nowhere.
    // The problem alone does not tell: the directory comes back as NoAccess, yet has this set.
    bool not_a_file;
  };
  const Case cases[] = {
      {"a directory", base + "\\folder", FileProblem::NoAccess, true},
      {"the null device", "NUL", FileProblem::Other, true},
      {"a named pipe", "\\\\.\\pipe\\vexl-durable-" + std::to_string(::GetCurrentProcessId()), FileProblem::Other, true},
      {"a folder that is not there", base + "\\gone\\file", FileProblem::PathNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DurableFile file;
    const FileOutcome opened = file.open(c.path.c_str());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.why().step, FileStep::Open);
    EXPECT_EQ(opened.why().problem(), c.problem);
    EXPECT_EQ(opened.why().not_a_file, c.not_a_file);
    EXPECT_FALSE(file.is_open());
  }
  ::CloseHandle(pipe);
}

// Two objects in one process stand in for two runs, so the lock has to belong to the open file and
// not to the process.
TEST(WindowsDurableFile, ASecondHolderFindsItLockedAndTheTextStaysReadable) {
  const test_support::ScratchDir dir("durable");
  const std::string path = (dir.path() / "VEXL.APP").string();
  DurableFile first, second;
  ASSERT_TRUE(first.open(path.c_str()));
  ASSERT_TRUE(first.try_lock());
  ASSERT_TRUE(first.write_all("answer\r\n"));
  ASSERT_TRUE(first.sync());
  // Opening succeeds while the other holds the lock; only try_lock tells that the file is taken.
  ASSERT_TRUE(second.open(path.c_str()));
  EXPECT_FALSE(second.try_lock());
  // This reads through a further handle while the lock is held. Windows enforces byte-range locks
  // against reads too, so the lock must not cover the text.
  EXPECT_EQ(dir.read("VEXL.APP"), "answer\r\n");
  EXPECT_EQ(second.size(), 8);
  // Closing gives up the lock, and the second object gets it without opening the file again.
  ASSERT_TRUE(first.close());
  EXPECT_TRUE(second.try_lock());
}

TEST(WindowsDurableFile, AWholeWriteUnderAUtf8NameAndItsNameFollowed) {
  const test_support::ScratchDir dir("durable");
  const std::string name = "Ab\xC3\xA9_x_rip.app";  // "Abé_x_rip.app"
  // The name's UTF-8 bytes are joined on as they are. Passing them through a filesystem path would
  // read them in the system's narrow code page.
  const std::string path = dir.path().string() + "\\" + name;
  DurableFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_TRUE(file.try_lock());
  ASSERT_TRUE(file.write_all("stale"));
  // Besides emptying the file, this has to leave the next write at offset 0. Were the position
  // still 5, after "stale", the text read at the end would start with five zero bytes.
  EXPECT_TRUE(file.truncate());
  EXPECT_TRUE(file.write_all("first\r\n"));
  EXPECT_TRUE(file.write_all("second\r\n"));
  EXPECT_TRUE(file.sync());
  EXPECT_TRUE(file.is_named(path.c_str(), DurableFile::Links::Follow));
  const std::wstring moved = (dir.path() / L"moved.app").wstring();
  // The file is renamed while still open, which Windows allows only if the handle shares delete
  // access. Finding it under the wide name also shows that the bytes C3 A9 were taken as U+00E9.
  ASSERT_TRUE(::MoveFileExW((dir.path() / L"Ab\u00E9_x_rip.app").c_str(), moved.c_str(), 0));
  EXPECT_FALSE(file.is_named(path.c_str(), DurableFile::Links::Ignore));
  EXPECT_TRUE(file.is_named((dir.path() / "moved.app").string().c_str(), DurableFile::Links::Ignore));
  EXPECT_TRUE(file.close());
  // Closing a file already closed counts as success.
  EXPECT_TRUE(file.close());
  EXPECT_EQ(dir.read("moved.app"), "first\r\nsecond\r\n");
}

// The rename that never replaces: a free name takes the file, a taken one
// is refused as taken and leaves both files as they were.
TEST(WindowsDurableFile, ARenameNeverReplaces) {
  const test_support::ScratchDir dir("durable");
  const std::string base = dir.path().string() + "\\";
  struct Case {
    const char* name;
    bool taken;
  };
  for (const Case& c : {Case{"a free name", false}, Case{"a taken name", true}}) {
    SCOPED_TRACE(c.name);
    // The second pass finds the first one's to.app here and must start without it. In the first
    // pass there is nothing to remove, which is no error.
    std::filesystem::remove(dir.path() / "to.app");
    test_support::write_file(dir.path() / "from.app", "mine");
    if (c.taken) test_support::write_file(dir.path() / "to.app", "theirs");
    const FileOutcome renamed = console::rename_without_replacing((base + "from.app").c_str(), (base + "to.app").c_str());
    EXPECT_EQ(static_cast<bool>(renamed), !c.taken);
    if (c.taken) {
      EXPECT_EQ(renamed.why().step, FileStep::Rename);
      EXPECT_EQ(renamed.why().problem(), FileProblem::Exists);
      EXPECT_EQ(dir.read("from.app"), "mine");
    }
    EXPECT_EQ(dir.read("to.app"), c.taken ? "theirs" : "mine");
  }
}

TEST(WindowsDurableFile, AFoldersNamesAreUtf8AndItsWritabilityIsTold) {
  const test_support::ScratchDir dir("durable");
  test_support::write_file(dir.path() / L"Ab\u00E9.app", "");
  test_support::write_file(dir.path() / "VEXL.APP", "");
  std::vector<std::string> names = console::directory_names(dir.path().string().c_str());
  // The order in which a folder lists its names is not promised, so they are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ab\xC3\xA9.app", "VEXL.APP"}));
  // A folder that is not there gives an empty list, the same as a folder with nothing in it.
  EXPECT_TRUE(console::directory_names((dir.path() / "gone").string().c_str()).empty());
  EXPECT_TRUE(console::directory_is_writable(dir.path().string().c_str()));
  EXPECT_FALSE(console::directory_is_writable((dir.path() / "gone").string().c_str()));
  EXPECT_EQ(console::directory_names(dir.path().string().c_str()).size(), 2u);  // the probe is gone again
}

// Every kind of refusal has a system error that stands for it, and the
// system's words for it come without a line end.
TEST(WindowsDurableFile, EveryProblemHasASystemErrorAndWords) {
  // The list is kept by hand, so a new kind of problem is tested only once it is added here. Other
  // is not among them.
  const FileProblem problems[] = {FileProblem::NoAccess,  FileProblem::ReadOnly,     FileProblem::Busy,
                                  FileProblem::Locked,    FileProblem::TooManyFiles, FileProblem::DiskFull,
                                  FileProblem::TooLarge,  FileProblem::PathNotFound, FileProblem::NoMedium,
                                  FileProblem::WrongMedium, FileProblem::NoDevice,   FileProblem::DeviceFault,
                                  FileProblem::Exists};
  for (const FileProblem problem : problems) {
    SCOPED_TRACE(static_cast<int>(problem));
    const FileError error = FileError::of(FileStep::Write, problem);
    // The problem goes to a system error and back. If two kinds shared one error, one of them
    // would come back as the other and fail here.
    EXPECT_EQ(error.problem(), problem);
    const std::string words = error.reason();
    EXPECT_FALSE(words.empty());
    EXPECT_NE(words.back(), '\n');
    EXPECT_TRUE(error.describe().starts_with("write: ")) << error.describe();
  }
}

}  // namespace

namespace {

// The read half: a screen file read in pieces, its tail read without
// moving on, and what is no screen file (nothing, a device) not opened.
TEST(WindowsReadFile, ReadsInPiecesAndItsTailWithoutMovingOn) {
  const test_support::ScratchDir dir("read_file");
  test_support::write_file(dir.path() / "intro.ans", "0123456789SAUCE");
  console::ReadFile file((dir.path() / "intro.ans").string());
  ASSERT_TRUE(file.is_open());
  char buffer[4];
  ASSERT_EQ(file.read(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Four bytes have been read, so the position is 4. The tail comes from offsets 10 to 14 and must
  // leave that position alone, or the rest read below would not start at "4".
  EXPECT_EQ(file.last_bytes(5), "SAUCE");
  EXPECT_EQ(file.last_bytes(100), "0123456789SAUCE");  // a shorter file: all of it
  std::string rest;
  // The pieces are "4567", "89SA" and "UCE", then 0 ends the loop. Appending n bytes and not the
  // whole buffer matters for the last one, where the fourth byte is left over from the piece
  // before.
  for (std::size_t n; (n = file.read(buffer, sizeof buffer)) > 0;) rest.append(buffer, n);
  EXPECT_EQ(rest, "456789SAUCE");
  // NUL and CON name devices from within any folder, so they need no path in front.
  for (const std::string& name : {(dir.path() / "gone.ans").string(), std::string("NUL"), std::string("CON")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(console::ReadFile(name).is_open());
  }
}

}  // namespace
