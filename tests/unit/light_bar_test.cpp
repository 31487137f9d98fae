#include "menu/light_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "menu/menu_box.h"
#include "support/golden_screen.h"
#include "support/menu_layouts.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using platform::PcKey;
using testing::caller_layout;
using testing::GoldenScreen;
using testing::same_screen;

constexpr std::uint8_t kBox = 0x71;
constexpr std::uint8_t kBar = 0x1F;

struct MenuRun {
  std::vector<int> nodes_sent;
};

// Runs the menu on `keys` as the program does; the sender records the node.
MenuRun run_menu(testing::TestConsole& t, const menu::MenuLayout& layout) {
  MenuRun run;
  console::clear_screen(*t);
  t.run_to_end([&](console::Console& console) {
    menu::run_destination_menu(console, layout, [&](int node) { run.nodes_sent.push_back(node); });
  });
  return run;
}

constexpr PcKey key(char byte) { return {static_cast<std::uint8_t>(byte), 0}; }
constexpr PcKey ext(std::uint8_t scan) { return {0, scan}; }

constexpr PcKey kUp = ext(0x48), kDown = ext(0x50), kHome = ext(0x47), kEnd = ext(0x4F);
constexpr PcKey kEnter = key('\r');

// Every key goes from a start entry (1 to 4) to an outcome: "entry n" when the
// bar moved to (or stayed on) entry n, "node n" or "abort" when the key ended
// the menu itself. An Enter sent after the key tells where the bar stands.
TEST(LightBar, KeysMoveChooseOrAbort) {
  struct Case {
    const char* what;
    int start;
    PcKey pressed;
    std::string outcome;
  };
  const Case cases[] = {
      {"Up on the first entry wraps", 1, kUp, "entry 4"},
      {"Up", 3, kUp, "entry 2"},
      {"Down", 1, kDown, "entry 2"},
      {"Down on the last entry wraps", 4, kDown, "entry 1"},
      {"Home", 3, kHome, "entry 1"},
      {"End", 2, kEnd, "entry 4"},
      {"Enter on entry 1", 1, kEnter, "node 1"},
      {"Enter on entry 2", 2, kEnter, "node 2"},
      {"Enter on entry 3", 3, kEnter, "node 3"},
      {"Enter on the abort entry", 4, kEnter, "abort"},
      {"Esc", 2, key('\x1B'), "abort"},
      {"Q", 1, key('Q'), "abort"},
      {"q", 3, key('q'), "abort"},
      {"digit 1 from another entry", 3, key('1'), "node 1"},
      {"digit 2", 4, key('2'), "node 2"},
      {"digit 3", 1, key('3'), "node 3"},
      {"H acts as Up", 1, key('H'), "entry 4"},
      {"P acts as Down", 2, key('P'), "entry 3"},
      {"G acts as Home", 4, key('G'), "entry 1"},
      {"O acts as End", 1, key('O'), "entry 4"},
      {"h does nothing", 2, key('h'), "entry 2"},
      {"p does nothing", 2, key('p'), "entry 2"},
      {"g does nothing", 3, key('g'), "entry 3"},
      {"o does nothing", 3, key('o'), "entry 3"},
      {"PgDn aborts as Q does", 2, ext(0x51), "abort"},
      {"Alt-F10 aborts as q does", 2, ext(0x71), "abort"},
      {"Alt-N chooses node 1", 3, ext(0x31), "node 1"},
      {"Alt-M chooses node 2", 1, ext(0x32), "node 2"},
      {"Left does nothing", 2, ext(0x4B), "entry 2"},
      {"Tab does nothing", 4, key('\t'), "entry 4"},
      {"x does nothing", 1, key('x'), "entry 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestConsole t;
    for (int i = 1; i < c.start; ++i) t.keys.press(kDown);
    t.keys.press(c.pressed);
    t.keys.press(kEnter);
    MenuRun run = run_menu(t, caller_layout(2));
    ASSERT_LE(run.nodes_sent.size(), 1u);

    bool ended_by_the_key = t.keys.remaining() == 1;
    std::string outcome;
    if (ended_by_the_key)
      outcome = run.nodes_sent.empty() ? "abort" : "node " + std::to_string(run.nodes_sent[0]);
    else
      outcome = "entry " + std::to_string(run.nodes_sent.empty() ? 4 : run.nodes_sent[0]);
    EXPECT_EQ(outcome, c.outcome);

    // Whatever the ending, no highlight is left and the cursor is hidden.
    for (int row = 8; row <= 11; ++row)
      EXPECT_EQ(t.row_attributes(row).substr(27, 25), std::string(25, static_cast<char>(kBox)));
    EXPECT_FALSE(t.console.screen.cursor_visible);
  }
}

TEST(LightBar, HighlightsTheCurrentEntryInSwappedColours) {
  testing::TestConsole t;
  t.keys.press(kDown);  // then the keys run out while the bar waits on entry 2
  MenuRun run = run_menu(t, caller_layout(0));
  EXPECT_TRUE(run.nodes_sent.empty());

  GoldenScreen golden(0x07);
  std::string equals;
  for (int i = 0; i < 23; ++i) equals += "═";
  golden.put(4, 28, "╔" + equals + "╗", kBox);
  for (int i = 0; i < 4; ++i)
    golden.put(5 + i, 28, "║" + std::string(menu::kEntryTexts[static_cast<std::size_t>(i)]) + "║",
               kBox);
  golden.put(9, 28, "╚══════════╡VORNA v1.0╞═╝", kBox);
  golden.put(6, 29, menu::kEntryTexts[1], kBar);
  EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
  EXPECT_FALSE(t.console.screen.cursor_visible);
}

// A keyboard with no key for a while, then Esc. At every look for a key it
// notes the screen model, so the test sees what each idle pass left behind.
class IdleKeys final : public platform::KeySource {
 public:
  explicit IdleKeys(int idle_polls) : idle_polls_(idle_polls) {}

  std::optional<PcKey> take_key(std::chrono::milliseconds) override {
    if (screen) seen.push_back(*screen);
    if (idle_polls_-- > 0) return std::nullopt;
    done_ = true;
    return key('\x1B');
  }
  bool ended() const override { return done_; }
  bool stop_requested() const override { return false; }
  void discard_waiting() override {}

  const console::TextScreen* screen = nullptr;
  std::vector<console::TextScreen> seen;

 private:
  int idle_polls_;
  bool done_ = false;
};

bool same_model(const console::TextScreen& a, const console::TextScreen& b) {
  return a.cells == b.cells && a.cursor_row == b.cursor_row && a.cursor_column == b.cursor_column &&
         a.cursor_look == b.cursor_look && a.attribute == b.attribute &&
         a.cursor_visible == b.cursor_visible;
}

// While no key comes the model ends each pass as it began, so a display
// mirroring it has nothing to send; and with standard output redirected the
// bar goes there once when drawn and once when removed, not once per pass.
TEST(LightBar, IdlePassesChangeNothing) {
  for (bool stdout_console : {true, false}) {
    SCOPED_TRACE(stdout_console);
    platform::MemoryDisplay display;
    IdleKeys keys(50);
    platform::PosixFileHost files(testing::kTestWaits);
    testing::CapturedStreams streams(true, stdout_console);
    console::Console console({display, keys, files, streams});
    console::start_text_screen(console);
    console::clear_screen(console);
    keys.screen = &console.screen;
    menu::run_destination_menu(console, caller_layout(3), [](int) {});  // Esc at the end
    ASSERT_GE(keys.seen.size(), 50u);
    for (std::size_t i = 1; i < keys.seen.size(); ++i)
      EXPECT_TRUE(same_model(keys.seen[0], keys.seen[i])) << "pass " << i;

    if (stdout_console) {
      EXPECT_EQ(keys.seen[0].cell(8, 29).attribute, kBar);
    } else {
      // The box's row has side characters; the bar's own line has none.
      const std::string bar_line = "\r\n" + std::string(menu::kEntryTexts[0]) + "\r\n";
      std::size_t count = 0;
      for (auto at = streams.output.find(bar_line); at != std::string::npos;
           at = streams.output.find(bar_line, at + 1))
        ++count;
      EXPECT_EQ(count, 2u);
    }
  }
}

// The bar's column is left_column + 1 whatever the style, also over the bare
// entries of a box without a frame; the sum is rounded after it is formed.
TEST(LightBar, ColumnIsLeftColumnPlusOneRounded) {
  struct Case {
    float style, left_column;
    int bar_column;
  };
  for (auto c : {Case{2, 28, 29}, Case{0, 28, 29}, Case{2, 27.5f, 28}, Case{2, 28.5f, 30}}) {
    SCOPED_TRACE(c.left_column);
    testing::TestConsole t;
    auto layout = caller_layout(0);
    layout.style = c.style;
    layout.left_column = c.left_column;
    run_menu(t, layout);
    std::string attributes = t.row_attributes(5);
    EXPECT_EQ(attributes.find(static_cast<char>(kBar)), static_cast<std::size_t>(c.bar_column - 1));
    EXPECT_EQ(attributes.rfind(static_cast<char>(kBar)),
              static_cast<std::size_t>(c.bar_column + 21));
  }
}

}  // namespace
}  // namespace vorna

