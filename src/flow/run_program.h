#pragma once

namespace vorna::console {
struct Console;
}

namespace vorna::flow {

// The program's own entry: runs each phase once and never returns.
[[noreturn]] void run_program(console::Console& console);

}  // namespace vorna::flow
