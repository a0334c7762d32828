// Scratch folders and whole files for the tests.
#include "scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "_XXXXXX")).string();
  // mkdtemp writes the real name over the six X's, so it needs the string's own buffer; path_ is
  // set only once the folder exists.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Given an error code, remove_all reports a failed removal here instead of throwing out of the
  // destructor, which would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::read(const std::string& name) const { return read_file(path_ / name); }

ScratchWorkingDir::ScratchWorkingDir(const std::string& stem) : old_(std::filesystem::current_path()), dir_(stem) {
  // After this throw the destructor does not run, but dir_ is already built and still removes its
  // folder.
  if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchWorkingDir::~ScratchWorkingDir() {
  // A test that cannot go back would run every later one in a removed folder.
  if (::chdir(old_.c_str()) != 0) std::abort();
}

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened yields no characters, hence "".
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> directory_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  // Bare names, sorted by the set; subfolders are named but not entered.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace test_support
