// The choice of character set, and the terminal names that ask for CP437.
#include "console/charset.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace console {
namespace {

// The TERM values of terminals that show CP437 bytes and no UTF-8, with
// where each name comes from. Names that UTF-8 terminals send as well
// (xterm, linux, vt100, screen ...) are left out even where a BBS client can
// send them in a CP437 mode; such a client is served by VEXL_CHARSET or by
// choosing one of these names as its terminal type (PuTTY: Connection, Data,
// "Terminal-type string").
struct Cp437Terminal {
  std::string_view name;
  std::string_view source;
};
constexpr Cp437Terminal kCp437Terminals[] = {
    {"syncterm", "SyncTERM: its terminal type over SSH, telnet and rlogin"},
    {"ansi-bbs", "the ANSI-BBS emulation's own name (SyncTERM's emulation, BBS software)"},
    {"ansi-bbs-cp437-truecolor", "fTelnet's rlogin terminal type, which boards read as CP437"},
    {"ansi", "Qodem's ANSI emulation (CP437 by default); terminfo: ansi/pc-term"},
    {"avatar", "Qodem's AVATAR emulation (CP437 by default); terminfo: avatar"},
    {"pcansi", "terminfo: ibm-pc terminal programs claiming to be ANSI"},
    {"pcansi-25", "terminfo: ibm-pc terminal programs with 25 lines"},
    {"ansi.sys", "terminfo: the DOS ANSI.SYS driver"},
    {"pc3", "Synchronet: the TERM of a Linux door for an ANSI caller"},
    {"cons25", "Synchronet on FreeBSD: the TERM of a door for an ANSI caller"},
};

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool names_cp437_terminal(std::string_view term) {
  const std::string name = lower(term);
  return std::any_of(std::begin(kCp437Terminals), std::end(kCp437Terminals),
                     [&](const Cp437Terminal& t) { return t.name == name; });
}

Charset choose_charset(const char* vexl_charset, const char* term, std::string_view locale_codeset) {
  if (vexl_charset != nullptr) {
    const std::string setting = lower(vexl_charset);
    if (setting == "cp437") return Charset::Cp437;
    if (setting == "utf-8" || setting == "utf8") return Charset::Utf8;
  }
  if (term != nullptr && names_cp437_terminal(term)) return Charset::Cp437;
  if (locale_codeset == "CP437" || locale_codeset == "IBM437") return Charset::Cp437;
  return Charset::Utf8;
}

}  // namespace console
