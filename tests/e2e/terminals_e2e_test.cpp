// The real binary on the terminals a sysop meets off the usual path: no
// terminfo entry, no cursor addressing, no colours, 24 rows, too small.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

const std::string kBannerTop = "┌───";
const std::string kBannerTitle = "│               VORNA";

bool at_first_prompt(PtyRun& run) {
  return run.wait_until([](const TerminalEmulator& s) {
    return s.row_text(6).starts_with("1-> ") && s.cursor().row == 6 && s.cursor().column == 5;
  });
}

// An empty message, then Esc in the menu: the shortest way out.
void leave_from_first_prompt(PtyRun& run, int menu_row = 5) {
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(menu_row, "Send to Node 1"));
  run.send(keys::kEsc);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

// DECSCUSR anywhere in `out`: ESC [ digit space q.
bool sets_a_cursor_style(std::string_view out) {
  for (auto at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 1))
    if (out.substr(at + 3, 2) == " q" && at + 2 < out.size() && std::isdigit(out[at + 2]))
      return true;
  return false;
}

TEST(TerminalsE2e, DrawsWithoutATerminfoEntry) {
  for (const char* term : {"", "no-such-terminal", "xterm-kitty-not-installed"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .term = term});
    ASSERT_TRUE(at_first_prompt(run));
    EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTop));
    EXPECT_EQ(run.screen().cell(2, 2).fg_pc(), 1);
    EXPECT_EQ(run.screen().cell(2, 2).bg_pc(), 7);
    leave_from_first_prompt(run);
  }
}

// Keys typed at a terminal that cannot show the screen: one line on stderr
// and an immediate end, before the settings file is even looked for.
TEST(TerminalsE2e, EndsAtOnceOnADumbTerminalWithKeysFromIt) {
  TempDir dir;  // no vorna.cfg: a run would stop on the settings error
  PtyRun run({.directory = dir.path(), .term = "dumb"});
  auto status = run.wait_for_exit(2s);
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 1);
  EXPECT_EQ(run.output(),
            "vorna: TERM=dumb cannot place the cursor; vorna needs a full-screen terminal\r\n");
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// With keys on standard input the program runs on its screen model.
TEST(TerminalsE2e, RunsOnTheModelOnADumbTerminalWithKeysFromStandardInput) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "dumb", .stdin_bytes = "Hi\r\r\r"});
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(run.output(), "");
  EXPECT_NE(dir.read("NODES/NODE1.RA").find("Hi\r\n"), std::string::npos);
}

// The menu after an empty message; entries on rows 5 to 7, columns 29 on.
TEST(TerminalsE2e, ShowsTheLightBarInReverseVideoWithoutColours) {
  for (const char* term : {"vt100", "xterm-mono"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .term = term});
    ASSERT_TRUE(at_first_prompt(run));
    EXPECT_TRUE(run.screen().cell(1, 1).reverse) << "the banner";
    EXPECT_FALSE(run.screen().cell(4, 1).reverse) << "the instruction";
    run.send("\r");
    ASSERT_TRUE(run.wait_for_text(5, "Send to Node 1"));
    auto bar_on = [](int row) {
      return [row](const TerminalEmulator& s) {
        return s.cell(row, 29).reverse != s.cell(row == 5 ? 6 : 5, 29).reverse;
      };
    };
    ASSERT_TRUE(run.wait_until(bar_on(5)));
    bool bar_reverse = run.screen().cell(5, 29).reverse;
    run.send(keys::kDown);
    ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& s) {
      return s.cell(6, 29).reverse == bar_reverse && s.cell(5, 29).reverse != bar_reverse;
    }));
    // vt100 has no way to hide it.
    if (std::string_view(term) == "xterm-mono") {
      EXPECT_FALSE(run.screen().cursor().visible);
    }
    run.send(keys::kEsc);
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status && status->exited);
  }
}

// An SGR parameter that sets a colour (30-37, 39-47, 49, 90-107) anywhere in `out`.
bool sets_a_colour(std::string_view out) {
  for (auto at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 1)) {
    auto end = out.find_first_not_of("0123456789;", at + 2);
    if (end == std::string_view::npos || out[end] != 'm') continue;
    std::string params(out.substr(at + 2, end - at - 2));
    for (std::size_t from = 0; from <= params.size();) {
      auto to = std::min(params.find(';', from), params.size());
      int n = to > from ? std::stoi(params.substr(from, to - from)) : 0;
      if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) return true;
      from = to + 1;
    }
  }
  return false;
}

