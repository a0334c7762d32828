// The durable file: POSIX calls, each failure kept with its errno.
#include "console/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/console.h"

namespace console {
namespace {

FileOutcome fault(FileStep step, int error) { return FileOutcome::failure(FileError{step, error, false}); }

// Inode numbers are unique only within one device, so both fields must match.
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Each errno a file call may meet, by the kind of refusal it is; the first
// of a kind is the one FileError::of gives it.
struct ProblemRow {
  int error;
  FileProblem problem;
};
constexpr ProblemRow kProblems[] = {
    {EACCES, FileProblem::NoAccess},
    {EPERM, FileProblem::NoAccess},
    {EISDIR, FileProblem::NoAccess},
    {EROFS, FileProblem::ReadOnly},
    {EBUSY, FileProblem::Busy},
    {ETXTBSY, FileProblem::Busy},
    {EAGAIN, FileProblem::Locked},
    {EMFILE, FileProblem::TooManyFiles},
    {ENFILE, FileProblem::TooManyFiles},
    {ENOSPC, FileProblem::DiskFull},
    {EDQUOT, FileProblem::DiskFull},
    {EFBIG, FileProblem::TooLarge},
    {ENOENT, FileProblem::PathNotFound},
    {ENOTDIR, FileProblem::PathNotFound},
    {ELOOP, FileProblem::PathNotFound},
    {ENAMETOOLONG, FileProblem::PathNotFound},
#ifdef ENOMEDIUM
    {ENOMEDIUM, FileProblem::NoMedium},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, FileProblem::WrongMedium},
#endif
    {ENXIO, FileProblem::NoDevice},
    {ENODEV, FileProblem::NoDevice},
    {EIO, FileProblem::DeviceFault},
    {EEXIST, FileProblem::Exists},
};

}  // namespace

// Takes the first row of the kind, so NoAccess gives EACCES and DiskFull gives ENOSPC. A kind
// without a row gives EINVAL, which has no row either, so problem() turns it back into Other.
FileError FileError::of(FileStep step, FileProblem problem) {
  for (const ProblemRow& row : kProblems)
    if (row.problem == problem) return FileError{step, row.error, false};
  return FileError{step, EINVAL, false};
}

FileProblem FileError::problem() const {
  for (const ProblemRow& row : kProblems)
    if (row.error == error) return row.problem;
  return FileProblem::Other;
}

std::string FileError::reason() const {
  if (not_a_file) return "not a regular file";
  return std::strerror(error);
}

std::string FileError::describe() const {
  // Indexed by the step's number: the names must stand in the order of FileStep, and a new step
  // needs its name here.
  static constexpr const char* kCalls[] = {"open", "lock", "truncate", "write", "sync", "close", "rename"};
  return std::string(kCalls[static_cast<int>(step)]) + ": " + reason();
}

// A close here has no one to answer to: a writer that needs to know closes
// the file itself first.
DurableFile::~DurableFile() { (void)close(); }

// The moved-from object is left with -1, so its destructor closes nothing and the descriptor has
// one owner.
DurableFile::DurableFile(DurableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), through_stops_(other.through_stops_) {}

DurableFile& DurableFile::operator=(DurableFile&& other) noexcept {
  // Without this test a self-assignment would close the very file it is meant to keep.
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    through_stops_ = other.through_stops_;
  }
  return *this;
}

// Called after each EINTR before the call is tried again: with through_stops_ set the retry simply
// follows, otherwise a stop gets its chance to end the program first.
void DurableFile::after_interrupt() const {
  if (!through_stops_) end_if_stopped();
}

FileOutcome DurableFile::open(const char* name) {
  (void)close();  // the file held before is given up whatever its close says
  int fd;
  for (;;) {
    // O_NONBLOCK keeps a named pipe without a reader from blocking the open; it is cleared again
    // once the file proves regular. There is no O_TRUNC, so old contents stay until truncate(),
    // and a caller can take the lock before destroying anything.
    fd = ::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR) break;
    after_interrupt();
  }
  struct stat info {};
  if (fd < 0) {
    // A named pipe with no reader, or a socket, refuses the open itself.
    const int error = errno;
    // This stat only finds out why the open failed, and errno was saved first because stat may
    // overwrite it. Directories are left to the EISDIR test below.
    if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      return FileOutcome::failure(FileError{FileStep::Open, error, true});
    return FileOutcome::failure(FileError{FileStep::Open, error, error == EISDIR});
  }
  // Some things that are not files open without complaint, a terminal or /dev/null for example. No
  // call failed then, so the error is 0 and not_a_file carries the reason.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileOutcome::failure(FileError{FileStep::Open, 0, true});
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Set only after every check, so a failed open leaves the object holding no file.
  fd_ = fd;
  return FileOutcome::done();
}

