// Where a scripted send's message comes from: a file, or standard input.
#pragma once

#include <optional>
#include <string>

namespace vorna {

// Far more than ten lines of 255 characters in any character set; a
// source longer than this is no message.
inline constexpr std::size_t kMaxMessageSource = 64 * 1024;

struct MessageSource {
  std::string text;
  bool too_long = false;  // more than kMaxMessageSource bytes; text holds the first of them
};

// Reads `file` ("-" for standard input) whole; nothing when it cannot be
// read, with `error` saying why.
std::optional<MessageSource> read_message_source(const std::string& file, std::string& error);

// The source as the user named it: "standard input" for "-".
std::string source_name(const std::string& file);

}  // namespace vorna
