// The terminal's answers to the start-up queries, over a link that delays
// them past the end, cuts them at every byte or breaks them off before the
// keys typed behind them: none is typed, none is left for the shell, none
// is echoed, and the cursor style the terminal reported is given back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

using std::chrono::milliseconds;

const std::string kStyleAnswer = "\x1bP1$r3 q\x1b\\";  // a blinking underline
const std::string kAttributes = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// The message typed ahead, the empty line, and node 1.
const std::string kTyped = "Hi\r\r1";

// How the keys reach vorna: typed at the prompt on a direct line, typed
// at the prompt over ssh (whose link may hold the answers behind them), or
// typed before vorna started, before the terminal could read its queries.
enum class Keys { at_prompt, at_prompt_over_ssh, before_start };

struct LinkCase {
  const char* what;
  Keys keys;
  std::vector<std::string> before_keys;  // answer pieces, `gap` apart, then the keys
  std::vector<std::string> after_keys;   // pieces sent once the keys are in, `gap` apart
  milliseconds gap;
  const char* style_given_back;  // "": none was ever set
};

std::vector<std::string> every_byte(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (char ch : bytes) pieces.emplace_back(1, ch);
  return pieces;
}

// The last cursor style (DECSCUSR) in `out`.
std::string last_style(const std::string& out) {
  for (auto at = out.rfind("\x1b["); at != std::string::npos; at = out.rfind("\x1b[", at - 1)) {
    if (out.compare(at + 3, 2, " q") == 0) return out.substr(at, 5);
    if (at == 0) break;
  }
  return {};
}

// Answers that come after the keys, as they can where the keys were typed
// before the terminal read the queries, are still awaited at the end.
TEST(AnswersE2e, NoAnswerIsTypedLeftForTheShellOrEchoedHoweverTheLinkCarriesIt) {
  const std::string answers = kStyleAnswer + kAttributes;
  const std::vector<LinkCase> cases{
      {"delayed past the end", Keys::at_prompt_over_ssh, {}, {answers}, milliseconds(400), ""},
      {"every byte 60 ms apart, after the end",
       Keys::at_prompt_over_ssh,
       {},
       every_byte(answers),
       milliseconds(60),
       ""},
      {"after keys typed before the start",
       Keys::before_start,
       {},
       {answers},
       milliseconds(700),
       ""},
      {"in pieces 400 ms apart before the keys",
       Keys::at_prompt,
       {"\x1b", "P1$r3 q", "\x1b\\\x1b[?6", "4;1c"},
       {},
       milliseconds(400),
       "\x1b[3 q"},
      {"a CAN inside",
       Keys::at_prompt,
       {"\x1bP1$r\x18"
        "3 q\x1b\\" +
        kAttributes},
       {},
       milliseconds(100),
       "\x1b[3 q"},
      {"cut off and followed by keys at once",
       Keys::at_prompt,
       {"\x1bP1$r3"},
       {},
       milliseconds(0),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    configure(dir);
    PtyOptions options{.directory = dir.path(), .answers = false};
    if (c.keys == Keys::at_prompt_over_ssh)
      options.environment = {"SSH_CONNECTION=192.0.2.7 50022 192.0.2.1 22"};
    if (c.keys == Keys::before_start) options.typed_ahead = kTyped;
    PtyRun run(options);
    if (c.keys != Keys::before_start) {
      ASSERT_TRUE(run.wait_for_text(6, "1-> "));
      for (const auto& piece : c.before_keys) {
        run.send(piece);
        std::this_thread::sleep_for(c.gap);
      }
      // A style told: the editor's underline shows before the keys come.
      if (*c.style_given_back != '\0') {
        ASSERT_TRUE(
            run.wait_until([](const TerminalEmulator& s) { return s.cursor().shape == 2; }));
      }
      run.send(kTyped);
    }
    for (const auto& piece : c.after_keys) {
      std::this_thread::sleep_for(c.gap);
      run.send(piece);
    }
    auto status = run.wait_for_exit(milliseconds(8000));
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(dir.read("NODES/NODE1.RA"), testing::node_message({"Hi"}));
    EXPECT_EQ(run.unread_input(), "");
    EXPECT_EQ(run.output().find("^["), std::string::npos) << "an answer echoed";
    EXPECT_EQ(last_style(run.output()), c.style_given_back);
  }
}

enum class Answering { both, attributes_only, nothing };

// DECSCUSR anywhere in `out`: ESC [ digits SP q.
bool sets_a_cursor_style(std::string_view out) {
  for (auto at = out.find("\x1b["); at != std::string_view::npos; at = out.find("\x1b[", at + 1)) {
    auto end = out.find_first_not_of("0123456789", at + 2);
    if (end != at + 2 && end != std::string_view::npos && out.substr(end, 2) == " q") return true;
  }
  return false;
}

bool screen_holds(const TerminalEmulator& screen, std::string_view text) {
  for (int row = 1; row <= 25; ++row)
    if (screen.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

// The user's cursor style (a steady bar) is changed only where the terminal
// told it, and then given back; where it answers only the device
// attributes (tmux, the Linux console) or nothing, no byte of the run sets
// a cursor style. Through the editor's overwrite and insert looks, the
// menu and the end, on each description.
TEST(AnswersE2e, TheCursorStyleIsChangedOnlyWhereTheTerminalToldItsOwn) {
  const char* terms[] = {"xterm-256color", "tmux-256color", "screen",     "linux",
                         "vt100",          "st-256color",   "xterm-mono", "rxvt-unicode-256color"};
  for (const char* term : terms) {
    for (auto answering : {Answering::both, Answering::attributes_only, Answering::nothing}) {
      SCOPED_TRACE(std::string(term) + " answering " + std::to_string(static_cast<int>(answering)));
      TempDir dir;
      configure(dir);
      PtyRun run({.directory = dir.path(),
                  .term = term,
                  .answers = answering != Answering::nothing,
                  .answers_style = answering == Answering::both,
                  .terminal_setup = "\x1b[6 q"});
      ASSERT_TRUE(run.wait_for_text(6, "1-> "));
      run.send("Hi\x1b[2~!");  // Insert: the half block
      ASSERT_TRUE(run.wait_for_text(6, "1-> Hi!"));
      run.send("\r\r");
      ASSERT_TRUE(run.wait_until(
          [](const TerminalEmulator& s) { return screen_holds(s, "Send to Node 1"); }));
      run.send(keys::kEsc);
      auto status = run.wait_for_exit(std::chrono::milliseconds(8000));
      ASSERT_TRUE(status && status->exited);
      const std::string& out = run.output();
      bool asked = out.find("\x1bP$q q\x1b\\") != std::string::npos;
      if (answering == Answering::both && asked) {
        EXPECT_TRUE(sets_a_cursor_style(out.substr(0, out.rfind("\x1b[6 q"))));
        EXPECT_EQ(last_style(out), "\x1b[6 q");
      } else {
        EXPECT_FALSE(sets_a_cursor_style(out)) << ::testing::PrintToString(out);
      }
      EXPECT_EQ(run.screen().cursor().shape, 3) << "the user's bar";
      EXPECT_EQ(run.unread_input(), "");
    }
  }
}

}  // namespace
}  // namespace vorna::e2e
