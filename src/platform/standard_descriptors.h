// Descriptors 0, 1 and 2 as every program may take them for granted.
#pragma once

namespace vorna::platform {

// Opens each of standard input, output and error that is closed on
// /dev/null, as daemons and setuid programs do at start, so no file the
// program opens later (a node file, the signals' wake-up pipe) can become
// one of them and be read as keys or written as a report.
void open_closed_standard_descriptors();

}  // namespace vorna::platform
