// The program's endings: its last statement, end_program, the fatal-error
// report, and the tail the report shares with the break ending. All but the
// first end in ProgramEnded, which run_to_end catches; main turns each into
// exit status 0.
#pragma once

#include <functional>

#include "console/errors.h"

namespace vorna::console {

struct Console;

// Closes the channels, restores the console, ends the program.
[[noreturn]] void end_program(Console& console);

// The report on standard output, then the ending below.
[[noreturn]] void report_fatal_error(Console& console, const ProgramError& error);

// Closes the channels without raising, waits for a key when standard input
// and output are both the console, restores the console and ends.
[[noreturn]] void end_after_report(Console& console);

// Runs `body` to one of the endings above, or to its end: `body` coming back
// ends the program as end_program does. A ProgramError escaping it gets the
// fatal-error report, and the ending is caught here. Anything outside the
// error model passes through to the caller.
void run_to_end(Console& console, const std::function<void(Console&)>& body);

}  // namespace vorna::console
