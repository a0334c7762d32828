// The read half of the durable file on Windows (ReadFile, see
// durable_file.h): a screen file opened with CreateFileW, read through its
// handle. A disk file is read as it is; a pipe is read as its writer gives,
// with a look for a stop between reads, so that a stop ends the wait for a
// writer that never writes; a device (CON, a serial port) is no screen file.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <fcntl.h>
#include <string>

#include "console/console.h"
#include "console/durable_file.h"
#include "wide.h"

namespace console {
namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// How often a pipe with nothing in it is looked at again.
constexpr DWORD kPipeLookMs = 10;

int open_for_reading(const std::string& name) {
  const HANDLE h = ::CreateFileW(win::widen(name).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
    ::CloseHandle(h);
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

}  // namespace

ReadFile::ReadFile(const std::string& name) : fd_(open_for_reading(name)) {}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::_close(fd_);
}

std::size_t ReadFile::read(char* buffer, std::size_t size) {
  if (fd_ < 0 || size == 0) return 0;
  const HANDLE h = handle_of(fd_);
  const DWORD chunk = size > 1u << 20 ? 1u << 20 : static_cast<DWORD>(size);
  if (::GetFileType(h) == FILE_TYPE_PIPE) {
    for (;;) {
      DWORD waiting = 0;
      if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &waiting, nullptr)) return 0;  // the writer is gone
      if (waiting > 0) break;
      end_if_stopped();
      ::Sleep(kPipeLookMs);
    }
  }
  DWORD got = 0;
  if (!::ReadFile(h, buffer, chunk, &got, nullptr)) return 0;
  return got;
}

std::string ReadFile::last_bytes(std::size_t size) const {
  if (fd_ < 0) return {};
  const HANDLE h = handle_of(fd_);
  LARGE_INTEGER length{};
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &length)) return {};
  const auto file_size = static_cast<std::size_t>(length.QuadPart);
  // A read at an offset moves a synchronous handle's position too: it is
  // put back, so that read() goes on where it stood.
  LARGE_INTEGER none{}, stood{};
  if (!::SetFilePointerEx(h, none, &stood, FILE_CURRENT)) return {};
  std::string bytes(std::min(size, file_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED at{};
    const auto offset = static_cast<ULONGLONG>(file_size - bytes.size() + done);
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, &at) || got == 0) {
      bytes.clear();
      break;
    }
    done += got;
  }
  ::SetFilePointerEx(h, stood, nullptr, FILE_BEGIN);
  return bytes;
}

}  // namespace console
