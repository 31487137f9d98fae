// The line editor: read_line lets the user type and edit one line of up to
// 255 bytes on the screen, from the cursor on, until Enter.
#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace vorna::console {

struct Console;

// The state of one read_line call; every call starts afresh.
struct LineEditor {
  static constexpr int kMaxLength = 255;
  static constexpr std::size_t kBatchSize = 16;

  std::array<std::uint8_t, kMaxLength> line_bytes{};
  int line_length = 0;
  int edit_position = 0;  // line_length means after the last byte
  bool insert_mode = false;
  std::string typed_batch;  // typed bytes not yet placed into the line
};

// Writes `prompt` at the cursor, edits a line after it and returns it
// without a line end. Redirected input that runs out before Enter raises
// error 62 at `where`; Ctrl-C or the break key end the program.
std::string read_line(Console& console, std::string_view prompt,
                      std::source_location where = std::source_location::current());

}  // namespace vorna::console
