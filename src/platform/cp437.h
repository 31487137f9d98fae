// Code page 437: the PC's glyph for every byte, as a Unicode code point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorna::platform {

// The glyph the PC shows for `byte` (0x00 shows blank, 0x01-0x1F and 0x7F
// their picture glyphs).
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is `code_point`, if code page 437 has one: a typed
// character maps to its byte. The glyphs of 0x00-0x1F are never typed as
// those bytes (a typed music note would end the line as 0x0D does); the
// house of 0x7F is, as Ctrl-Backspace types that byte on the PC.
std::optional<std::uint8_t> cp437_byte(char32_t code_point);

// `code_point` as UTF-8.
std::string utf8_encode(char32_t code_point);

}  // namespace vorna::platform
