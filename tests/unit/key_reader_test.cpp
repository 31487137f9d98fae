/*
 * Checks how byte and scan pairs become keys, and how polling and waiting hand those keys to a
 * program. The classification table pins the rules on their own; the later tests queue pairs on a
 * test console and read them back through poll_key, key_waiting and wait_for_key. Those three
 * share one key taken ahead of time: key_waiting removes a usable key from the queue and holds it,
 * and the next read returns it first. The remaining tests fix when a missing key or a stop request
 * ends the program instead of returning.
 */
#include "console/key_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_screen.h"
#include "support/test_console.h"

namespace vorna {
namespace {

using platform::PcKey;

TEST(KeyReader, ClassifiesPairsFromTheKeyboard) {
  using console::Key;
  using console::KeyKind;
  struct Case {
    PcKey pair;
    // Decides what 0xE0 or 0xF0 with scan 0 means: with true the pair is discarded, while with
    // false 0xE0 is an ordinary data byte.
    bool enhanced;
    // Empty when the pair is to be discarded, which differs from the break key: that is a real Key
    // with code 0.
    std::optional<Key> key;
  };
  const std::vector<Case> cases{
      {{0, 0}, true, Key{KeyKind::break_key, 0}},
      {{0, 0x48}, true, Key{KeyKind::extended, 0x48}},
      {{0xE0, 0x48}, true, Key{KeyKind::extended, 0x48}},  // grey Up like keypad Up
      {{0xF0, 0x4D}, true, Key{KeyKind::extended, 0x4D}},
      {{0, 0x98}, true, std::nullopt},     // Alt-Up: not in the key table
      {{0xE0, 0x8D}, true, std::nullopt},  // Ctrl-Up
      {{0, 0x0E}, true, std::nullopt},     // Alt-Backspace
      {{0xE0, 0}, true, std::nullopt},     // Alt + keypad 224
      {{0xF0, 0}, true, std::nullopt},
      {{0xE0, 0}, false, Key{KeyKind::ordinary, 0xE0}},  // a byte of redirected input
      {{0xFD, 0}, true, Key{KeyKind::ordinary, 0xFD}},
      {{'q', 0x10}, true, Key{KeyKind::ordinary, 'q'}},
      {{0x1B, 0x01}, true, Key{KeyKind::ordinary, 0x1B}},
      {{0, 0x8C}, true, Key{KeyKind::extended, 0x8C}},  // Alt-F12
      {{0, 0x03}, true, Key{KeyKind::extended, 0x03}},  // Ctrl-2
  };
  for (const auto& c : cases) {
    // The casts print the pair as numbers; a byte-sized value would be streamed as a character.
    SCOPED_TRACE(::testing::Message() << int(c.pair.byte) << "/" << int(c.pair.scan));
    EXPECT_EQ(console::classify_key(c.pair, c.enhanced), c.key);
  }
}

std::string poll_once(const std::vector<PcKey>& keys) {
  testing::TestConsole t;
  // Needed for the case with no keys: on a console whose input has ended, poll_key ends the
  // program instead of returning an empty string.
  t.keys.keep_open();
  for (auto key : keys) t.keys.press(key);
  return console::poll_key(*t);
}

TEST(PollKey, GivesTheWaitingKeyAsAKeyString) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
    // Extended keys are a NUL followed by the scan code, so those expectations pass an explicit
    // length of 2; built from the bare literal, the string would stop at the NUL and be empty.
    std::string result;
  };
  // One poll is made per row, so rows with several pairs show what that single call skips: break
  // followed by '2' gives "2", and two discarded pairs before 0/0x50 give the two characters 0 and
  // 0x50.
  const std::vector<Case> cases{
      {"nothing", {}, ""},
      {"up", {{0, 0x48}}, std::string("\0\x48", 2)},
      {"grey up", {{0xE0, 0x48}}, std::string("\0\x48", 2)},
      {"q", {{'q', 0x10}}, "q"},
      {"esc", {{0x1B, 0x01}}, "\x1b"},
      {"enter", {{0x0D, 0x1C}}, "\r"},
      {"f1", {{0, 0x3B}}, std::string("\0\x3b", 2)},
      {"ctrl-c is a byte here", {{0x03, 0x2E}}, "\x03"},
      {"ctrl-break gives nothing", {platform::kBreakKey}, ""},
      {"ctrl-break then a key", {platform::kBreakKey, {'2', 0x03}}, "2"},
      {"discarded keys are skipped", {{0, 0x98}, {0xE0, 0}, {0, 0x50}}, std::string("\0\x50", 2)},
      {"0xfd is a byte", {{0xFD, 0}}, "\xFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(poll_once(c.keys), c.result);
  }
}

TEST(PollKey, WritesNothingAndLeavesTheCursorAlone) {
  testing::TestConsole t;
  console::clear_screen(*t);
  console::move_cursor(*t, 5, 7);
  t.keys.keep_open();
  t.keys.press({'x', 0x2D});
  auto before = t.console.screen.cells;
  EXPECT_EQ(console::poll_key(*t), "x");
  EXPECT_EQ(console::poll_key(*t), "");
  EXPECT_EQ(t.console.screen.cells, before);
  EXPECT_EQ(t.display.cells(), before);  // presented before looking
  EXPECT_EQ(t.display.cursor(), (platform::CursorView{5, 7, platform::CursorLook::hidden}));
  EXPECT_EQ(t.display.bells(), 0);
}

TEST(PollKey, KeyHeldByAWaitingTestComesFirst) {
  testing::TestConsole t;
  t.keys.keep_open();
  t.keys.press({0, 0x98});  // discarded on the way
  t.keys.press({'a', 0x1E});
  t.keys.press({'b', 0x30});
  // Of the three pairs queued, 0/0x98 is discarded and 'a' is taken and held, which leaves only
  // 'b' in the queue.
  EXPECT_TRUE(console::key_waiting(*t));
  EXPECT_EQ(t.keys.remaining(), 1u);
  EXPECT_EQ(console::poll_key(*t), "a");
  EXPECT_EQ(console::poll_key(*t), "b");
  EXPECT_FALSE(console::key_waiting(*t));
}

TEST(WaitForKey, GivesAHeldKeyAsItWasTaken) {
  using console::Key;
  using console::KeyKind;
  struct Case {
    const char* name;
    bool stdin_console;
    PcKey pair;
    Key key;
  };
  const std::vector<Case> cases{
      {"grey up", true, {0xE0, 0x48}, Key{KeyKind::extended, 0x48}},
      {"delete", true, {0, 0x53}, Key{KeyKind::extended, 0x53}},
      {"break", true, platform::kBreakKey, Key{KeyKind::break_key, 0}},
      {"a byte of redirected input", false, {0xE0, 0}, Key{KeyKind::ordinary, 0xE0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestConsole t({.stdin_console = c.stdin_console, .stdout_console = true});
    t.keys.press(c.pair);
    ASSERT_TRUE(console::key_waiting(*t));
    EXPECT_EQ(t.keys.remaining(), 0u);
    EXPECT_EQ(console::wait_for_key(*t), c.key);
    // The held key is given out once. With the queue used up, key_waiting answers false here,
    // whereas poll_key would end the program.
    EXPECT_FALSE(console::key_waiting(*t));
  }
}

// When no key can come, the wait ends the program, except where used-up
// redirected input is the line editor's to report.
TEST(WaitForKey, EndsTheProgramOnlyWhenNoKeyCanCome) {
  struct Case {
    const char* name;
    bool stdin_console;
    bool poll;
    bool ends;
  };
  const std::vector<Case> cases{
      {"the console's keyboard is gone", true, false, true},
      {"the console's keyboard is gone, polled", true, true, true},
      {"redirected input has run out", false, false, false},
      {"redirected input has run out, polled", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestConsole t({.stdin_console = c.stdin_console, .stdout_console = true});
    // Starts out holding a key, so the later check for an empty result passes only if wait_for_key
    // returned and assigned one.
    std::optional<console::Key> key{console::Key{}};
    bool ended = t.runs_to_end([&](console::Console& console) {
      if (c.poll)
        console::poll_key(console);
      else
        key = console::wait_for_key(console);
    });
    EXPECT_EQ(ended, c.ends);
    if (!c.ends) {
      EXPECT_EQ(key, std::nullopt);  // no key, and read_line raises error 62
    }
  }
}

TEST(WaitForKey, StopSignalWinsOverAHeldKey) {
  testing::TestConsole t;
  t.keys.keep_open();
  t.keys.type("q");
  ASSERT_TRUE(console::key_waiting(*t));
  // Requested after 'q' is already held, so the wait has to notice the stop before it hands out
  // the held key.
  t.keys.request_stop();
  EXPECT_TRUE(t.runs_to_end([](console::Console& c) { console::wait_for_key(c); }));
}

TEST(PollKey, RedirectedInputGivesBytesAndEndsTheProgramAtItsEnd) {
  testing::TestConsole t({.stdin_console = false, .stdout_console = false});
  t.keys.type("1\xE0");
  EXPECT_EQ(console::poll_key(*t), "1");
  // Since input is not a console, 0xE0 comes back as a one-character string rather than being
  // discarded as a prefix without a scan code.
  EXPECT_EQ(console::poll_key(*t), "\xE0");
  EXPECT_TRUE(t.runs_to_end([](console::Console& c) { console::poll_key(c); }));
  EXPECT_EQ(t.streams.output, "");
}

TEST(PollKey, StopSignalEndsTheProgram) {
  testing::TestConsole t;
  t.keys.keep_open();
  t.keys.type("q");
  t.keys.request_stop();
  EXPECT_TRUE(t.runs_to_end([](console::Console& c) { console::poll_key(c); }));
  EXPECT_EQ(t.keys.remaining(), 1u);  // no key was taken
}

}  // namespace
}  // namespace vorna
