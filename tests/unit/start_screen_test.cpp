/*
 * Draws the start screen once on a fresh console and checks its first five rows, their colours,
 * and the cursor and current colour it leaves behind.
 */
#include "flow/start_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_console.h"

namespace vorna {
namespace {

TEST(StartScreen, DrawsBannerAndInstructionInTheirColours) {
  testing::TestConsole t;
  flow::show_start_screen(*t);

  // The row bytes are code page 437 box drawing: a corner, 77 line cells and a corner fill 79
  // columns. The title row adds up the same way, 15 + 49 + 13 = 77 between its bars.
  const std::string rule(77, '\xC4');
  EXPECT_EQ(t.row_text(1), "\xDA" + rule + "\xBF ");
  EXPECT_EQ(t.row_text(2), "\xB3" + std::string(15, ' ') +
                               "VORNA v1.0 for RemoteAccess v2.xx by Quarnelbrook" +
                               std::string(13, ' ') + "\xB3 ");
  EXPECT_EQ(t.row_text(3), "\xC0" + rule + "\xD9 ");
  EXPECT_EQ(t.row_text(4),
            "Enter your Message below, do NOT exceed maximum line length, blank line to quit ");
  EXPECT_EQ(t.row_text(5), std::string(80, ' '));

  // Column 80 keeps the colour of the clear (7 on 0); the texts stop at 79.
  EXPECT_EQ(t.row_attributes(1), std::string(79, '\x71') + "\x07");
  EXPECT_EQ(t.row_attributes(4), std::string(79, '\x05') + "\x07");
  EXPECT_EQ(t.row_attributes(5), std::string(80, '\x07'));

  const auto& s = t.console.screen;
  EXPECT_EQ(s.cursor_row, 6);
  EXPECT_EQ(s.cursor_column, 1);
  EXPECT_EQ(s.current_fg, 5);
  EXPECT_EQ(s.current_bg, 0);
}

}  // namespace
}  // namespace vorna
