// The command line as getopt_long takes it: every case parsed in-process,
// one after the other, so getopt's own state must start afresh each time.
#include "command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vorna {
namespace {

// Builds the argument array as main would get it, program name first, so the cases list only what
// a user types after it. The pointers borrow the text of `arguments`, which must stay alive and
// unchanged until the call returns. No null pointer follows the last one, so the count alone says
// where the array ends.
CommandLine parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"vorna"};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

// Labels a failing case. The brackets keep empty arguments and inner spaces apart: {"-C", ""}
// reads [-C][], and {"--send", "1 3"} reads [--send][1 3], not three arguments.
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) text += "[" + argument + "]";
  return text;
}

// The row {"notice.txt", "--send", "1"} depends on this: with the variable set, parsing would end
// at notice.txt and --send would never be seen. The change holds for the whole process and is not
// undone afterwards.
class CommandLineTest : public ::testing::Test {
 protected:
  // A user's POSIXLY_CORRECT would stop the options at the first operand.
  void SetUp() override { unsetenv("POSIXLY_CORRECT"); }
};

// Each row states the complete result, so an option that disturbs a field it has no business with
// fails too. Long names may be cut short, as in --s=2 for --send.
TEST_F(CommandLineTest, TakesWhatGetoptLongTakes) {
  const std::vector<int> none;
  const struct {
    std::vector<std::string> arguments;
    Action action;
    // In the order first named, with repeats dropped and nothing sorted: "2,2,1" gives {2, 1}, and
    // " 3 ,1 " gives {3, 1}.
    std::vector<int> nodes;
    // "-" both when no FILE is given and when "-" itself is typed.
    std::string file;
    // No value means the option was not given. An empty directory is a different matter, refused
    // in the next test.
    std::optional<std::string> directory;
  } cases[] = {
      {{}, Action::screen, none, "-", std::nullopt},
      // Words that are no options leave the screen program as it was.
      {{"*N1", "-", "node", "--", "-v"}, Action::screen, none, "-", std::nullopt},
      {{"--help"}, Action::help, none, "-", std::nullopt},
      {{"--he"}, Action::help, none, "-", std::nullopt},
      {{"--h"}, Action::help, none, "-", std::nullopt},
      {{"--vers"}, Action::version, none, "-", std::nullopt},
      {{"-V"}, Action::version, none, "-", std::nullopt},
      // Bundled: the first one answers.
      {{"-hV"}, Action::help, none, "-", std::nullopt},
      {{"-Vh"}, Action::version, none, "-", std::nullopt},
      {{"extra", "-V", "--help"}, Action::version, none, "-", std::nullopt},
      {{"--send=1,3"}, Action::send, {1, 3}, "-", std::nullopt},
      {{"--sen", "1"}, Action::send, {1}, "-", std::nullopt},
      {{"--s=2"}, Action::send, {2}, "-", std::nullopt},
      {{"-s1"}, Action::send, {1}, "-", std::nullopt},
      {{"-s", "3"}, Action::send, {3}, "-", std::nullopt},
      {{"--send", "ALL"}, Action::send, {1, 2, 3}, "-", std::nullopt},
      {{"--send", "All"}, Action::send, {1, 2, 3}, "-", std::nullopt},
      {{"--send", "1, 3"}, Action::send, {1, 3}, "-", std::nullopt},
      {{"--send", " 3 ,1 "}, Action::send, {3, 1}, "-", std::nullopt},
      {{"-s", "2,2,1"}, Action::send, {2, 1}, "-", std::nullopt},
      {{"--send", "1", "notice.txt"}, Action::send, {1}, "notice.txt", std::nullopt},
      {{"notice.txt", "--send", "1"}, Action::send, {1}, "notice.txt", std::nullopt},
      {{"--send", "1", "--", "-notice"}, Action::send, {1}, "-notice", std::nullopt},
      {{"--send", "1", "-"}, Action::send, {1}, "-", std::nullopt},
      {{"--dir=bbs"}, Action::screen, none, "-", "bbs"},
      {{"--directory", "bbs"}, Action::screen, none, "-", "bbs"},
      {{"-Cbbs"}, Action::screen, none, "-", "bbs"},
      {{"-C", "bbs", "-s", "2", "notice.txt"}, Action::send, {2}, "notice.txt", "bbs"},
      // A value may look like an option.
      {{"-C", "--send"}, Action::screen, none, "-", "--send"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    CommandLine command = parse(c.arguments);
    // A row refused by mistake prints the parser's own reason here.
    EXPECT_EQ(command.action, c.action) << command.error;
    EXPECT_EQ(command.nodes, c.nodes);
    EXPECT_EQ(command.message_file, c.file);
    EXPECT_EQ(command.directory, c.directory);
  }
}

TEST_F(CommandLineTest, RefusesWhatIsNoOptionWithItsReason) {
  // Starts with the closing quote, so a row adds only the opening quote and the value as typed.
  // For an empty value the message therefore begins with '' and nothing between the quotes.
  const std::string no_nodes = "' names no nodes: NODES is 1, 2 or 3, a list such as 1,3, or all";
  const struct {
    std::vector<std::string> arguments;
    // Compared whole. An unknown option is quoted as typed, while a shortened long one is named in
    // full: --se is reported as '--send'.
    std::string error;
  } cases[] = {
      {{"-v"}, "unknown option '-v'"},
      {{"-xh"}, "unknown option '-x'"},
      {{"--HELP"}, "unknown option '--HELP'"},
      {{"--verbose=1"}, "unknown option '--verbose=1'"},
      {{"word", "--verbose", "--help"}, "unknown option '--verbose'"},
      {{"--help=all"}, "option '--help' takes no value"},
      {{"--vers=1"}, "option '--version' takes no value"},
      {{"--send"}, "option '--send' needs a value"},
      {{"--se"}, "option '--send' needs a value"},
      {{"-s"}, "option '-s' needs a value"},
      {{"-C"}, "option '-C' needs a value"},
      {{"--directory="}, "option '--directory' needs a directory"},
      {{"-C", ""}, "option '-C' needs a directory"},
      {{"-s", "4"}, "'4" + no_nodes},
      {{"--send=0"}, "'0" + no_nodes},
      {{"--send=1,,3"}, "'1,,3" + no_nodes},
      {{"--send=1,"}, "'1," + no_nodes},
      {{"--send", "1 3"}, "'1 3" + no_nodes},
      {{"--send", "al"}, "'al" + no_nodes},
      {{"--send", ""}, "'" + no_nodes},
      {{"--send", "1", "a", "b"}, "--send takes one FILE; 'b' is one too many"},
      {{"-s1", "-s2"}, "option '--send' given twice"},
      {{"-Ca", "--dir", "b"}, "option '-C' given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.arguments));
    CommandLine command = parse(c.arguments);
    // Only the action and the reason are checked; what the other fields hold after a refusal is
    // left open.
    EXPECT_EQ(command.action, Action::usage_error);
    EXPECT_EQ(command.error, c.error);
  }
}

// GNU getopt_long moves operands behind the options in the array it is given, which here would
// leave vorna, --send, 1, notice.txt.
TEST_F(CommandLineTest, LeavesTheCallersArgumentsInTheirOrder) {
  std::vector<const char*> argv{"vorna", "notice.txt", "--send", "1"};
  // Comparing these vectors compares addresses, not text, so the very same pointers must stand in
  // the same places.
  const std::vector<const char*> before = argv;
  EXPECT_EQ(parse_command_line(4, argv.data()).message_file, "notice.txt");
  EXPECT_EQ(argv, before);
}

}  // namespace
}  // namespace vorna
