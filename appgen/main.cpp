// appgen's entry point: the command line, then the application generator on
// the terminal, or as a BBS door with -D FILE.
#include "appgen/appgen.h"
#include "console/command_line.h"
#include "console/console.h"
#include "console/log_line.h"

namespace {

constexpr console::ProgramInfo kAppgen{
    "appgen",
    "The VExL application generator: interviews an applicant on the terminal and\n"
    "writes every answer to VEXL.APP in the current folder, renamed at the end\n"
    "after the handle and the position (Ab_c_rip.app). Shows intro.ans and\n"
    "close.ans from the current folder."};

// appgen pauses in milliseconds only and never in pause units, so the unit's
// length is never used; 1 µs is a placeholder.
constexpr long kUnusedPauseUnitUs = 1;

}  // namespace

int main(int argc, char** argv) {
  const int status = console::run_command_line(kAppgen, argc, argv, appgen::run, kUnusedPauseUnitUs);
  console::write_held_log_lines();
  return status;
}
