// The request file: 20 CR LF lines, written in one pass through the
// durable file, so that every failure is known by its call and its kind.
#include "reqgen/request_file.h"

#include <array>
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

// How each kind of refusal is reported. What the requester is told
// follows the kind of refusal, not the call:
//
//   refusal                     create                  write / close
//   NoAccess                    Path/File access error  Path/File access error
//   ReadOnly (write-protected)  Permission denied       Permission denied
//   Busy, Locked                Permission denied       Permission denied
//     (held by another program, a lock)
//   TooManyFiles                Too many files          -
//   DiskFull                    Too many files          Disk full
//     (at create: no room for the new entry)
//   TooLarge                    -                       Disk full
//   PathNotFound (the current   Path not found          -
//     directory has gone)
//   NoMedium                    Disk not ready          Disk not ready
//   WrongMedium                 Disk-media error        Disk-media error
//   NoDevice                    Device unavailable      Device unavailable
//   DeviceFault (the drive's    Device I/O error        Device fault
//     report of a failed read or write)
//   any other                   Too many files          Device I/O error
//
// A write that stores nothing without an error is "Disk full", as is one
// that stores part and then fails for want of room.
struct FailureRow {
  console::FileProblem problem;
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

using console::FileProblem;
const FailureRow kFailureRows[] = {
    {FileProblem::NoAccess, kAccess, kAccess},
    {FileProblem::ReadOnly, kDenied, kDenied},
    {FileProblem::Busy, kDenied, kDenied},
    {FileProblem::Locked, kDenied, kDenied},
    {FileProblem::TooManyFiles, kTooMany, nullptr},
    {FileProblem::DiskFull, kTooMany, kDiskFull},
    {FileProblem::TooLarge, nullptr, kDiskFull},
    {FileProblem::PathNotFound, kPathNotFound, nullptr},
    {FileProblem::NoMedium, kNotReady, kNotReady},
    {FileProblem::WrongMedium, kMediaError, kMediaError},
    {FileProblem::NoDevice, kUnavailable, kUnavailable},
    {FileProblem::DeviceFault, kDeviceIo, kDeviceFault},
};

// The report's three steps: the create (the open and the lock), the write
// (and the cut before it), the close (and the sync before it).
bool is_create(console::FileStep step) { return step == console::FileStep::Open || step == console::FileStep::Lock; }

const char* where(console::FileStep step) {
  switch (step) {
    case console::FileStep::Open:
    case console::FileStep::Lock: return " while creating vexLart.req";
    case console::FileStep::Truncate:
    case console::FileStep::Write:
    case console::FileStep::Rename: return " while writing vexLart.req";
    case console::FileStep::Sync:
    case console::FileStep::Close: return " while closing vexLart.req";
  }
  return "";
}

[[noreturn]] void fail(const console::FileError& error) {
  // A named pipe, a device, a socket or a directory of that name is an
  // existing file that may not be written to.
  const std::string text = error.not_a_file ? std::string(kAccess) : failure_text(error.step, error.problem());
  throw RequestFileFailure{text, where(error.step), error};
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
  fail(console::FileError::of(console::FileStep::Lock, FileProblem::Locked));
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

std::string failure_text(console::FileStep step, console::FileProblem problem) {
  for (const FailureRow& row : kFailureRows) {
    if (row.problem != problem) continue;
    const char* text = is_create(step) ? row.on_create : row.on_write;
    if (text != nullptr) return text;
    break;
  }
  return is_create(step) ? kTooMany : kDeviceIo;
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
