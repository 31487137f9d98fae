// Process start-up: picks the host devices, builds the console, runs the
// program and turns every ending into exit status 0.
#include <unistd.h>

#include "console/console.h"
#include "console/program_end.h"
#include "flow/run_program.h"
#include "platform/byte_key_source.h"
#include "platform/file_host.h"
#include "platform/memory_display.h"
#include "platform/std_streams.h"

namespace {

using namespace vorna;

void run(console::Console& console) {
  try {
    console::start_text_screen(console);
    flow::run_program(console);
  } catch (const console::ProgramError& error) {
    console::report_fatal_error(console, error);
  }
}

}  // namespace

int main() {
  platform::PosixStandardStreams streams;
  platform::MemoryDisplay display;
  platform::ByteKeySource keyboard(STDIN_FILENO);
  platform::PosixFileHost files;
  console::Console console({display, keyboard, files, streams});
  try {
    run(console);
  } catch (const console::ProgramEnded&) {
  }
  return 0;
}