// NO_COLOR (set and not empty) shows the screen as a monochrome terminal
// would, the light bar in reverse video against the box; the node file is
// the same bytes as ever. Empty, it asks for nothing.
TEST(TerminalsE2e, NoColorShowsTheMonochromeScreenAndTheSameNodeFile) {
  for (const char* no_color : {"1", ""}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + no_color);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .environment = {std::string("NO_COLOR=") + no_color}});
    ASSERT_TRUE(at_first_prompt(run));
    bool monochrome = *no_color != '\0';
    EXPECT_EQ(run.screen().cell(1, 1).reverse, monochrome) << "the banner";
    run.send("Hi\r\r");
    ASSERT_TRUE(run.wait_for_text(6, "Send to Node 1"));
    ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
      return s.cell(7, 29).reverse != s.cell(6, 29).reverse || s.cell(6, 29).bg_pc() == 1;
    }));
    EXPECT_EQ(sets_a_colour(run.output()), !monochrome);
    if (monochrome) {
      EXPECT_FALSE(run.screen().cell(6, 33).reverse) << "the bar";
      EXPECT_TRUE(run.screen().cell(6, 33).bold) << "the bar's bright white";
      EXPECT_TRUE(run.screen().cell(7, 33).reverse) << "the box";
    }
    run.send("1");
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(dir.read("NODES/NODE1.RA"), testing::node_message({"Hi"}));
  }
}

// Typing sets the underline cursor where the terminal told its own style,
// which the end gives back; where it tells none (it answers only the device
// attributes, as tmux does, or nothing) the user's style is never touched.
// Alt keys are switched back; the answer is never typed.
TEST(TerminalsE2e, GivesBackTheUsersCursorStyleAndAltKeys) {
  struct StyleCase {
    std::string_view users;  // the style the user configured
    bool answers;
    bool answers_style;
    int shape;  // 1 block, 2 underline, 3 bar
    bool blinks;
  };
  for (auto [users, answers, answers_style, shape, blinks] :
       // Steady styles where none is told: the cursor shown again (cnorm)
       // carries xterm's blink switch, the description's own.
       {StyleCase{"\x1b[3 q", true, true, 2, true}, StyleCase{"\x1b[6 q", true, true, 3, false},
        StyleCase{"\x1b[6 q", true, false, 3, false},
        StyleCase{"\x1b[2 q", false, false, 1, false}}) {
    SCOPED_TRACE(::testing::PrintToString(users) + (answers ? " answered" : " unanswered") +
                 (answers_style ? "" : ", no style"));
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(),
                .term = "xterm",
                .answers = answers,
                .answers_style = answers_style,
                .terminal_setup = std::string(users)});
    ASSERT_TRUE(at_first_prompt(run));
    run.send("ok");
    ASSERT_TRUE(run.wait_for_text(6, "1-> ok "));
    EXPECT_EQ(run.screen().cursor().column, 7) << "nothing but the keys typed";
    EXPECT_NE(run.output().find("\x1bP$q q\x1b\\"), std::string::npos);
    EXPECT_NE(run.output().find("\x1b[?1036h"), std::string::npos);
    bool told = answers && answers_style;
    EXPECT_EQ(run.output().find("\x1b[4 q") != std::string::npos, told);
    run.send(keys::kEsc);  // erases the line
    ASSERT_TRUE(at_first_prompt(run));
    leave_from_first_prompt(run);
    const auto& out = run.output();
    if (told) {
      auto reset_at = out.rfind(users);
      ASSERT_NE(reset_at, std::string::npos);
      EXPECT_GT(reset_at, out.rfind("\x1b[4 q"));
    } else {
      EXPECT_FALSE(sets_a_cursor_style(out));
    }
    EXPECT_GT(out.rfind("\x1b[?1036l"), out.rfind("\x1b[?1036h"));
    EXPECT_EQ(run.screen().cursor().shape, shape);
    EXPECT_EQ(run.screen().cursor().blinks, blinks);
  }
}

// The answer may come among typed keys, and cut across reads: it is taken
// out whole, the keys around it are typed, and its style is given back.
TEST(TerminalsE2e, AnAnswerAmongTypedKeysIsNoText) {
  for (bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .answers = false});
    ASSERT_TRUE(at_first_prompt(run));
    if (cut) {
      run.send("ab\x1bP1$r");
      run.send("5 q\x1b\\cd");
    } else {
      run.send("ab\x1bP1$r5 q\x1b\\cd");
    }
    ASSERT_TRUE(run.wait_for_text(6, "1-> abcd "));
    EXPECT_EQ(run.screen().cursor().column, 9);
    run.send(keys::kEsc);  // erases the line
    ASSERT_TRUE(at_first_prompt(run));
    leave_from_first_prompt(run);
    EXPECT_GT(run.output().rfind("\x1b[5 q"), run.output().rfind("\x1b[4 q"));
  }
}