namespace vorna {
namespace {

// Keys that are already waiting are applied to the model before anything
// is presented: a burst of moves shows once, and shows what the same moves
// typed one at a time leave.
TEST(LightBar, AWaitingBurstOfMovesIsPresentedOnce) {
  auto shown_after = [](bool one_at_a_time) {
    testing::TestConsole t;
    for (int i = 0; i < 13; ++i) {
      t.keys.press(kDown);
      if (one_at_a_time) t.keys.pause();
    }
    run_menu(t, caller_layout(2));  // the keys run out: the program ends where the bar stands
    return std::pair(t.display.cells(), t.display.presents());
  };
  auto [burst, burst_presents] = shown_after(false);
  auto [single, single_presents] = shown_after(true);
  EXPECT_EQ(burst, single);
  EXPECT_EQ(burst[(8 - 1) * 80 + 28].attribute, kBar);  // entry 2
  EXPECT_EQ(burst_presents, 2);                         // after the burst, and at the end
  EXPECT_GE(single_presents, 14);
}

// A display behind a slow line: every frame keeps the line busy a while.
class SlowLineDisplay final : public platform::Display {
 public:
  platform::DisplayStart start() override { return {}; }
  void present(const platform::CellGrid& cells, const platform::CursorView&) override {
    cells_ = cells;
    ++presents_;
  }
  void bell() override {}
  std::chrono::milliseconds busy_for() const override { return std::chrono::milliseconds(300); }

  platform::CellGrid cells_{};
  int presents_ = 0;
};

// Keys that come while the line still carries the last frame are applied
// before the next one: the frame shows where they leave the bar.
TEST(LightBar, KeysThatComeWhileTheLineIsBusyShareOneFrame) {
  SlowLineDisplay display;
  testing::ScriptedKeys keys;
  for (int i = 0; i < 5; ++i) {
    keys.press(kDown);
    keys.pause();  // each key comes a while after the one before
  }
  platform::PosixFileHost files(testing::kTestWaits);
  testing::CapturedStreams streams;
  console::Console console({display, keys, files, streams});
  console::start_text_screen(console);
  console::clear_screen(console);
  console::run_to_end(console, [](console::Console& c) {
    menu::run_destination_menu(c, caller_layout(2), [](int) {});
  });
  EXPECT_EQ(display.presents_, 2);  // the frame after the keys, and the end
  EXPECT_EQ(display.cells_[(8 - 1) * 80 + 28].attribute, kBar);  // five Downs: entry 2
}

}  // namespace
}  // namespace vorna
