// run_program and run_door on Windows: a program's life on the process's
// console, from the start of the device to its end, and the end a stop
// asks for. A door runs on the console of a local drop file; the socket
// door (a BBS's telnet socket handed over) is not built here.
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
#include "console/exit_status.h"
#include "console_device.h"
#include "console/drop_file.h"
#include "run_on.h"

namespace console {
namespace {

int run_on_console(const char* name, const std::function<int()>& body, const LinkOptions& options) {
  Outcome<std::unique_ptr<ConsoleDevice>> device = ConsoleDevice::open(options);
  if (!device) {
    std::fprintf(stderr, "%s: no terminal: %s\n", name, device.why().c_str());
    return exit_status::no_terminal;
  }
  return run_on(name, std::move(*device), body);
}

}  // namespace

int run_program(const char* name, const std::function<int()>& body, long pause_unit_us) {
  return run_on_console(name, body, console_options_from_environment(pause_unit_us, false));
}

int run_door(const char* name, const std::string& drop_file, const std::function<int()>& body,
             long pause_unit_us, const DoorSize&) {
  const Outcome<DropFile> drop = read_drop_file(drop_file);
  if (!drop) {
    std::fprintf(stderr, "%s: %s: %s\n", name, drop_file.c_str(), drop.why().c_str());
    return exit_status::usage;
  }
  if (drop->comm_type != CommType::Local) {
    std::fprintf(stderr, "%s: %s: a caller on a socket: this build runs local doors only\n", name,
                 drop_file.c_str());
    return exit_status::usage;
  }
  return run_on_console(name, body, console_options_from_environment(pause_unit_us, true));
}

}  // namespace console
