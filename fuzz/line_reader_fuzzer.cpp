// The input channel over arbitrary file bytes: every line read, the end test
// and the failure at the end agree with the plain line rules.
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/text_channel.h"
#include "memory_file_host.h"
#include "reference_lines.h"
#include "support/test_console.h"

using namespace vorna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Past the bound on a line's length the reader refuses what the plain
  // rules would read; the unit tests hold that edge.
  if (size > console::kLongestLine) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto expected = fuzzing::reference_lines(bytes);

  fuzzing::MemoryFileHost files;
  files.files["/DATA.TXT"] = bytes;
  testing::TestConsole test(files);
  console::Console& console = *test;
  console::open_input(console, 1, "DATA.TXT");

  for (const auto& line : expected) {
    if (console::at_end(console, 1)) std::abort();  // data left, yet at its end
    if (console::read_text_line(console, 1) != line) std::abort();
  }
  if (!console::at_end(console, 1)) std::abort();
  try {
    console::read_text_line(console, 1);
    std::abort();  // a read past the end must fail
  } catch (const console::ProgramError& error) {
    if (error.number != 62) std::abort();
  }
  console::close_channel(console, 1);
  return 0;
}
