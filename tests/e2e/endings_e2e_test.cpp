// Every way the program ends, run for real in a pseudo-terminal: the
// terminal's modes are put back, the exit status is 0 (a crash signal: the
// process dies of that signal, the modes still put back), and the node file
// is either as it was or holds the whole message, never a part of one.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

constexpr std::string_view kOldContent = "An older message\r\n";
constexpr std::string_view kMessage = "Hello";

// A configured directory whose NODE1.RA already holds an older message.
struct NodeScene {
  explicit NodeScene(std::string_view config = "NODES\r\nN\r\n") {
    std::filesystem::create_directory(dir.path() / "NODES");
    dir.write("vorna.cfg", config);
    dir.write("NODES/NODE1.RA", kOldContent);
  }
  std::string node_file() const { return dir.read("NODES/NODE1.RA"); }
  TempDir dir;
};

bool at_first_prompt(PtyRun& run) { return run.wait_for_text(6, "1-> "); }

// Types the one-line message and an empty line; true once the menu is up
// (one message line puts its first entry on row 6).
bool reach_menu(PtyRun& run) {
  if (!at_first_prompt(run)) return false;
  run.send(kMessage);
  run.send("\r\r");
  return run.wait_for_text(6, "Send to Node 1");
}

// The report's key wait drops what was typed during its pause, so a key is
// pressed until one is taken.
void press_keys_until_exit(PtyRun& run) {
  for (int attempt = 0; attempt < 25; ++attempt) {
    run.send("x");
    if (run.wait_for_exit(200ms)) return;
  }
}

void expect_clean_exit(PtyRun& run) {
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
}

TEST(EndingsE2e, SendingAppendsTheWholeMessage) {
  NodeScene setup;
  PtyRun run({.directory = setup.dir.path()});
  ASSERT_TRUE(reach_menu(run));
  run.send("1");
  expect_clean_exit(run);
  EXPECT_EQ(setup.node_file(),
            std::string(kOldContent) + testing::node_message({std::string(kMessage)}));
}

TEST(EndingsE2e, AbortKeysLeaveTheNodeFileAlone) {
  for (std::string_view key : {keys::kEsc, std::string_view("q")}) {
    NodeScene setup;
    PtyRun run({.directory = setup.dir.path()});
    ASSERT_TRUE(reach_menu(run));
    run.send(key);
    expect_clean_exit(run);
    EXPECT_EQ(setup.node_file(), kOldContent);
  }
}

// At the first prompt with half a line typed: a wait in the line editor.
bool half_a_line_typed(PtyRun& run) {
  if (!at_first_prompt(run)) return false;
  run.send("Half a li");
  return run.wait_for_text(6, "1-> Half a li");
}

