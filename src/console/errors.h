// Numbered errors: every failing console or file operation raises one. The
// settings guard catches it while armed; otherwise it reaches main, which
// runs the fatal-error report.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace vorna::console {

// The error numbers the program raises, each with its fixed message in
// error_message.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kAdvancedFeatureUnavailable = 73,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct ProgramError {
  int number;
  std::source_location where;  // the calling place of the failing operation
};

// Thrown by end_program and the other endings once the program is over, from
// wherever it stands; only run_to_end catches it, for main and the tests.
struct ProgramEnded {};

// The fixed message of an error number; "Unprintable error" for unknown ones.
std::string_view error_message(int number);

[[noreturn]] void raise_error(int number,
                              std::source_location where = std::source_location::current());

// A calling place as the report shows it: "SSSS:OOOO", fixed per place.
std::string format_location(const std::source_location& where);

}  // namespace vorna::console
