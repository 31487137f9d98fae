// A whole console whose current directory is a fresh temporary one, with a
// fault-injecting host in front of the real files. Standard input and
// output count as redirected unless asked otherwise, so a report is
// captured and awaits no key.
#pragma once

#include <functional>

#include "console/errors.h"
#include "support/fake_file_host.h"
#include "support/temp_dir.h"
#include "support/test_console.h"

namespace vorna::testing {

struct FileScene {
  explicit FileScene(TestConsoleOptions options = {.stdin_console = false, .stdout_console = false})
      : t(host, options) {}

  TempDir dir;
  platform::PosixFileHost real{dir.path()};
  FaultyFileHost host{real};
  TestConsole t;
  console::Console& c = t.console;
};

// The number of the error `body` raises; 0 when it raises none.
inline int error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::ProgramError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace vorna::testing