// Every signal that ends the program ends it in order at its next wait: the
// terminal's modes and display state put back, nothing sent.
TEST(EndingsE2e, EndingSignalsRestoreTheTerminal) {
  const int signals[] = {SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1, SIGUSR2,
                         SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
  for (bool in_menu : {false, true}) {
    for (int signal_number : signals) {
      SCOPED_TRACE(std::string(in_menu ? "in the menu: " : "while typing: ") +
                   strsignal(signal_number));
      NodeScene setup;
      PtyRun run({.directory = setup.dir.path()});
      ASSERT_TRUE(in_menu ? reach_menu(run) : half_a_line_typed(run));
      run.signal(signal_number);
      expect_clean_exit(run);
      EXPECT_TRUE(run.screen().cursor().visible);
      // Keypad mode off, then xterm's Alt keys as the user had them, last.
      EXPECT_TRUE(run.output().ends_with("\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
      EXPECT_EQ(setup.node_file(), kOldContent);
    }
  }
}

// The link stalls: the terminal stops reading while the screen is drawn
// again and again. An ending signal still ends the program, with nothing
// read meanwhile: what the terminal did not take is dropped, and when it
// reads again it gets CAN (ending a sequence cut short) and its own state
// back; the modes were put back without waiting for it.
TEST(EndingsE2e, EndingSignalsEndWhileTheTerminalStopsReading) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    for (bool in_menu : {false, true}) {
      SCOPED_TRACE(std::string(in_menu ? "in the menu: " : "while typing: ") +
                   strsignal(signal_number));
      NodeScene setup;
      PtyRun run({.directory = setup.dir.path()});
      ASSERT_TRUE(in_menu ? reach_menu(run) : half_a_line_typed(run));
      run.settle();
      for (int i = 0; i < 40; ++i) {  // each a whole frame, far more than the pty holds
        run.resize(i % 2 == 0 ? 30 : 25, i % 2 == 0 ? 100 : 80);
        std::this_thread::sleep_for(10ms);
      }
      ASSERT_GT(run.bytes_unread(), 0u);
      run.signal(signal_number);
      auto status = run.wait_for_exit_unread();
      ASSERT_TRUE(status.has_value()) << "still waiting for the terminal";
      EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
      run.resize(25, 80);
      ASSERT_TRUE(run.wait_for_exit().has_value());
      EXPECT_TRUE(status->exited) << "killed by signal " << status->signal;
      EXPECT_EQ(status->code, 0);
      const std::string& out = run.output();
      auto cancel = out.rfind('\x18');
      ASSERT_NE(cancel, std::string::npos) << "nothing was dropped";
      EXPECT_TRUE(out.ends_with("\x1b[?1l\x1b>\x1b[?1036l\x1b[?1036r"));
      EXPECT_TRUE(run.screen().cursor().visible);
      EXPECT_EQ(setup.node_file(), kOldContent);
    }
  }
}

TEST(EndingsE2e, BreakWhileTypingWaitsForAKeyThenEnds) {
  NodeScene setup;
  PtyRun run({.directory = setup.dir.path()});
  ASSERT_TRUE(at_first_prompt(run));
  run.send("Never sent");
  run.send(keys::kCtrlC);
  ASSERT_TRUE(run.wait_for_text(6, "1-> Never sent*Break*"));
  ASSERT_TRUE(run.wait_for_text(7, "Hit any key to return to system"));
  press_keys_until_exit(run);
  expect_clean_exit(run);
  EXPECT_EQ(setup.node_file(), kOldContent);
}

TEST(EndingsE2e, SettingsErrorScreenEndsCleanly) {
  NodeScene setup("NODES\r\n");  // one line only
  PtyRun run({.directory = setup.dir.path()});
  expect_clean_exit(run);
  EXPECT_TRUE(run.screen().row_text(1).starts_with("'VORNA.CFG' NOT FOUND"));
  EXPECT_EQ(setup.node_file(), kOldContent);
}

// A failure after the node file was opened (the pause code's file is
// missing) must not leave half a message in it for the callers to see.
TEST(EndingsE2e, FatalErrorReportKeepsTheNodeFileWhole) {
  struct Case {
    const char* name;
    const char* config;
    const char* report;
  };
  const Case cases[] = {
      {"node directory missing", "NOPE\r\nN\r\n",
       "Path not found in line No line number in module "
       "VORNAV1  at address "},
      {"pause code file missing", "NODES\r\nY\r\n",
       "File not found in line No line number in "
       "module VORNAV1  at address "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NodeScene setup(c.config);
    PtyRun run({.directory = setup.dir.path()});
    ASSERT_TRUE(reach_menu(run));
    run.send("1");
    ASSERT_TRUE(run.wait_until([&](const TerminalEmulator& screen) {
      for (int row = 1; row <= 25; ++row)
        if (screen.row_text(row).find(c.report) != std::string::npos) return true;
      return false;
    }));
    ASSERT_TRUE(run.wait_until([](const TerminalEmulator& screen) {
      for (int row = 1; row <= 25; ++row)
        if (screen.row_text(row).starts_with("Hit any key to return to system")) return true;
      return false;
    }));
    press_keys_until_exit(run);
    expect_clean_exit(run);
    EXPECT_EQ(setup.node_file(), kOldContent);
  }
}

TEST(EndingsE2e, CrashSignalRestoresTheTerminalAndDiesOfIt) {
  for (bool in_menu : {false, true}) {
    SCOPED_TRACE(in_menu ? "in the menu" : "while typing");
    NodeScene setup;
    PtyRun run({.directory = setup.dir.path()});
    if (in_menu)
      ASSERT_TRUE(reach_menu(run));
    else
      ASSERT_TRUE(at_first_prompt(run));
    run.signal(SIGSEGV);
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGSEGV);
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
    EXPECT_EQ(setup.node_file(), kOldContent);
  }
}

}  // namespace
}  // namespace vorna::e2e
