// run_door with what the door's command line adds: the caller's screen
// size, for a host that passes it only there.
#pragma once

#include <functional>
#include <string>

namespace console {

struct DoorSize {
  int rows = 0;     // 0: not given
  int columns = 0;
};

int run_door(const char* name, const std::string& drop_file, const DoorSize& size,
             const std::function<int()>& body, long pause_unit_us);

}  // namespace console
