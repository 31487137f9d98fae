#pragma once

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// The program's own entry: runs each phase once. It comes back once the
// menu has sent the message or the sysop aborted; that is the program's end.
void run_program(console::Console& console);

}  // namespace vorna::flow
