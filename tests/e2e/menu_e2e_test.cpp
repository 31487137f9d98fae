// The whole program in a pseudo-terminal: typing, the preview, the light
// bar, the node file left behind, and keys from standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/node_message_bytes.h"
#include "support/text.h"

namespace vorna::e2e {
namespace {

using testing::node_message;
using testing::repeat;

// A configured run directory and what a run left in NODES.
struct RunDirectory {
  RunDirectory() { configure(dir); }
  const std::filesystem::path& path() const { return dir.path(); }
  std::string node_file(int node) const {
    return dir.read("NODES/NODE" + std::to_string(node) + ".RA");
  }
  bool has_node_file(int node) const {
    return dir.exists("NODES/NODE" + std::to_string(node) + ".RA");
  }
  bool no_node_file() const { return std::filesystem::is_empty(dir.path() / "NODES"); }

  TempDir dir;
};

void ends_cleanly(PtyRun& run) {
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "vorna did not end";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// Types `lines` and the empty line, then waits for the box.
void type_message(PtyRun& run, const std::vector<std::string>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_TRUE(run.wait_for_text(6 + static_cast<int>(k), std::to_string(k + 1) + "-> "));
    run.send(lines[k] + "\r");
  }
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(static_cast<int>(lines.size()) + 4, "╔"));
}

// The bar's blank at column 29 shows its background; the entry's first
// letter, at column 33, its foreground.
bool highlighted(const TerminalEmulator& screen, int row) {
  return screen.cell(row, 33).fg_pc() == 15 && screen.cell(row, 29).bg_pc() == 1;
}

TEST(MenuE2e, TwoLinesDownEnterAppendToNodeTwo) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path()});
  type_message(run, {"Hello", "World"});
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return highlighted(s, 7); }));
  run.send(keys::kDown);
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return highlighted(s, 8); }));
  run.send(keys::kEnter);
  ends_cleanly(run);

  EXPECT_EQ(dir.node_file(2), node_message({"Hello", "World"}));
  EXPECT_FALSE(dir.has_node_file(1));

  const auto& s = run.screen();
  EXPECT_EQ(s.row_text(1), repeat("─", 30) + "┤Proposed Message├" + repeat("─", 28) + "    ");
  EXPECT_EQ(s.cell(1, 32).fg_pc(), 9);
  EXPECT_EQ(s.row_text(2), "Hello" + std::string(75, ' '));
  EXPECT_EQ(s.cell(2, 1).fg_pc(), 3);
  EXPECT_EQ(s.row_text(4), repeat("─", 76) + "    ");
  EXPECT_EQ(s.cell(4, 1).fg_pc(), 8);
  EXPECT_EQ(s.row_text(5), std::string(80, ' '));
  const std::string box[] = {"╔" + repeat("═", 23) + "╗", "║    Send to Node 1     ║",
                             "║    Send to Node 2     ║", "║    Send to Node 3     ║",
                             "║    [Esc] to Abort     ║", "╚══════════╡VORNA v1.0╞═╝"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(6 + i);
    EXPECT_EQ(s.row_text(6 + i), std::string(27, ' ') + box[i] + std::string(28, ' '));
    for (int column = 28; column <= 52; ++column) {
      // A blank shows only its background.
      if (s.cell(6 + i, column).glyph != U' ') {
        EXPECT_EQ(s.cell(6 + i, column).fg_pc(), 1);
      }
      EXPECT_EQ(s.cell(6 + i, column).bg_pc(), 7);
    }
  }
}

TEST(MenuE2e, AbortKeysLeaveNoNodeFile) {
  for (std::string_view key : {keys::kEsc, std::string_view("q")}) {
    SCOPED_TRACE(key);
    RunDirectory dir;
    PtyRun run({.directory = dir.path()});
    type_message(run, {"Hello"});
    run.send(key);
    ends_cleanly(run);
    EXPECT_TRUE(dir.no_node_file());
  }
}

TEST(MenuE2e, DigitThreeChoosesNodeThreeAtOnce) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path()});
  type_message(run, {"To three"});
  run.send("3");
  ends_cleanly(run);
  EXPECT_EQ(dir.node_file(3), node_message({"To three"}));
}

