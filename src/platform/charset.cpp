#include "platform/charset.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/cp437.h"

namespace vorna::platform {
namespace {

using Status = TypedCharacter::Status;

// No character of any codeset the locales use takes more bytes.
constexpr std::size_t kLongestCharacter = 8;

// iconv_open says it failed with (iconv_t)-1, a sentinel and never a pointer.
bool iconv_failed(iconv_t handle) {
  return handle == reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
}

TypedCharacter complete(std::size_t length, char32_t code_point) {
  return {Status::complete, length, code_point};
}
TypedCharacter invalid(std::size_t length) { return {Status::invalid, length, 0}; }
TypedCharacter cut_short(std::size_t length, bool settled) {
  return settled ? invalid(length) : TypedCharacter{Status::partial, 0, 0};
}

std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

// Lower case, letters and digits only: "ISO-8859-1" and "iso88591" agree.
std::string normalized(std::string_view codeset) {
  std::string out;
  for (char ch : codeset) {
    if (ch >= 'A' && ch <= 'Z') out += static_cast<char>(ch - 'A' + 'a');
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
  }
  return out;
}

bool is_ascii_codeset(std::string_view codeset) {
  std::string name = normalized(codeset);
  return name == "ansix341968" || name == "ascii" || name == "usascii";
}

bool is_latin1_codeset(std::string_view codeset) {
  std::string name = normalized(codeset);
  return name == "iso88591" || name == "latin1" || name == "l1";
}

// Length of the UTF-8 character led by `lead`; 0 for a byte that leads none.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The smallest code point each length may carry: a longer form of a
// smaller one (an overlong) is no character.
constexpr std::array<char32_t, 5> kLeastOfLength{0, 0, 0x80, 0x800, 0x10000};

TypedCharacter decode_utf8(std::string_view bytes, bool settled) {
  std::size_t length = utf8_length(byte_at(bytes, 0));
  if (length == 0) return invalid(1);
  char32_t code_point = byte_at(bytes, 0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return cut_short(i, settled);
    std::uint8_t next = byte_at(bytes, i);
    if ((next & 0xC0) != 0x80) return invalid(i);  // the next byte starts afresh
    code_point = (code_point << 6) | (next & 0x3F);
  }
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < kLeastOfLength[length] || code_point > 0x10FFFF || surrogate)
    return invalid(length);
  return complete(length, code_point);
}

// The bytes of one character as iconv gives them; empty when the codeset
// lacks it. The conversion starts and ends in the initial shift state.
std::string convert_one(iconv_t to_terminal, char32_t code_point) {
  wchar_t wide = static_cast<wchar_t>(code_point);
  char* in = reinterpret_cast<char*>(&wide);
  std::size_t in_left = sizeof wide;
  std::array<char, 16> buffer{};
  char* out = buffer.data();
  std::size_t out_left = buffer.size();
  iconv(to_terminal, nullptr, nullptr, nullptr, nullptr);
  if (iconv(to_terminal, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
      iconv(to_terminal, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1))
    return {};
  return std::string(buffer.data(), buffer.size() - out_left);
}

// Bytes a terminal would act on instead of showing.
bool holds_control_bytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char ch) {
    auto byte = static_cast<std::uint8_t>(ch);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

struct Charset::Converter {
  explicit Converter(iconv_t opened) : handle(opened) {}
  ~Converter() { iconv_close(handle); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t handle;
};

bool is_cp437_codeset(std::string_view codeset) {
  std::string name = normalized(codeset);
  return name == "ibm437" || name == "cp437" || name == "437" || name == "cspc8codepage437";
}

bool is_utf8_codeset(std::string_view codeset) { return normalized(codeset) == "utf8"; }

void Charset::set_glyph(std::uint8_t byte, std::string_view bytes) {
  Glyph& glyph = glyphs_[byte];
  if (bytes.size() > glyph.bytes.size() || holds_control_bytes(bytes)) return;
  std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
  glyph.size = static_cast<std::uint8_t>(bytes.size());
}

Charset Charset::utf8() {
  Charset charset(Kind::utf8, Decoding::utf8);
  for (int byte = 0; byte <= 0xFF; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    charset.set_glyph(b, utf8_encode(cp437_glyph(b)));
  }
  return charset;
}

// Every byte shown as itself, but the control bytes: 0x00 shows blank, the
// others have no stand-in the terminal would not act on.
Charset Charset::cp437() {
  Charset charset(Kind::cp437, Decoding::cp437);
  charset.set_glyph(0x00, " ");
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    char raw = static_cast<char>(byte);
    charset.set_glyph(static_cast<std::uint8_t>(byte), std::string_view(&raw, 1));
  }
  return charset;
}

// ASCII as itself, 0x00 blank; the rest is the codeset's to give.
Charset Charset::ascii_based(Decoding decoding) {
  Charset charset(Kind::other, decoding);
  charset.set_glyph(0x00, " ");
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    char ascii = static_cast<char>(byte);
    charset.set_glyph(static_cast<std::uint8_t>(byte), std::string_view(&ascii, 1));
  }
  return charset;
}

Charset Charset::for_codeset(std::string_view codeset) {
  if (is_utf8_codeset(codeset)) return utf8();
  if (is_cp437_codeset(codeset)) return cp437();
  // Latin-1 is the first 256 code points: no converter to load (in a
  // static link iconv loads the shared C library for one, 0.3 ms).
  if (is_latin1_codeset(codeset)) {
    Charset charset = ascii_based(Decoding::latin1);
    for (int byte = 0x01; byte <= 0xFF; ++byte) {
      char32_t glyph = cp437_glyph(static_cast<std::uint8_t>(byte));
      char latin1 = static_cast<char>(glyph);
      if (glyph >= 0xA0 && glyph <= 0xFF)
        charset.set_glyph(static_cast<std::uint8_t>(byte), std::string_view(&latin1, 1));
    }
    return charset;
  }
  Charset charset = ascii_based(Decoding::iconv);
  if (is_ascii_codeset(codeset)) return charset;
  std::string name(codeset);
  iconv_t to_terminal = iconv_open(name.c_str(), "WCHAR_T");
  if (iconv_failed(to_terminal)) return charset;
  for (int byte = 0x01; byte <= 0xFF; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    if (b < 0x20 || b >= 0x7F) charset.set_glyph(b, convert_one(to_terminal, cp437_glyph(b)));
  }
  iconv_close(to_terminal);
  iconv_t from_terminal = iconv_open("WCHAR_T", name.c_str());
  if (!iconv_failed(from_terminal))
    charset.from_terminal_ = std::make_shared<Converter>(from_terminal);
  return charset;
}

TypedCharacter Charset::decode(std::string_view bytes, bool settled) const {
  switch (decoding_) {
    case Decoding::utf8:
      return decode_utf8(bytes, settled);
    case Decoding::cp437:
      return complete(1, cp437_glyph(byte_at(bytes, 0)));
    case Decoding::latin1:
      return complete(1, byte_at(bytes, 0));
    case Decoding::iconv:
      break;
  }
  if (!from_terminal_) return invalid(1);
  // One character: iconv stops when the room for one wide character is full.
  std::size_t take = std::min(bytes.size(), kLongestCharacter);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = take;
  wchar_t wide = 0;
  char* out = reinterpret_cast<char*>(&wide);
  std::size_t out_left = sizeof wide;
  iconv(from_terminal_->handle, nullptr, nullptr, nullptr, nullptr);
  bool failed =
      iconv(from_terminal_->handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1);
  int error = errno;
  std::size_t used = take - in_left;
  if (out_left == 0 && used > 0) return complete(used, static_cast<char32_t>(wide));
  if (failed && error == EINVAL && take == bytes.size()) return cut_short(take, settled);
  return invalid(1);
}

}  // namespace vorna::platform
