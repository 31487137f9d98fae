// What a light-bar move costs on a real terminal description: the menu runs
// on a display that writes its frames through the frame writer into the
// terminal emulator, with the line discipline's CR before every line feed,
// and counts the bytes of each frame as the line carries them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/console.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "e2e/emulator_screens.h"
#include "e2e/terminal_emulator.h"
#include "menu/light_bar.h"
#include "menu/menu_box.h"
#include "platform/frame_writer.h"
#include "support/menu_layouts.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using platform::PcKey;

class EmulatedDisplay final : public platform::Display {
 public:
  explicit EmulatedDisplay(const char* term)
      : caps_(platform::read_capabilities(*platform::Terminfo::describe(term, -1))),
        charset_(platform::terminal_charset("UTF-8", caps_.description)),
        writer_(caps_, charset_, "\n"),
        screen_(25, 80),
        place_only_(25, 80) {
    writer_.resize({25, 80});
    place_only_.restore_place_only();
  }

  platform::DisplayStart start() override { return {}; }
  void present(const platform::CellGrid& cells, const platform::CursorView& cursor) override {
    std::string sent = on_the_line(writer_.frame(cells, cursor));
    screen_.feed(sent);
    place_only_.feed(sent);
    frames.push_back(sent.size());
    cursors.push_back(screen_.cursor());
    shown_right.push_back(shows_as_drawn_whole(cells));
  }
  void bell() override {}

  const e2e::TerminalEmulator& screen() const { return screen_; }
  std::vector<std::size_t> frames;
  std::vector<e2e::ScreenCursor> cursors;  // the terminal's, after each frame
  // After each frame: the terminal shows what one whole drawing of the view
  // shows, also where its cursor restore keeps the pen it has.
  std::vector<::testing::AssertionResult> shown_right;

 private:
  static std::string on_the_line(const std::string& bytes) {
    std::string sent;
    for (char ch : bytes) {
      if (ch == '\n') sent += '\r';  // ONLCR
      sent += ch;
    }
    return sent;
  }

  ::testing::AssertionResult shows_as_drawn_whole(const platform::CellGrid& cells) {
    platform::FrameWriter whole(caps_, charset_, "\n");
    whole.resize({25, 80});
    e2e::TerminalEmulator reference(25, 80);
    reference.feed(on_the_line(whole.frame(cells, {})));
    if (auto same = e2e::shows_alike(screen_, reference); !same) return same;
    return e2e::shows_alike(place_only_, reference) << " (restoring the place only)";
  }

  platform::TerminalCapabilities caps_;
  platform::Charset charset_;
  platform::FrameWriter writer_;
  e2e::TerminalEmulator screen_;
  e2e::TerminalEmulator place_only_;
};

constexpr PcKey kUp{0, 0x48}, kDown{0, 0x50}, kHome{0, 0x47}, kEnd{0, 0x4F};

// The most bytes a light-bar move costs on each terminal, the cursor's
// placement included: the colours and moves its own description offers.
// Without bce the blanks are written, not erased; with eight colours white
// is bold, which only a reset switches off; rxvt's description gives its
// colours only in the 256-colour form.
struct Terminal {
  const char* term;
  std::size_t most;
};
constexpr Terminal kTerminals[] = {
    {"xterm-256color", 66}, {"st-256color", 66}, {"xterm-mono", 65}, {"vt100", 65},
    {"tmux-256color", 68},  {"linux", 67},       {"screen", 69},     {"rxvt-unicode-256color", 74},
};

// The bar on `entry` of the four from `first_row`, in the box's colours
// swapped; on a monochrome terminal, in the look that stands for them.
void expect_bar_on(const e2e::TerminalEmulator& screen, int first_row, int entry) {
  auto look = [&](int row) {
    auto cell = screen.cell(row, 33);
    return std::tuple(cell.fg, cell.bg, cell.bold, cell.reverse);
  };
  int bar_row = first_row + entry;
  int other_row = entry == 0 ? first_row + 1 : first_row;
  for (int row = first_row; row < first_row + 4; ++row) {
    if (row == bar_row) continue;
    EXPECT_EQ(look(row), look(other_row)) << row;
    EXPECT_NE(look(row), look(bar_row)) << row;
  }
  if (screen.cell(bar_row, 33).fg < 0) return;
  EXPECT_EQ(screen.cell(bar_row, 33).bg_pc(), 1);
  EXPECT_EQ(screen.cell(other_row, 33).bg_pc(), 7);
}

// Every move the bar can make, one at a time, below a message of any
// length, on every terminal: none costs more than the terminal's figure,
// the bar shows where the keys put it, and after the first drawing and
// after every move the terminal's cursor stands on the highlighted entry
// (screen readers follow it, hidden or not).
TEST(LightBarBytes, EveryMoveStaysWithinItsTerminalsFigureAndLeavesTheCursorOnTheEntry) {
  const std::vector<std::pair<PcKey, int>> moves{
      {kDown, 1}, {kDown, 2}, {kDown, 3}, {kDown, 0}, {kUp, 3}, {kUp, 2},   {kUp, 1},
      {kUp, 0},   {kEnd, 3},  {kUp, 2},   {kHome, 0}, {kUp, 3}, {kDown, 0}, {kEnd, 3}};
  for (auto [term, most] : kTerminals) {
    for (int lines = 0; lines <= 10; ++lines) {
      SCOPED_TRACE(std::string(term) + ", " + std::to_string(lines) + " lines");
      EmulatedDisplay display(term);
      testing::ScriptedKeys keys;
      keys.pause();
      for (const auto& [key, entry] : moves) {
        keys.press(key);
        keys.pause();
      }
      platform::PosixFileHost files(testing::kTestWaits);
      testing::CapturedStreams streams;
      console::Console console({display, keys, files, streams});
      console::start_text_screen(console);
      console::clear_screen(console);
      console::run_to_end(console, [&](console::Console& c) {
        menu::run_destination_menu(c, testing::caller_layout(lines), [](int) {});
      });
      // The box, then one frame per move, then the end.
      ASSERT_EQ(display.frames.size(), moves.size() + 2);
      for (std::size_t i = 0; i <= moves.size(); ++i) {
        if (i > 0) {
          EXPECT_LE(display.frames[i], most) << "move " << i;
        }
        EXPECT_TRUE(display.shown_right[i]) << "frame " << i;
        int entry = i == 0 ? 0 : moves[i - 1].second;
        const auto& cursor = display.cursors[i];
        EXPECT_EQ(cursor.row, lines + 5 + entry) << "frame " << i;
        EXPECT_GE(cursor.column, 29) << "frame " << i;
        EXPECT_LE(cursor.column, 51) << "frame " << i;
      }
      expect_bar_on(display.screen(), lines + 5, moves.back().second);
    }
  }
}

}  // namespace
}  // namespace vorna
