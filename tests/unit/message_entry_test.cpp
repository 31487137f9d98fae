/*
 * Plays typed keys into the message entry that follows the start screen, then checks the stored
 * lines, the screen and the keys left unread. The start screen has to be shown first, since the
 * prompts take their rows from where it leaves the cursor. Entry stops at an empty line or after
 * the tenth, and the unread keys prove that no further prompt took input.
 */
#include "flow/message_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "flow/start_screen.h"
#include "support/golden_screen.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using testing::GoldenScreen;
using testing::same_screen;

// Drops empty slots wherever they are, so a gap would not show here; the loop over the remaining
// slots in the second test covers that.
std::vector<std::string> filled_slots(const nodemsg::MessageLines& lines) {
  std::vector<std::string> out;
  for (const auto& slot : lines.slots)
    if (!slot.empty()) out.push_back(slot);
  return out;
}

TEST(MessageEntry, EntryScreenAfterTwoLines) {
  testing::TestConsole t;
  t.keys.type("Hello\rWorld\r");  // the keys run out at the third prompt
  nodemsg::MessageLines lines;
  // True means the run ended inside the body, here because the keys ran out. The lines are
  // captured by reference, so those accepted before that can still be checked.
  EXPECT_TRUE(t.runs_to_end([&](console::Console& console) {
    flow::show_start_screen(console);
    flow::enter_message(console, lines);
  }));

  GoldenScreen golden(0x07);
  std::string rule;
  for (int i = 0; i < 77; ++i) rule += "─";
  golden.put(1, 1, "┌" + rule + "┐", 0x71);
  golden.put(2, 1,
             "│               VORNA v1.0 for RemoteAccess v2.xx by Quarnelbrook             │",
             0x71);
  golden.put(3, 1, "└" + rule + "┘", 0x71);
  golden.put(4, 1,
             "Enter your Message below, do NOT exceed maximum line length, blank line to quit",
             0x05);
  golden.put(6, 1, "1-> Hello", 0x03);
  golden.put(7, 1, "2-> World", 0x03);
  golden.put(8, 1, "3-> ", 0x03);
  EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
  EXPECT_EQ(filled_slots(lines), (std::vector<std::string>{"Hello", "World"}));
}

TEST(MessageEntry, EndsAtTheFirstEmptyLineOrAfterTen) {
  struct Case {
    const char* what;
    std::string typed;
    std::vector<std::string> slots;
    std::size_t keys_left;
  };
  std::string eleven;
  std::vector<std::string> ten;
  for (int k = 1; k <= 11; ++k) {
    eleven += "L" + std::to_string(k) + "\r";
    if (k <= 10) ten.push_back("L" + std::to_string(k));
  }
  // keys_left counts what follows the ending Enter: "more\r" is 5 keys, "not asked\r" is 10, and
  // "L11\r" is 4.
  const Case cases[] = {
      {"Enter at once", "\rmore\r", {}, 5},
      {"three lines, then an empty one", "a\rb\rc\r\rnot asked\r", {"a", "b", "c"}, 10},
      {"a line of spaces is a line", "   \r\r", {"   "}, 0},
      {"no eleventh prompt", eleven, ten, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestConsole t;
    t.keys.type(c.typed);
    nodemsg::MessageLines lines;
    flow::show_start_screen(*t);
    flow::enter_message(*t, lines);
    EXPECT_EQ(filled_slots(lines), c.slots);
    EXPECT_EQ(t.keys.remaining(), c.keys_left);
    // Entry leaves the colour at cyan, the state the preview tests start from.
    EXPECT_EQ(t.console.screen.current_fg, 3);
    for (std::size_t k = c.slots.size(); k < lines.slots.size(); ++k) EXPECT_EQ(lines.slots[k], "");
  }
  // The tenth prompt is one byte longer.
  testing::TestConsole t;
  t.keys.type(eleven);
  nodemsg::MessageLines lines;
  flow::show_start_screen(*t);
  flow::enter_message(*t, lines);
  // Prompt 1 is on row 6, so prompt 10 is on row 15, and an eleventh would have shown on row 16.
  EXPECT_EQ(t.row_text(15).substr(0, 9), "10-> L10 ");
  EXPECT_EQ(t.row_text(16), std::string(80, ' '));
}

}  // namespace
}  // namespace vorna
