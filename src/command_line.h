// The command line: --help and --version, -C DIR, and --send NODES [FILE]
// for scripts, in the forms GNU programs take. With none of these the
// screen program runs, which reads no arguments: words that are not
// options are ignored, as a BBS may pass its own. An option vorna does not
// know is a usage error.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vorna {

enum class Action { screen, send, help, version, usage_error };

struct CommandLine {
  Action action = Action::screen;
  std::optional<std::string> directory;  // -C DIR
  std::vector<int> nodes;                // --send: 1 to 3, each once, in the order named
  std::string message_file = "-";        // --send: "-" for standard input
  std::string error;                     // usage_error: what was wrong
};

// As getopt_long reads it, on a copy: `argv` stays in its order. One
// thread at a time, since getopt keeps its place in globals.
CommandLine parse_command_line(int argc, const char* const* argv);

// Answers --help and --version on `out`, a usage error on stderr; gives
// the exit status. Nothing for the actions that run the program.
std::optional<int> answer_command_line(const CommandLine& command, std::FILE* out);

}  // namespace vorna
