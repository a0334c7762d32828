// The application file: its stream, its name pieces and its final rename.
#include "appgen/application_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Puts the current directory's entries (a new file, a rename) on disk.
void sync_directory() {
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// The number N of a backup name `name`.~N~, or 0 for any other name.
unsigned long backup_number(std::string_view entry, std::string_view name) {
  if (entry.size() < name.size() + 4 || !entry.starts_with(name) || !entry.ends_with('~')) return 0;
  const std::string_view middle = entry.substr(name.size(), entry.size() - name.size() - 1);
  if (!middle.starts_with(".~") || middle.size() == 2) return 0;
  unsigned long n = 0;
  for (char ch : middle.substr(2)) {
    if (ch < '0' || ch > '9' || n > 1'000'000'000) return 0;
    n = n * 10 + static_cast<unsigned long>(ch - '0');
  }
  return n;
}

// Keeps `name` under the next numbered backup name, one past the highest
// already in the directory, replacing nothing.
bool back_up(const char* name) {
  unsigned long highest = 0;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) highest = std::max(highest, backup_number(entry->d_name, name));
    ::closedir(dir);
  }
  for (unsigned long n = highest + 1; n < highest + 100; ++n) {
    const std::string backup = std::string(name) + ".~" + std::to_string(n) + "~";
    if (rename_without_replacing(name, backup.c_str())) {
      sync_directory();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Opens `name` for writing without ever waiting: a named pipe with no
// reader fails at once, one with a reader is refused below.
int open_for_writing(const char* name) {
  for (;;) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) return fd;
    console::end_if_stopped();
  }
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// --- The stream -------------------------------------------------------------

ApplicationFile::~ApplicationFile() { close(); }

// The file is never truncated: it is taken only once it is locked, and one
// that holds data is renamed to a backup and a fresh one made. Each step
// looks again whether the name still names the locked file, since another
// run may have renamed it meanwhile.
ApplicationFile::Start ApplicationFile::open(const char* name) {
  close();
  buffer_.clear();
  buffer_.reserve(kBufferSize + 2);
  failed_ = true;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = open_for_writing(name);
    if (fd < 0) return Start::Failed;
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      return Start::Failed;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A file system without locks still gets its application written.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      return Start::InUse;
    }
    if (::stat(name, &named) != 0 || !same_file(named, held) || ::fstat(fd, &held) != 0) {
      ::close(fd);
      continue;
    }
    if (held.st_size == 0) {
      sync_directory();
      fd_ = fd;
      failed_ = false;
      return Start::Open;
    }
    const bool kept = back_up(name);
    ::close(fd);
    if (!kept) return Start::Failed;
  }
  return Start::Failed;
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

void ApplicationFile::commit() {
  flush();
  if (failed_ || fd_ < 0) return;
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    // A file system that cannot sync has stored what it could.
    if (errno != EINVAL && errno != EROFS) failed_ = true;
    return;
  }
}

bool ApplicationFile::holds(const char* name) const {
  struct stat held {}, named {};
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(name, &named) == 0 && same_file(held, named);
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

bool start_application_file(ProgramState& state) {
  if (state.file.open(kWorkingName) == ApplicationFile::Start::InUse) return false;
  // A stop from outside still leaves every answer typed so far on disk.
  console::on_stop([&file = state.file] { file.close(); });
  return true;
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
  ApplicationFile& file = state.file;
  file.commit();
  // Only the file this run holds is renamed, and while it is still held, so
  // that no other run can take the name between the close and the rename.
  // A directory, or another run's file, that bears the working name is not
  // this applicant's application.
  if (file.holds(kWorkingName) &&
      rename_without_replacing(kWorkingName, host_file_name(final_name(state)).c_str()))
    sync_directory();
  file.close();
}

}  // namespace appgen
