// What a light-bar move costs on a real terminal description: the menu runs
// on a display that writes its frames through the frame writer into the
// terminal emulator, with the line discipline's CR before every line feed,
// and counts the bytes of each frame as the line carries them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/program_end.h"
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
        screen_(25, 80) {
    writer_.resize({25, 80});
  }

  platform::DisplayStart start() override { return {}; }
  void present(const platform::CellGrid& cells, const platform::CursorView& cursor) override {
    std::string sent;
    for (char ch : writer_.frame(cells, cursor)) {
      if (ch == '\n') sent += '\r';  // ONLCR
      sent += ch;
    }
    screen_.feed(sent);
    frames.push_back(sent.size());
  }
  void bell() override {}

  const e2e::TerminalEmulator& screen() const { return screen_; }
  std::vector<std::size_t> frames;

 private:
  platform::TerminalCapabilities caps_;
  platform::Charset charset_;
  platform::FrameWriter writer_;
  e2e::TerminalEmulator screen_;
};

constexpr PcKey kUp{0, 0x48}, kDown{0, 0x50}, kHome{0, 0x47}, kEnd{0, 0x4F};

// Every move the bar can make, one at a time, below a message of any
// length: none costs more than 68 bytes on an xterm (a peer's light bar over
// its narrower entries costs as much), and the bar shows where the keys put
// it. Without bce the blanks are written, not erased, and with eight
// colours white is bold: two bytes more a move, and the first move after the
// box also switches the background the box's shadow left.
TEST(LightBarBytes, EveryMoveCostsAtMostSixtyEightBytes) {
  const std::vector<std::pair<PcKey, int>> moves{
      {kDown, 1}, {kDown, 2}, {kDown, 3}, {kDown, 0}, {kUp, 3}, {kUp, 2},   {kUp, 1},
      {kUp, 0},   {kEnd, 3},  {kUp, 2},   {kHome, 0}, {kUp, 3}, {kDown, 0}, {kEnd, 3}};
  struct Terminal {
    const char* term;
    std::size_t most;
  };
  for (auto [term, most] :
       {Terminal{"xterm-256color", 68}, Terminal{"tmux-256color", 74}, Terminal{"linux", 74}}) {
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
      for (std::size_t i = 0; i < moves.size(); ++i)
        EXPECT_LE(display.frames[i + 1], most) << "move " << i;
      int bar_row = lines + 5 + moves.back().second;
      for (int row = lines + 5; row <= lines + 8; ++row)
        EXPECT_EQ(display.screen().cell(row, 33).bg_pc(), row == bar_row ? 1 : 7) << row;
    }
  }
}

}  // namespace
}  // namespace vorna
