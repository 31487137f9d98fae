#include "flow/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/golden_screen.h"
#include "support/node_message_bytes.h"
#include "support/temp_dir.h"
#include "support/test_console.h"
#include "support/text.h"

namespace vorna {
namespace {

using testing::GoldenScreen;
using testing::same_screen;

constexpr platform::PcKey kDown{0, 0x50};
constexpr platform::PcKey kEnter{'\r', 0};

using testing::repeat;

// A run directory with vorna.cfg naming NODES (in another case than on
// disk) and the pause switch off.
struct ProgramRun {
  explicit ProgramRun(testing::TestConsoleOptions options = {})
      : files(dir.path(), testing::kTestWaits), t(files, options) {
    std::filesystem::create_directory(dir / "nodes");
    testing::write_file(dir / "vorna.cfg", "Nodes\r\nN\r\n");
  }
  void run() {
    t.run_to_end([](console::Console& c) { flow::run_program(c); });
  }

  testing::TempDir dir;
  platform::PosixFileHost files;
  testing::TestConsole t;
};

// Two lines, Down, Enter: the message goes to node 2, and the preview with
// the box stays on the screen with no highlight left.
TEST(RunProgram, TwoLinesToNodeTwo) {
  ProgramRun p;
  p.t.keys.type("Hello\rWorld\r\r");
  p.t.keys.press(kDown);
  p.t.keys.press(kEnter);
  p.run();

  EXPECT_EQ(testing::read_file(p.dir / "nodes/NODE2.RA"),
            testing::node_message({"Hello", "World"}));
  EXPECT_FALSE(testing::file_exists(p.dir / "nodes/NODE1.RA"));

  GoldenScreen golden(0x03);
  golden.put(1, 1, repeat("─", 30) + "┤", 0x08);
  golden.put(1, 32, "Proposed Message", 0x09);
  golden.put(1, 48, "├" + repeat("─", 28), 0x08);
  golden.put(2, 1, "Hello", 0x03);
  golden.put(3, 1, "World", 0x03);
  golden.put(4, 1, repeat("─", 76), 0x08);
  golden.put(6, 28, "╔" + repeat("═", 23) + "╗", 0x71);
  golden.put(7, 28, "║    Send to Node 1     ║", 0x71);
  golden.put(8, 28, "║    Send to Node 2     ║", 0x71);
  golden.put(9, 28, "║    Send to Node 3     ║", 0x71);
  golden.put(10, 28, "║    [Esc] to Abort     ║", 0x71);
  golden.put(11, 28, "╚" + repeat("═", 10) + "╡VORNA v1.0╞═╝", 0x71);
  EXPECT_TRUE(same_screen(golden, p.t.console.screen.cells));
}

TEST(RunProgram, AbortWritesNoNodeFile) {
  for (std::string abort_key : {"\x1B", "q", "Q"}) {
    SCOPED_TRACE(abort_key);
    ProgramRun p;
    p.t.keys.type("Hello\r\r" + abort_key);
    p.run();
    EXPECT_TRUE(std::filesystem::is_empty(p.dir / "nodes"));
    EXPECT_EQ(p.t.keys.remaining(), 0u);
  }
}

TEST(RunProgram, MissingSettingsEndsOnTheErrorScreenBeforeAnyPrompt) {
  ProgramRun p;
  std::filesystem::remove(p.dir / "vorna.cfg");
  p.t.keys.type("Hello\r\r1");
  p.run();
  EXPECT_EQ(p.t.row_text(1).substr(0, 48), "'VORNA.CFG' NOT FOUND OR INCORRECTLY CONFIGURED!");
  EXPECT_EQ(p.t.keys.remaining(), 8u);  // not one key was read
  EXPECT_TRUE(std::filesystem::is_empty(p.dir / "nodes"));
}

// A node directory that does not exist shows only when a node is chosen:
// the report names the error, and the program still ends.
TEST(RunProgram, MissingNodeDirectoryEndsThroughTheReport) {
  ProgramRun p({.stdout_console = false});
  testing::write_file(p.dir / "vorna.cfg", "NOWHERE\r\nN\r\n");
  p.t.keys.type("Hello\r\r3");
  p.run();
  EXPECT_NE(p.t.streams.output.find("Path not found in line No line number in module VORNAV1 "),
            std::string::npos);
}

}  // namespace
}  // namespace vorna
