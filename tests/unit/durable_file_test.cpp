// The durable file's answers: true when a call was done, false with the
// FileError of what it could not do, for each kind of name it may be given.
#include "console/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

using console::DurableFile;
using console::FileOutcome;
using console::FileStep;

TEST(DurableFile, OpenAnswersFalseWithWhatItCouldNotDo) {
  const test_support::ScratchDir dir("durable");
  const std::string base = dir.path().string();
  ASSERT_EQ(::mkdir((base + "/folder").c_str(), 0777), 0);
  ASSERT_EQ(::mkfifo((base + "/pipe").c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;  // the errno the refusal carries
    bool not_a_file;
  };
  const Case cases[] = {
      {"a directory", base + "/folder", EISDIR, true},
      {"a named pipe with no reader, at once", base + "/pipe", ENXIO, true},
      {"a folder that is not there", base + "/gone/file", ENOENT, false},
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
}

// Each errno by the kind of refusal the programs report it as, and back.
TEST(FileError, TheSystemsCodesByKindOfRefusal) {
  using console::FileError;
  using console::FileProblem;
  const struct {
    int error;
    FileProblem problem;
  } rows[] = {
      {EACCES, FileProblem::NoAccess},      {EPERM, FileProblem::NoAccess},        {EISDIR, FileProblem::NoAccess},
      {EROFS, FileProblem::ReadOnly},       {ETXTBSY, FileProblem::Busy},          {EBUSY, FileProblem::Busy},
      {EAGAIN, FileProblem::Locked},        {EMFILE, FileProblem::TooManyFiles},   {ENFILE, FileProblem::TooManyFiles},
      {ENOSPC, FileProblem::DiskFull},      {EDQUOT, FileProblem::DiskFull},       {EFBIG, FileProblem::TooLarge},
      {ENOENT, FileProblem::PathNotFound},  {ENOTDIR, FileProblem::PathNotFound},  {ELOOP, FileProblem::PathNotFound},
      {ENAMETOOLONG, FileProblem::PathNotFound}, {ENOMEDIUM, FileProblem::NoMedium}, {EMEDIUMTYPE, FileProblem::WrongMedium},
      {ENXIO, FileProblem::NoDevice},       {ENODEV, FileProblem::NoDevice},       {EIO, FileProblem::DeviceFault},
      {EEXIST, FileProblem::Exists},        {EINVAL, FileProblem::Other},          {0, FileProblem::Other},
  };
  for (const auto& r : rows) EXPECT_EQ((FileError{FileStep::Write, r.error, false}.problem()), r.problem) << r.error;
  // What a program reports without a call of its own: the lock another
  // holds, the file that keeps being taken away.
  EXPECT_EQ(FileError::of(FileStep::Lock, FileProblem::Locked).describe(), "lock: Resource temporarily unavailable");
  EXPECT_EQ(FileError::of(FileStep::Open, FileProblem::Busy).describe(), "open: Device or resource busy");
}

TEST(DurableFile, EveryStepOfAWholeWriteAnswersTrue) {
  const test_support::ScratchDir dir("durable");
  const std::string path = (dir.path() / "answers").string();
  DurableFile file;
  const FileOutcome opened = file.open(path.c_str());
  ASSERT_TRUE(opened) << opened.why().describe();
  EXPECT_TRUE(file.try_lock());
  const FileOutcome cut = file.truncate();
  EXPECT_TRUE(cut) << cut.why().describe();
  const FileOutcome written = file.write_all("first\r\n");
  EXPECT_TRUE(written) << written.why().describe();
  EXPECT_TRUE(file.write_all("second\r\n"));
  EXPECT_TRUE(file.sync());
  EXPECT_TRUE(file.close());
  EXPECT_TRUE(file.close());  // a closed file closes again without error
  EXPECT_EQ(dir.read("answers"), "first\r\nsecond\r\n");
}

// The rename never replaces: a taken name answers Exists and both files
// stand as they were; a free one takes the file, and the folder's names
// say so.
TEST(DurableFile, TheRenameNeverReplacesAndTheFolderListsWhatItHolds) {
  const test_support::ScratchDir dir("durable");
  const std::string base = dir.path().string() + "/";
  test_support::write_file(dir.path() / "first", "one");
  test_support::write_file(dir.path() / "taken", "two");
  const FileOutcome refused = console::rename_without_replacing((base + "first").c_str(), (base + "taken").c_str());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.why().step, FileStep::Rename);
  EXPECT_EQ(refused.why().problem(), console::FileProblem::Exists);
  EXPECT_EQ(dir.read("first"), "one");
  EXPECT_EQ(dir.read("taken"), "two");
  EXPECT_TRUE(console::rename_without_replacing((base + "first").c_str(), (base + "free").c_str()));
  std::vector<std::string> names = console::directory_names(dir.path().c_str());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"free", "taken"}));
  EXPECT_EQ(dir.read("free"), "one");
  EXPECT_TRUE(console::directory_names((base + "gone").c_str()).empty());
}

}  // namespace
