// --help and --version: answered on standard output before the terminal or
// any file is touched; an unknown option is a usage error, and words that
// are not options leave the program as it was. Each form getopt_long takes
// is in the parser's unit table; these rows are the binary's own answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

// Walks the whole tree, so a file made in a subdirectory counts too. Names are relative to
// `directory`, as in "NODES/NODE1.RA"; contents are not looked at.
std::set<std::string> entries_of(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    names.insert(entry.path().lexically_relative(directory).string());
  return names;
}

// The harness reads what comes out of the terminal, not what the program wrote: "a\n" written
// arrives as "a\r\n", and expected text must be converted before the two are compared.
std::string as_terminal_shows(const std::string& text) {
  std::string shown;
  for (char ch : text) shown += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  return shown;
}

TEST(CommandLineE2e, AnswersHelpAndVersionOnStandardOutputAlone) {
  const std::string version = "vorna " VORNA_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-hV"}, true},
      {{"--vers"}, false},
      {{"extra", "-V", "--help"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TempDir dir;
    configure(dir);
    TempDir out;
    const auto before = entries_of(dir.path());
    PtyRun run(
        {.directory = dir.path(), .stdout_file = out.path() / "stdout", .arguments = c.arguments});
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);

    std::string text = out.read("stdout");
    if (c.help) {
      EXPECT_EQ(text.rfind("Usage: vorna [-C DIR]\n"
                           "       vorna [-C DIR] --send NODES [FILE]\n"
                           "       vorna --help | --version\n",
                           0),
                0u)
          << text;
      for (const char* told : {"vorna.cfg", "--send=NODES", "--directory=DIR", "Exit status:",
                               "Arguments that are not options are ignored.", "man vorna"})
        EXPECT_NE(text.find(told), std::string::npos) << told;
    } else {
      EXPECT_EQ(text, version);
    }
    // Not one byte to the terminal, its modes as they were, no file made.
    EXPECT_EQ(run.bytes_received(), 0u) << run.output();
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
    EXPECT_EQ(entries_of(dir.path()), before);
    EXPECT_EQ(dir.read("vorna.cfg"), "NODES\r\nN\r\n");
  }
}

TEST(CommandLineE2e, WordsThatAreNoOptionsStartTheProgramAsWithout) {
  TempDir dir;
  configure(dir);
  // By itself -v is an unknown option, as the next test shows; behind "--" it is a plain word. A
  // lone "-" is a word too.
  PtyRun run({.directory = dir.path(), .arguments = {"*N1", "-", "node", "--", "-v"}});
  EXPECT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("\rq");  // no message, then abort in the menu
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

// Status 64 and a short usage on stderr; the terminal is not touched.
TEST(CommandLineE2e, AnUnknownOptionIsAUsageError) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{"-v"}, "vorna: unknown option '-v'\n"},
      {{"word", "--verbose", "--help"}, "vorna: unknown option '--verbose'\n"},
      {{"--se"}, "vorna: option '--send' needs a value\n"},
      {{"-s", "4"}, "vorna: '4' names no nodes: NODES is 1, 2 or 3, a list such as 1,3, or all\n"},
      {{"--send", "1", "a", "b"}, "vorna: --send takes one FILE; 'b' is one too many\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    TempDir dir;
    configure(dir);
    TempDir out;
    PtyRun run(
        {.directory = dir.path(), .stdout_file = out.path() / "stdout", .arguments = c.arguments});
    auto status = run.wait_for_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 64);
    EXPECT_EQ(out.read("stdout"), "");
    // stderr is the terminal here, which ends each line with CR LF.
    EXPECT_EQ(run.output(), as_terminal_shows(std::string(c.error) +
                                              "Usage: vorna [-C DIR] [--send NODES [FILE]]\n"
                                              "Try 'vorna --help' for more information.\n"));
    EXPECT_TRUE(same_modes(run.modes_before(), run.modes_now()));
    EXPECT_FALSE(dir.exists("NODES/NODE1.RA"));
  }
}

// /dev/full opens normally and fails each write with ENOSPC, so the failure appears only once the
// text is really written out. Help that was lost must end with status 1, not 0.
TEST(CommandLineE2e, HelpThatCannotBeWrittenFailsWithAReason) {
  TempDir dir;
  PtyRun run({.directory = dir.path(), .stdout_file = "/dev/full", .arguments = {"--help"}});
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 1);
  EXPECT_NE(run.output().find("vorna: cannot write to standard output: No space left on device"),
            std::string::npos)
      << run.output();
}

}  // namespace
}  // namespace vorna::e2e
