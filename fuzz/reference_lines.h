// The line rules of a text file written out plainly, as the oracle the fuzz
// targets hold the channel code to: data ends at the first 0x1A or the end;
// CR (with an LF right after it) ends a line; an LF stays in the line, and
// so do the LFs and the one CR directly behind it; NUL is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorna::fuzzing {

inline std::vector<std::string> reference_lines(std::string_view file) {
  std::string_view data = file.substr(0, file.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      char byte = data[i++];
      if (byte == '\r') {
        if (i < data.size() && data[i] == '\n') ++i;
        break;
      }
      if (byte == '\n') {
        line += byte;
        while (i < data.size() && data[i] == '\n') line += data[i++];
        if (i < data.size() && data[i] == '\r') line += data[i++];
        continue;
      }
      if (byte != '\0') line += byte;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vorna::fuzzing
