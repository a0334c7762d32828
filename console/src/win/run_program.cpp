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
#include "stop_signals.h"

namespace console {
namespace {

// The program's body on a started device, the device finished whatever
// happens, and the device gone before a stop ends the process.
int run_on(std::unique_ptr<Device> device, const std::function<int()>& body) {
  int status = exit_status::finished;
  StopReason stop = StopReason::None;
  {
    Session session(*device);
    device->start();
    try {
      status = body();
    } catch (const Stopped& stopped) {
      stop = stopped.reason;
    } catch (...) {
      device->finish();
      throw;
    }
    device->finish();
    // A stop that came after the program's last wait still ends it so.
    if (stop == StopReason::None) stop = device->stop_reason();
  }
  device.reset();
  if (stop != StopReason::None) stop_signals::end_as_stopped(stop);
  return status;
}

int run_on_console(const char* name, const std::function<int()>& body, const LinkOptions& options) {
  Outcome<std::unique_ptr<ConsoleDevice>> device = ConsoleDevice::open(options);
  if (!device) {
    std::fprintf(stderr, "%s: no terminal: %s\n", name, device.why().c_str());
    return exit_status::no_terminal;
  }
  return run_on(std::move(*device), body);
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
