/*
 * Turns the program's arguments into a CommandLine and answers the requests that need only text.
 * parse_command_line runs a Parser once: getopt_long hands it one option at a time, take_value
 * checks and stores the values, and finish judges the operands when all options are known. A usage
 * error is not printed there but comes back as a command with its message. answer_command_line
 * then prints the help, the version or the error and returns an exit status, or returns nothing
 * when the caller must go on to the screen or the sending.
 */
#include "command_line.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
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
    "                       1,3 or '1, 3', or all; nothing is drawn and no\n"
    "                       terminal is used\n"
    "  -C, --directory=DIR  work as if started in DIR (FILE too is found there)\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "A message to --send holds 1 to 10 lines of at most 255 characters, in the\n"
    "locale's character set, each ended by LF or CR LF. Scripts should use\n"
    "--send: keys piped to the screen program are placed in the line 16 bytes\n"
    "at a time, and a batch that would pass 255 bytes is dropped whole.\n"
    "\n"
    "Exit status: the screen program ends with 0 however the run ends (sent,\n"
    "aborted, an error shown, a break, SIGTERM), but 1 when keys would be typed at\n"
    "a terminal that cannot place the cursor (TERM=dumb); a crash signal kills it.\n"
    "--send: 0 when every node has the message; 65 the message refused, 66 FILE\n"
    "cannot be read, 71 too many open files, 73 a node file cannot be created or\n"
    "written there (a missing directory, a read-only file system), 74 an I/O\n"
    "error or a full disk, 75 a node file locked by another program (the one\n"
    "status worth a retry), 77 permission refused, 78 vorna.cfg missing or\n"
    "refused; ended by a signal, 128 + its number (143 for SIGTERM). Either way:\n"
    "1 --help or --version cannot be written, 64 a usage error, 66 DIR cannot be\n"
    "entered.\n"
    "\n"
    "Long options may be shortened (--vers, --sen 1); short ones bundled (-hV).\n"
    "Arguments that are not options are ignored. The manual: man vorna\n";

constexpr std::string_view kShortUsage =
    "Usage: vorna [-C DIR] [--send NODES [FILE]]\n"
    "Try 'vorna --help' for more information.\n";

constexpr std::string_view kVersion = "vorna " VORNA_VERSION "\n";

// Short option letters double as getopt_long's values for the long names.
// The leading ':' has a missing value reported as ':', apart from an
// unknown option ('?').
constexpr const char* kShortOptions = ":s:C:hV";

