// The command line: what each argument list gets, from the program options
// and from a table with an option that takes a value.
#include "console/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::CommandLine;
using console::Option;
using console::ProgramInfo;

constexpr ProgramInfo kProgram{"appgen", "Takes an application."};

// The list holds only what follows the program's name on a command line. Without a second argument
// the program's real option table is used.
CommandLine read(const std::vector<const char*>& arguments, std::span<const Option> options = console::program_options()) {
  return console::read_command_line(kProgram, options, arguments);
}

TEST(CommandLine, NoArgumentsRunsTheProgramAndSaysNothing) {
  const CommandLine r = read({});
  // An empty exit_status tells the caller to go on and run; a value means the command line has
  // settled the matter.
  EXPECT_FALSE(r.exit_status.has_value());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, HelpIsTheUsageLineTheSummaryAndEveryOption) {
  const CommandLine r = read({"--help"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Usage: appgen [--help] [--version] [-D FILE] [--rows N] [--cols N]\n")) << r.out;
  EXPECT_NE(r.out.find(kProgram.summary), std::string::npos) << r.out;
  for (const Option& o : console::program_options()) {
    // The two spaces in front and the one behind match the option's own line, so its mention in
    // brackets in the usage line is not enough.
    EXPECT_NE(r.out.find("  " + std::string(o.name) + " "), std::string::npos) << o.name;
    EXPECT_NE(r.out.find(o.help), std::string::npos) << o.name;
  }
  EXPECT_TRUE(r.out.ends_with("\n"));
}

TEST(CommandLine, VersionIsOneLineWithTheProgramsName) {
  const CommandLine r = read({"--version"});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  // Must stop the test on failure, since substr(14) below skips exactly this prefix of 14
  // characters and throws on a shorter string.
  ASSERT_TRUE(r.out.starts_with("appgen (VExL) ")) << r.out;
  const std::string version = r.out.substr(14);
  // The first line feed must also be the last character. For an empty string both sides wrap to
  // npos and agree, so the size check below is needed too.
  EXPECT_EQ(version.find('\n'), version.size() - 1) << "one line";
  EXPECT_NE(version, "unknown\n") << "the build gives the version";
  EXPECT_GT(version.size(), 1u);
}

// Arguments are taken from left to right and the first that answers or fails settles the result,
// so swapping --help and --bogus changes the status from 0 to 2.
TEST(CommandLine, WhatIsRefusedAndWhatAnswersFirst) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    int status;
    std::string err_has;  // "" for no error line
  };
  // In the case with control bytes, ESC and BEL each come back as '?', so the message cannot act
  // on the terminal that shows it.
  const Case cases[] = {
      {"an unknown option", {"-x"}, 2, "'-x'"},
      {"options are case-sensitive", {"--HELP"}, 2, "'--HELP'"},
      {"an empty argument", {""}, 2, "''"},
      {"a word, as a client's command would be", {"reqgen"}, 2, "'reqgen'"},
      {"an unknown argument before --help", {"--bogus", "--help"}, 2, "'--bogus'"},
      {"--help answers before a later unknown one", {"--help", "--bogus"}, 0, ""},
      {"the first of two answers", {"--version", "--help"}, 0, ""},
      {"control bytes are not echoed", {"\x1b[2J\x07"}, 2, "'?[2J?'"},
      {"rows that are no number", {"-D", "d", "--rows", "24x"}, 2, "--rows '24x' is not a number from 1 to 999"},
      {"no rows", {"--rows", "0"}, 2, "--rows '0' is not a number from 1 to 999"},
      {"too many columns", {"--cols", "1000"}, 2, "--cols '1000' is not a number from 1 to 999"},
      {"negative columns", {"--cols", "-80"}, 2, "--cols '-80' is not a number from 1 to 999"},
      {"--rows without its number", {"--rows"}, 2, "--rows needs N"},
  };
  for (const Case& c : cases) {
    const CommandLine r = read(c.arguments);
    EXPECT_EQ(r.exit_status, c.status) << c.name;
    if (c.err_has.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << c.name << ": " << r.err;
      EXPECT_TRUE(r.err.starts_with("appgen: ")) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line";
      EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
    }
  }
}

TEST(CommandLine, TheCallersScreenForADoor) {
  CommandLine r = read({"-D", "door32.sys", "--rows", "24", "--cols", "132"});
  EXPECT_FALSE(r.exit_status.has_value()) << r.err;
  EXPECT_EQ(r.drop_file, "door32.sys");
  EXPECT_EQ(r.rows, 24);
  EXPECT_EQ(r.columns, 132);
  r = read({"-D", "door32.sys"});
  // 0 means not given. It cannot be mistaken for a request, since only 1 to 999 is accepted.
  EXPECT_EQ(r.rows, 0);
  EXPECT_EQ(r.columns, 0);
}

// A table with an option that takes a value, as a door option would.
std::string g_value;
// Copies the value into a global that the test can read afterwards. It leaves exit_status alone,
// so reading goes on.
void take_value(const ProgramInfo&, std::span<const Option>, std::string_view value, CommandLine&) { g_value = value; }
// Borrows the real --help action, so --help must stay first in program_options(). The help text
// must then list this table and not the program's own.
const Option kWithValue[] = {
    {"--help", "", "show this text", console::program_options()[0].act},
    {"-D", "FILE", "read FILE", take_value},
};

TEST(CommandLine, AnOptionWithAValue) {
  g_value.clear();
  CommandLine r = read({"-D", "door32.sys"}, kWithValue);
  EXPECT_FALSE(r.exit_status.has_value()) << r.err;
  EXPECT_EQ(g_value, "door32.sys");

  // Cleared so that the value left by the first read cannot satisfy the check.
  g_value.clear();
  r = read({"-D", "--help"}, kWithValue);
  EXPECT_FALSE(r.exit_status.has_value()) << "the word after -D is its value";
  EXPECT_EQ(g_value, "--help");

  // FILE in the message comes from the option's second field, which also fills the brackets in the
  // usage line; --help has "" there and shows its name alone.
  r = read({"-D"}, kWithValue);
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_NE(r.err.find("-D needs FILE"), std::string::npos) << r.err;

  r = read({"--help"}, kWithValue);
  EXPECT_NE(r.out.find("Usage: appgen [--help] [-D FILE]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  -D FILE "), std::string::npos) << r.out;
}

}  // namespace
