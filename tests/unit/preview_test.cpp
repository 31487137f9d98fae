/*
 * Checks the message preview cell by cell, and the place of the menu box below it. Each screen
 * test first leaves a console as message entry would, then shows the preview, whose returned line
 * count is all that the box layout is worked out from. That count is of message lines, not of
 * screen rows, so the last test draws both together to pin down where the box overlaps wrapped
 * text.
 */
#include "flow/preview.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/text_screen.h"
#include "menu/menu_box.h"
#include "support/golden_screen.h"
#include "support/test_console.h"
#include "support/text.h"

namespace vorna {
namespace {

using testing::GoldenScreen;
using testing::same_screen;

constexpr std::uint8_t kCyan = 0x03;
constexpr std::uint8_t kGrey = 0x08;
constexpr std::uint8_t kBlue = 0x09;
constexpr std::uint8_t kBox = 0x71;

using testing::repeat;

const std::string kClosingRule = repeat("─", 76);

// The title row as the sysop sees it: 30 rule bytes, ┤, the two words, ├, 28.
GoldenScreen preview_head() {
  // The pieces fill 30 + 1 + 16 + 1 + 28 = 76 columns, the width of the closing rule. Cells nobody
  // puts anything in are expected blank in cyan on black.
  GoldenScreen golden(kCyan);
  golden.put(1, 1, repeat("─", 30) + "┤", kGrey);
  golden.put(1, 32, "Proposed Message", kBlue);
  golden.put(1, 48, "├" + repeat("─", 28), kGrey);
  return golden;
}

nodemsg::MessageLines lines_of(std::initializer_list<std::string> texts) {
  nodemsg::MessageLines lines;
  std::size_t k = 0;
  for (const auto& text : texts) lines.slots[k++] = text;
  return lines;
}

// As message entry leaves it: cyan on black, somewhere below the prompts.
void after_entry(testing::TestConsole& t) {
  console::clear_screen(*t);
  console::set_colour(*t, 7, 0);
  // This text is on row 1 and must be gone afterwards, which shows that the preview clears the
  // screen itself.
  console::print_line(*t, "left over from the entry screen");
  console::set_colour(*t, 3);
}

TEST(Preview, ShowsTheLinesBetweenTheRules) {
  struct Case {
    std::vector<std::string> lines;
  };
  std::vector<std::string> ten;
  for (int k = 1; k <= 10; ++k) ten.push_back("line " + std::to_string(k));
  // A line of spaces is not an empty slot, so it is shown and counted. Ten lines fill rows 2 to
  // 11, which puts the rule on row 12 and the cursor on row 13.
  const Case cases[] = {{{}}, {{"Back in 5 minutes", "   ", "\x01 smile"}}, {ten}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.size());
    testing::TestConsole t;
    after_entry(t);
    nodemsg::MessageLines lines;
    for (std::size_t k = 0; k < c.lines.size(); ++k) lines.slots[k] = c.lines[k];

    int count = flow::show_preview(*t, lines);

    GoldenScreen golden = preview_head();
    int row = 2;
    for (const auto& line : c.lines) golden.put_bytes(row++, 1, line, kCyan);
    golden.put(row, 1, kClosingRule, kGrey);
    EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
    EXPECT_EQ(count, static_cast<int>(c.lines.size()));
    EXPECT_EQ(t.console.screen.cursor_row, row + 1);
    EXPECT_EQ(t.console.screen.cursor_column, 1);
  }
}

TEST(Preview, StopsAtTheFirstEmptySlot) {
  testing::TestConsole t;
  after_entry(t);
  auto lines = lines_of({"one", "two", "", "never shown"});
  EXPECT_EQ(flow::show_preview(*t, lines), 2);
  EXPECT_EQ(t.row_text(3), "two" + std::string(77, ' '));
  EXPECT_EQ(t.row_text(4), std::string(76, '\xC4') + "    ");
  EXPECT_EQ(t.row_text(5), std::string(80, ' '));
}

TEST(Preview, LayoutFollowsTheNumberOfLinesAlone) {
  for (int count : {0, 3, 10}) {
    SCOPED_TRACE(count);
    // For 10 lines the title is on row 1, the lines on 2 to 11 and the rule on 12; row 13 stays
    // free and the box starts on 10 + 4 = 14.
    auto layout = flow::layout_below_preview(count);
    EXPECT_EQ(layout.style, 2.0f);
    EXPECT_EQ(layout.foreground, 1.0f);
    EXPECT_EQ(layout.background, 15.0f);
    EXPECT_EQ(layout.top_row, static_cast<float>(count + 4));
    EXPECT_EQ(layout.left_column, 28.0f);
    EXPECT_EQ(layout.first_item_row, count + 5);
  }
}

// Long lines take more rows, but the box stays at line_count + 4 and covers
// columns 28 to 52 of whatever the preview put there.
TEST(Preview, BoxKeepsItsRowsOverLongLines) {
  for (int length : {90, 200}) {
    SCOPED_TRACE(length);
    testing::TestConsole t;
    after_entry(t);
    std::string line;
    // 26 does not divide 80, so each wrapped row starts with another letter (the second with 'c')
    // and a row lost or repeated shows.
    for (int i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
    auto lines = lines_of({"first", line});

    int count = flow::show_preview(*t, lines);
    auto layout = flow::layout_below_preview(count);
    menu::draw_menu_box(*t, layout);

    GoldenScreen golden = preview_head();
    golden.put(2, 1, "first", kCyan);
    golden.put_bytes(3, 1, line, kCyan);
    // Rows are rounded up: 90 bytes take 2 and put the rule on row 5, 200 take 3 and put it on row
    // 6. There the box's top row covers part of the rule, so the box must be put after it.
    int rule_row = 3 + (length + 79) / 80;
    golden.put(rule_row, 1, kClosingRule, kGrey);
    golden.put(6, 28, "╔" + repeat("═", 23) + "╗", kBox);
    for (int i = 0; i < 4; ++i)
      golden.put(7 + i, 28, "║" + std::string(menu::kEntryTexts[static_cast<std::size_t>(i)]) + "║",
                 kBox);
    golden.put(11, 28, "╚" + repeat("═", 10) + "╡VORNA v1.0╞═╝", kBox);
    EXPECT_TRUE(same_screen(golden, t.console.screen.cells));
    EXPECT_EQ(layout.top_row, 6.0f);
  }
}

}  // namespace
}  // namespace vorna
