// The program's start: arguments, the display check, one player per user,
// the delegate and the event loop.
#pragma once

namespace wavemoor::app {

// Returns the process's exit status.
int run(int argc, char** argv);

}  // namespace wavemoor::app
