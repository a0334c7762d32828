// The application file: its stream, its name pieces and its final rename.
#include "appgen/application_file.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "console/cp437.h"

namespace appgen {
namespace {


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
console::FileOutcome back_up(const char* name) {
  unsigned long highest = 0;
  for (const std::string& entry : console::directory_names()) highest = std::max(highest, backup_number(entry, name));
  console::FileOutcome renamed = console::FileOutcome::failure(console::FileError::of(console::FileStep::Rename, console::FileProblem::Exists));
  for (unsigned long n = highest + 1; n < highest + 100; ++n) {
    const std::string backup = std::string(name) + ".~" + std::to_string(n) + "~";
    renamed = console::rename_without_replacing(name, backup.c_str());
    if (renamed || renamed.why().problem() != console::FileProblem::Exists) return renamed;
  }
  return renamed;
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
    const console::FileOutcome kept = back_up(name);
    (void)file_.close();
    if (!kept) {
      fault_ = console::FileError{console::FileStep::Open, kept.why().error, false};
      return Start::Failed;
    }
  }
  fault_ = console::FileError::of(console::FileStep::Open, console::FileProblem::Busy);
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

void ApplicationFile::keep_on_stop() {
  file_.finish_through_stops();
  close();
}

void ApplicationFile::keep_fault(const console::FileOutcome& result) {
  if (!result && !fault_) fault_ = result.why();
}

void ApplicationFile::throw_if_failed() const {
  if (fault_) throw CannotSave{*fault_};
}

// --- The program's pieces ---------------------------------------------------

ApplicationFile::Start start_application_file(ProgramState& state) { return state.file.open(kWorkingName); }

// The characters that some file system refuses in a name, or reads as
// something else: the blank (and 0x00, which shows as one), the path
// separators, and what Windows refuses. Each becomes '_' on every system,
// so that an application gets the same name wherever it is made. (The
// other CP437 control bytes go into the name as their glyphs.)
constexpr std::string_view kUnsafeInName{" /\\:<>\"|?*\0", 11};

void make_handle_prefix(ProgramState& state, std::string_view handle) {
  HandlePrefix prefix;
  for (std::size_t i = 0; i < prefix.text.size(); ++i) {
    char ch = i < handle.size() ? handle[i] : '_';
    if (kUnsafeInName.find(ch) != std::string_view::npos) ch = '_';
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
      console::rename_without_replacing(kWorkingName, host_file_name(final_name(state)).c_str()))
    console::sync_directory();
  file.close();
}

}  // namespace appgen
