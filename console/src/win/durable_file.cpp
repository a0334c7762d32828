// The durable file on Windows: CreateFileW on a regular disk file only,
// a lock taken without waiting, FlushFileBuffers for the sync, MoveFileExW
// for the rename that never replaces. The file is held as a C run-time
// descriptor over its handle, so that the class keeps one shape on every
// system; a failure keeps the system's error code, and its kind of refusal
// (FileProblem) gives the programs the same texts as elsewhere.
#include "console/durable_file.h"

#include <io.h>
#include <windows.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <vector>

#include "wide.h"

// Not in every SDK's headers.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace console {
namespace {

// Each system error a file call may meet, by the kind of refusal it is;
// the first of a kind is the one FileError::of gives it.
struct ProblemRow {
  DWORD error;
  FileProblem problem;
};
constexpr ProblemRow kProblems[] = {
    {ERROR_ACCESS_DENIED, FileProblem::NoAccess},
    {ERROR_PRIVILEGE_NOT_HELD, FileProblem::NoAccess},
    {ERROR_WRITE_PROTECT, FileProblem::ReadOnly},
    {ERROR_SHARING_VIOLATION, FileProblem::Busy},
    {ERROR_PIPE_BUSY, FileProblem::Busy},
    {ERROR_LOCK_VIOLATION, FileProblem::Locked},
    {ERROR_TOO_MANY_OPEN_FILES, FileProblem::TooManyFiles},
    {ERROR_DISK_FULL, FileProblem::DiskFull},
    {ERROR_HANDLE_DISK_FULL, FileProblem::DiskFull},
    {ERROR_DISK_QUOTA_EXCEEDED, FileProblem::DiskFull},
    {ERROR_FILE_TOO_LARGE, FileProblem::TooLarge},
    {ERROR_PATH_NOT_FOUND, FileProblem::PathNotFound},
    {ERROR_FILE_NOT_FOUND, FileProblem::PathNotFound},
    {ERROR_FILENAME_EXCED_RANGE, FileProblem::PathNotFound},
    {ERROR_INVALID_NAME, FileProblem::PathNotFound},
    {ERROR_BAD_PATHNAME, FileProblem::PathNotFound},
    {ERROR_DIRECTORY, FileProblem::PathNotFound},
    {ERROR_NOT_READY, FileProblem::NoMedium},
    {ERROR_WRONG_DISK, FileProblem::WrongMedium},
    {ERROR_INVALID_DRIVE, FileProblem::NoDevice},
    {ERROR_DEV_NOT_EXIST, FileProblem::NoDevice},
    {ERROR_BAD_NETPATH, FileProblem::NoDevice},
    {ERROR_CRC, FileProblem::DeviceFault},
    {ERROR_WRITE_FAULT, FileProblem::DeviceFault},
    {ERROR_READ_FAULT, FileProblem::DeviceFault},
    {ERROR_GEN_FAILURE, FileProblem::DeviceFault},
    {ERROR_IO_DEVICE, FileProblem::DeviceFault},
    {ERROR_FILE_EXISTS, FileProblem::Exists},
    {ERROR_ALREADY_EXISTS, FileProblem::Exists},
};

// A failure keeps the system's error code itself.
FileOutcome fault(FileStep step, DWORD error) {
  return FileOutcome::failure(FileError{step, static_cast<int>(error), false});
}
FileOutcome fault(FileStep step) { return fault(step, ::GetLastError()); }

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

FileError FileError::of(FileStep step, FileProblem problem) {
  for (const ProblemRow& row : kProblems)
    if (row.problem == problem) return FileError{step, static_cast<int>(row.error), false};
  return FileError{step, static_cast<int>(ERROR_INVALID_FUNCTION), false};
}

FileProblem FileError::problem() const {
  for (const ProblemRow& row : kProblems)
    if (static_cast<int>(row.error) == error) return row.problem;
  return FileProblem::Other;
}

// The system's own sentence for the error, without its line end.
std::string FileError::reason() const {
  if (not_a_file) return "not a regular file";
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words = n > 0 ? win::narrow(std::wstring_view(text, n)) : "error " + std::to_string(error);
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words;
}

std::string FileError::describe() const {
  static constexpr const char* kCalls[] = {"open", "lock", "truncate", "write", "sync", "close", "rename"};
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
    // A directory, and a pipe with no free end, refuse the open itself.
    const bool not_a_file = is_directory(wide) || error == ERROR_PIPE_BUSY;
    return FileOutcome::failure(FileError{FileStep::Open, static_cast<int>(error), not_a_file});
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
    return fault(FileStep::Open, ERROR_TOO_MANY_OPEN_FILES);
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
    if (written == 0) return fault(FileStep::Write, ERROR_DISK_FULL);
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
  if (::_close(fd) != 0) return fault(FileStep::Close, ERROR_GEN_FAILURE);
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

std::int64_t DurableFile::size() const {
  LARGE_INTEGER length{};
  if (fd_ < 0 || !::GetFileSizeEx(handle_of(fd_), &length)) return 0;
  return static_cast<std::int64_t>(length.QuadPart);
}

// MoveFileExW without leave to replace refuses a name that is taken, and
// moves nothing then: there is no moment in which the other file is gone.
// Written through, so that the new name is on the disk when it returns.
FileOutcome rename_without_replacing(const char* from, const char* to) {
  if (::MoveFileExW(win::widen(from).c_str(), win::widen(to).c_str(), MOVEFILE_WRITE_THROUGH))
    return FileOutcome::done();
  return fault(FileStep::Rename);
}

std::vector<std::string> directory_names(const char* path) {
  std::vector<std::string> names;
  const std::wstring pattern = win::widen(path) + L"\\*";
  WIN32_FIND_DATAW entry{};
  const HANDLE found = ::FindFirstFileW(pattern.c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(win::narrow(name));
  } while (::FindNextFileW(found, &entry));
  ::FindClose(found);
  return names;
}

// Windows tells a folder's permissions only through its security
// descriptor: a file made in it and removed at once tells the same.
bool directory_is_writable(const char* path) {
  const std::wstring probe =
      win::widen(path) + L"\\.vexl-probe-" + std::to_wstring(::GetCurrentProcessId());
  const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

// Windows keeps a directory's entries itself (a rename is written through
// as it is made): there is nothing to sync.
void sync_directory(const char*) {}

}  // namespace console
