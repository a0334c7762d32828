// The request file: 20 CR LF lines, written in one pass with POSIX calls so
// that every failure is known by its errno.
#include "reqgen/request_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "console/console.h"
#include "reqgen/chat_stage.h"
#include "reqgen/interview.h"

namespace reqgen {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The blanks after a label bring its answer to the start of the next
// 14-column zone: 14 - (length mod 14) of them, 1 to 14.
constexpr std::size_t kZone = 14;
std::string label_with_blanks(std::string_view label) {
  std::string text(label);
  text.append(kZone - label.size() % kZone, ' ');
  return text;
}

struct AnswerLine {
  std::string_view label;
  std::string RequestAnswers::*answer;
};

constexpr std::array<AnswerLine, 5> kAnswerLines = {{
    {" Handle- ", &RequestAnswers::handle},
    {" Board requested for- ", &RequestAnswers::board_name},
    {" Board's number(s)- ", &RequestAnswers::board_numbers},
    {" Sysops of Board- ", &RequestAnswers::board_sysops},
    {" Type of Art needed- ", &RequestAnswers::art_type},
}};

// How each failing errno is reported. What the requester is told follows
// the kind of refusal, not the call:
//
//   errno                       create                  write / close
//   EACCES, EPERM, EISDIR       Path/File access error  Path/File access error
//   EROFS (write-protected)     Permission denied       Permission denied
//   ETXTBSY, EBUSY, EAGAIN      Permission denied       Permission denied
//     (held by another program, a lock)
//   EMFILE, ENFILE              Too many files          -
//   ENOSPC, EDQUOT              Too many files          Disk full
//     (at create: no room for the new entry)
//   EFBIG                       -                       Disk full
//   ENOENT, ENOTDIR, ELOOP,     Path not found          -
//     ENAMETOOLONG (the current directory has gone)
//   ENOMEDIUM                   Disk not ready          Disk not ready
//   EMEDIUMTYPE                 Disk-media error        Disk-media error
//   ENXIO, ENODEV               Device unavailable      Device unavailable
//   EIO (the drive's report     Device I/O error        Device fault
//     of a failed read or write)
//   any other                   Too many files          Device I/O error
//
// A write that stores fewer bytes than asked without an error is "Disk
// full" (see write_all).
struct FailureRow {
  int error;
  const char* on_create;  // nullptr: the default of the step
  const char* on_write;
};

constexpr const char* kAccess = "Path/File access error";
constexpr const char* kDenied = "Permission denied";
constexpr const char* kTooMany = "Too many files";
constexpr const char* kDiskFull = "Disk full";
constexpr const char* kPathNotFound = "Path not found";
constexpr const char* kNotReady = "Disk not ready";
constexpr const char* kMediaError = "Disk-media error";
constexpr const char* kUnavailable = "Device unavailable";
constexpr const char* kDeviceFault = "Device fault";
constexpr const char* kDeviceIo = "Device I/O error";

const FailureRow kFailureRows[] = {
    {EACCES, kAccess, kAccess},
    {EPERM, kAccess, kAccess},
    {EISDIR, kAccess, kAccess},
    {EROFS, kDenied, kDenied},
    {ETXTBSY, kDenied, kDenied},
    {EBUSY, kDenied, kDenied},
    {EAGAIN, kDenied, kDenied},
    {EMFILE, kTooMany, nullptr},
    {ENFILE, kTooMany, nullptr},
    {ENOSPC, kTooMany, kDiskFull},
    {EDQUOT, kTooMany, kDiskFull},
    {EFBIG, nullptr, kDiskFull},
    {ENOENT, kPathNotFound, nullptr},
    {ENOTDIR, kPathNotFound, nullptr},
    {ELOOP, kPathNotFound, nullptr},
    {ENAMETOOLONG, kPathNotFound, nullptr},
#ifdef ENOMEDIUM
    {ENOMEDIUM, kNotReady, kNotReady},
#endif
#ifdef EMEDIUMTYPE
    {EMEDIUMTYPE, kMediaError, kMediaError},
#endif
    {ENXIO, kUnavailable, kUnavailable},
    {ENODEV, kUnavailable, kUnavailable},
    {EIO, kDeviceIo, kDeviceFault},
};

const char* where(FileStep step) {
  switch (step) {
    case FileStep::Create: return " while creating vexLart.req";
    case FileStep::Write: return " while writing vexLart.req";
    case FileStep::Close: return " while closing vexLart.req";
  }
  return "";
}

[[noreturn]] void fail(FileStep step, int error) { throw RequestFileFailure{failure_text(step, error), where(step)}; }

// Writes all of `bytes`; a call interrupted before it stored anything is
// made again.
void write_all(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      const int error = errno;
      ::close(fd);
      fail(FileStep::Write, error);
    }
    if (static_cast<std::size_t>(written) < bytes.size()) {
      ::close(fd);
      throw RequestFileFailure{kDiskFull, where(FileStep::Write)};
    }
    return;
  }
}

