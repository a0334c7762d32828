// run_program and run_door: a program's life on the controlling terminal or
// on a BBS's socket, from the start of the device to its end, and the end a
// stop asks for.
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device.h"
#include "console/exit_status.h"
#include "console/drop_file.h"
#include "socket_device.h"
#include "run_on.h"
#include "terminal_device.h"

namespace console {
namespace {

// A drop file or socket that the door cannot use: one line.
int door_fault(const char* name, const std::string& path, const std::string& error) {
  std::fprintf(stderr, "%s: %s: %s\n", name, path.c_str(), error.c_str());
  return exit_status::usage;
}

int run_on_terminal(const char* name, const std::function<int()>& body, const TerminalOptions& options) {
  Outcome<std::unique_ptr<TerminalDevice>> device = TerminalDevice::open(options);
  if (!device) {
    std::fprintf(stderr, "%s: no terminal: %s\n", name, device.why().c_str());
    return exit_status::no_terminal;
  }
  return run_on(name, std::move(*device), body);
}

}  // namespace

int run_program(const char* name, const std::function<int()>& body, long pause_unit_us) {
  return run_on_terminal(name, body, {link_options_from_environment(pause_unit_us, false, false, locale_codeset())});
}

int run_door(const char* name, const std::string& drop_file, const std::function<int()>& body,
             long pause_unit_us, const DoorSize& size) {
  Outcome<DropFile> drop = read_drop_file(drop_file);
  if (!drop) return door_fault(name, drop_file, drop.why());
  // WWIV's socket chain: comm type 0, the caller's socket on line 2 and no
  // terminal. Its stdio chain runs the door on a terminal of its own, which
  // WWIV relays: the door stays on it, never reading the socket beside it.
  if (may_be_socket_door(*drop) && !standard_input_is_terminal() && check_door_socket(drop->handle))
    drop->comm_type = CommType::Telnet;
  if (drop->comm_type == CommType::Local) {
    return run_on_terminal(name, body, {link_options_from_environment(pause_unit_us, true, false, locale_codeset())});
  }
  const Outcome<DoorSocket> socket = check_door_socket(drop->handle);
  if (!socket) return door_fault(name, drop_file, socket.why());
  if (drop->emulation == Emulation::Ascii) {
    // The caller's terminal shows plain text only: said in one line, and
    // the program is not started.
    refuse_plain_text(*socket, name, host_relays_socket(*drop));
    return exit_status::finished;
  }
  SocketOptions options;
  options.link = link_options_from_environment(pause_unit_us, true, true, {});
  options.link.time_left = static_cast<Micros>(drop->seconds_left) * 1'000'000;
  options.plain_stream = host_relays_socket(*drop);
  options.rows = size.rows;
  options.columns = size.columns;
  return run_on(name, SocketDevice::open(*socket, options), body);
}

}  // namespace console
