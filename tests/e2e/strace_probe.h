// Whether strace can serve a test on this machine, asked once per test
// process.
#pragma once

#include <cstdlib>
#include <cstring>

namespace vorna::e2e {

// A build chroot, a container or a seccomp filter may refuse ptrace
// although strace is there.
inline bool have_strace() {
  static const bool traces = std::system("strace -o /dev/null true > /dev/null 2>&1") == 0;
  return traces;
}

// strace holds a call back on a timer that libfaketime's clock never lets
// run out (a reproducibility check builds under faketime): a delayed call
// would never return.
inline bool strace_delays_hang() {
  const char* preload = std::getenv("LD_PRELOAD");
  return std::getenv("FAKETIME") != nullptr ||
         (preload != nullptr && std::strstr(preload, "faketime") != nullptr);
}

}  // namespace vorna::e2e
