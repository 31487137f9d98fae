/*
 * Tests Charset in both directions: glyph_bytes, from a code page 437 byte to what the terminal is
 * sent, and decode, from typed bytes to a code point. Tables hold the chosen cases per codeset,
 * while loops over all 256 byte values check that no control byte gets out and that two routes to
 * Latin-1 agree. Each charset comes from for_codeset by name, so the name matching is tested along
 * the way.
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace vorna::platform {
namespace {

using Status = TypedCharacter::Status;

struct GlyphCase {
  const char* codeset;
  std::uint8_t byte;
  std::string shown;  // empty: the character set lacks the glyph
};

// The same byte is tried under several codesets to show that its meaning stays fixed while its
// encoding changes: 0x82 is C3 A9 in UTF-8, 82 on a code page 437 terminal, E9 in Latin-1, and
// nothing in KOI8-R, which lacks the letter.
TEST(Charset, ShowsEachGlyphInTheTerminalsCharacterSet) {
  for (const auto& [codeset, byte, shown] : std::initializer_list<GlyphCase>{
           {"UTF-8", 0x82, "\xC3\xA9"},
           {"UTF-8", 0xC9, "\xE2\x95\x94"},  // double corner
           {"UTF-8", 0x01, "\xE2\x98\xBA"},
           {"UTF-8", 0x7F, "\xE2\x8C\x82"},
           {"UTF-8", 0x00, " "},
           // A code page 437 terminal: the byte itself, but never a control byte.
           {"IBM437", 0x82, "\x82"},
           {"CP437", 0xC9, "\xC9"},
           {"cp437", 0xFF, "\xFF"},
           {"IBM437", 'A', "A"},
           {"IBM437", 0x00, " "},
           {"IBM437", 0x0D, ""},
           {"IBM437", 0x1B, ""},
           {"IBM437", 0x7F, ""},
           // Latin-1 has the letters and a few signs; no lines, no pictures.
           {"ISO-8859-1", 0x82, "\xE9"},
           {"ISO-8859-1", 0x9C, "\xA3"},
           {"iso88591", 0x81, "\xFC"},
           {"ISO-8859-1", 0x14, "\xB6"},  // the pilcrow of 0x14
           {"ISO-8859-1", 0xFF, "\xA0"},
           {"ISO-8859-1", 0xC4, ""},
           {"ISO-8859-1", 0x01, ""},
           {"ISO-8859-1", 0x7F, ""},
           // KOI8-R has single and double lines of its own.
           {"KOI8-R", 0xC4, "\x80"},
           {"KOI8-R", 0xCD, "\xA0"},
           {"KOI8-R", 0x82, ""},
           // Multibyte: EUC-JP's alpha; ISO-2022-JP's would need shift
           // sequences, which the terminal would act on.
           {"EUC-JP", 0xE0, "\xA6\xC1"},
           {"ISO-2022-JP", 0xE0, ""},
           // The C locale and a codeset nobody knows: ASCII alone.
           {"ANSI_X3.4-1968", 0x82, ""},
           {"ANSI_X3.4-1968", 'z', "z"},
           {"NO-SUCH-CODESET", 0x82, ""},
           {"NO-SUCH-CODESET", '~', "~"},
       }) {
    // The byte is printed in decimal, so a failure at 0x82 under IBM437 is labelled "IBM437 130".
    SCOPED_TRACE(std::string(codeset) + " " + std::to_string(byte));
    EXPECT_EQ(Charset::for_codeset(codeset).glyph_bytes(byte), shown);
  }
}

// Control bytes here are those below 0x20 and 0x7F; bytes from 0x80 up must pass, since UTF-8 and
// KOI8-R need them. The cast matters because a plain char may be signed, and 0xC3 would then be
// negative and fail. A glyph the charset lacks gives no bytes and so passes.
TEST(Charset, NothingShownIsAControlByte) {
  for (const char* codeset : {"UTF-8", "IBM437", "ISO-8859-1", "KOI8-R", "EUC-JP", "ISO-2022-JP"}) {
    Charset charset = Charset::for_codeset(codeset);
    for (int byte = 0; byte <= 0xFF; ++byte)
      for (char ch : charset.glyph_bytes(static_cast<std::uint8_t>(byte)))
        ASSERT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) << codeset << " " << byte;
  }
}

// Spelling varies on purpose: lower case without the hyphen, and the bare number 437, must still
// find their kind. ISO-8859-15 must not be taken for the built-in Latin-1 despite the shared
// beginning of its name.
TEST(Charset, KindsFollowTheCodeset) {
  EXPECT_EQ(Charset::for_codeset("utf8").kind(), Charset::Kind::utf8);
  EXPECT_EQ(Charset::for_codeset("IBM437").kind(), Charset::Kind::cp437);
  EXPECT_EQ(Charset::for_codeset("437").kind(), Charset::Kind::cp437);
  EXPECT_EQ(Charset::for_codeset("ISO-8859-15").kind(), Charset::Kind::other);
}

// Latin-1 is built in; under another of its names it goes through iconv.
TEST(Charset, BuiltInLatin1AgreesWithIconv) {
  Charset built_in = Charset::for_codeset("ISO-8859-1");
  Charset converted = Charset::for_codeset("ISO_8859-1:1987");
  for (int byte = 0; byte <= 0xFF; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    ASSERT_EQ(built_in.glyph_bytes(b), converted.glyph_bytes(b)) << byte;
    // Below 0x80 only the glyph direction is compared; typed bytes are compared for the upper
    // half.
    if (byte < 0x80) continue;
    std::string typed(1, static_cast<char>(byte));
    // Passing true for settled means no further bytes are awaited. Only the code points are
    // compared here, not status or length.
    ASSERT_EQ(built_in.decode(typed, true).code_point, converted.decode(typed, true).code_point)
        << byte;
  }
}

// settled says that no more bytes will follow. It decides the fate of an unfinished character: a
// lone C3 in UTF-8 is partial with length 0 while more may come, but invalid with length 1 once
// settled.
struct DecodeCase {
  const char* codeset;
  std::string bytes;
  bool settled;
  TypedCharacter expected;
};

// The length is the number of bytes used up, so C3 A9 followed by x gives 2 and leaves the x. A
// lead byte followed by a wrong one gives invalid with length 1, which keeps the x for the next
// decode. The overlong and surrogate forms are complete in shape but forbidden, and are dropped
// whole with length 3.
TEST(Charset, DecodesTypedCharacters) {
  for (const auto& [codeset, bytes, settled, expected] : std::initializer_list<DecodeCase>{
           {"UTF-8", "\xC3\xA9x", false, {Status::complete, 2, U'\u00E9'}},
           {"UTF-8", "\xE2\x8C\x82", false, {Status::complete, 3, U'\u2302'}},
           {"UTF-8", "\xC3", false, {Status::partial, 0, 0}},
           {"UTF-8", "\xC3", true, {Status::invalid, 1, 0}},
           {"UTF-8", "\xC3x", false, {Status::invalid, 1, 0}},
           {"UTF-8", "\xE0\x80\xAF", false, {Status::invalid, 3, 0}},  // overlong '/'
           {"UTF-8", "\xED\xA0\x80", false, {Status::invalid, 3, 0}},  // a surrogate
           {"UTF-8", "\xFF", false, {Status::invalid, 1, 0}},
           {"IBM437", "\x82", false, {Status::complete, 1, U'\u00E9'}},
           {"IBM437", "\xB0\xB0", false, {Status::complete, 1, U'\u2591'}},
           {"ISO-8859-1", "\xE9", false, {Status::complete, 1, U'\u00E9'}},
           {"ISO-8859-1", "\xA3\xE9", false, {Status::complete, 1, U'\u00A3'}},
           {"ISO-8859-15", "\xA4", false, {Status::complete, 1, U'\u20AC'}},
           {"EUC-JP", "\xA6\xC1x", false, {Status::complete, 2, U'\u03B1'}},
           {"EUC-JP", "\xA6", false, {Status::partial, 0, 0}},
           {"EUC-JP", "\xA6", true, {Status::invalid, 1, 0}},
           {"EUC-JP", "\xA6x", false, {Status::invalid, 1, 0}},
           {"NO-SUCH-CODESET", "\xE9", false, {Status::invalid, 1, 0}},
       }) {
    SCOPED_TRACE(std::string(codeset) + " " + ::testing::PrintToString(bytes));
    auto typed = Charset::for_codeset(codeset).decode(bytes, settled);
    EXPECT_EQ(typed.status, expected.status);
    EXPECT_EQ(typed.length, expected.length);
    // The code point is compared only for complete characters; the 0 in the other rows just fills
    // the field.
    if (expected.status == Status::complete) {
      EXPECT_EQ(typed.code_point, expected.code_point);
    }
  }
}

}  // namespace
}  // namespace vorna::platform
