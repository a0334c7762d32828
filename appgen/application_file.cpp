// The application file: its stream, its name pieces and its final rename.
#include "appgen/application_file.h"

#include <dirent.h>
#include <fcntl.h>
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
// already in the directory, replacing nothing. The renamed entry reaches
// the disk with the directory's next sync, at the first answer.
bool back_up(const char* name) {
  unsigned long highest = 0;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) highest = std::max(highest, backup_number(entry->d_name, name));
    ::closedir(dir);
  }
  for (unsigned long n = highest + 1; n < highest + 100; ++n) {
    const std::string backup = std::string(name) + ".~" + std::to_string(n) + "~";
    if (rename_without_replacing(name, backup.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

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
  fault_.reset();
  entry_synced_ = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    if (const console::FileOutcome opened = file_.open(name); !opened) {
      fault_ = opened.why();
      return Start::Failed;
    }
    // A file given up unwritten: what its close says changes nothing.
    if (!file_.try_lock()) {
      (void)file_.close();
      return Start::InUse;
    }
    if (!file_.is_named(name, console::DurableFile::Links::Follow)) {
      (void)file_.close();
      continue;
    }
    if (file_.size() == 0) return Start::Open;
    const bool kept = back_up(name);
    const int error = errno;
    (void)file_.close();
    if (!kept) {
      fault_ = console::FileError{console::FileStep::Open, error, false};
      return Start::Failed;
    }
  }
  fault_ = console::FileError{console::FileStep::Open, EBUSY, false};
  return Start::Failed;
}

void ApplicationFile::append(std::string_view text) {
  if (fault_ || !file_.is_open()) return;
  for (char ch : text) {
    if (ch == '\n') buffer_ += '\r';
    buffer_ += ch;
    if (buffer_.size() >= kBufferSize) flush();
  }
}

void ApplicationFile::end_line() {
  append("\n");
  flush();
  throw_if_failed();
}

void ApplicationFile::commit() {
  flush();
  if (!fault_ && file_.is_open()) {
    keep_fault(file_.sync());
    // The file's own entry (and a backup's) stands on the disk with the
    // first answer.
    if (!fault_ && !entry_synced_) {
      console::sync_directory();
      entry_synced_ = true;
    }
  }
  throw_if_failed();
}

bool ApplicationFile::holds(const char* name) const {
  return file_.is_named(name, console::DurableFile::Links::Ignore);
}

void ApplicationFile::flush() {
  if (!fault_ && file_.is_open()) keep_fault(file_.write_all(buffer_));
  buffer_.clear();
}

void ApplicationFile::close() {
  flush();
  (void)file_.close();
}

void ApplicationFile::keep_fault(const console::FileOutcome& result) {
  if (!result && !fault_) fault_ = result.why();
}

void ApplicationFile::throw_if_failed() const {
  if (fault_) throw CannotSave{*fault_};
}

// --- The program's pieces ---------------------------------------------------

ApplicationFile::Start start_application_file(ProgramState& state) {
  const ApplicationFile::Start start = state.file.open(kWorkingName);
  if (start != ApplicationFile::Start::Open) return start;
  // A stop from outside still leaves every answer typed so far on disk.
  console::on_stop([&file = state.file] {
    file.finish_through_stops();
    file.close();
  });
  return start;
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
    console::sync_directory();
  file.close();
}

}  // namespace appgen
