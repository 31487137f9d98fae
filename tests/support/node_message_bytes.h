// The node message as the BBS reads it, written out here from its byte
// layout rather than taken from the program, so that a wrong byte in the
// program's frame shows as a difference.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorna::testing {

// Ctrl-K, '[', then the background and foreground digit.
inline std::string colour_code(std::string_view digits) { return "\x0B[" + std::string(digits); }
// A run of the rule glyph.
inline std::string rule(int count) { return std::string(static_cast<std::size_t>(count), '\xC4'); }

// 117 bytes: the bell, a short rule, [Message-From-SysOp], a long rule, and
// the colour the message lines show in.
inline std::string node_header_line() {
  return "\x07" + colour_code("01") + rule(5) + colour_code("08") + "[" + colour_code("0b") +
         "Message" + colour_code("01") + "-" + colour_code("0b") + "From" + colour_code("01") +
         "-" + colour_code("0b") + "SysOp" + colour_code("08") + "]" + colour_code("01") +
         rule(51) + colour_code("03");
}

// 112 bytes: a short rule, [Press-<Enter>], a long rule; no colour code at
// the end.
inline std::string node_trailer_line() {
  return colour_code("01") + rule(5) + colour_code("08") + "[" + colour_code("0b") + "Press" +
         colour_code("01") + "-" + colour_code("07") + "<" + colour_code("0d") + "Enter" +
         colour_code("07") + ">" + colour_code("08") + "]" + colour_code("01") + rule(56);
}

// What one run appends for the message lines `lines`: the form-feed line,
// the header, the lines, the trailer, each ended by CR LF. A pause code
// line, when the run writes one, is the caller's to add behind it.
inline std::string node_message(const std::vector<std::string>& lines) {
  std::string bytes = "\x0C\r\n" + node_header_line() + "\r\n";
  for (const auto& line : lines) bytes += line + "\r\n";
  return bytes + node_trailer_line() + "\r\n";
}

}  // namespace vorna::testing