// With keys from standard input the terminal keeps its own modes and would
// echo an answer: nothing is asked.
TEST(TerminalsE2e, AsksNothingWithKeysFromStandardInput) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .stdin_bytes = "\r\x1b"});
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(run.output().find("\x1bP"), std::string::npos);
}

TEST(TerminalsE2e, SendsNoCursorStyleOrAltModeTheTerminalLacks) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "vt100"});
  ASSERT_TRUE(at_first_prompt(run));
  leave_from_first_prompt(run);
  EXPECT_FALSE(sets_a_cursor_style(run.output()));
  EXPECT_EQ(run.output().find("\x1b[?1036"), std::string::npos);
  EXPECT_EQ(run.output().find("\x1bP"), std::string::npos) << "no query for a style it cannot set";
}

// 80 x 24: the label line of Ctrl-T takes the last row and the screen shows
// rows 2 to 25 until it is switched off again.
TEST(TerminalsE2e, ShowsTheLabelLineOn80x24) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .rows = 24});
  ASSERT_TRUE(at_first_prompt(run));
  EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTop));
  run.send("\x14");
  ASSERT_TRUE(run.wait_for_text(24, "1       2       3"));
  EXPECT_TRUE(run.screen().row_text(1).starts_with(kBannerTitle));
  EXPECT_EQ(run.screen().cursor().row, 5);
  run.send("Typed");
  ASSERT_TRUE(run.wait_for_text(5, "1-> Typed"));
  run.send("\x14");
  // The frame may reach the emulator in pieces: wait for all of it.
  ASSERT_TRUE(run.wait_for_text(1, kBannerTop));
  ASSERT_TRUE(run.wait_for_text(6, "1-> Typed"));
  EXPECT_TRUE(run.screen().row_text(6).starts_with("1-> Typed"));
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(7, "2-> "));
  leave_from_first_prompt(run, 6);
}

// Below 80 x 24 the last row that fits says what is needed; growing the
// terminal brings the whole screen back.
TEST(TerminalsE2e, SaysWhichSizeItNeedsOnASmallTerminal) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .rows = 20, .columns = 60});
  ASSERT_TRUE(run.wait_for_text(20, " vorna needs 80 x 24, has 60 x 20 "));
  // Black on light grey, in colours of its own: it stands out on a dark
  // terminal as on a light one.
  EXPECT_EQ(run.screen().cell(20, 1).fg_pc(), 0);
  EXPECT_EQ(run.screen().cell(20, 1).bg_pc(), 7);
  EXPECT_TRUE(run.screen().row_text(4).starts_with("Enter your Message"));
  run.resize(25, 80);
  ASSERT_TRUE(run.wait_until([](const TerminalEmulator& s) {
    return s.row_text(25) == std::string(80, ' ') && s.row_text(20) == std::string(80, ' ') &&
           s.row_text(3).ends_with("┘ ");
  }));
  EXPECT_NE(run.screen().cell(20, 1).bg_pc(), 7);
  run.resize(20, 60);
  ASSERT_TRUE(run.wait_for_text(20, " vorna needs 80 x 24, has 60 x 20 "));
  run.resize(25, 80);
  ASSERT_TRUE(run.wait_until(
      [](const TerminalEmulator& s) { return s.row_text(20) == std::string(80, ' '); }));
  leave_from_first_prompt(run);
}

// The notice is the display's, not the program's: at the end its row shows
// what the screen holds there.
TEST(TerminalsE2e, TheSizeNoticeLeavesWithTheProgram) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .rows = 20, .columns = 60});
  ASSERT_TRUE(run.wait_for_text(20, " vorna needs 80 x 24, has 60 x 20 "));
  run.send("\r");
  ASSERT_TRUE(run.wait_for_text(5, "Send to Node 1"));
  run.send(keys::kEsc);
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status && status->exited);
  EXPECT_EQ(run.screen().row_text(20), std::string(60, ' '));
  EXPECT_NE(run.screen().cell(20, 1).bg_pc(), 7);
  EXPECT_NE(run.screen().row_text(5).find("Send to Node 1"), std::string::npos);
}

}  // namespace
}  // namespace vorna::e2e
