// The choice of character set: the sysop's setting, the terminal's name,
// the locale, in that order.
#include "console/charset.h"

#include <gtest/gtest.h>

namespace {

using console::Charset;

// The first source that decides wins, and UTF-8 is the result when none does. An unknown or empty
// setting falls through: "latin1" with "syncterm" gives CP437 because of the terminal's name.
TEST(Charset, TheRuleInOrder) {
  struct Case {
    const char* name;
    // For this and the next field, nullptr stands for a variable that is not set, which is a
    // different case from the empty string.
    const char* setting;  // VEXL_CHARSET
    const char* term;
    // Asked last. "ANSI_X3.4-1968" is glibc's name for plain ASCII, and it still leads to UTF-8.
    const char* codeset;
    Charset expected;
  };
  constexpr auto kUtf8 = Charset::Utf8;
  constexpr auto kCp437 = Charset::Cp437;
  const Case cases[] = {
      {"a UTF-8 terminal", nullptr, "xterm-256color", "UTF-8", kUtf8},
      {"nothing set at all", nullptr, nullptr, "ANSI_X3.4-1968", kUtf8},
      {"SyncTERM", nullptr, "syncterm", "UTF-8", kCp437},
      {"names in any case", nullptr, "SyncTERM", "UTF-8", kCp437},
      {"Qodem's ANSI", nullptr, "ansi", "UTF-8", kCp437},
      {"a BBS's door TERM", nullptr, "pc3", "UTF-8", kCp437},
      {"a CP437 locale", nullptr, "xterm", "CP437", kCp437},
      {"a CP437 locale by its other name", nullptr, "xterm", "IBM437", kCp437},
      {"the sysop's cp437 on a UTF-8 terminal", "cp437", "xterm-256color", "UTF-8", kCp437},
      {"the sysop's setting in any case", "CP437", "xterm", "UTF-8", kCp437},
      {"the sysop's utf-8 over a CP437 name", "utf-8", "syncterm", "UTF-8", kUtf8},
      {"the sysop's utf8 over a CP437 locale", "utf8", "xterm", "CP437", kUtf8},
      {"an unknown setting is ignored", "latin1", "syncterm", "UTF-8", kCp437},
      {"an empty setting is ignored", "", "xterm", "UTF-8", kUtf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(console::choose_charset(c.setting, c.term, c.codeset), c.expected) << c.name;
  }
}

// Case is ignored, but nothing is trimmed and no prefix counts: "ansi" matches, while "ansi-", "
// syncterm" and "ansi-color-3" do not.
TEST(Charset, OnlyWholeNamesOfCp437Terminals) {
  // Names that UTF-8 terminals send, and near misses of the table's names.
  for (const char* utf8 : {"xterm", "xterm-256color", "linux", "vt100", "vt220", "screen", "screen-256color",
                           "tmux-256color", "putty", "rxvt-unicode", "alacritty", "dumb", "", "ansi-", "xansi",
                           "syncterm2", " syncterm", "ansi-bbs ", "ansi-color-3"}) {
    // The quotes make an empty name or a stray space visible in the message.
    EXPECT_FALSE(console::names_cp437_terminal(utf8)) << "'" << utf8 << "'";
  }
  for (const char* cp437 : {"syncterm", "ansi-bbs", "ANSI-BBS", "ansi-bbs-cp437-truecolor", "ansi", "ANSI", "avatar",
                            "pcansi", "pcansi-25", "ansi.sys", "pc3", "cons25"}) {
    EXPECT_TRUE(console::names_cp437_terminal(cp437)) << cp437;
  }
}

}  // namespace
