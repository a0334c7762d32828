// A scratch folder on a small file system of its own, to see what the
// programs do on a full disk or in a folder that cannot be written: a tmpfs
// mounted in a mount namespace that the test process enters for itself
// (with a user namespace of its own when it is not root), so that nothing
// is mounted outside the test and every mount goes with the process.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

class SmallDisk {
 public:
  enum class Kind { Full, ReadOnly };
  // A fresh tmpfs of a few pages on a new folder in the temporary folder:
  // Full, with every page taken by a filler file (a new file can still be
  // made, but not one byte stored in it); ReadOnly, empty and mounted
  // read-only. Nothing when this process may not mount: `why` says why.
  static std::optional<SmallDisk> make(Kind kind, std::string& why);
  ~SmallDisk();
  SmallDisk(SmallDisk&& other) noexcept;
  SmallDisk& operator=(SmallDisk&&) = delete;
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The name of the filler file in a Full disk.
  static constexpr const char* kFiller = ".filler";

 private:
  explicit SmallDisk(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// The test is skipped when no small disk can be had and the tests are not
// run by CI (CI=true), where it must be had; there it fails.
#define SMALL_DISK_OR_SKIP(var, kind)                                                  \
  std::string var##_why;                                                               \
  std::optional<test_support::SmallDisk> var = test_support::SmallDisk::make(kind, var##_why); \
  if (!var) {                                                                          \
    if (std::getenv("CI") != nullptr) FAIL() << "no small disk: " << var##_why;        \
    GTEST_SKIP() << "no small disk: " << var##_why;                                    \
  }

}  // namespace test_support
