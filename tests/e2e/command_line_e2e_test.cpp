// --help and --version: answered on standard output before the terminal or
// any file is touched; every other argument leaves the program as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

std::set<std::string> entries_of(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    names.insert(entry.path().lexically_relative(directory).string());
  return names;
}

TEST(CommandLineE2e, AnswersHelpAndVersionOnStandardOutputAlone) {
  const std::string version = "vorna " VORNA_VERSION "\n";
  const struct {
    std::vector<std::string> arguments;
    bool help;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--version"}, false},
      {{"-V"}, false},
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
      EXPECT_EQ(text.rfind("Usage: vorna [--help | --version]\n", 0), 0u) << text;
      EXPECT_NE(text.find("vorna.cfg"), std::string::npos);
      EXPECT_NE(text.find("Any other argument is ignored."), std::string::npos);
      EXPECT_NE(text.find("man vorna"), std::string::npos);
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

TEST(CommandLineE2e, OtherArgumentsStartTheProgramAsWithout) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .arguments = {"--HELP", "-v", "--help=all", "-hV"}});
  EXPECT_TRUE(run.wait_for_text(6, "1-> "));
  run.send("\rq");  // no message, then abort in the menu
  auto status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->code, 0);
}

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
