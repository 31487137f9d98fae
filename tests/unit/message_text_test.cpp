#include "flow/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorna {
namespace {

// What the text becomes in each character set a locale may name: the
// code page 437 bytes typing it gives, or where and why it is refused.
TEST(MessageText, ConvertsAsTypedTextIsConverted) {
  const struct {
    const char* codeset;
    std::string text;
    std::vector<std::string> lines;  // empty: refused as `refusal` says
    std::string refusal = {};
  } cases[] = {
      {"UTF-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x94\x80\xE2\x96\x88\n",
       {"Gr\x81\xE1"
        "e \xC4\xDB"}},
      {"ISO-8859-1", "caf\xE9 \xB0\n", {"caf\x82 \xF8"}},
      {"ISO-8859-1", "\xA4\n", {}, "line 1, column 1: \"\xA4\" (U+00A4) has no code page 437 form"},
      {"IBM437", "\x82\xC4\xDB\n", {"\x82\xC4\xDB"}},
      {"UTF-8", "\tx\n1234567\ty", {"        x", "1234567 y"}},
      {"UTF-8",
       "\xC3\n",
       {},
       "line 1, column 1: bytes that are no character of the locale's "
       "character set (UTF-8); set LANG to the one the text is written in"},
      {"UTF-8", "a\x7F\n", {}, "line 1, column 2: a control character (0x7F) cannot be sent"},
      {"UTF-8", "a\x1A\n", {}, "line 1, column 2: a control character (0x1A) cannot be sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codeset + (": " + c.text));
    nodemsg::MessageLines lines;
    auto refusal = flow::message_from_text(c.text, lines, c.codeset);
    if (c.lines.empty()) {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(flow::describe(*refusal), c.refusal);
      continue;
    }
    ASSERT_FALSE(refusal.has_value()) << flow::describe(*refusal);
    for (std::size_t i = 0; i < lines.slots.size(); ++i)
      EXPECT_EQ(lines.slots[i], i < c.lines.size() ? c.lines[i] : "") << i;
  }
}

}  // namespace
}  // namespace vorna
