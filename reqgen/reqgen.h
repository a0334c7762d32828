// reqgen: the request generator.
//
// The program runs its phases once each, in this order: the title screen
// (logo, title reveal, marquee), the interview on the split screen chat, the
// request file "vexLart.req", the closing screen. A failure of the request
// file ends it early with a report and exit status 255.
#pragma once

namespace reqgen {

// The whole program, title screen to closing screen. Returns the exit
// status: 0 after the closing screen's key, 255 after a request-file
// failure. Starts from fresh program-wide state, so it may run many times in
// one process (the tests do).
int run();

}  // namespace reqgen
