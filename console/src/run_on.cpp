/*
 * Runs a body inside a Session on the started device, then either ends the process for a recorded
 * stop or returns the body's status.
 */
#include "run_on.h"

#include <string>

#include "console/console.h"
#include "console/exit_status.h"
#include "console/log_line.h"
#include "stop_signals.h"

namespace console {

int run_on(const char* name, std::unique_ptr<Device> device, const std::function<int()>& body) {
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
    if (!device->end_note().empty()) log_line(std::string(name) + ": " + std::string(device->end_note()));
  }
  // The Session, built on this device, has already ended with the block above, so nothing there
  // outlives the device destroyed here.
  device.reset();
  if (stop != StopReason::None) stop_signals::end_as_stopped(stop);
  return status;
}

}  // namespace console
