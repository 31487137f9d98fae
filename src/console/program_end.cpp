#include "console/program_end.h"

#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/key_reader.h"
#include "console/standard_output.h"
#include "console/text_channel.h"
#include "console/text_screen.h"

namespace vorna::console {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kModuleName = "VORNAV1 ";
constexpr auto kPauseBeforeKeyWait = std::chrono::milliseconds(250);

// The report's key wait: drop what was typed, take one key, show nothing.
void wait_for_any_key(Console& console) {
  discard_waiting_keys(console);
  present_screen(console);
  auto& keyboard = console.host.keyboard;
  while (!keyboard.ended() && !keyboard.stop_requested()) {
    if (keyboard.take_key(platform::kWaitForever)) return;
    present_screen(console);  // woken by a resize or a continue: draw again
  }
}

void close_channels_quietly(Console& console) {
  try {
    close_all_channels(console);
  } catch (const ProgramError&) {
    // The report is already the program's last word; a second error has no place to go.
  }
}

void restore_if_used(Console& console) {
  if (console.screen.used) restore_console(console);
}

[[noreturn]] void finish(Console& console) {
  restore_if_used(console);
  throw ProgramEnded{};
}

}  // namespace

void end_program(Console& console) {
  close_all_channels(console);
  finish(console);
}

void report_fatal_error(Console& console, const ProgramError& error) {
  std::string line(kCrLf);
  line += error_message(error.number);
  line += " in line No line number in module ";
  line += kModuleName;
  line += " at address ";
  line += format_location(error.where);
  line += kCrLf;
  write_standard_output(console, line);
  end_after_report(console);
}

void end_after_report(Console& console) {
  close_channels_quietly(console);
  auto& streams = console.host.streams;
  if (streams.stdin_is_console() && console.output.route->on_screen) {
    write_standard_output(console, std::string(kCrLf) + "Hit any key to return to system");
    std::this_thread::sleep_for(kPauseBeforeKeyWait);
    wait_for_any_key(console);
    write_standard_output(console, kCrLf);
  }
  finish(console);
}

void run_to_end(Console& console, const std::function<void(Console&)>& body) {
  try {
    try {
      body(console);
      // Coming back is the usual end: no exception is thrown for it.
      close_all_channels(console);
    } catch (const ProgramError& error) {
      report_fatal_error(console, error);
    }
  } catch (const ProgramEnded&) {
    return;
  }
  restore_if_used(console);
}

}  // namespace vorna::console
