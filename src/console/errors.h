// Numbered errors: every failing console or file operation raises one. The
// settings guard catches it while armed; otherwise it reaches main, which
// runs the fatal-error report.
#pragma once

#include <cstdint>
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

// What a file error stood for on the host, where the number alone does not
// tell a Linux user or a script: 70 is a held lock and a read-only file
// system alike. The PC screens show the number only.
enum class HostCause : std::uint8_t {
  unknown,  // not a host failure, or none of these
  locked,   // another program held the file's lock past the wait
  read_only,
  no_directory,
  no_permission,  // refused by permissions, or not a plain file
  no_room,        // the directory has no room for a new entry
  disk_full,      // no room for the data, a quota or the file size limit
  device_error,
  no_data,  // a device gave no data within the wait
  name_too_long,
  too_many_open,  // no free file descriptor, for vorna or for the system
};

struct ProgramError {
  int number;
  std::source_location where;  // the calling place of the failing operation
  HostCause cause = HostCause::unknown;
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
