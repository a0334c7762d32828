// A file that a program writes its answers to: opened without ever waiting,
// only when it is a regular file, locked against a second run, written in
// whole, and synced to the disk. Both programs write their one output file
// through it and report what it could not do in their own way; what else
// they ask of the file system (a rename that never replaces, the names in
// a folder) is here too, so that neither makes a system call of its own.
//
// Stops: a stop interrupts a blocking call (EINTR). Every call here
// that is interrupted ends the program with console::Stopped, as a wait
// would, when a stop has arrived, and is made again otherwise; a file told
// `finish_through_stops()` (the stop's own clean-up, which writes what it
// can before the program ends) makes it again in either case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"

namespace console {

// The call that could not be made.
enum class FileStep { Open, Lock, Truncate, Write, Sync, Close, Rename };

// The kind of refusal a call met, in words the same on every system (the
// system's own code stays in FileError::error, for the log).
enum class FileProblem {
  Other,
  NoAccess,      // no permission (or a directory in the way)
  ReadOnly,      // a read-only file system, a write-protected disk
  Busy,          // held by another program
  Locked,        // a lock another holds, for longer than was waited
  TooManyFiles,  // this process's or the system's
  DiskFull,      // no room left, or the quota used up
  TooLarge,      // the file may grow no larger
  PathNotFound,  // the folder has gone, or the name is too long
  NoMedium,      // no disk in the drive
  WrongMedium,
  NoDevice,      // the device is not there
  DeviceFault,   // the drive reports a failed read or write
  Exists,        // the name is taken
};

// What a file operation could not do: the step, and the errno of its call.
// `not_a_file`: the name holds something other than a regular file (a
// directory, a named pipe, a device), and nothing was written to it.
struct FileError {
  FileStep step = FileStep::Open;
  int error = 0;
  bool not_a_file = false;
  // The error of `step` that `problem` stands for, with the system's code
  // for it.
  static FileError of(FileStep step, FileProblem problem);
  // The kind of refusal that `error` is.
  FileProblem problem() const;
  // The system's words for it, e.g. "No space left on device".
  std::string reason() const;
  // The call and the reason, e.g. "write: No space left on device".
  std::string describe() const;
};

// Each operation's answer: done (true), or the FileError of what it could
// not do (false).
using FileOutcome = Outcome<void, FileError>;

class DurableFile {
 public:
  DurableFile() = default;
  ~DurableFile();
  DurableFile(DurableFile&& other) noexcept;
  DurableFile& operator=(DurableFile&& other) noexcept;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  // Opens `name` for writing, creating it with ordinary permissions (0666
  // less the umask), without cutting it and without ever waiting: a named
  // pipe fails at once whether it has a reader or not, as does anything but
  // a regular file (not_a_file). An open file is closed first.
  FileOutcome open(const char* name);
  // An exclusive advisory lock, taken without waiting. False only when
  // another holder has it; a file system without locks lets it be taken.
  bool try_lock();
  // Cuts the file to length 0.
  FileOutcome truncate();
  // Writes all of `bytes` at the file's offset, which is its end as both
  // programs use it: written only after open(), or after a truncate() that
  // came before any write. A write that stores nothing and gives no error is
  // a full disk (ENOSPC).
  FileOutcome write_all(std::string_view bytes);
  // Puts everything written on the disk (fdatasync). A file system that
  // cannot sync (EINVAL, EROFS) has stored what it could: that is no error.
  FileOutcome sync();
  // Closes the file, which gives up the lock. Closing a closed file is no error.
  FileOutcome close();

  // Interrupted calls are made again even after a stop (see above).
  void finish_through_stops() { through_stops_ = true; }

  bool is_open() const { return fd_ >= 0; }
  // Whether `name` still names this file (the same device and inode),
  // rather than another file put there since, or nothing; through a
  // symbolic link, or only as the entry itself.
  enum class Links { Follow, Ignore };
  bool is_named(const char* name, Links links) const;
  // The file's length now; 0 when it cannot be told.
  std::int64_t size() const;

 private:
  // After an interrupted call: ends the program if a stop has arrived.
  void after_interrupt() const;
  int fd_ = -1;
  bool through_stops_ = false;
};

// The read half: a file a program reads through (a screen file), closed
// when it goes. A stop ends every wait here (a named pipe's for its
// writer, a read of a file without end) and the program, with
// console::Stopped.
class ReadFile {
 public:
  // Opens `name` for reading; is_open() says whether it could be.
  explicit ReadFile(const std::string& name);
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Up to `size` bytes into `buffer`; 0 at the end or on an error.
  std::size_t read(char* buffer, std::size_t size);
  // The last `size` bytes of a regular file, read without moving on from
  // where read() stands; fewer when the file is shorter, none when it is
  // not a regular file or cannot be read.
  std::string last_bytes(std::size_t size) const;

 private:
  int fd_;
};

// Renames `from` to `to` unless `to` exists (then Exists), with no moment
// in which another file of that name could be replaced. Where the file
// system has no such rename, a hard link (which never replaces either) and
// the removal of the old name do the same.
FileOutcome rename_without_replacing(const char* from, const char* to);

// The names in the directory `path`, "." and ".." left out; none when it
// cannot be read.
std::vector<std::string> directory_names(const char* path = ".");

// Whether this process may make and remove files in the directory `path`.
bool directory_is_writable(const char* path = ".");

// Puts the entries of the directory `path` (a new file, a rename) on the
// disk. What cannot be synced is left as it is: the entries stand in the
// directory either way.
void sync_directory(const char* path = ".");

}  // namespace console
