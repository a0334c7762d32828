// run_program and run_door: a program's life on the controlling terminal or
// on a BBS's socket, from the start of the device to its end, and the end a
// stop signal asks for.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
#include "drop_file.h"
#include "socket_device.h"
#include "terminal_device.h"

namespace console {
namespace {

// Ends the process as `sig` would have, had it not been caught.
[[noreturn]] void end_by_signal(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  std::_Exit(128 + sig);  // a signal whose default is not to end
}

// The program's body on a started device, the device finished whatever
// happens, and the device gone before a stop signal ends the process.
template <class D>
int run_on(std::unique_ptr<D> device, const std::function<int()>& body) {
  int status = 0;
  int stop_signal = 0;
  {
    Session session(*device);
    device->start();
    try {
      status = body();
    } catch (const Stopped& stopped) {
      stop_signal = stopped.signal;
    } catch (...) {
      device->finish();
      throw;
    }
    device->finish();
    // A stop that came after the program's last wait still ends it so.
    if (stop_signal == 0) stop_signal = device->stop_signal();
  }
  device.reset();
  if (stop_signal != 0) end_by_signal(stop_signal);
  return status;
}

// A drop file or socket that the door cannot use: one line, status 2.
int door_fault(const char* name, const std::string& path, const std::string& error) {
  std::fprintf(stderr, "%s: %s: %s\n", name, path.c_str(), error.c_str());
  return 2;
}

}  // namespace

int run_program(const char* name, const std::function<int()>& body, long pause_unit_us) {
  std::string reason;
  std::unique_ptr<TerminalDevice> device = TerminalDevice::open(pause_unit_us, reason);
  if (!device) {
    std::fprintf(stderr, "%s: no terminal: %s\n", name, reason.c_str());
    return 1;
  }
  return run_on(std::move(device), body);
}

int run_door(const char* name, const std::string& drop_file, const std::function<int()>& body,
             long pause_unit_us) {
  std::string error;
  const std::optional<DropFile> drop = read_drop_file(drop_file, error);
  if (!drop) return door_fault(name, drop_file, error);
  if (drop->comm_type == CommType::Local) return run_program(name, body, pause_unit_us);
  if (!check_door_socket(drop->handle, error)) return door_fault(name, drop_file, error);
  if (drop->emulation == 0) {
    // The caller's terminal shows plain text only: said in one line, and
    // the program is not started.
    SocketDevice(drop->handle, pause_unit_us, std::nullopt)
        .say(std::string(name) + " draws in ANSI colour: please turn ANSI on in your settings and come back.\r\n");
    return 0;
  }
  const Micros time_left = static_cast<Micros>(drop->minutes_left) * 60'000'000;
  return run_on(std::make_unique<SocketDevice>(drop->handle, pause_unit_us, time_left), body);
}

}  // namespace console
