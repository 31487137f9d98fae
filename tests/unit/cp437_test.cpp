#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace vorna::platform {
namespace {

TEST(Cp437, GlyphsAndTypedCharactersMapBothWays) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  for (auto [byte, glyph] :
       {Case{0x00, U' '}, Case{0x01, U'\u263A'}, Case{0x41, U'A'}, Case{0x82, U'\u00E9'},
        Case{0x9C, U'\u00A3'}, Case{0xC4, U'\u2500'}, Case{0xFF, U'\u00A0'}}) {
    EXPECT_EQ(cp437_glyph(byte), glyph) << int{byte};
  }
  EXPECT_EQ(cp437_byte(U'\u00E9'), 0x82);
  EXPECT_EQ(cp437_byte(U'\u00FC'), 0x81);
  EXPECT_EQ(cp437_byte(U'\u00A3'), 0x9C);
  EXPECT_EQ(cp437_byte(U'\u20AC'), std::nullopt);  // the euro sign is not in the code page
  EXPECT_EQ(cp437_byte(U'\u263A'), std::nullopt);  // picture glyphs of control bytes are not typed
  EXPECT_EQ(utf8_encode(U'\u2500'), "\xE2\x94\x80");
}

}  // namespace
}  // namespace vorna::platform