// False means just one thing: another open of the file holds the lock. The lock belongs to the
// open file, so it moves with the descriptor and goes when that is closed.
bool DurableFile::try_lock() {
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return true;  // no locks on this file system: go on
    after_interrupt();
  }
}

// ftruncate does not move the write offset: after earlier writes, the next one would start at the
// old offset and leave zeros before it.
FileOutcome DurableFile::truncate() {
  for (;;) {
    if (::ftruncate(fd_, 0) == 0) return FileOutcome::done();
    if (errno != EINTR) return fault(FileStep::Truncate, errno);
    after_interrupt();
  }
}

// A write may take only part: of 10 bytes it takes 4, the view shrinks to 6 and the loop goes on.
// After a failure, the bytes already taken stay in the file.
FileOutcome DurableFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      after_interrupt();
      continue;
    }
    if (n < 0) return fault(FileStep::Write, errno);
    // Nothing written and no errno: counted as a full disk, since trying again could loop for
    // ever.
    if (n == 0) return fault(FileStep::Write, ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return FileOutcome::done();
}

FileOutcome DurableFile::sync() {
  for (;;) {
    // EINVAL and EROFS mean that the descriptor cannot be synced at all, which counts as done.
    if (::fdatasync(fd_) == 0 || errno == EINVAL || errno == EROFS) return FileOutcome::done();
    if (errno != EINTR) return fault(FileStep::Sync, errno);
    after_interrupt();
  }
}

FileOutcome DurableFile::close() {
  if (fd_ < 0) return FileOutcome::done();
  // Given up before the call, so a second close() or the destructor cannot close a number that
  // another open has since been given.
  const int fd = std::exchange(fd_, -1);
  // After EINTR the descriptor is gone all the same (Linux): not made again.
  if (::close(fd) != 0 && errno != EINTR) return fault(FileStep::Close, errno);
  return FileOutcome::done();
}

// Tells whether the name still leads to the open file, or whether it was renamed or replaced
// meanwhile. Without Follow a symbolic link is compared as itself, so it does not match its
// target. Any failed lookup gives false.
bool DurableFile::is_named(const char* name, Links links) const {
  struct stat held {}, named {};
  const int found = links == Links::Follow ? ::stat(name, &named) : ::lstat(name, &named);
  return fd_ >= 0 && found == 0 && ::fstat(fd_, &held) == 0 && same_file(held, named);
}

// 0 also stands for no open file and for a failed fstat.
std::int64_t DurableFile::size() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// --- The read half ---------------------------------------------------------

namespace {

// A named pipe waits here for its writer; a stop ends that wait and the
// program.
int open_for_reading(const std::string& name) {
  for (;;) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
    end_if_stopped();
  }
}

}  // namespace

// A failed open is kept as -1: read() then gives 0 and last_bytes() an empty string.
ReadFile::ReadFile(const std::string& name) : fd_(open_for_reading(name)) {}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t ReadFile::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) {
      end_if_stopped();
      continue;
    }
    // End of file and a read error both come back as 0.
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

// pread leaves the position of read() alone. For the last 30 bytes of a 100-byte file the first
// offset is 70; if 10 bytes come, the next is 80.
std::string ReadFile::last_bytes(std::size_t size) const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto file_size = static_cast<std::size_t>(st.st_size);
  std::string bytes(std::min(size, file_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto offset = static_cast<off_t>(file_size - bytes.size() + done);
    const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, offset);
    if (n < 0 && errno == EINTR) continue;
    // The file shrank or failed meanwhile: nothing is returned rather than a tail padded with zero
    // bytes.
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// --- The folder --------------------------------------------------------------

FileOutcome rename_without_replacing(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  // The kernel tests for the target and renames in one step; an existing `to` fails with EEXIST.
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return FileOutcome::done();
#else
  constexpr unsigned kRenameNoReplace = 1;
  if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, kRenameNoReplace) == 0) return FileOutcome::done();
#endif
  // ENOTSUP is EOPNOTSUPP here.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fault(FileStep::Rename, errno);
  // For file systems or kernels without that flag: link also refuses an existing `to`. Until the
  // unlink, the file has both names.
  if (::link(from, to) != 0) return fault(FileStep::Rename, errno);
  if (::unlink(from) == 0) return FileOutcome::done();
  const int error = errno;
  ::unlink(to);  // the old name stays; the new one goes again
  return fault(FileStep::Rename, error);
}

// A folder that cannot be opened gives an empty list, like an empty one. Names come in readdir's
// order, unsorted, subfolders included.
std::vector<std::string> directory_names(const char* path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

bool directory_is_writable(const char* path) { return ::access(path, W_OK) == 0; }

// Syncing a file does not cover its entry in the folder, so a new or changed name needs this to
// outlast a power cut. Failures are not reported.
void sync_directory(const char* path) {
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace console
