// The command line of both programs: a table of options, read before the
// terminal is touched. Without arguments a program runs; --help and
// --version answer on standard output and end with status 0; anything else
// is refused with one line on standard error and status 2.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace console {

// What a program says of itself in its usage text.
struct ProgramInfo {
  const char* name;     // "appgen"
  const char* summary;  // one paragraph: what it does, what it reads and writes
};

// What the command line asks for.
struct CommandLine {
  std::optional<int> exit_status;  // set: end with it at once, the program unrun
  std::string out;                 // for standard output
  std::string err;                 // for standard error
  std::optional<std::string> drop_file;  // -D: run as a BBS door from this DOOR32.SYS file
  // --rows, --cols: the caller's screen, for a door whose host passes it
  // only on the command line; 0 when not given.
  int rows = 0;
  int columns = 0;
};

// One option: its name, the name of its value ("" when it takes none), a
// line for the usage text, and what it does to the result.
struct Option {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  void (*act)(const ProgramInfo& program, std::span<const Option> options, std::string_view value,
              CommandLine& result);
};

// The options both programs take: --help, --version, -D FILE, --rows N and
// --cols N.
std::span<const Option> program_options();

// Reads the arguments after the program's name against `options`. Pure: the
// texts to print come back in the result.
CommandLine read_command_line(const ProgramInfo& program, std::span<const Option> options,
                              std::span<const char* const> arguments);

// A program's whole start: read_command_line with the program options on
// main's arguments, printing what it has to say and ending with its status;
// else the program on the terminal (run_program), or as a BBS door from the
// drop file that -D names (run_door).
int run_command_line(const ProgramInfo& program, int argc, const char* const* argv,
                     const std::function<int()>& body, long pause_unit_us);

}  // namespace console
