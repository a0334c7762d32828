// The durable file's answers: true when a call was done, false with the
// FileError of what it could not do, for each kind of name it may be given.
#include "console/durable_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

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

}  // namespace