// Opens the request file for writing, never waiting: a named pipe, a device
// or a socket of that name is an existing file that may not be written to.
// Nothing is cut yet: the file is emptied only once it is locked.
int open_request_file() {
  int fd;
  do {
    fd = ::open(kRequestFileName, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EINTR) console::end_if_stopped();
  } while (fd < 0 && errno == EINTR);
  struct stat info {};
  if (fd < 0) {
    // A named pipe with no reader, or a socket, refuses the open itself.
    const int error = errno;
    if (::stat(kRequestFileName, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      throw RequestFileFailure{kAccess, where(FileStep::Create)};
    fail(FileStep::Create, error);
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw RequestFileFailure{kAccess, where(FileStep::Create)};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Two runs that write the file at once take turns: each holds an exclusive
// lock while it empties and writes the file, so the last one's 20 lines
// stand whole. Another program that holds the lock for longer than this is
// a lock violation.
constexpr int kLockTries = 200;
constexpr long kLockRetryMs = 5;

void lock_request_file(int fd) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;  // no locks here: go on
    console::pause_ms(kLockRetryMs);
  }
  ::close(fd);
  throw RequestFileFailure{kDenied, where(FileStep::Create)};
}

// The short delay between the report and its key wait: spin_pause(3000),
// counted in pause units like all of the program's pacing (0.45 s at the
// default unit of 150 µs), so that a key still held from the last answer
// is discarded rather than taken for the answer to the report.
constexpr long kReportDelay = 3000;

}  // namespace

std::string failure_text(FileStep step, int error) {
  for (const FailureRow& row : kFailureRows) {
    if (row.error != error) continue;
    const char* text = step == FileStep::Create ? row.on_create : row.on_write;
    if (text != nullptr) return text;
    break;
  }
  return step == FileStep::Create ? kTooMany : kDeviceIo;
}

std::string request_file_text(const RequestAnswers& a) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += kLineEnd;
  };
  line(std::string(22, ' ') + "Vexl Request 1.0" + std::string(20, ' ') + ".");
  line("");
  for (const AnswerLine& answer_line : kAnswerLines) line(label_with_blanks(answer_line.label) + a.*answer_line.answer);
  line("");
  line("Additional Comments");
  line("");
  for (const std::string& comment : a.comment_lines) line(comment);
  return text;
}

void write_request_file(const RequestAnswers& answers) {
  const int fd = open_request_file();
  lock_request_file(fd);
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    fail(FileStep::Write, error);
  }
  write_all(fd, request_file_text(answers));
  // On disk before the closing screen tells the requester to upload it.
  while (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    fail(FileStep::Close, error);
  }
  if (::close(fd) != 0 && errno != EINTR) fail(FileStep::Close, errno);
  drain_keys();
}

void report_request_file_failure(const RequestFileFailure& failure) {
  console::put_line("");
  console::put_line(failure.text + failure.stopped_at);
  console::put_line("");
  console::put_text("Hit any key to return to system");
  console::spin_pause(kReportDelay);
  drain_keys();
  console::read_key();
  console::put_line("");
}

}  // namespace reqgen
