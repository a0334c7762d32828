// reqgen's entry point: the command line, then the program on the
// controlling terminal or as a BBS door with -D FILE, with one pause unit of REQGEN_PAUSE_UNIT_US
// microseconds (a build setting).
#include "console/command_line.h"
#include "console/console.h"
#include "reqgen/reqgen.h"

namespace {

constexpr console::ProgramInfo kReqgen{
    "reqgen",
    "The VExL request generator: a split screen chat on the terminal that takes\n"
    "a request for artwork and writes it to vexLart.req in the current folder."};

}  // namespace

int main(int argc, char** argv) {
  return console::run_command_line(kReqgen, argc, argv, reqgen::run, REQGEN_PAUSE_UNIT_US);
}
