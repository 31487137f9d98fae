// Numbered errors: every failing console or file operation raises one. The
// settings guard catches it while armed; otherwise it reaches main, which
// runs the fatal-error report.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorna::console {

struct ProgramError {
  int number;
  std::source_location where;  // the calling place of the failing operation
};

// Thrown by end_program and the other endings once the program is over; only
// main (or a test) catches it.
struct ProgramEnded {};

// The fixed message of an error number; "Unprintable error" for unknown ones.
std::string_view error_message(int number);

[[noreturn]] void raise_error(int number,
                              std::source_location where = std::source_location::current());

// A calling place as the report shows it: "SSSS:OOOO", fixed per place.
std::string format_location(const std::source_location& where);

}  // namespace vorna::console
