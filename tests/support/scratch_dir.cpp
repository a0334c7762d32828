// Scratch folders and whole files for the tests.
#include "scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace test_support {

ScratchDir::ScratchDir(const std::string& stem) {
#ifdef _WIN32
  // No mkdtemp: a random name, made only if it is not there yet.
  std::random_device random;
  // An empty path_ means nothing has been made yet, so the loop ends at the first success or after
  // 100 tries.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(random()));
    // create_directory returns false for a directory that already exists, so one left by another
    // run is never adopted and later deleted.
    if (std::filesystem::create_directory(candidate)) path_ = candidate;
  }
  if (path_.empty()) throw std::runtime_error("no scratch directory");
#else
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string ending in
  // them.
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::read(const std::string& name) const { return read_file(path_ / name); }

ScratchWorkingDir::ScratchWorkingDir(const std::string& stem) : old_(std::filesystem::current_path()), dir_(stem) {
  // If this throws, dir_ is already built and still removes its directory.
  std::filesystem::current_path(dir_.path());
}

ScratchWorkingDir::~ScratchWorkingDir() {
  // A test that cannot go back would run every later one in a removed folder.
  std::error_code failed;
  std::filesystem::current_path(old_, failed);
  if (failed) std::abort();
}

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps CR LF pairs intact; a failed open yields no characters, hence "".
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Opening truncates, so earlier content is replaced.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> directory_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  // Subdirectories are listed by name but not entered.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace test_support