TEST(MenuE2e, TenLinesAskNoEleventhAndPutTheBoxOnRowsFourteenToNineteen) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path()});
  std::vector<std::string> lines;
  for (int k = 1; k <= 10; ++k) lines.push_back("Line " + std::to_string(k));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    ASSERT_TRUE(run.wait_for_text(6 + static_cast<int>(k), std::to_string(k + 1) + "-> "));
    run.send(lines[k] + "\r");
  }
  // No Enter to end the entry: the tenth line does.
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
    return s.row_text(19).find("╚") != std::string::npos && highlighted(s, 15);
  }));
  const auto& s = run.screen();
  EXPECT_EQ(s.row_text(11).substr(0, 7), "Line 10");
  EXPECT_EQ(s.row_text(12), repeat("─", 76) + "    ");
  EXPECT_EQ(s.row_text(13), std::string(80, ' '));
  EXPECT_NE(s.row_text(19).find("╚══════════╡VORNA v1.0╞═╝"), std::string::npos);
  EXPECT_TRUE(highlighted(s, 15));

  // Idle, the menu sends nothing although it redraws its bar all the time.
  std::size_t before = run.bytes_received();
  EXPECT_FALSE(run.wait_until([](const TerminalEmulator&) { return false; }, 300ms));
  EXPECT_EQ(run.bytes_received(), before);

  run.send(keys::kEsc);
  ends_cleanly(run);
  EXPECT_TRUE(dir.no_node_file());
}

TEST(MenuE2e, KeysFromStandardInputWriteNodeOne) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path(), .stdin_bytes = std::string("Hi\r\r1")});
  ends_cleanly(run);
  EXPECT_EQ(dir.node_file(1), node_message({"Hi"}));
}

// Keys typed before vorna takes the terminal went through its cooked modes,
// where Enter became LF: they still type the message and choose the node.
TEST(MenuE2e, KeysTypedBeforeTheStartStillEndTheirLines) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path(), .typed_ahead = "Hello\r\r1"});
  ends_cleanly(run);
  EXPECT_EQ(dir.node_file(1), node_message({"Hello"}));
}

// Moves that arrive in one read draw one frame: thirteen Downs that leave
// the bar one entry further cost no more than that one move.
TEST(MenuE2e, ABurstOfMovesInOneReadCostsOneMove) {
  RunDirectory dir;
  PtyRun run({.directory = dir.path()});
  type_message(run, {"Hello", "World"});
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) { return highlighted(s, 7); }));
  auto move = [&run](const std::string& keys, int row) {
    std::size_t before = run.bytes_received();
    run.send(keys);
    EXPECT_TRUE(run.wait_until([row](const TerminalEmulator& s) { return highlighted(s, row); }));
    run.wait_until([](const TerminalEmulator&) { return false; }, 300ms);  // every frame it drew
    return run.bytes_received() - before;
  };
  move(std::string(keys::kDown), 8);
  std::size_t one = move(std::string(keys::kDown), 9);
  move(std::string(keys::kUp), 8);
  std::size_t burst = move(repeat(std::string(keys::kDown), 13), 9);
  EXPECT_GT(one, 0u);
  EXPECT_LE(burst, one);
  run.send(keys::kEnter);
  ends_cleanly(run);
  EXPECT_EQ(dir.node_file(3), node_message({"Hello", "World"}));
}

// While the menu waits, the terminal's cursor stands on the highlighted
// entry (a screen reader follows it, hidden or not): after the first
// drawing and after every move, on each of the terminals.
TEST(MenuE2e, TheCursorStandsOnTheHighlightedEntryOnEveryTerminal) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100",
                           "st-256color", "xterm-mono", "rxvt-unicode-256color"}) {
    SCOPED_TRACE(term);
    RunDirectory dir;
    PtyRun run({.directory = dir.path(), .term = term});
    type_message(run, {"Hello"});
    auto on_entry = [&run](int row) {
      return run.wait_until([row](const TerminalEmulator& s) {
        auto cursor = s.cursor();
        return cursor.row == row && cursor.column >= 29 && cursor.column <= 51;
      });
    };
    EXPECT_TRUE(on_entry(6));
    const std::pair<std::string_view, int> moves[] = {
        {keys::kDown, 7}, {keys::kDown, 8}, {keys::kEnd, 9}, {keys::kUp, 8}, {keys::kHome, 6}};
    for (auto [key, row] : moves) {
      run.send(key);
      EXPECT_TRUE(on_entry(row)) << row;
    }
    run.send("\x1b");
    ends_cleanly(run);
  }
}

}  // namespace
}  // namespace vorna::e2e
