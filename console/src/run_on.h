// A program's body on one device, the same for every transport and system.
#pragma once

#include <functional>
#include <memory>

#include "console/device.h"

namespace console {

// The program's body on a started device, the device finished whatever
// happens, and the device gone before a stop ends the process; the
// device's own end of the run logged under the program's name.
int run_on(const char* name, std::unique_ptr<Device> device, const std::function<int()>& body);

}  // namespace console
