/*
 * Turns the program's arguments into a CommandLine and answers those that need no further work. A
 * Parser walks the arguments once: options fill command_, everything else collects in operands_,
 * and the first bad option ends the walk with a usage error. Help and version end it too.
 * answer_command_line takes the result and either prints a text and gives an exit status, or gives
 * nullopt when the screen or send work is still to be done.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "flow/exit_status.h"

namespace vorna {
namespace {

constexpr std::string_view kUsage =
    "Usage: vorna [-C DIR]\n"
    "       vorna [-C DIR] --send NODES [FILE]\n"
    "       vorna --help | --version\n"
    "\n"
    "Full-screen message tool for a bulletin-board sysop: type up to ten lines,\n"
    "check them in a preview, pick node 1, 2 or 3, and vorna appends the framed\n"
    "message to that node's message file, NODE1.RA, NODE2.RA or NODE3.RA.\n"
    "\n"
    "It reads vorna.cfg in the current directory (line 1: the node directory,\n"
    "line 2: Y for the pause code; lines end with CR LF), and VORNA.DAT there\n"
    "when the pause code is on. The screen is drawn on the controlling terminal;\n"
    "with standard output redirected, what the program prints (the banner, the\n"
    "prompts, the typed lines, the preview, the menu box, an error report) goes\n"
    "to standard output as well.\n"
    "\n"
    "  -s, --send=NODES     send the message in FILE (standard input when FILE\n"
    "                       is absent or -) to NODES: 1, 2 or 3, a list such as\n"
    "                       1,3, or all; nothing is drawn and no terminal is used\n"
    "  -C, --directory=DIR  work as if started in DIR (FILE too is found there)\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "A message to --send holds 1 to 10 lines of at most 255 characters, in the\n"
    "locale's character set, each ended by LF or CR LF. Scripts should use\n"
    "--send: keys piped to the screen program are placed in the line 16 bytes\n"
    "at a time, and a batch that would pass 255 bytes is dropped whole.\n"
    "\n"
    "Exit status: the screen program ends with 0 however it ends. --send: 0 when\n"
    "every node has the message; 65 the message refused, 66 FILE cannot be read,\n"
    "73 a node file cannot be created, 74 an I/O error or a full disk, 75 a node\n"
    "file locked by another program, 77 permission refused, 78 vorna.cfg missing\n"
    "or refused. Either way: 64 a usage error, 66 DIR cannot be entered.\n"
    "\n"
    "Arguments that are not options are ignored. The manual: man vorna\n";

constexpr std::string_view kShortUsage =
    "Usage: vorna [-C DIR] [--send NODES [FILE]]\n"
    "Try 'vorna --help' for more information.\n";

// VORNA_VERSION has to be a macro that expands to a string literal, since it is joined to its
// neighbours at compile time.
constexpr std::string_view kVersion = "vorna " VORNA_VERSION "\n";

// The options that take a value, by their long and short names.
enum class Valued { send, directory };

struct ValuedOption {
  std::string_view long_name;
  std::string_view short_name;
  Valued option;
};

constexpr std::array<ValuedOption, 2> kValuedOptions{{
    {"--send", "-s", Valued::send},
    {"--directory", "-C", Valued::directory},
}};

struct FlagOption {
  std::string_view name;
  Action action;
};

constexpr std::array<FlagOption, 4> kFlagOptions{{
    {"--help", Action::help},
    {"-h", Action::help},
    {"--version", Action::version},
    {"-V", Action::version},
}};

CommandLine usage_error(std::string error) {
  CommandLine command;
  command.action = Action::usage_error;
  command.error = std::move(error);
  return command;
}

// "1", "1,3", "all": the nodes in the order named, each once.
std::optional<std::vector<int>> parse_nodes(std::string_view text) {
  if (text == "all") return std::vector<int>{1, 2, 3};
  std::vector<int> nodes;
  while (true) {
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    // Each item must be one digit from 1 to 3, so an empty value, "1," and "1,all" are refused.
    // "3,1,3" yields {3, 1}.
    if (item.size() != 1 || item[0] < '1' || item[0] > '3') return std::nullopt;
    int node = item[0] - '0';
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    if (comma == std::string_view::npos) return nodes;
    text.remove_prefix(comma + 1);
  }
}

// The arguments one at a time, options and their values in whatever order
// they come, as getopt_long takes them.
class Parser {
 public:
  // Skips the program name; std::max keeps the range empty rather than reversed when argc is 0.
  // The views point into argv, which must outlive the parser.
  Parser(int argc, const char* const* argv) : argv_(argv + 1, argv + std::max(argc, 1)) {}

  CommandLine parse() {
    // next_ is a member because take_valued moves it past a value given as a separate argument.
    for (next_ = 0; next_ < argv_.size();) {
      std::string_view argument = argv_[next_++];
      // A lone "-" is an operand, and so is everything after "--", even if it looks like an
      // option.
      if (options_ended_ || argument == "-" || !argument.starts_with('-')) {
        operands_.emplace_back(argument);
        continue;
      }
      if (argument == "--") {
        options_ended_ = true;
        continue;
      }
      if (auto answer = flag_action(argument)) {
        // Later arguments are not looked at, so "-h --bogus" shows the help while "--bogus -h" is
        // a usage error.
        command_.action = *answer;
        return command_;
      }
      if (!take_valued(argument))
        return usage_error("unknown option '" + std::string(argument) + "'");
      // take_valued returns true for a known option even when its value is bad; error_ tells the
      // two apart.
      if (!error_.empty()) return usage_error(error_);
    }
    return finish();
  }

 private:
  static std::optional<Action> flag_action(std::string_view argument) {
    for (const auto& flag : kFlagOptions)
      if (flag.name == argument) return flag.action;
    return std::nullopt;
  }

  // An option with its value: "--send=1", "--send 1", "-s1", "-s 1".
  bool take_valued(std::string_view argument) {
    // Long names must be complete: "--sendx" fits none of the forms and ends up unknown.
    for (const auto& option : kValuedOptions) {
      std::optional<std::string_view> value;
      std::string_view name = option.long_name;
      if (argument == option.long_name || argument == option.short_name) {
        name = argument;
        if (next_ == argv_.size()) {
          error_ = "option '" + std::string(name) + "' needs a value";
          return true;
        }
        // The next argument is taken whatever it looks like: "--send --help" tries "--help" as the
        // node list and is refused.
        value = argv_[next_++];
      } else if (argument.starts_with(std::string(option.long_name) + "=")) {
        value = argument.substr(option.long_name.size() + 1);
      } else if (argument.starts_with(option.short_name)) {
        name = option.short_name;
        // Everything after the two characters is the value, so "-s=1" passes "=1", which
        // parse_nodes refuses.
        value = argument.substr(option.short_name.size());
      } else {
        continue;
      }
      take_value(option.option, name, *value);
      return true;
    }
    return false;
  }

  // Reports trouble through error_, where a later message replaces an earlier one. The fields of
  // command_ are filled regardless; parse then returns a fresh usage_error command, so they never
  // reach the caller.
  void take_value(Valued option, std::string_view name, std::string_view value) {
    if (option == Valued::directory) {
      if (command_.directory) error_ = "option '-C' given twice";
      if (value.empty()) error_ = "option '" + std::string(name) + "' needs a directory";
      command_.directory = std::string(value);
      return;
    }
    // The action doubles as the mark that --send was seen, so this test must come before it is set
    // below.
    if (command_.action == Action::send) error_ = "option '--send' given twice";
    auto nodes = parse_nodes(value);
    if (!nodes)
      error_ = "'" + std::string(value) +
               "' names no nodes: NODES is 1, 2 or 3, a list such as 1,3, or all";
    command_.action = Action::send;
    command_.nodes = nodes.value_or(std::vector<int>{});
  }

  CommandLine finish() {
    // Without --send the operands are dropped here, whatever their number.
    if (command_.action != Action::send) return command_;
    if (operands_.size() > 1)
      return usage_error("--send takes one FILE; '" + operands_[1] + "' is one too many");
    if (!operands_.empty()) command_.message_file = operands_.front();
    return command_;
  }

  std::vector<std::string_view> argv_;
  std::size_t next_ = 0;
  bool options_ended_ = false;
  std::vector<std::string> operands_;
  CommandLine command_;
  std::string error_;
};

// A help text that did not arrive is a failure, not a success.
int write_text(std::string_view text, std::FILE* out) {
  // Cleared so that a stale value is not reported when the write fails without setting errno.
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fwrite may only have filled the buffer, so a full disk can first show here. fflush stands on
  // the left so that it runs even after a short fwrite.
  written = std::fflush(out) == 0 && written;
  if (written) return flow::kExitOk;
  std::fprintf(stderr, "vorna: cannot write to standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write failed");
  return 1;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  return Parser(argc, argv).parse();
}

std::optional<int> answer_command_line(const CommandLine& command, std::FILE* out) {
  switch (command.action) {
    case Action::help:
      return write_text(kUsage, out);
    case Action::version:
      return write_text(kVersion, out);
    case Action::usage_error:
      // The precision bounds the text because a string_view carries a length and promises no
      // terminator; printf wants it as an int.
      std::fprintf(stderr, "vorna: %s\n%.*s", command.error.c_str(), int(kShortUsage.size()),
                   kShortUsage.data());
      return flow::kExitUsage;
    case Action::screen:
    case Action::send:
      return std::nullopt;
  }
  // Reached only with a value that matches no case above.
  return std::nullopt;
}

}  // namespace vorna
