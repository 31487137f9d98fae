// Process start-up: reads the command line, picks the host devices, builds
// the console and runs the screen program, which turns every ending into
// exit status 0, or a scripted send, which gives its own status. With a
// controlling terminal the screen is mirrored there; without one the
// program runs on its screen model alone.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "console/console.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "flow/exit_status.h"
#include "flow/run_program.h"
#include "flow/scripted_send.h"
#include "message_source.h"
#include "platform/byte_key_source.h"
#include "platform/file_host.h"
#include "platform/locale_codeset.h"
#include "platform/memory_display.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"
#include "platform/std_streams.h"
#include "platform/terminal_display.h"
#include "platform/terminal_key_source.h"
#include "platform/tty_session.h"

namespace {

using namespace vorna;

// Runs the program to one of its endings; true when it ended as the program
// means to, false when something outside its error model escaped.
bool run_program_to_end(console::Console& console) {
  try {
    console::run_to_end(console, [](console::Console& c) {
      console::start_text_screen(c);
      flow::run_program(c);
    });
  } catch (...) {
    return false;
  }
  return true;
}

// The terminal's answers can be read only where keys come from it.
std::unique_ptr<platform::TerminalDisplay> open_terminal_display(
    const platform::TtySession* session, const platform::StandardStreams& streams,
    const std::optional<platform::Terminfo>& terminfo) {
  if (session == nullptr || !terminfo) return nullptr;
  return platform::TerminalDisplay::open(session->fd(), *terminfo,
                                         {.reads_answers = streams.stdin_is_console(),
                                          .over_remote_login = platform::remote_login(),
                                          .no_colour = platform::no_colour_requested()});
}

// Keys from the terminal (when standard input is the console), which types
// text in the character set it shows and sends its answers among the keys.
std::unique_ptr<platform::TerminalKeySource> open_terminal_keys(
    const platform::TtySession* session, const platform::StandardStreams& streams,
    platform::TerminalDisplay* terminal, const std::optional<platform::Terminfo>& terminfo) {
  if (!session || !streams.stdin_is_console()) return nullptr;
  auto keys = std::make_unique<platform::TerminalKeySource>(
      session->fd(),
      terminfo ? platform::terminfo_key_strings(*terminfo)
               : std::vector<platform::TerminalKeyString>{},
      platform::kMaxEscTimeout,
      terminal ? terminal->charset() : platform::Charset::for_codeset(platform::locale_codeset()));
  if (terminal) keys->take_answers_into(&terminal->answers());
  return keys;
}

// Keys typed at a terminal that cannot show the screen would be typed
// blind: the program says so and ends before anything is read or written.
void report_blind_terminal() {
  const char* term = std::getenv("TERM");
  std::fprintf(stderr,
               "vorna: TERM=%s cannot place the cursor; vorna needs a full-screen terminal\n",
               term != nullptr ? term : "");
}

// Words for a Linux user, once the terminal is back.
void write_notes(const console::Console& console) {
  for (const auto& note : console.after_notes) std::fprintf(stderr, "vorna: %s\n", note.c_str());
}

// -C DIR: everything is found as if vorna had been started there.
bool enter_directory(const std::string& directory) {
  if (chdir(directory.c_str()) == 0) return true;
  std::fprintf(stderr, "vorna: cannot enter %s: %s\n", directory.c_str(), std::strerror(errno));
  return false;
}

// Ended by a signal before every node had the message: the caller learns
// it as from any program the signal ends, with the files left in order.
int ended_with(int status) {
  if (status != flow::kExitOk) platform::die_of_stop_signal();
  return status;
}

// --send: no screen, no terminal, nothing on standard output.
int run_scripted_send(const CommandLine& command) {
  std::string text;
  if (int status = read_message_source(command.message_file, text)) return ended_with(status);
  platform::MemoryDisplay no_screen;
  platform::ByteKeySource no_keys(STDIN_FILENO);  // never read
  platform::PosixFileHost files(platform::kProgramWaits);
  platform::PosixStandardStreams streams;
  console::Console console({no_screen, no_keys, files, streams});
  int status = flow::kExitSoftware;
  try {
    status = flow::send_from_script(
        console, {command.nodes, source_name(command.message_file), std::move(text)});
  } catch (...) {
    std::fputs("vorna: ended by an unexpected internal failure\n", stderr);
  }
  write_notes(console);
  return ended_with(status);
}

int run_screen_program() {
  platform::PosixStandardStreams streams;
  // With keys on standard input the terminal keeps its own modes, so Ctrl-C
  // typed there still breaks.
  auto session = platform::TtySession::open(
      streams.stdin_is_console() ? platform::TtyKeys::taken : platform::TtyKeys::left_alone);
  std::optional<platform::Terminfo> terminfo;
  if (session) terminfo = platform::Terminfo::describe(nullptr, session->fd());
  platform::TerminalDisplay* terminal =
      session ? session->adopt_display(open_terminal_display(session.get(), streams, terminfo))
              : nullptr;
  platform::MemoryDisplay model_only;
  platform::Display& display = terminal ? static_cast<platform::Display&>(*terminal) : model_only;

  if (session && streams.stdin_is_console() && !terminal) {
    session->restore();
    report_blind_terminal();
    return 1;
  }
  platform::TerminalKeySource* terminal_keys =
      session ? session->adopt_keys(open_terminal_keys(session.get(), streams, terminal, terminfo))
              : nullptr;
  platform::ByteKeySource stdin_keys(STDIN_FILENO);
  if (session) stdin_keys.on_signals(session->signal_hooks());
  platform::KeySource& keyboard =
      terminal_keys ? static_cast<platform::KeySource&>(*terminal_keys) : stdin_keys;
  platform::PosixFileHost files(platform::kProgramWaits);
  console::Console console({display, keyboard, files, streams});

  bool orderly = run_program_to_end(console);
  if (session) session->restore();
  // Only after the terminal is back can a word about it be read.
  write_notes(console);
  if (!orderly) std::fputs("vorna: ended by an unexpected internal failure\n", stderr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, so no file of ours becomes one of them.
  platform::open_closed_standard_descriptors();
  const CommandLine command = parse_command_line(argc, argv);
  // --help, --version and a usage error are answered before the terminal
  // or a file is touched.
  if (auto status = answer_command_line(command, stdout)) return *status;
  // One set-up for both: an ending signal ends the run in order at its next
  // wait, and a write past a closed pipe or the file size limit fails and
  // is reported. With no keys to read, Ctrl-C ends a send.
  const bool send = command.action == Action::send;
  platform::install_signal_handlers(send ? platform::Interrupt::ends : platform::Interrupt::breaks);
  if (command.directory && !enter_directory(*command.directory)) return flow::kExitNoInput;
  if (send) return run_scripted_send(command);
  return run_screen_program();
}
