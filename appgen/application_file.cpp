// The application file: its stream, its name pieces and its final rename.
#include "appgen/application_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/console.h"
#include "console/cp437.h"

namespace appgen {
namespace {

constexpr const char* kWorkingName = "VEXL.APP";

// Renames `from` to `to` unless `to` exists, with no moment in which another
// file of that name could be replaced. Where the file system refuses the
// no-replace rename, a hard link (which never replaces either) and the
// removal of the old name do the same.
bool rename_without_replacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
#else
  constexpr unsigned kRenameNoReplace = 1;
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kRenameNoReplace) == 0) return true;
#endif
  // ENOTSUP is EOPNOTSUPP here.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (::link(from, to) != 0) return false;
  if (::unlink(from) == 0) return true;
  ::unlink(to);  // the old name stays; the new one goes again
  return false;
}

}  // namespace

// --- The stream -------------------------------------------------------------

ApplicationFile::~ApplicationFile() { close(); }

void ApplicationFile::open(const char* name) {
  close();
  buffer_.clear();
  buffer_.reserve(kBufferSize + 2);
  fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  failed_ = fd_ < 0;
}

void ApplicationFile::append(std::string_view text) {
  if (failed_ || fd_ < 0) return;
  for (char ch : text) {
    if (ch == '\n') buffer_ += '\r';
    buffer_ += ch;
    if (buffer_.size() >= kBufferSize) flush();
  }
}

void ApplicationFile::end_line() {
  append("\n");
  flush();
}

void ApplicationFile::flush() {
  if (!failed_ && fd_ >= 0) write_out(buffer_);
  buffer_.clear();
}

void ApplicationFile::close() {
  flush();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ApplicationFile::write_out(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// --- The program's pieces ---------------------------------------------------

void start_application_file(ProgramState& state) {
  state.file.open(kWorkingName);
  // A stop from outside still leaves every answer typed so far on disk.
  console::on_stop([&file = state.file] { file.close(); });
}

void make_handle_prefix(ProgramState& state, std::string_view handle) {
  HandlePrefix prefix;
  for (std::size_t i = 0; i < prefix.text.size(); ++i) {
    char ch = i < handle.size() ? handle[i] : '_';
    if (ch == ' ' || ch == '/' || ch == '\\' || ch == ':') ch = '_';
    prefix.text[i] = ch;
  }
  state.handle_prefix = prefix;
}

void set_position_code(ProgramState& state, std::string_view code) {
  PositionCode position;
  for (std::size_t i = 0; i < position.text.size() && i < code.size(); ++i) position.text[i] = code[i];
  state.position_code = position;
}

std::string final_name(const ProgramState& state) {
  // The base name has storage of its own, apart from the prefix.
  std::array<char, 8> base{};
  const HandlePrefix& prefix = state.handle_prefix;
  const PositionCode& code = state.position_code;
  auto out = base.begin();
  for (char ch : prefix.text) *out++ = ch;
  for (char ch : code.text) *out++ = ch;
  return std::string(base.begin(), base.end()) + ".app";
}

std::string host_file_name(std::string_view cp437_name) {
  std::string name;
  for (char ch : cp437_name) {
    const auto byte = static_cast<std::uint8_t>(ch);
    // 0xFF shows as a blank but is not one: it goes in as a no-break space.
    name += byte == 0xFF ? std::string("\xC2\xA0") : console::cp437::to_utf8(byte);
  }
  return name;
}

void finish_application_file(ProgramState& state) {
  state.file.close();
  const std::string target = host_file_name(final_name(state));
  // Only a file is renamed: a directory that happens to bear the working
  // name is not the application.
  struct stat info {};
  if (::lstat(kWorkingName, &info) != 0 || S_ISDIR(info.st_mode)) return;
  rename_without_replacing(kWorkingName, target.c_str());
}

}  // namespace appgen