// The null flag pointers make getopt_long return the letter itself, so both spellings of an option
// reach the same case in parse. The last, empty entry ends the table.
constexpr std::array<option, 5> kLongOptions{{
    {"send", required_argument, nullptr, 's'},
    {"directory", required_argument, nullptr, 'C'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

std::string long_name_of(int letter) {
  // The null test skips the closing entry, which has no name to append.
  for (const auto& known : kLongOptions)
    if (known.name != nullptr && known.val == letter) return std::string("--") + known.name;
  return {};
}

// Starts from a fresh command, so nothing from options already taken goes along with the error.
CommandLine usage_error(std::string error) {
  CommandLine command;
  command.action = Action::usage_error;
  command.error = std::move(error);
  return command;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool names_all(std::string_view text) {
  // The length is tested first because std::equal reads as many characters of "all" as the text
  // has. The cast keeps bytes above 0x7F from reaching tolower as negative values.
  return text.size() == 3 && std::equal(text.begin(), text.end(), "all", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// "1", "1,3", "1, 3", "all" in any case: the nodes in the order named, each
// once.
std::optional<std::vector<int>> parse_nodes(std::string_view text) {
  // "all" counts only as the whole value; in "1,all" it is a three-character item and is refused
  // below.
  if (names_all(trimmed(text))) return std::vector<int>{1, 2, 3};
  std::vector<int> nodes;
  while (true) {
    auto comma = text.find(',');
    // Without a comma this takes all that is left. "1, 3" gives "1", then " 3" trimmed to "3".
    std::string_view item = trimmed(text.substr(0, comma));
    // An empty item fails here too, so "", "1," and ",2" are refused as a whole.
    if (item.size() != 1 || item[0] < '1' || item[0] > '3') return std::nullopt;
    int node = item[0] - '0';
    // Keeps the first mention: "3,1,3" gives 3, 1.
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    if (comma == std::string_view::npos) return nodes;
    text.remove_prefix(comma + 1);
  }
}

// getopt_long over a copy of argv, which it permutes: options and operands
// in any order, abbreviations of the long names, bundled short options,
// "--opt=value" and "--opt value", "--". getopt keeps its place in globals;
// optind = 0 starts it afresh, so the parser can run any number of times
// (on one thread). Its own messages are off: the texts are vorna's.
class Parser {
 public:
  Parser(int argc, const char* const* argv) {
    // Only the pointers are copied: getopt_long reorders this vector and not the caller's array,
    // but the strings must outlive the parser.
    for (int i = 0; i < argc; ++i) argv_.push_back(const_cast<char*>(argv[i]));  // NOLINT
    if (argv_.empty()) argv_.push_back(const_cast<char*>("vorna"));              // NOLINT
    // The closing null that argv has by convention; parse leaves it out of argc.
    argv_.push_back(nullptr);
  }

  CommandLine parse() {
    const int argc = static_cast<int>(argv_.size()) - 1;
    opterr = 0;
    optind = 0;
    while (true) {
      int long_index = -1;
      int letter = getopt_long(argc, argv_.data(), kShortOptions, kLongOptions.data(), &long_index);
      if (letter == -1) break;
      // getopt_long may leave the index at -1 when it refuses an option, so the argument's own
      // dashes are looked at as well.
      const bool spelled_long = long_index >= 0 || last_argument().starts_with("--");
      switch (letter) {
        case 'h':
          // Help and version answer at once, leaving later arguments unchecked: "--help --bogus"
          // shows the help, while "--bogus --help" is an error.
          return answered(Action::help);
        case 'V':
          return answered(Action::version);
        case 's':
        case 'C':
          take_value(letter, spelled_long, optarg != nullptr ? optarg : "");
          break;
        case ':':
          return usage_error("option '" + spelling(optopt, spelled_long) + "' needs a value");
        default:
          return usage_error(refused_option());
      }
      // Checked after each option, so the first bad one is the one reported.
      if (!error_.empty()) return usage_error(error_);
    }
    // getopt_long has moved the operands behind the options by now, so they start at optind.
    for (int i = optind; i < argc; ++i) operands_.emplace_back(argv_[static_cast<std::size_t>(i)]);
    return finish();
  }

 private:
  // The argument getopt_long took last; for a long option always the whole
  // one, as it moves past it at once.
  std::string_view last_argument() const {
    // The bounds keep the index inside the real arguments; the closing null could not be made into
    // a string_view.
    return optind > 0 && optind <= static_cast<int>(argv_.size()) - 1
               ? argv_[static_cast<std::size_t>(optind - 1)]
               : "";
  }

  static std::string spelling(int letter, bool spelled_long) {
    // The braces build a two-character string. With parentheses '-' would be taken as a count,
    // giving 45 copies of the letter.
    return spelled_long ? long_name_of(letter) : std::string{'-', static_cast<char>(letter)};
  }

  // What getopt_long refused: an unknown option, a long one ambiguous, or
  // a value given to an option that takes none.
  std::string refused_option() const {
    // A plain -h or -V is accepted in parse, so these letters arrive here only from a long form
    // with a value, such as "--help=x".
    if (optopt == 'h' || optopt == 'V')
      return "option '" + long_name_of(optopt) + "' takes no value";
    // optopt is 0 for an unknown or ambiguous long option, which has no letter; the whole argument
    // is quoted for it instead.
    if (optopt != 0) return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    return "unknown option '" + std::string(last_argument()) + "'";
  }

  CommandLine answered(Action action) {
    command_.action = action;
    return command_;
  }

  void take_value(int letter, bool spelled_long, std::string_view value) {
    if (letter == 'C') {
      if (command_.directory) error_ = "option '-C' given twice";
      // A later check overwrites an earlier message: a second -C with an empty value is reported
      // as lacking a directory, not as given twice.
      if (value.empty()) error_ = "option '" + spelling('C', spelled_long) + "' needs a directory";
      command_.directory = std::string(value);
      return;
    }
    // Works because the action becomes send only further down in this method, so finding it set
    // means an earlier --send.
    if (command_.action == Action::send) error_ = "option '--send' given twice";
    auto nodes = parse_nodes(value);
    if (!nodes)
      error_ = "'" + std::string(value) +
               "' names no nodes: NODES is 1, 2 or 3, a list such as 1,3, or all";
    command_.action = Action::send;
    // The empty list of a refused value does not leave the parser, as parse returns the error
    // right after this call.
    command_.nodes = nodes.value_or(std::vector<int>{});
  }

  CommandLine finish() {
    // Operands matter only to --send, and FILE may stand before it, as in "msg.txt --send 1", so
    // they cannot be judged until every option has been read.
    if (command_.action != Action::send) return command_;
    if (operands_.size() > 1)
      return usage_error("--send takes one FILE; '" + operands_[1] + "' is one too many");
    if (!operands_.empty()) command_.message_file = operands_.front();
    return command_;
  }

  std::vector<char*> argv_;
  std::vector<std::string> operands_;
  CommandLine command_;
  std::string error_;
};

// A help text that did not arrive is a failure, not a success.
int write_text(std::string_view text, std::FILE* out) {
  // Cleared so that a value left by some earlier call is not reported as the reason.
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Buffered text may fail only when flushed. fflush stands first in the condition so that it runs
  // even after a short fwrite.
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
      // A string_view is printed by its length, and the precision for "%.*s" must be an int.
      std::fprintf(stderr, "vorna: %s\n%.*s", command.error.c_str(), int(kShortUsage.size()),
                   kShortUsage.data());
      return flow::kExitUsage;
    case Action::screen:
    case Action::send:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators; it gives every path a return.
  return std::nullopt;
}

}  // namespace vorna
