// Which character set a terminal speaks: UTF-8, or raw CP437 bytes for the
// scene's own terminals. Chosen once at start, for output and typed input
// alike.
#pragma once

#include <string_view>

#include "console/vocabulary.h"

namespace console {

// Whether TERM names one of the CP437 terminals of the table.
bool names_cp437_terminal(std::string_view term);

// The rule: the sysop's VEXL_CHARSET when it is "cp437" or "utf-8" (any
// case; "utf8" too); else CP437 when TERM names a CP437 terminal; else CP437
// when the locale's codeset is CP437 (IBM437); else UTF-8. Null means unset.
Charset choose_charset(const char* vexl_charset, const char* term, std::string_view locale_codeset);

}  // namespace console
