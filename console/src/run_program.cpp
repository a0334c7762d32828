// run_program: a program's life on the controlling terminal, from raw mode
// to the terminal left as it was found, and the end a stop signal asks for.
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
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

}  // namespace

int run_program(const char* name, const std::function<int()>& body, long pause_unit_us) {
  std::string reason;
  std::unique_ptr<TerminalDevice> device = TerminalDevice::open(pause_unit_us, reason);
  if (!device) {
    std::fprintf(stderr, "%s: no terminal: %s\n", name, reason.c_str());
    return 1;
  }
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

}  // namespace console
