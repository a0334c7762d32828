// The durable file on Windows: what it refuses to write into, its lock
// against a second run, and its sync and name checks, on real names.
#include "console/durable_file.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <string>

#include "scratch_dir.h"

namespace {

using console::DurableFile;
using console::FileOutcome;
using console::FileStep;

TEST(WindowsDurableFile, OpenRefusesWhatIsNoRegularFile) {
  const test_support::ScratchDir dir("durable");
  const std::string base = dir.path().string();
  ASSERT_TRUE(::CreateDirectoryW((dir.path() / "folder").c_str(), nullptr));
  const std::wstring pipe_name = L"\\\\.\\pipe\\vexl-durable-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    std::string path;
    int error;  // the errno the refusal carries
    bool not_a_file;
  };
  const Case cases[] = {
      {"a directory", base + "\\folder", EISDIR, true},
      {"the null device", "NUL", 0, true},
      {"a named pipe", "\\\\.\\pipe\\vexl-durable-" + std::to_string(::GetCurrentProcessId()), 0, true},
      {"a folder that is not there", base + "\\gone\\file", ENOENT, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DurableFile file;
    const FileOutcome opened = file.open(c.path.c_str());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.why().step, FileStep::Open);
    EXPECT_EQ(opened.why().error, c.error);
    EXPECT_EQ(opened.why().not_a_file, c.not_a_file);
    EXPECT_FALSE(file.is_open());
  }
  ::CloseHandle(pipe);
}

TEST(WindowsDurableFile, ASecondHolderFindsItLockedAndTheTextStaysReadable) {
  const test_support::ScratchDir dir("durable");
  const std::string path = (dir.path() / "VEXL.APP").string();
  DurableFile first, second;
  ASSERT_TRUE(first.open(path.c_str()));
  ASSERT_TRUE(first.try_lock());
  ASSERT_TRUE(first.write_all("answer\r\n"));
  ASSERT_TRUE(first.sync());
  ASSERT_TRUE(second.open(path.c_str()));
  EXPECT_FALSE(second.try_lock());
  EXPECT_EQ(dir.read("VEXL.APP"), "answer\r\n");
  EXPECT_EQ(second.size(), 8);
  ASSERT_TRUE(first.close());
  EXPECT_TRUE(second.try_lock());
}

TEST(WindowsDurableFile, AWholeWriteUnderAUtf8NameAndItsNameFollowed) {
  const test_support::ScratchDir dir("durable");
  const std::string name = "Ab\xC3\xA9_x_rip.app";  // "Abé_x_rip.app"
  const std::string path = dir.path().string() + "\\" + name;
  DurableFile file;
  ASSERT_TRUE(file.open(path.c_str()));
  EXPECT_TRUE(file.try_lock());
  ASSERT_TRUE(file.write_all("stale"));
  EXPECT_TRUE(file.truncate());
  EXPECT_TRUE(file.write_all("first\r\n"));
  EXPECT_TRUE(file.write_all("second\r\n"));
  EXPECT_TRUE(file.sync());
  EXPECT_TRUE(file.is_named(path.c_str(), DurableFile::Links::Follow));
  const std::wstring moved = (dir.path() / L"moved.app").wstring();
  ASSERT_TRUE(::MoveFileExW((dir.path() / L"Ab\u00E9_x_rip.app").c_str(), moved.c_str(), 0));
  EXPECT_FALSE(file.is_named(path.c_str(), DurableFile::Links::Ignore));
  EXPECT_TRUE(file.is_named((dir.path() / "moved.app").string().c_str(), DurableFile::Links::Ignore));
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());
  EXPECT_EQ(dir.read("moved.app"), "first\r\nsecond\r\n");
}

}  // namespace
