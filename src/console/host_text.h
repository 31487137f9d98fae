// Text from the host, in its locale's character set, as the code page 437
// bytes the program keeps: the same conversion typed text gets, for a
// message that comes from a file instead of the keyboard.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorna::console {

// Why a line cannot be taken, and at which character (counted from 1).
struct TextFault {
  std::size_t column = 0;
  std::string reason;
};

// The code page 437 bytes typing `line` would give: each character as its
// byte, a tab as the spaces to the next tab stop of 8. A control
// character, bytes that are no character of `codeset`, a character code
// page 437 lacks and the first character past `limit` bytes give the fault
// instead. `codeset` as the locale names it; empty for the locale's own.
std::optional<TextFault> host_text_to_cp437(std::string_view line, std::size_t limit,
                                            std::string& bytes, std::string_view codeset = {});

}  // namespace vorna::console
