// The terminal's character set: which bytes show each code page 437 glyph,
// and which characters the bytes of typed text are. UTF-8, a terminal that
// shows code page 437 bytes itself, or any other codeset through iconv.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vorna::platform {

// One typed character at the start of the bytes a terminal sent.
struct TypedCharacter {
  enum class Status : std::uint8_t { complete, partial, invalid };
  Status status = Status::invalid;
  std::size_t length = 1;  // complete: the bytes it took; invalid: the bytes to drop
  char32_t code_point = 0;
};

class Charset {
 public:
  enum class Kind : std::uint8_t { utf8, cp437, other };

  static Charset utf8();
  // A terminal that shows code page 437 bytes as the PC does.
  static Charset cp437();
  // The codeset as the locale names it ("UTF-8", "ISO-8859-1", "IBM437"
  // ...). One that iconv does not know is taken as plain ASCII.
  static Charset for_codeset(std::string_view codeset);

  Kind kind() const { return kind_; }

  // The bytes that show the glyph of code page 437 byte `byte`; empty when
  // this character set has no such character. Never a byte below 0x20 or
  // 0x7F, so nothing shown can act as a control sequence.
  std::string_view glyph_bytes(std::uint8_t byte) const {
    const Glyph& glyph = glyphs_[byte];
    return {glyph.bytes.data(), glyph.size};
  }

  // The character at the start of `bytes`, whose first byte is 0x80 or
  // above. `settled`: no more bytes will join these, so nothing is partial.
  TypedCharacter decode(std::string_view bytes, bool settled) const;

 private:
  struct Glyph {
    std::array<char, 7> bytes{};
    std::uint8_t size = 0;
  };
  struct Converter;
  enum class Decoding : std::uint8_t { utf8, cp437, latin1, iconv };

  Charset(Kind kind, Decoding decoding) : kind_(kind), decoding_(decoding) {}
  static Charset ascii_based(Decoding decoding);
  void set_glyph(std::uint8_t byte, std::string_view bytes);

  Kind kind_;
  Decoding decoding_;
  std::array<Glyph, 256> glyphs_{};
  std::shared_ptr<Converter> from_terminal_;  // other: typed bytes to code points
};

// Whether `codeset` names code page 437 ("IBM437", "CP437", "437" ...).
bool is_cp437_codeset(std::string_view codeset);
// Whether `codeset` names UTF-8 ("UTF-8", "utf8").
bool is_utf8_codeset(std::string_view codeset);

}  // namespace vorna::platform
