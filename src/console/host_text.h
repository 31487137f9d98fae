// Text from the host, in its locale's character set, as the code page 437
// bytes the program keeps: the same conversion typed text gets, for a
// message that comes from a file instead of the keyboard.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorna::platform {
class Charset;
}

namespace vorna::console {

// Why a line cannot be taken, and at which character (counted from 1).
struct TextFault {
  std::size_t column = 0;
  std::string reason;
};

// The host's character set, looked up (and its converter loaded) once for
// all the lines of a text.
class HostText {
 public:
  // `codeset` as the locale names it; empty for the locale's own.
  explicit HostText(std::string_view codeset = {});
  ~HostText();
  HostText(const HostText&) = delete;
  HostText& operator=(const HostText&) = delete;

  // The code page 437 bytes typing `line` would give: each character as its
  // byte, a tab as the spaces to the next tab stop of 8. A control
  // character, bytes that are no character of the codeset, a character
  // code page 437 lacks and the first character past `limit` bytes give
  // the fault instead.
  std::optional<TextFault> to_cp437(std::string_view line, std::size_t limit,
                                    std::string& bytes) const;

 private:
  std::string codeset_;
  std::unique_ptr<const platform::Charset> charset_;
};

}  // namespace vorna::console
