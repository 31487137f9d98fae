// A whole console whose current directory is a fresh temporary one, with a
// fault-injecting host in front of the real files. Standard input and
// output count as redirected unless asked otherwise, so a report is
// captured and awaits no key.
#pragma once

#include "support/error_of.h"
#include "support/fake_file_host.h"
#include "support/temp_dir.h"
#include "support/test_console.h"

namespace vorna::testing {

struct FileScene {
  explicit FileScene(TestConsoleOptions options = {.stdin_console = false, .stdout_console = false})
      : t(host, options) {}

  TempDir dir;
  platform::PosixFileHost real{dir.path(), kTestWaits};
  FaultyFileHost host{real};
  TestConsole t;
  console::Console& c = t.console;
};

}  // namespace vorna::testing
