#include "menu/menu_box.h"

#include "console/text_screen.h"

namespace vorna::menu {
namespace {

// A frame is drawn from a few pieces: corners, the edge byte (23 of them on
// top; 10, the 12-byte name and one more at the bottom) and the side byte.
struct FramePieces {
  char side;
  char edge;
  char top_left, top_right;
  char bottom_left, bottom_right;
  std::string_view name;
};

constexpr std::array<FramePieces, 4> kFrames{{
    {'\xB3', '\xC4', '\xDA', '\xBF', '\xC0', '\xD9', " VORNA v1.0 "},
    {'\xBA', '\xCD', '\xC9', '\xBB', '\xC8', '\xBC', "\xB5VORNA v1.0\xC6"},
    {'\xBA', '\xC4', '\xD6', '\xB7', '\xD3', '\xBD', " VORNA v1.0 "},
    {'\xB3', '\xCD', '\xD5', '\xB8', '\xD4', '\xBE', " TANVEL v1.0"},
}};

BoxStyle style_from(const FramePieces& p) {
  return {p.side, p.top_left + std::string(23, p.edge) + p.top_right,
          p.bottom_left + std::string(10, p.edge) + std::string(p.name) + p.edge + p.bottom_right};
}

// Exact comparison: 2.5 or a value a hair off 2 is no style at all.
const BoxStyle* style_for(float style) {
  const auto& styles = box_styles();
  for (std::size_t i = 0; i < styles.size(); ++i)
    if (style == static_cast<float>(i + 1)) return &styles[i];
  return nullptr;
}

}  // namespace

const std::array<BoxStyle, 4>& box_styles() {
  static const std::array<BoxStyle, 4> styles{style_from(kFrames[0]), style_from(kFrames[1]),
                                              style_from(kFrames[2]), style_from(kFrames[3])};
  return styles;
}

BoxRows box_rows(const MenuLayout& layout) {
  BoxRows box;
  if (const BoxStyle* style = style_for(layout.style)) {
    box.side = std::string(1, style->side);
    box.rows[0] = style->top;
    box.rows[kBoxRowCount - 1] = style->bottom;
  }
  for (std::size_t entry = 0; entry < kEntryTexts.size(); ++entry)
    box.rows[entry + 1] = box.side + std::string(kEntryTexts[entry]) + box.side;
  return box;
}

void draw_menu_box(console::Console& console, const MenuLayout& layout) {
  int foreground = round_half_even(layout.foreground);
  int background = round_half_even(layout.background);
  console::set_colour(console, foreground, background);
  const BoxRows box = box_rows(layout);
  int column = round_half_even(layout.left_column);
  for (int i = 0; i < kBoxRowCount; ++i) {
    console::move_cursor(console, round_sum(layout.top_row, i), column);
    console::set_colour(console, foreground, background);
    console::print_line(console, box.rows[static_cast<std::size_t>(i)]);
  }
}

}  // namespace vorna::menu
