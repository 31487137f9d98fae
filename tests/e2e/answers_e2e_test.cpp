// The terminal's answers to the start-up queries, over a link that delays
// them past the end, cuts them at every byte or breaks them off before the
// keys typed behind them: none is typed, none is left for the shell, none
// is echoed, and the cursor style the terminal reported is given back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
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

struct LinkCase {
  const char* what;
  std::vector<std::string> before_keys;  // answer pieces, `gap` apart, then the keys
  std::vector<std::string> after_keys;   // pieces sent once the keys are in, `gap` apart
  milliseconds gap;
  const char* style_given_back;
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

TEST(AnswersE2e, NoAnswerIsTypedLeftForTheShellOrEchoedHoweverTheLinkCarriesIt) {
  const std::vector<LinkCase> cases{
      {"delayed past the end", {}, {kStyleAnswer + kAttributes}, milliseconds(700), "\x1b[3 q"},
      {"every byte 60 ms apart, after the end",
       {},
       every_byte(kStyleAnswer + kAttributes),
       milliseconds(60),
       "\x1b[3 q"},
      {"in pieces 400 ms apart before the keys",
       {"\x1b", "P1$r3 q", "\x1b\\\x1b[?6", "4;1c"},
       {},
       milliseconds(400),
       "\x1b[3 q"},
      {"a CAN inside",
       {"\x1bP1$r\x18"
        "3 q\x1b\\" +
        kAttributes},
       {},
       milliseconds(0),
       "\x1b[3 q"},
      {"cut off and followed by keys at once", {"\x1bP1$r3"}, {}, milliseconds(0), "\x1b[0 q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(), .answers = false});
    ASSERT_TRUE(run.wait_for_text(6, "1-> "));
    for (const auto& piece : c.before_keys) {
      run.send(piece);
      std::this_thread::sleep_for(c.gap);
    }
    run.send(kTyped);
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

}  // namespace
}  // namespace vorna::e2e
