// The request file: 20 CR LF lines, written in one pass through the
// durable file, so that every failure is known by its errno.
#include "reqgen/request_file.h"

#include <array>
#include <cerrno>
#include <string_view>

#include "console/console.h"
#include "console/log_line.h"
#include "reqgen/pacing.h"

namespace reqgen {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

struct AnswerLine {
  std::string_view label;
  std::string RequestAnswers::*answer;
};

constexpr std::array<AnswerLine, 5> kAnswerLines = {{
    {kHandleLabel, &RequestAnswers::handle},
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
// A write that stores nothing without an error is "Disk full", as is one
// that stores part and then fails for want of room.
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

// The step of the report that a failed call belongs to.
FileStep step_of(const console::FileError& error) {
  switch (error.step) {
    case console::FileStep::Open:
    case console::FileStep::Lock: return FileStep::Create;
    case console::FileStep::Truncate:
    case console::FileStep::Write: return FileStep::Write;
    case console::FileStep::Sync:
    case console::FileStep::Close: return FileStep::Close;
  }
  return FileStep::Write;
}

[[noreturn]] void fail(const console::FileError& error) {
  const FileStep step = step_of(error);
  // A named pipe, a device, a socket or a directory of that name is an
  // existing file that may not be written to.
  const std::string text = error.not_a_file ? std::string(kAccess) : failure_text(step, error.error);
  throw RequestFileFailure{text, where(step), error};
}

void check(const console::FileOutcome& result) {
  if (!result) fail(result.why());
}

// Two runs that write the file at once take turns: each holds an exclusive
// lock while it empties and writes the file, so the last one's 20 lines
// stand whole. Another program that holds the lock for longer than this is
// a lock violation.
constexpr int kLockTries = 200;
constexpr long kLockRetryMs = 5;

void lock_request_file(console::DurableFile& file) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    if (file.try_lock()) return;
    console::pause_ms(kLockRetryMs);
  }
  fail(console::FileError{console::FileStep::Lock, EAGAIN, false});
}

// The file emptied, its 20 lines written and on the disk before the closing
// screen tells the requester to upload it, and closed.
void write_locked(console::DurableFile& file, const RequestAnswers& answers) {
  check(file.truncate());
  check(file.write_all(request_file_text(answers)));
  check(file.sync());
  check(file.close());
}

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
  console::DurableFile file;
  check(file.open(kRequestFileName));
  lock_request_file(file);
  write_locked(file, answers);
}

bool any_answer_given(const RequestAnswers& a) {
  for (const AnswerLine& answer_line : kAnswerLines)
    if (!(a.*answer_line.answer).empty()) return true;
  for (const std::string& line : a.comment_lines)
    if (!line.empty()) return true;
  return false;
}

void keep_answers_given(const RequestAnswers& answers) {
  if (!any_answer_given(answers)) return;
  console::DurableFile file;
  // The program is ending already: nothing here ends it again.
  file.finish_through_stops();
  try {
    check(file.open(kRequestFileName));
    if (!file.try_lock()) return;  // another run writes its own request now
    write_locked(file, answers);
  } catch (const RequestFileFailure& failure) {
    console::log_line(failure_log_line(failure));
  }
}

void show_request_file_failure(const RequestFileFailure& failure) {
  console::put_line("");
  console::put_line(failure.text + failure.stopped_at);
  console::put_line("");
  console::put_text("Hit any key to return to system");
  console::spin_pause(kReportDelayPause);
}

std::string failure_log_line(const RequestFileFailure& failure) {
  return std::string("reqgen: cannot write ") + kRequestFileName + ": " + failure.error.describe();
}

}  // namespace reqgen
