/*
 * Runs a program's terminal output through libvterm and gives back the resulting screen in simple
 * values. Bytes enter by feed, which hands them to vterm through write. While vterm parses them,
 * its callbacks report cursor looks, bells and answers to the TerminalEmulator passed as user
 * data. Cells and the cursor's place are read from vterm on demand. Callers count rows and columns
 * from 1, vterm from 0, so the reading methods convert.
 */
#include "e2e/terminal_emulator.h"

#include <vterm.h>

#include <array>
#include <utility>

namespace vorna::e2e {
namespace {

int on_settermprop(VTermProp property, VTermValue* value, void* user) {
  auto* emulator = static_cast<TerminalEmulator*>(user);
  // VTermValue is a union: visibility and blink arrive as boolean, the shape as number. Other
  // properties are dropped here.
  bool flag = property == VTERM_PROP_CURSORVISIBLE || property == VTERM_PROP_CURSORBLINK;
  int number = flag ? value->boolean : value->number;
  if (flag || property == VTERM_PROP_CURSORSHAPE) emulator->on_property(property, number);
  return 1;
}

// What the terminal sends back: answers to the program's queries.
void on_output(const char* bytes, size_t length, void* user) {
  static_cast<TerminalEmulator*>(user)->on_output(std::string_view(bytes, length));
}

int on_bell(void* user) {
  static_cast<TerminalEmulator*>(user)->on_bell();
  return 1;
}

constexpr VTermScreenCallbacks kCallbacks{
    nullptr, nullptr, nullptr, on_settermprop, on_bell, nullptr, nullptr, nullptr,
};

int colour_index(const VTermColor& colour, bool foreground) {
  // The default test comes first, since a default colour may itself be RGB, as after
  // set_default_background, and would otherwise give -2, the value for RGB colours.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
}

}  // namespace

int pc_colour_of_ansi(int ansi) {
  // ANSI has red in bit 0 and blue in bit 2, the PC the reverse; bit 3 stays brightness. ANSI 12
  // gives entry 4, which is 1, plus 8: PC 9.
  constexpr std::array<int, 8> kPcOfAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi < 0 || ansi > 15) return -1;
  return kPcOfAnsi[static_cast<std::size_t>(ansi % 8)] + (ansi >= 8 ? 8 : 0);
}

int ScreenCell::fg_pc() const { return pc_colour_of_ansi(fg); }
int ScreenCell::bg_pc() const { return pc_colour_of_ansi(bg); }

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+250C, for example, becomes E2 94 8C.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TerminalEmulator::TerminalEmulator(int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // Set before the reset, so that the cursor properties the reset announces reach this object.
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vterm_, vorna::e2e::on_output, this);
}

// The screen belongs to vterm_ and is freed with it.
TerminalEmulator::~TerminalEmulator() { vterm_free(vterm_); }

void TerminalEmulator::feed(std::string_view bytes) {
  std::size_t at = 0;
  for (auto esc = bytes.find('\033'); place_only_ && esc != std::string_view::npos;
       esc = bytes.find('\033', esc + 1)) {
    char what = esc + 1 < bytes.size() ? bytes[esc + 1] : '\0';
    if (what != '7' && what != '8') continue;
    // What precedes the escape must reach vterm first, or cursor() would save an outdated place.
    // ESC 7 and ESC 8 themselves are withheld from vterm; a place saved at row 3, column 5 returns
    // as ESC [3;5H, which leaves the pen alone.
    write(bytes.substr(at, esc - at));
    if (what == '7')
      saved_ = cursor();
    else
      write("\033[" + std::to_string(saved_.row) + ";" + std::to_string(saved_.column) + "H");
    at = esc + 2;
  }
  write(bytes.substr(at));
}

void TerminalEmulator::write(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void TerminalEmulator::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

void TerminalEmulator::set_default_background(int red, int green, int blue) {
  VTermColor fg;
  VTermColor bg;
  // vterm takes both defaults together, so the foreground becomes black.
  vterm_color_rgb(&fg, 0, 0, 0);
  vterm_color_rgb(&bg, static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                  static_cast<uint8_t>(blue));
  vterm_state_set_default_colors(vterm_obtain_state(vterm_), &fg, &bg);
}

void TerminalEmulator::on_property(int property, int value) {
  if (property == VTERM_PROP_CURSORVISIBLE) cursor_visible_ = value != 0;
  if (property == VTERM_PROP_CURSORSHAPE) cursor_shape_ = value;
  if (property == VTERM_PROP_CURSORBLINK) cursor_blinks_ = value != 0;
}

std::string TerminalEmulator::take_answers() { return std::exchange(answers_out_, {}); }

ScreenCell TerminalEmulator::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ScreenCell cell;
  // An empty cell holds 0 and reads as a space, so row_text keeps one glyph per column.
  cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.fg = colour_index(raw.fg, true);
  cell.bg = colour_index(raw.bg, false);
  cell.bold = raw.attrs.bold != 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  return cell;
}

std::string TerminalEmulator::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += utf8(cell(row, column).glyph);
  return text;
}

ScreenCursor TerminalEmulator::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return {pos.row + 1, pos.col + 1, cursor_visible_, cursor_shape_, cursor_blinks_};
}

}  // namespace vorna::e2e
