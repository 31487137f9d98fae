/*
 * Exercises console::read_line by queuing keys, letting it consume them, and comparing the
 * returned line, the cursor and the screen text. Editor supplies the console; its read method adds
 * a pause and Enter to a script, while tests of breaks, stops and redirected input queue keys
 * themselves and call read_line directly. Two states are checked side by side: the display keeps
 * the last frame presented, hence the cursor at the final wait, and console.screen is the model as
 * read_line left it. Keys must be queued before the call, because read_line runs on the test's own
 * thread until it returns or ends the program.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using platform::CursorLook;
using Script = std::function<void(testing::ScriptedKeys&)>;

// Scan codes of keys that carry no character. They arrive with byte 0, or with 0xE0 as in one of
// the insert mode cases.
constexpr std::uint8_t kHome = 0x47, kEnd = 0x4F, kLeft = 0x4B, kRight = 0x4D, kIns = 0x52,
                       kDel = 0x53, kCtrlLeft = 0x73, kCtrlRight = 0x74, kCtrlEnd = 0x75,
                       kUp = 0x48, kF1 = 0x3B;

// A console with the screen in use and the cursor at row 6, column 1, as
// message entry finds it.
struct Editor {
  Editor() : Editor(testing::TestConsoleOptions{}) {}
  // The options decide whether standard input and output count as the console or as redirected,
  // which changes where the prompt and the line go.
  explicit Editor(testing::TestConsoleOptions options) : t(options) {
    console::clear_screen(*t);
    console::move_cursor(*t, 6, 1);
  }
  // Runs the script, then a pause (so the cursor at the last wait is on the
  // display) and Enter.
  std::string read(const Script& script, std::string_view prompt = "1-> ") {
    // The order matters: the pause stands between the script's keys and Enter, so a frame with the
    // finished edit is presented before Enter moves the model's cursor to another row.
    script(t.keys);
    t.keys.pause();
    t.keys.type("\r");
    return console::read_line(*t, prompt);
  }
  // Reads the display, not the model: after Enter the model is already on the next row, while the
  // display still has the cursor of the last wait.
  platform::CursorView last_wait() const { return t.display.cursor(); }

  testing::TestConsole t;
};

struct LineCase {
  const char* name;
  Script script;
  std::string line;
  int wait_column;  // where the cursor waited for Enter (the edit position + 5)
  CursorLook look;  // half block while inserting
};

// Every case runs on a fresh Editor with the four-column prompt, so edit position 0 is column 5.
// Where a control character and an extended key do the same work, both have cases, so neither
// route can break unnoticed.
const std::vector<LineCase> kLineCases{
    {"enter at once", [](auto&) {}, "", 5, CursorLook::underline},
    {"three letters", [](auto& k) { k.type("abc"); }, "abc", 8, CursorLook::underline},
    {"backspace at position 0 deletes the first byte",
     [](auto& k) {
       k.type("abc");
       k.extended(kHome);
       k.type("\b");
     },
     "bc", 5, CursorLook::underline},
    {"backspace in the middle",
     [](auto& k) {
       // Left goes from position 4 to 3, and backspace removes the c before it, leaving position
       // 2, which is column 7.
       k.type("abcd");
       k.extended(kLeft);
       k.type("\b");
     },
     "abd", 7, CursorLook::underline},
    {"backspace on an empty line", [](auto& k) { k.type("\b\b"); }, "", 5, CursorLook::underline},
    {"del at the cursor and at the end",
     [](auto& k) {
       // The first Del finds the cursor past the last byte and changes nothing; only the one after
       // Home removes a byte, the a.
       k.type("abc");
       k.extended(kDel);
       k.extended(kHome);
       k.extended(kDel);
     },
     "bc", 5, CursorLook::underline},
    {"right at the end appends spaces",
     [](auto& k) {
       for (int i = 0; i < 5; ++i) k.extended(kRight);
     },
     "     ", 10, CursorLook::underline},
    {"ctrl-backslash is right too", [](auto& k) { k.type("a\x1c\x1c"); }, "a  ", 8,
     CursorLook::underline},
    {"home then typing overwrites",
     [](auto& k) {
       k.type("abc");
       k.extended(kHome);
       k.type("X");
     },
     "Xbc", 6, CursorLook::underline},
    {"ins then typing inserts",
     [](auto& k) {
       k.type("abc");
       k.extended(kHome);
       k.extended(kIns);
       k.type("XY");
     },
     "XYabc", 7, CursorLook::half_block},
    {"ctrl-r toggles insert too", [](auto& k) { k.type("abc\x0b\x12Z"); }, "Zabc", 6,
     CursorLook::half_block},
    {"overwrite past the end grows the line",
     [](auto& k) {
       // Left puts the cursor at position 2, so X replaces the c and Y and Z are appended, ending
       // at position 5.
       k.type("abc");
       k.extended(kLeft);
       k.type("XYZ");
     },
     "abXYZ", 10, CursorLook::underline},
    {"tab at 0 places 8 spaces", [](auto& k) { k.type("\t"); }, std::string(8, ' '), 13,
     CursorLook::underline},
    {"tab at 5 places 3 spaces", [](auto& k) { k.type("abcde\t"); }, "abcde   ", 13,
     CursorLook::underline},
    {"tab inserts in insert mode",
     [](auto& k) {
       // Tab stops count from the start of the line, not of the screen row: from position 0 the
       // tab inserts eight spaces and pushes the text right. In overwrite mode it would have
       // replaced the eight letters.
       k.type("abcdefgh");
       k.extended(kHome);
       k.extended(kIns);
       k.type("\t");
     },
     "        abcdefgh", 13, CursorLook::half_block},
    {"end after home",
     [](auto& k) {
       k.type("abc\x0b");
       k.extended(kEnd);
       k.type("d");
     },
     "abcd", 9, CursorLook::underline},
    {"ctrl-n is end of line",
     [](auto& k) {
       // The literal is split because a hex escape takes in every hex digit that follows: written
       // together, \x0e and d would be read as a single escape.
       k.type(
           "abc\x0b\x0e"
           "d");
     },
     "abcd", 9, CursorLook::underline},
    {"word left twice lands on bar",
     [](auto& k) {
       // Words start at positions 0, 5 and 9. From the end at 12 the first jump lands on 9 and the
       // second on 5, where X overwrites the b.
       k.type("foo, bar.baz");
       k.extended(kCtrlLeft);
       k.extended(kCtrlLeft);
       k.type("X");
     },
     "foo, Xar.baz", 11, CursorLook::underline},
    {"ctrl-b is word left",
     [](auto& k) {
       k.type(
           "foo, bar.baz\x02\x02\x02"
           "X");
     },
     "Xoo, bar.baz", 6, CursorLook::underline},
    {"word right skips the word and the punctuation after it",
     [](auto& k) {
       k.type("foo, bar.baz");
       k.extended(kHome);
       k.extended(kCtrlRight);
       k.type("X");
     },
     "foo, Xar.baz", 11, CursorLook::underline},
    {"ctrl-f past the last word reaches the end",
     [](auto& k) {
       // From Home the three jumps reach 5, 9 and then 12, the end of the line, so X is appended
       // and the cursor waits at 13 + 5 = 18.
       k.type(
           "foo, bar.baz\x0b\x06\x06\x06"
           "X");
     },
     "foo, bar.bazX", 18, CursorLook::underline},
    {"esc erases the line",
     [](auto& k) {
       k.type(
           "abc\x1b"
           "d");
     },
     "d", 6, CursorLook::underline},
    {"ctrl-u erases the line", [](auto& k) { k.type("abc\x15"); }, "", 5, CursorLook::underline},
    {"ctrl-e erases to the end",
     [](auto& k) {
       k.type("abcdef");
       for (int i = 0; i < 3; ++i) k.extended(kLeft);
       k.type("\x05");
     },
     "abc", 8, CursorLook::underline},
    {"ctrl-end erases to the end",
     [](auto& k) {
       k.type("abcdef\x0b");
       k.extended(kRight);
       k.extended(kCtrlEnd);
     },
     "a", 6, CursorLook::underline},
    {"control letters are typed as themselves", [](auto& k) { k.type("\x01\x04\x1a"); },
     "\x01\x04\x1a", 8, CursorLook::underline},
    {"bell keys and ignored keys leave the line",
     [](auto& k) {
       // The line feed is among the ignored keys here: only the carriage return that read adds
       // ends the line.
       k.type("ab\x07\x0c\x1e\x1f\n");
       k.extended(kUp);
       k.extended(kF1);
       k.extended(0x98);
       k.extended(0x2C);
     },
     "ab", 7, CursorLook::underline},
};

TEST(ReadLine, EditsTheLine) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(c.name);
    Editor e;
    EXPECT_EQ(e.read(c.script), c.line);
    EXPECT_EQ(e.last_wait(), (platform::CursorView{6, c.wait_column, c.look}));
    // From here on the model is checked, as it stands after Enter.
    const auto& s = e.t.console.screen;
    EXPECT_EQ(s.cursor_row, 7);  // Enter: column 1 of the next row
    EXPECT_EQ(s.cursor_column, 1);
    EXPECT_FALSE(s.editing);
    EXPECT_EQ(s.cursor_look, CursorLook::hidden);  // as move_cursor left it
    // The screen shows the prompt and the line, nothing of what was erased.
    std::string shown = "1-> " + c.line;
    // Comparing all 80 columns catches leftovers: a deletion that shortened the line but did not
    // blank the freed cells would fail here.
    EXPECT_EQ(e.t.row_text(6), shown + std::string(80 - shown.size(), ' '));
  }
}

TEST(ReadLine, WhichKeysTurnInsertModeOff) {
  struct ModeCase {
    const char* name;
    platform::PcKey key;
    bool stays_on;
  };
  // Keys that move the cursor or erase a stretch of the line end insert mode, and so does Ctrl-J,
  // though it leaves the text alone. Backspace, Del, Tab, typing, bell keys and ignored keys keep
  // it.
  const std::vector<ModeCase> cases{
      {"left", {0, kLeft}, false},          {"right", {0xE0, kRight}, false},
      {"ctrl-left", {0, kCtrlLeft}, false}, {"ctrl-right", {0, kCtrlRight}, false},
      {"home", {0, kHome}, false},          {"end", {0, kEnd}, false},
      {"ctrl-end", {0, kCtrlEnd}, false},   {"esc", {0x1B, 1}, false},
      {"ctrl-j", {0x0A, 0x24}, false},      {"ctrl-b", {0x02, 0}, false},
      {"ctrl-f", {0x06, 0}, false},         {"ctrl-k", {0x0B, 0}, false},
      {"ctrl-n", {0x0E, 0}, false},         {"ctrl-e", {0x05, 0}, false},
      {"ctrl-u", {0x15, 0}, false},         {"ctrl-]", {0x1D, 0}, false},
      {"backspace", {0x08, 0x0E}, true},    {"del", {0, kDel}, true},
      {"tab", {0x09, 0x0F}, true},          {"up (bell)", {0, kUp}, true},
      {"ctrl-g (bell)", {0x07, 0}, true},   {"f1 (ignored)", {0, kF1}, true},
      {"typing", {'x', 0x2D}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e;
    e.read([&](auto& k) {
      // Left leaves text on both sides of the cursor, so movement and deletion have something to
      // act on. Insert mode goes on last, just before the key under test, because Left itself
      // would switch it off.
      k.type("abcd");
      k.extended(kLeft);
      k.extended(kIns);
      k.press(c.key);
    });
    EXPECT_EQ(e.last_wait().look, c.stays_on ? CursorLook::half_block : CursorLook::underline);
  }
}

// The limit is 255 bytes and a batch is taken whole or not at all. The pauses keep the batches
// apart: 250 + 10 is refused, 250 + 5 fits exactly, then d and e are refused separately, which
// makes three bells.
TEST(ReadLine, LineFullDropsWholeBatchesWithOneBellEach) {
  Editor e;
  std::string line = e.read([](auto& k) {
    k.type(std::string(250, 'a'));
    k.pause();
    k.type("bbbbbbbbbb");  // would make 260: dropped whole
    k.pause();
    k.type("ccccc");  // exactly 255
    k.pause();
    k.type("d");
    k.pause();
    k.type("e");
  });
  EXPECT_EQ(line, std::string(250, 'a') + "ccccc");
  EXPECT_EQ(e.t.display.bells(), 3);
}

TEST(ReadLine, FastTypingIsPlacedInBatchesOfSixteen) {
  // 40 keys already waiting: echoed together, not one present per key.
  Editor e;
  std::string typed(40, 'k');
  EXPECT_EQ(e.read([&](auto& k) { k.type(typed); }), typed);
  // An echo per key would need some 40 frames; the waiting keys have to share theirs.
  EXPECT_LE(e.t.display.presents(), 2);
}

// The prompt fills row 6, so edit position 0 is row 7, column 1, and two letters put the cursor in
// column 3.
TEST(ReadLine, PromptEndingInColumn80StartsEditingOnTheNextRow) {
  Editor e;
  std::string prompt(80, '>');
  EXPECT_EQ(e.read([](auto& k) { k.type("hi"); }, prompt), "hi");
  EXPECT_EQ(e.last_wait(), (platform::CursorView{7, 3, CursorLook::underline}));
  EXPECT_EQ(e.t.row_text(7).substr(0, 3), "hi ");
}

// Prompt and text fill the row exactly, 4 + 76 = 80. The cursor already waits on row 7, and Enter
// goes to the row below it, hence row 8.
TEST(ReadLine, FullRowWaitsAtColumnOneOfTheNextRowAndEnterLeavesItBlank) {
  Editor e;
  std::string typed(76, 'x');
  EXPECT_EQ(e.read([&](auto& k) { k.type(typed); }), typed);
  EXPECT_EQ(e.last_wait(), (platform::CursorView{7, 1, CursorLook::underline}));
  EXPECT_EQ(e.t.row_text(6), "1-> " + typed);
  EXPECT_EQ(e.t.row_text(7), std::string(80, ' '));
  EXPECT_EQ(e.t.console.screen.cursor_row, 8);
  EXPECT_EQ(e.t.console.screen.cursor_column, 1);
}

// X overwrites position 1 and Y is inserted at 2, giving 101 bytes. Row 6 holds 76 of them after
// the prompt, and the other 25 wrap onto row 7, so the insertion has to carry a byte across the
// row end.
TEST(ReadLine, TwoRowLineEditedInItsFirstRow) {
  Editor e;
  std::string typed(100, 'a');
  std::string line = e.read([&](auto& k) {
    k.type(typed);
    k.extended(kHome);
    k.extended(kRight);
    k.type("X");
    k.extended(kIns);
    k.type("Y");
  });
  EXPECT_EQ(line, "aXY" + std::string(98, 'a'));
  EXPECT_EQ(e.last_wait(), (platform::CursorView{6, 8, CursorLook::half_block}));
  EXPECT_EQ(e.t.row_text(6), "1-> aXY" + std::string(73, 'a'));
  EXPECT_EQ(e.t.row_text(7), std::string(25, 'a') + std::string(55, ' '));
  // Enter from the first row: the next output starts on the line's second row.
  EXPECT_EQ(e.t.console.screen.cursor_row, 7);
  EXPECT_EQ(e.t.console.screen.cursor_column, 1);
}

// The 77th letter falls in row 7, column 1. The first backspace blanks that cell and the second
// frees column 80 of row 6, so the cursor has to come back up a row.
TEST(ReadLine, DeleteLeftAcrossTheRowEnd) {
  Editor e;
  std::string line = e.read([](auto& k) { k.type(std::string(77, 'a') + "\b\b"); });
  EXPECT_EQ(line, std::string(75, 'a'));
  EXPECT_EQ(e.last_wait(), (platform::CursorView{6, 80, CursorLook::underline}));
  EXPECT_EQ(e.t.row_text(6), "1-> " + std::string(75, 'a') + " ");
  EXPECT_EQ(e.t.row_text(7), std::string(80, ' '));
}

// The text needs 84 columns, so it wraps past row 24 and the window scrolls up by one. The editor
// must move its idea of where the line starts from row 24 to 23, or Home and X would hit the wrong
// row. Row 25 is outside the scrolling and stays blank.
TEST(ReadLine, TypingOnRow24ScrollsTheWindowAndEditingFollows) {
  Editor e;
  console::move_cursor(*e.t, 23, 1);
  console::write_text(*e.t, "marker");
  console::move_cursor(*e.t, 24, 1);
  std::string line = e.read([](auto& k) {
    k.type(std::string(80, 'a'));
    k.extended(kHome);
    k.type("X");
  });
  EXPECT_EQ(line, "X" + std::string(79, 'a'));
  EXPECT_EQ(e.t.row_text(22).substr(0, 6), "marker");
  EXPECT_EQ(e.t.row_text(23), "1-> X" + std::string(75, 'a'));
  EXPECT_EQ(e.t.row_text(24), std::string(4, 'a') + std::string(76, ' '));
  EXPECT_EQ(e.last_wait(), (platform::CursorView{23, 6, CursorLook::underline}));
  EXPECT_EQ(e.t.row_text(25), std::string(80, ' '));
}

// The labels occupy row 25, below the scrolling window. Once shown they outlast the call: the
// first editor still has them after Enter.
TEST(ReadLine, CtrlTShowsAndRemovesTheLabelLine) {
  Editor once;
  EXPECT_EQ(once.read([](auto& k) { k.type("ab\x14"); }), "ab");
  EXPECT_EQ(once.t.row_text(25).substr(0, 20), "1       2       3   ");
  EXPECT_EQ(once.last_wait().look, CursorLook::underline);
  Editor twice;
  EXPECT_EQ(twice.read([](auto& k) {
    k.type("ab\x14");
    k.extended(kIns);
    k.type("\x14");
  }),
            "ab");
  EXPECT_EQ(twice.t.row_text(25), std::string(80, ' '));
  EXPECT_EQ(twice.last_wait().look, CursorLook::half_block);  // Ctrl-T leaves insert on
}

// Home leaves the cursor on the a, yet *Break* appears after abc, so the cursor is moved to the
// end of the line before anything is written. The 11 keys discarded are those of "typed ahead",
// which must not answer the "Hit any key" prompt.
TEST(ReadLine, BreakEndsTheProgramAfterTheText) {
  for (platform::PcKey break_key : {platform::PcKey{0x03, 0x2E}, platform::kBreakKey}) {
    SCOPED_TRACE(int(break_key.byte));
    Editor e;
    e.t.keys.type("abc");
    e.t.keys.extended(kHome);
    e.t.keys.press(break_key);
    e.t.keys.type("typed ahead");
    bool ended = e.t.runs_to_end([](console::Console& c) {
      console::read_line(c, "1-> ");
      ADD_FAILURE() << "read_line returned after a break";
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(e.t.keys.discarded(), 11);
    EXPECT_EQ(e.t.row_text(6).substr(0, 15), "1-> abc*Break* ");
    EXPECT_EQ(e.t.row_text(7).substr(0, 32), "Hit any key to return to system ");
    EXPECT_FALSE(e.t.console.screen.editing);
    EXPECT_EQ(e.t.display.cursor().look, CursorLook::usual);  // restored
    EXPECT_EQ(e.t.streams.output, "");
  }
}

// The prompt goes to the output but not to the screen, so the echo starts in column 1. The
// unfinished ab never reaches the output: the error message follows the prompt directly.
TEST(ReadLine, RedirectedInputRunningOutRaisesError62) {
  Editor e({.stdin_console = false, .stdout_console = false});
  e.t.keys.type("ab\x02");  // cursor left back onto "ab"
  bool ended = e.t.runs_to_end([](console::Console& c) { console::read_line(c, "1-> "); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(e.t.streams.output.substr(0, 30), "1-> \r\nInput past end of file i");
  EXPECT_EQ(e.t.row_text(6).substr(0, 3), "ab ");  // echo on the screen, prompt not
  EXPECT_FALSE(e.t.console.screen.editing);
  EXPECT_EQ(e.t.console.screen.cursor_column, 3);  // moved to the end first
}

// High bytes such as 0xE0 are text here, not the start of an extended key. The line feed adds
// nothing, the carriage return ends the line, and the four keys of "next" stay queued for a later
// read.
TEST(ReadLine, RedirectedInputTypesEveryByteAndOutputGetsTheLine) {
  Editor e({.stdin_console = false, .stdout_console = false});
  e.t.keys.type("a\xE0\xF0\xFD\n\rnext");
  EXPECT_EQ(console::read_line(*e.t, "1-> "), "a\xE0\xF0\xFD");
  EXPECT_EQ(e.t.streams.output, "1-> a\xE0\xF0\xFD\r\n");
  EXPECT_EQ(e.t.console.screen.cursor_row, 7);  // the screen got its line end too
  EXPECT_EQ(e.t.keys.remaining(), 4u);
}

// Unlike a break, a stop request ends the program without waiting for a key.
TEST(ReadLine, StopSignalEndsTheProgramAtTheWait) {
  Editor e;
  e.t.keys.keep_open();
  e.t.keys.request_stop();
  bool ended = e.t.runs_to_end([](console::Console& c) { console::read_line(c, "1-> "); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(e.t.streams.output, "");
  EXPECT_EQ(e.t.row_text(7), std::string(80, ' '));  // no "Hit any key"
}

}  // namespace
}  // namespace vorna
