// Where a scripted send's message comes from: a file, or standard input.
#pragma once

#include <cstddef>
#include <string>

namespace vorna {

// Far more than ten lines of 255 characters in any character set; a
// source longer than this is no message.
inline constexpr std::size_t kMaxMessageSource = std::size_t{64} * 1024;

// Reads `file` ("-" for standard input) whole into `text`; gives 0, or the
// exit status after saying on stderr why there is no message: 66 when it
// cannot be read, 65 when it is longer than any message.
int read_message_source(const std::string& file, std::string& text);

// The source as the user named it: "standard input" for "-".
std::string source_name(const std::string& file);

}  // namespace vorna
