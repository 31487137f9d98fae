// A message given as text, from a file or a pipe, checked against the line
// editor's limits and turned into the message lines typing it would give.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "nodemsg/message_records.h"

namespace vorna::flow {

// What is wrong with the text: the line and character (each from 1; 0
// where it concerns no one of them) and why.
struct MessageRefusal {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string reason;
};

// Lines end with LF or CR LF, and a last line needs no end; empty lines at
// the end are none of the message. 1 to 10 lines, none empty, each at most
// 255 bytes in code page 437 (`codeset` as in console::HostText).
std::optional<MessageRefusal> message_from_text(std::string_view text, nodemsg::MessageLines& lines,
                                                std::string_view codeset = {});

// "line 3, column 12: why", as a script's author reads it.
std::string describe(const MessageRefusal& refusal);

}  // namespace vorna::flow
