/*
 * Converts a line from left to right, one character per step. Bytes below 0x80 are handled
 * directly, and the rest go through the decoder that the constructor sets up once. Each step
 * yields either output bytes or a refusal; to_cp437 appends the bytes and moves on, or stops at
 * once with the column and the reason.
 */
#include "console/host_text.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/locale_codeset.h"

namespace vorna::console {
namespace {

constexpr std::size_t kTabStop = 8;

std::string hex_byte(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(byte));
  return text;
}

std::string code_point_name(char32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(code_point));
  return text;
}

// One character of the line and what it becomes; `length` is what it took.
struct Taken {
  std::size_t length = 1;
  std::string bytes;
  std::optional<std::string> refused;
};

Taken take_ascii(std::uint8_t byte, std::size_t placed) {
  // The width depends on the bytes already placed: after 3 it is 5 spaces, after 8 a full 8. This
  // test must precede the control check, which would refuse a tab.
  if (byte == '\t') return {1, std::string(kTabStop - placed % kTabStop, ' '), {}};
  if (byte < 0x20 || byte == 0x7F)
    return {1, {}, "a control character (" + hex_byte(byte) + ") cannot be sent"};
  return {1, std::string(1, static_cast<char>(byte)), {}};
}

Taken take_character(std::string_view rest, const platform::Charset& charset,
                     const std::string& codeset) {
  platform::TypedCharacter typed = charset.decode(rest, true);
  // Counting a zero length as 1 keeps the caller's loop moving forward.
  std::size_t length = typed.length == 0 ? 1 : typed.length;
  if (typed.status != platform::TypedCharacter::Status::complete)
    return {length,
            {},
            "bytes that are no character of the locale's character set (" + codeset +
                "); set LANG to the one the text is written in"};
  auto byte = platform::cp437_byte(typed.code_point);
  if (!byte)
    return {length,
            {},
            "\"" + std::string(rest.substr(0, length)) + "\" (" +
                code_point_name(typed.code_point) + ") has no code page 437 form"};
  return {length, std::string(1, static_cast<char>(*byte)), {}};
}

}  // namespace

// charset_ is built from codeset_, so codeset_ must stay declared first in the class.
HostText::HostText(std::string_view codeset)
    : codeset_(codeset.empty() ? platform::locale_codeset() : std::string(codeset)),
      charset_(
          std::make_unique<const platform::Charset>(platform::Charset::for_codeset(codeset_))) {}

// Defined here because destroying the unique_ptr needs the complete Charset, which the header only
// declares.
HostText::~HostText() = default;

std::optional<TextFault> HostText::to_cp437(std::string_view line, std::size_t limit,
                                            std::string& bytes) const {
  bytes.clear();
  // Counts characters, not bytes: in "a", tab, "b" the "b" is column 3 though 8 bytes precede it.
  std::size_t column = 1;
  for (std::size_t at = 0; at < line.size(); ++column) {
    const auto lead = static_cast<std::uint8_t>(line[at]);
    Taken taken = lead < 0x80 ? take_ascii(lead, bytes.size())
                              : take_character(line.substr(at), *charset_, codeset_);
    if (taken.refused) return TextFault{column, std::move(*taken.refused)};
    // Checked before appending, so bytes never exceeds the limit; a tab counts as all its spaces.
    if (bytes.size() + taken.bytes.size() > limit)
      return TextFault{column, "the line is longer than " + std::to_string(limit) + " characters"};
    bytes += taken.bytes;
    at += taken.length;
  }
  return std::nullopt;
}

}  // namespace vorna::console
