// The request file "vexLart.req": its format, its writing, and the report
// that ends the program when the file cannot be written.
#pragma once

#include <string>

#include "reqgen/interview.h"

namespace reqgen {

inline constexpr const char* kRequestFileName = "vexLart.req";

// Why the request file could not be written: the text the requester is
// shown, and where the program stopped.
struct RequestFileFailure {
  std::string text;        // e.g. "Disk full"
  std::string stopped_at;  // e.g. " while writing vexLart.req"
};

// The 20 lines of the request file, each ending CR LF, from the answers.
std::string request_file_text(const RequestAnswers& answers);

// Writes "vexLart.req" in the current directory, replacing any file of that
// name, then discards the keys typed meanwhile. Throws RequestFileFailure
// when the file cannot be created, written or closed.
void write_request_file(const RequestAnswers& answers);

// The failure report at the cursor, then a wait for one key.
void report_request_file_failure(const RequestFileFailure& failure);

// The text shown for a failure, by the errno of the call that failed.
enum class FileStep { Create, Write, Close };
std::string failure_text(FileStep step, int error);

}  // namespace reqgen
