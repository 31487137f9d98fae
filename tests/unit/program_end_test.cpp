/*
 * Covers the ways a run can end: a fatal error report, end_program, and a body that simply returns
 * under run_to_end. Failing calls throw a ProgramError that carries its place; the report turns
 * that into text and then throws ProgramEnded, as end_program does without printing. Where the
 * report goes, and whether it waits for a key, depends on which of stdin and stdout is a console.
 * Ending also closes the channels and restores the label line and the cursor.
 */
#include "console/program_end.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <string>

#include "console/console.h"
#include "console/text_channel.h"
#include "console/text_screen.h"
#include "support/file_scene.h"
#include "support/test_console.h"

namespace vorna::console {
namespace {

using testing::TestConsole;
using testing::TestConsoleOptions;

// Makes a real error for the report tests. The failing call sits on one line here, so every error
// it returns has the same place.
ProgramError bad_colour(Console& console) {
  try {
    set_colour(console, 99);
  } catch (const ProgramError& error) {
    return error;
  }
  ADD_FAILURE() << "set_colour(99) did not fail";
  // Reached only when nothing was thrown; the test has been marked as failed by then.
  return {};
}

TEST(ErrorMessages, EveryNumberHasItsTextAndOthersAreUnprintable) {
  EXPECT_EQ(error_message(5), "Illegal function call");
  EXPECT_EQ(error_message(53), "File not found");
  EXPECT_EQ(error_message(62), "Input past end of file");
  EXPECT_EQ(error_message(73), "Advanced feature unavailable");
  EXPECT_EQ(error_message(75), "Path/File access error");
  EXPECT_EQ(error_message(76), "Path not found");
  EXPECT_EQ(error_message(1), "Unprintable error");
  EXPECT_EQ(error_message(255), "Unprintable error");
}

TEST(ErrorLocation, FixedPerCallingPlace) {
  TestConsole t;
  auto first = bad_colour(*t);
  auto again = bad_colour(*t);
  ProgramError elsewhere{};
  try {
    // Row 0 and column 0 do not exist, so this fails too, but from another calling place.
    move_cursor(*t, 0, 0);
  } catch (const ProgramError& error) {
    elsewhere = error;
  }
  EXPECT_EQ(format_location(first.where), format_location(again.where));
  EXPECT_NE(format_location(first.where), format_location(elsewhere.where));
  // Only the form is checked, two groups of four hex digits, as the values themselves may change
  // with the code.
  EXPECT_TRUE(
      std::regex_match(format_location(first.where), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

TEST(FatalErrorReport, RedirectedOutputGetsTheBytesAndNoKeyIsAwaited) {
  TestConsoleOptions options;
  options.stdout_console = false;
  TestConsole t(options);
  t.keys.type("k");
  auto error = bad_colour(*t);
  EXPECT_THROW(report_fatal_error(*t, error), ProgramEnded);
  EXPECT_EQ(t.streams.output,
            "\r\nIllegal function call in line No line number in module VORNAV1  at address " +
                format_location(error.where) + "\r\n");
  // The key typed beforehand is still there: redirected output means neither waiting nor dropping.
  EXPECT_EQ(t.keys.remaining(), 1u);
}

TEST(FatalErrorReport, OnTheConsoleItWaitsForOneKeyAfterDroppingTypedOnes) {
  TestConsole t;
  clear_screen(*t);
  t.keys.type("ab");  // typed before the report: dropped
  // These keys arrive only after the typed ones are dropped. The wait takes x, which leaves y as
  // the one key remaining.
  t.keys.type_after_discard("xy");
  auto error = bad_colour(*t);
  EXPECT_THROW(report_fatal_error(*t, error), ProgramEnded);
  EXPECT_EQ(t.keys.discarded(), 2);
  EXPECT_EQ(t.keys.remaining(), 1u);      // one key taken, not shown
  EXPECT_TRUE(t.streams.output.empty());  // it went through the screen
  // The 84-byte report line wraps onto row 3.
  EXPECT_EQ(t.row_text(2).substr(0, 21), "Illegal function call");
  // The 75 bytes before the address leave room for five of its nine characters on row 2, so row 3
  // starts with the four digits after the colon.
  EXPECT_EQ(t.row_text(3).substr(0, 4), format_location(error.where).substr(5));
  EXPECT_EQ(t.row_text(5).substr(0, 31), "Hit any key to return to system");
  // The prompt on row 5 ends its line, which leaves the cursor at the start of row 6.
  EXPECT_EQ(t.display.cursor(), (platform::CursorView{6, 1, platform::CursorLook::usual}));
}

TEST(FatalErrorReport, RedirectedInputMeansNoWait) {
  TestConsoleOptions options;
  options.stdin_console = false;
  TestConsole t(options);
  clear_screen(*t);
  auto error = bad_colour(*t);
  EXPECT_THROW(report_fatal_error(*t, error), ProgramEnded);
  EXPECT_EQ(t.row_text(2).substr(0, 21), "Illegal function call");
  // The prompt would be on row 5; with no keyboard to answer it, it must not be printed at all.
  EXPECT_EQ(t.row_text(5), std::string(80, ' '));
}

TEST(EndProgram, PrintsNothingAndRestoresTheCursor) {
  TestConsole t;
  clear_screen(*t);
  // Turns on the label line, so that a blank row 25 afterwards means the program's end took it
  // away.
  toggle_label_line(*t);
  move_cursor(*t, 8, 3);
  EXPECT_THROW(end_program(*t), ProgramEnded);
  EXPECT_TRUE(t.streams.output.empty());
  EXPECT_EQ(t.row_text(25), std::string(80, ' '));
  // The cursor keeps its position and gets back only its usual look.
  EXPECT_EQ(t.display.cursor(), (platform::CursorView{8, 3, platform::CursorLook::usual}));
}

// The program's usual end is its body coming back: that ends it as
// end_program does, with the channels closed and the console restored, and
// a close that fails still gets the report.
TEST(RunToEnd, ABodyThatComesBackEndsAsEndProgramDoes) {
  for (bool close_fails : {false, true}) {
    SCOPED_TRACE(close_fails);
    testing::FileScene s;
    // Written text is buffered, so the "X" line reaches the host only at the close. The failing
    // append therefore strikes after the body has returned.
    if (close_fails) s.host.fail(testing::HostCall::append, platform::HostStatus::device_error);
    clear_screen(s.c);
    // False means the body came back by itself, and that holds even when the close then fails.
    // Channel 2 is left open on purpose, since closing it is the job of the program's end.
    EXPECT_FALSE(s.t.runs_to_end([](Console& c) {
      open_append(c, 2, "NODE1.RA");
      write_text_line(c, 2, "X");
      toggle_label_line(c);
      move_cursor(c, 8, 3);
    }));
    EXPECT_TRUE(s.c.channels.open.empty());
    EXPECT_EQ(s.t.row_text(25), std::string(80, ' '));
    EXPECT_EQ(s.t.display.cursor().look, platform::CursorLook::usual);
    if (close_fails) {
      EXPECT_TRUE(s.t.streams.output.starts_with("\r\nDevice I/O error")) << s.t.streams.output;
      // The file was created by this open, so the failed close removes it, just as a failed node
      // message does.
      EXPECT_FALSE(testing::file_exists(s.dir / "NODE1.RA"));
    } else {
      EXPECT_EQ(s.t.streams.output, "");
      EXPECT_EQ(testing::read_file(s.dir / "NODE1.RA"), "X\r\n");
    }
  }
}

// The protocol main runs the program under: an escaping error gets its
// report and ends; anything outside the error model reaches main's own guard.
TEST(RunToEnd, ReportsAnErrorEndsAndLetsForeignFailuresThrough) {
  TestConsoleOptions redirected;
  redirected.stdout_console = false;
  TestConsole t(redirected);
  EXPECT_TRUE(t.runs_to_end([](Console& c) { set_colour(c, 99); }));
  EXPECT_TRUE(t.streams.output.starts_with("\r\nIllegal function call in line"))
      << t.streams.output;

  TestConsole quiet(redirected);
  // Calling end_program also counts as ending inside the body, so this is true as it is for an
  // error, but without a report.
  EXPECT_TRUE(quiet.runs_to_end([](Console& c) { end_program(c); }));
  EXPECT_TRUE(quiet.streams.output.empty());
  // Uses run_to_end itself, because the exception has to come out to the caller unchanged.
  EXPECT_THROW(run_to_end(*quiet, [](Console&) { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace vorna::console
