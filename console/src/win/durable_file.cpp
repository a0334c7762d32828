// The durable file on Windows: CreateFileW on a regular disk file only,
// a lock taken without waiting, FlushFileBuffers for the sync. The file is
// held as a C run-time descriptor over its handle, so that the class keeps
// one shape on every system; a failure carries the errno that the
// system's error stands for, so that the programs' texts for it are the
// same as elsewhere.
#include "console/durable_file.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <utility>

#include "wide.h"

namespace console {
namespace {

// The errno of a system error, for the reasons the programs tell apart.
int errno_of(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_LOCK_VIOLATION:
    case ERROR_PIPE_BUSY: return EBUSY;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_PATHNAME: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

FileOutcome fault(FileStep step) { return FileOutcome::failure(FileError{step, errno_of(::GetLastError()), false}); }

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// Where the lock is taken: one byte far past any answer, so that the
// lock, which Windows enforces on reads too, keeps the text readable to
// anyone while a run holds the file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool is_directory(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The volume and file index of what `name` names, if anything.
bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) { return ::GetFileInformationByHandle(h, &info) != 0; }

// The same volume and file index. A volume that tells no serial number
// (0: wine, for a handle whose file was renamed since it was opened) is
// taken to be the other's.
bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  const bool same_volume = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber || a.dwVolumeSerialNumber == 0 ||
                           b.dwVolumeSerialNumber == 0;
  return same_volume && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::string FileError::reason() const {
  if (not_a_file) return "not a regular file";
  return std::strerror(error);
}

std::string FileError::describe() const {
  static constexpr const char* kCalls[] = {"open", "lock", "truncate", "write", "sync", "close"};
  return std::string(kCalls[static_cast<int>(step)]) + ": " + reason();
}

DurableFile::~DurableFile() { (void)close(); }

DurableFile::DurableFile(DurableFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), through_stops_(other.through_stops_) {}

DurableFile& DurableFile::operator=(DurableFile&& other) noexcept {
  if (this != &other) {
    (void)close();
    fd_ = std::exchange(other.fd_, -1);
    through_stops_ = other.through_stops_;
  }
  return *this;
}

// No call here is interrupted: a stop comes on a thread of its own.
void DurableFile::after_interrupt() const {}

FileOutcome DurableFile::open(const char* name) {
  (void)close();
  const std::wstring wide = win::widen(name);
  // Shared for reading, writing and renaming: another run must be able to
  // open it to find it locked, and the run that holds it renames it.
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (is_directory(wide)) return FileOutcome::failure(FileError{FileStep::Open, EISDIR, true});
    // A pipe with no free end refuses the open itself.
    if (error == ERROR_PIPE_BUSY) return FileOutcome::failure(FileError{FileStep::Open, EBUSY, true});
    return FileOutcome::failure(FileError{FileStep::Open, errno_of(error), false});
  }
  // A device (NUL, CON, a serial port) or a pipe is no file to keep answers in.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !identity(h, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::CloseHandle(h);
    return FileOutcome::failure(FileError{FileStep::Open, 0, true});
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return FileOutcome::failure(FileError{FileStep::Open, EMFILE, false});
  }
  fd_ = fd;
  return FileOutcome::done();
}

bool DurableFile::try_lock() {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(handle_of(fd_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
  const DWORD error = ::GetLastError();
  return error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING;  // else no locks here: go on
}

FileOutcome DurableFile::truncate() {
  const HANDLE h = handle_of(fd_);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) return fault(FileStep::Truncate);
  return FileOutcome::done();
}

FileOutcome DurableFile::write_all(std::string_view bytes) {
  const HANDLE h = handle_of(fd_);
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &written, nullptr)) return fault(FileStep::Write);
    if (written == 0) return FileOutcome::failure(FileError{FileStep::Write, ENOSPC, false});
    bytes.remove_prefix(written);
  }
  return FileOutcome::done();
}

FileOutcome DurableFile::sync() {
  if (::FlushFileBuffers(handle_of(fd_))) return FileOutcome::done();
  // A file system that cannot flush has stored what it could.
  const DWORD error = ::GetLastError();
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_WRITE_PROTECT)
    return FileOutcome::done();
  return fault(FileStep::Sync);
}

FileOutcome DurableFile::close() {
  if (fd_ < 0) return FileOutcome::done();
  const int fd = std::exchange(fd_, -1);
  if (::_close(fd) != 0) return FileOutcome::failure(FileError{FileStep::Close, EIO, false});
  return FileOutcome::done();
}

bool DurableFile::is_named(const char* name, Links links) const {
  if (fd_ < 0) return false;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Ignore ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE named = ::CreateFileW(win::widen(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, flags, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION held{}, found{};
  const bool same = identity(handle_of(fd_), held) && identity(named, found) && same_file(held, found);
  ::CloseHandle(named);
  return same;
}

off_t DurableFile::size() const {
  LARGE_INTEGER length{};
  if (fd_ < 0 || !::GetFileSizeEx(handle_of(fd_), &length)) return 0;
  return static_cast<off_t>(length.QuadPart);
}

// Windows keeps a directory's entries itself (a rename is written through
// as it is made): there is nothing to sync.
void sync_directory(const char*) {}

}  // namespace console
