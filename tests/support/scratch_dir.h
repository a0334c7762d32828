// Scratch folders and whole files for the tests: a fresh directory that goes
// with everything in it, the same made the working directory for a while,
// and a file's bytes read or written in one call.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace test_support {

// A fresh directory under the temporary folder, named after `stem`, removed
// with all it holds when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem = "test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The bytes of a file in it ("" when there is none).
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// A scratch directory made the working directory for the lifetime of the
// object; the old one comes back before the directory goes.
class ScratchWorkingDir {
 public:
  explicit ScratchWorkingDir(const std::string& stem = "test");
  ~ScratchWorkingDir();
  ScratchWorkingDir(const ScratchWorkingDir&) = delete;
  ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  std::filesystem::path old_;
  ScratchDir dir_;  // made after old_ is read, removed after the way back
};

// Each test of a fixture made from this starts in a directory of its own.
class InScratchDir : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  ScratchWorkingDir dir_;
};

// A file's bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The names in a directory.
std::set<std::string> directory_names(const std::filesystem::path& dir = ".");

}  // namespace test_support
