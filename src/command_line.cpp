#include "command_line.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace vorna {
namespace {

constexpr std::string_view kUsage =
    "Usage: vorna [--help | --version]\n"
    "\n"
    "Full-screen message tool for a bulletin-board sysop: type up to ten lines,\n"
    "check them in a preview, pick node 1, 2 or 3, and vorna appends the framed\n"
    "message to that node's message file, NODE1.RA, NODE2.RA or NODE3.RA.\n"
    "\n"
    "It reads vorna.cfg in the current directory (line 1: the node directory,\n"
    "line 2: Y for the pause code; lines end with CR LF), and VORNA.DAT there\n"
    "when the pause code is on. The screen goes to the controlling terminal.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Any other argument is ignored. The manual: man vorna\n";

constexpr std::string_view kVersion = "vorna " VORNA_VERSION "\n";

struct Answer {
  std::string_view option;
  std::string_view text;
};

constexpr std::array<Answer, 4> kAnswers{{
    {"--help", kUsage},
    {"-h", kUsage},
    {"--version", kVersion},
    {"-V", kVersion},
}};

const Answer* answer_for(std::string_view argument) {
  for (const auto& answer : kAnswers)
    if (answer.option == argument) return &answer;
  return nullptr;
}

// A help text that did not arrive is a failure, not a success.
int write_text(std::string_view text, std::FILE* out) {
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  written = std::fflush(out) == 0 && written;
  if (written) return 0;
  std::fprintf(stderr, "vorna: cannot write to standard output: %s\n",
               errno != 0 ? std::strerror(errno) : "write failed");
  return 1;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i)
    if (const Answer* answer = answer_for(argv[i])) return write_text(answer->text, out);
  return std::nullopt;
}

}  // namespace vorna
