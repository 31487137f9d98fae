// The settings error screen as the sysop sees it.
#include <gtest/gtest.h>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

constexpr std::string_view kErrorLine =
    "'VORNA.CFG' NOT FOUND OR INCORRECTLY CONFIGURED!  Don't you read Doc Files?";

// Missing, one line only, LF line ends and a directory of that name: each
// ends on the blinking error line alone on row 1, with exit status 0. The
// cause follows on stderr once the terminal is back, so it stands on row 2
// where the cursor was left; a missing file is named with the directory
// it was looked for in.
TEST(SettingsErrorE2e, ReplacesTheBannerWithTheBlinkingErrorLine) {
  struct Case {
    const char* name;
    void (*prepare)(const TempDir&);
    std::string note;  // row 2 from column 1, the run's directory after it when missing
  };
  const Case cases[] = {
      {"missing", [](const TempDir&) {}, "vorna: vorna.cfg was not found in "},
      {"one line", [](const TempDir& d) { d.write("vorna.cfg", "NODES\r\n"); },
       "vorna: vorna.cfg holds one line; a second one, the pause switch (Y or N), must follow"},
      {"LF line ends", [](const TempDir& d) { d.write("vorna.cfg", "NODES\nN\n"); },
       "vorna: vorna.cfg has Unix line ends (LF); vorna reads DOS lines (CR LF). Convert it with: "
       "sed -i 's/$/\\r/' vorna.cfg"},
      {"a directory",
       [](const TempDir& d) { std::filesystem::create_directory(d.path() / "vorna.cfg"); },
       "vorna: vorna.cfg is a directory; vorna reads its settings from a file of that name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir);
    PtyRun run({.directory = dir.path()});
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));

    const auto& screen = run.screen();
    EXPECT_EQ(screen.row_text(1), std::string(kErrorLine) + std::string(5, ' '));
    for (int column = 1; column <= 75; ++column) {
      auto cell = screen.cell(1, column);
      ASSERT_EQ(cell.fg_pc(), 12) << column;
      ASSERT_EQ(cell.bg_pc(), 0) << column;
      ASSERT_TRUE(cell.blink) << column;
    }
    // The note may wrap onto row 3; the terminal is given back before it.
    std::string below = screen.row_text(2) + screen.row_text(3);
    below.erase(below.find_last_not_of(' ') + 1);
    const bool missing = std::string_view(c.name) == "missing";
    EXPECT_EQ(below, missing ? c.note + dir.path().string() : c.note);
    EXPECT_FALSE(screen.cell(2, 1).blink);
    for (int row = 4; row <= 25; ++row)
      EXPECT_EQ(screen.row_text(row), std::string(80, ' ')) << row;
  }
}

}  // namespace
}  // namespace vorna::e2e
