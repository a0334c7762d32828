// The application file: the one output stream of appgen, the two pieces of
// its final name, and the close-and-rename at the end.
//
// The stream is opened on "VEXL.APP" at start-up and takes every answer the
// moment it is typed. It is a text stream: every LF written is stored as
// CR LF. Text is written out at each end_line and when the buffer fills,
// and at each answer's Enter it is written out and synced to the disk, so
// that no kill, crash or power cut loses an answer already ended. The new
// file's directory entry is synced with the first answer, not at start-up,
// so that the first screen is not kept waiting for the disk.
//
// The run holds an advisory lock (flock) on the file from start-up to the
// end, so that a second run in the same folder finds it taken and keeps
// off. A "VEXL.APP" that holds data at start-up (an earlier application
// whose final name was taken, a run that was killed) is first kept under
// the next free numbered backup name, "VEXL.APP.~1~", "VEXL.APP.~2~" ...;
// an empty one is simply used. Only a regular file is written: a named
// pipe, a device or a directory of that name cannot be opened.
//
// A stream that cannot be opened, written or synced keeps what went wrong
// and writes nothing more; its next end_line or commit throws CannotSave,
// so that the applicant is told before typing anything more.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "appgen/application_format.h"
#include "console/durable_file.h"

namespace appgen {

// What ends a run whose answers cannot be saved.
struct CannotSave {
  console::FileError error;
};

class ApplicationFile {
 public:
  ApplicationFile() = default;
  ~ApplicationFile();
  ApplicationFile(const ApplicationFile&) = delete;
  ApplicationFile& operator=(const ApplicationFile&) = delete;

  enum class Start { Open, Failed, InUse };
  // Takes `name` in the current directory for this run: a fresh, empty,
  // locked regular file, an earlier file with data kept under a backup
  // name first. InUse: another run holds it, and nothing was touched.
  // Failed: fault() says why.
  Start open(const char* name);
  // CP437 text at the end of the file; each LF stored as CR LF.
  void append(std::string_view text);
  // One line end, then everything written so far is written out. Throws
  // CannotSave when the stream has failed.
  void end_line();
  // Everything written so far is written out and synced to the disk (with
  // the directory entry, the first time). Throws CannotSave when the stream
  // has failed.
  void commit();
  // Writes out the buffer.
  void flush();
  // Writes out the buffer and closes the file, which gives up the lock.
  // Nothing is appended.
  void close();
  // The stop's own clean-up: everything written so far written out, its
  // interrupted writes made again even after the stop, and the file
  // closed.
  void keep_on_stop();
  // Whether `name` still names the file this stream holds.
  bool holds(const char* name) const;

  // What the stream could not do, once it has failed.
  const std::optional<console::FileError>& fault() const { return fault_; }

 private:
  static constexpr std::size_t kBufferSize = 4096;
  // Keeps the first thing the file could not do.
  void keep_fault(const console::FileOutcome& result);
  void throw_if_failed() const;
  console::DurableFile file_;
  // The stream's own sticky state, not an answer: once set, nothing more is
  // written, and every later commit reports it.
  std::optional<console::FileError> fault_;
  bool entry_synced_ = false;
  std::string buffer_;
};

// The first five characters of the handle, as the final name carries them.
struct HandlePrefix {
  std::array<char, 5> text{'_', '_', '_', '_', '_'};
};

// Three lower-case letters naming the chosen position.
struct PositionCode {
  std::array<char, 3> text{'p', 'o', 's'};
};

// appgen's whole state: the stream and the two name pieces. run() makes one
// and hands it to each screen that writes the file or fixes a name piece.
struct ProgramState {
  ApplicationFile file;
  HandlePrefix handle_prefix;
  PositionCode position_code;
};

// Start-up: the stream opened on "VEXL.APP". InUse when another run holds
// it: then nothing was opened and this run must stop; Failed when it
// cannot be made (state.file.fault() says why).
ApplicationFile::Start start_application_file(ProgramState& state);
// The handle's first five characters, '_' filling up a shorter handle;
// blanks and the characters a file system may refuse in a name (/ \ : < >
// " | ? *) made '_'.
void make_handle_prefix(ProgramState& state, std::string_view handle);
// `code` is one of the ten three-letter position codes.
void set_position_code(ProgramState& state, std::string_view code);
// HandlePrefix + PositionCode + ".app" as CP437 text (twelve characters).
std::string final_name(const ProgramState& state);
// The same name as the host file system holds it: each CP437 byte as the
// UTF-8 of its glyph, so that no control byte ever reaches a file name.
std::string host_file_name(std::string_view cp437_name);
// Renames "VEXL.APP" to its final name, never replacing a file of that
// name, while the lock is still held, then closes the stream. Only the
// file this run holds is renamed. A failure of the rename leaves
// "VEXL.APP" as it is; one of the last write or sync throws CannotSave.
void finish_application_file(ProgramState& state);

}  // namespace appgen
