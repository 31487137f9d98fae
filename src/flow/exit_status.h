// Exit statuses of a scripted send and of the command line, as mail
// delivery agents give them (sysexits.h). The screen program always ends
// with 0.
#pragma once

namespace vorna::flow {

enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 64,
  kExitDataError = 65,  // the message refused
  kExitNoInput = 66,    // FILE or DIR cannot be read
  kExitSoftware = 70,   // an internal failure
  kExitOsError = 71,    // the system ran short: too many open files
  kExitCannotCreate = 73,
  kExitIoError = 74,
  kExitTempFail = 75,  // a node file locked past the wait
  kExitNoPermission = 77,
  kExitConfig = 78,  // vorna.cfg missing or refused
};

}  // namespace vorna::flow
