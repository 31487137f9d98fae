// A whole console on memory devices: the memory display, scripted keys,
// captured standard output and the host's own file layer.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/memory_display.h"
#include "support/scripted_keys.h"

namespace vorna::testing {

// Unit tests wait a tenth of a second for a lock or a device, never the
// program's seconds.
inline constexpr platform::HostWaits kTestWaits{std::chrono::milliseconds(100),
                                                std::chrono::milliseconds(100)};

class CapturedStreams final : public platform::StandardStreams {
 public:
  // Where the streams lead is fixed before a console is made on them, as
  // the host's are.
  explicit CapturedStreams(bool stdin_on_console = true, bool stdout_on_console = true)
      : stdin_console(stdin_on_console), stdout_console(stdout_on_console) {}
  bool stdin_is_console() const override { return stdin_console; }
  bool stdout_is_console() const override { return stdout_console; }
  void write_stdout(std::string_view bytes) override { output.append(bytes); }

  bool stdin_console;
  bool stdout_console;
  std::string output;
};

struct TestConsoleOptions {
  bool stdin_console = true;
  bool stdout_console = true;
  platform::DisplayStart display_start{};
};

class TestConsole {
 public:
  explicit TestConsole(TestConsoleOptions options = {});
  explicit TestConsole(platform::FileHost& files, TestConsoleOptions options = {});

  console::Console& operator*() { return console; }

  // Runs `body` through the program's own ending protocol, as main does.
  void run_to_end(const std::function<void(console::Console&)>& body);
  // The same; true when an ending stopped `body`, false when it came back
  // (and its coming back ended the program).
  bool runs_to_end(const std::function<void(console::Console&)>& body);

  // Row `row` of the model as bytes, and its attributes.
  std::string row_text(int row) const;
  std::string row_attributes(int row) const;

  platform::MemoryDisplay display;
  ScriptedKeys keys;
  CapturedStreams streams;
  platform::PosixFileHost own_files{kTestWaits};
  console::Console console;
};

}  // namespace vorna::testing
