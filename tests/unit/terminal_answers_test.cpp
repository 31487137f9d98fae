#include "platform/terminal_answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorna::platform {
namespace {

using namespace std::chrono_literals;
using Clock = TerminalAnswers::Clock;

// Each form as the terminal sends it, and what the scan makes of the
// answer at the start of the bytes; what follows it is left for the keys.
TEST(TerminalAnswers, TheScanTellsEachAnswerAndWhereItEnds) {
  struct ScanCase {
    std::string bytes;
    AnswerScan status;
    std::size_t length;
    AnswerKind kind;
    int style;
  };
  constexpr auto complete = AnswerScan::complete;
  constexpr auto broken = AnswerScan::broken;
  constexpr auto style = AnswerKind::cursor_style;
  constexpr auto attributes = AnswerKind::attributes;
  for (const auto& c : std::vector<ScanCase>{
           {"\033P1$r2 q\033\\x", complete, 10, style, 2},
           {"\033P1$r14 q\033\\", complete, 11, style, 14},
           {"\033P1$r123 q\033\\", complete, 12, style, -1},  // no style DECSCUSR takes
           {"\033P0$r2 q\033\\", complete, 10, style, -1},    // the flag says not known
           {"\033P0$r\033\\", complete, 7, AnswerKind::no_cursor_style, -1},
           {"\033[?64;1;2c\033[A", complete, 10, attributes, -1},
           {"\033P1$r\x18"
            "3 q\033\\",
            complete, 11, style, 3},  // a stray CAN of the link's is no part of it
           {"\033P1$r2Hi", broken, 6, attributes, -1},        // the keys behind it stay
           {"\033P1$r2 q\033[A", broken, 8, attributes, -1},  // the ESC begins the next key
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    ScannedAnswer scanned = scan_answer(c.bytes, false);
    EXPECT_EQ(scanned.status, c.status);
    EXPECT_EQ(scanned.length, c.length);
    if (c.status != complete) continue;
    EXPECT_EQ(scanned.kind, c.kind);
    EXPECT_EQ(scanned.cursor_style, c.style);
  }
  // What may still grow into an answer waits; ESC, ESC P and ESC [ may be
  // keys, and settled they are.
  EXPECT_EQ(scan_answer("\033P1$r2 ", false).status, AnswerScan::partial);
  EXPECT_FALSE(scan_answer("\033P1$r2 ", false).could_be_key);
  EXPECT_TRUE(scan_answer("\033P", false).could_be_key);
  EXPECT_EQ(scan_answer("\033P", true).status, AnswerScan::not_an_answer);
  EXPECT_EQ(scan_answer("\033OA", false).status, AnswerScan::not_an_answer);
  EXPECT_EQ(scan_answer("\033P1$r2 ", true).status, AnswerScan::broken);
}

// The crash path keeps no input: piece by piece, with keys among the
// answers and the cut anywhere, it sees the last answer come.
TEST(TerminalAnswers, TheWatchSeesTheLastAnswerHoweverItIsCut) {
  const std::string bytes = "ab\033P1$r3 q\033\\x\033[A\033[?64;1;2;6;22c";
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    LastAnswerWatch watch;
    bool seen = watch.seen_in(std::string_view(bytes).substr(0, cut));
    EXPECT_FALSE(seen) << "cut at " << cut;
    EXPECT_TRUE(watch.seen_in(std::string_view(bytes).substr(cut))) << "cut at " << cut;
  }
  LastAnswerWatch watch;
  EXPECT_FALSE(watch.seen_in("\033P1$r3 q\033\\\033[?64"));
  EXPECT_FALSE(watch.seen_in(std::string(500, 'x')));  // a flood of keys breaks it off
  EXPECT_FALSE(watch.seen_in(";1c"));
  EXPECT_TRUE(watch.seen_in("\033[?6c"));
}

// The style counts until the device attributes come, however late; after
// them nothing was asked for. Nothing is owed where nothing was asked.
TEST(TerminalAnswers, TheStyleIsTakenUntilTheLastAnswerEndsWhatIsOwed) {
  TerminalAnswers answers;
  int changes = 0;
  answers.on_change([&] { ++changes; });
  EXPECT_FALSE(answers.due().has_value());
  answers.took(scan_answer("\033P1$r3 q\033\\", true));
  EXPECT_FALSE(answers.cursor_style().has_value()) << "never asked";

  auto t = Clock::now();
  answers.asked(t);
  EXPECT_EQ(answers.due(), t + kAnswerWait);
  answers.took(scan_answer("\033P1$r3 q\033\\", true));
  EXPECT_EQ(answers.cursor_style(), 3);
  answers.took(scan_answer("\033[?62c", true));
  EXPECT_FALSE(answers.due().has_value());
  answers.took(scan_answer("\033P1$r5 q\033\\", true));
  EXPECT_EQ(answers.cursor_style(), 3);
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace vorna::platform
