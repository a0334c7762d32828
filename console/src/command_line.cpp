// The command line: the option table and its reader.
#include "console/command_line.h"

#include <unistd.h>

#include <charconv>
#include <string>

#include "console/console.h"
#include "console/exit_status.h"

namespace console {
namespace {

#ifndef VEXL_VERSION
// Has to be a string literal, since show_version joins it to its neighbours at compile time.
#define VEXL_VERSION "unknown"
#endif

// A write may accept just part of the bytes, so the loop drops what was taken and sends the rest.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;  // nobody reads the answer; the status still tells
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string usage_line(const ProgramInfo& program, std::span<const Option> options) {
  std::string line = "Usage: " + std::string(program.name);
  for (const Option& o : options) {
    line.append(" [").append(o.name);
    if (!o.value_name.empty()) line.append(" ").append(o.value_name);
    line += "]";
  }
  return line + "\n";
}

void show_help(const ProgramInfo& program, std::span<const Option> options, std::string_view, CommandLine& r) {
  r.out = usage_line(program, options) + "\n" + program.summary + "\n\nOptions:\n";
  for (const Option& o : options) {
    std::string left = "  ";
    left.append(o.name);
    if (!o.value_name.empty()) left.append(" ").append(o.value_name);
    // Lines the help texts up at column 17. A name and its value word may take 13 characters
    // together; longer ones would leave no blank before the help text.
    if (left.size() < 16) left.resize(16, ' ');
    r.out += left + std::string(o.help) + "\n";
  }
  r.out += "\nSee " + std::string(program.name) +
           "(1) for the files, the character set, the SSH launcher and the BBS door.\n";
  r.exit_status = exit_status::finished;
}

void show_version(const ProgramInfo& program, std::span<const Option>, std::string_view, CommandLine& r) {
  r.out = std::string(program.name) + " (VExL) " VEXL_VERSION "\n";
  r.exit_status = exit_status::finished;
}

// Leaves exit_status unset, so the reading goes on; a second -D replaces the first.
void take_drop_file(const ProgramInfo&, std::span<const Option>, std::string_view value, CommandLine& r) {
  r.drop_file = std::string(value);
}

// An argument as it may be shown on a terminal: control bytes as '?'.
std::string shown(std::string_view argument) {
  std::string out(argument);
  for (char& ch : out) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and the letters
    // of a UTF-8 argument would turn into '?'.
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  }
  return out;
}

// Setting exit_status is what ends the reading and keeps the program's body from running.
void refuse(const ProgramInfo& program, std::string_view why, CommandLine& r) {
  r.err = std::string(program.name) + ": " + std::string(why) + " (try " + program.name + " --help)\n";
  r.exit_status = exit_status::usage;
}

// The largest screen side a door is told of.
constexpr int kMaxScreenSide = 999;

// A screen side from 1 to kMaxScreenSide, or the refusal.
void take_side(const ProgramInfo& program, std::string_view option, std::string_view value, int& side,
               CommandLine& r) {
  int n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  // The end check refuses "24x", where from_chars stops at the x, and ec refuses a number too
  // large for int. A refusal leaves side as it was.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 || n > kMaxScreenSide) {
    refuse(program,
           std::string(option) + " '" + shown(value) + "' is not a number from 1 to " + std::to_string(kMaxScreenSide),
           r);
    return;
  }
  side = n;
}

void take_rows(const ProgramInfo& program, std::span<const Option>, std::string_view value, CommandLine& r) {
  take_side(program, "--rows", value, r.rows, r);
}

void take_columns(const ProgramInfo& program, std::span<const Option>, std::string_view value, CommandLine& r) {
  take_side(program, "--cols", value, r.columns, r);
}

// An empty value name marks an option that takes no value. The help lists the options in this
// order.
constexpr Option kProgramOptions[] = {
    {"--help", "", "show this text and end", show_help},
    {"--version", "", "show the version and end", show_version},
    {"-D", "FILE", "run as a BBS door from the DOOR32.SYS drop file FILE", take_drop_file},
    {"--rows", "N", "with -D: the caller's rows, for a host that passes them so", take_rows},
    {"--cols", "N", "with -D: the caller's columns, likewise", take_columns},
};

}  // namespace

std::span<const Option> program_options() { return kProgramOptions; }

CommandLine read_command_line(const ProgramInfo& program, std::span<const Option> options,
                              std::span<const char* const> arguments) {
  CommandLine result;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const Option* option = nullptr;
    for (const Option& o : options) {
      // The whole argument must match, so "--rows=30" is unknown; the value has to be the next
      // argument.
      if (o.name == argument) option = &o;
    }
    if (option == nullptr) {
      refuse(program, "unknown argument '" + shown(argument) + "'", result);
      return result;
    }
    std::string_view value;
    if (!option->value_name.empty()) {
      if (i + 1 == arguments.size()) {
        refuse(program, shown(argument) + " needs " + std::string(option->value_name), result);
        return result;
      }
      // The next argument is the value whatever it looks like: "-D --help" names a drop file
      // called "--help". Advancing i keeps it from being read as an option too.
      value = arguments[++i];
    }
    option->act(program, options, value, result);
    // So "--help --bogus" shows the help, while "--bogus --help" is refused.
    if (result.exit_status) return result;  // the first answer ends the reading
  }
  return result;
}

int run_command_line(const ProgramInfo& program, int argc, const char* const* argv,
                     const std::function<int()>& body, long pause_unit_us) {
  // Skips the program's own name; with an argc of 0 there is none to skip and the span is empty.
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  const CommandLine result = read_command_line(program, program_options(), arguments);
  write_all(STDOUT_FILENO, result.out);
  write_all(STDERR_FILENO, result.err);
  // Tests whether a status was set, not its value, so a status of 0 would end the run here as
  // well.
  if (result.exit_status) return *result.exit_status;
  // The rows and columns go to the door alone; without -D they are still checked, but then have no
  // effect.
  if (result.drop_file)
    return run_door(program.name, *result.drop_file, body, pause_unit_us,
                    DoorSize{.rows = result.rows, .columns = result.columns});
  return run_program(program.name, body, pause_unit_us);
}

}  // namespace console
