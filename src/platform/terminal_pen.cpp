#include "platform/terminal_pen.h"

#include <algorithm>
#include <optional>

namespace vorna::platform {
namespace {

// PC colour n (0-7) is ANSI colour kAnsiOfPc[n]: the PC puts blue in bit 0,
// ANSI puts red there.
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

// How bright each PC colour looks (luma of the PC palette): a terminal
// without colours shows a cell in reverse video where its background is the
// brighter colour, as the banner, the box and the light bar are.
constexpr std::array<int, 16> kPcBrightness{0,  19,  100, 119, 51,  70,  101, 170,
                                            85, 105, 185, 205, 136, 156, 236, 255};

Pen pen_for(const TerminalCapabilities& caps, std::uint8_t attribute) {
  const std::size_t fg = attribute & 0x0Fu;
  const std::size_t bg = (attribute >> 4) & 0x07u;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0 && !caps.blink.empty();
  if (caps.depth == ColourDepth::none) {
    pen.reverse = kPcBrightness[bg] > kPcBrightness[fg] && !caps.reverse.empty();
    pen.bold = fg >= 8 && !caps.bold.empty();
    return pen;
  }
  pen.bg = kAnsiOfPc[bg];
  int ansi = kAnsiOfPc[fg & 0x07u];
  if (caps.depth == ColourDepth::sixteen) {
    pen.fg = ansi + (fg >= 8 ? 8 : 0);
  } else {
    pen.fg = ansi;
    pen.bold = fg >= 8 && !caps.bold.empty();
  }
  return pen;
}

struct Switch {
  bool Pen::*attribute;
  std::string TerminalCapabilities::*sequence;
};

constexpr Switch kSwitches[] = {
    {&Pen::bold, &TerminalCapabilities::bold},
    {&Pen::blink, &TerminalCapabilities::blink},
    {&Pen::reverse, &TerminalCapabilities::reverse},
};

// A piece of the form ESC [ params m, with whatever else it carries around
// that sequence.
struct SgrPiece {
  std::string_view before, params, after;
};

bool is_sgr_parameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// Nothing when the piece holds no such sequence, or a second escape
// sequence after it.
std::optional<SgrPiece> split_sgr(std::string_view piece) {
  auto start = piece.find("\033[");
  if (start == std::string_view::npos) return std::nullopt;
  auto end = piece.find('m', start);
  if (end == std::string_view::npos) return std::nullopt;
  auto params = piece.substr(start + 2, end - start - 2);
  if (!std::all_of(params.begin(), params.end(), is_sgr_parameter)) return std::nullopt;
  if (piece.find("\033[", end) != std::string_view::npos) return std::nullopt;
  return SgrPiece{piece.substr(0, start), params, piece.substr(end + 1)};
}

}  // namespace

PenTable pens_for(const TerminalCapabilities& caps) {
  PenTable pens;
  for (std::size_t attribute = 0; attribute < pens.size(); ++attribute)
    pens[attribute] = pen_for(caps, static_cast<std::uint8_t>(attribute));
  return pens;
}

bool must_switch_all_off(const Pen& from, const Pen& to) {
  return (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse) ||
         (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0);
}

void add_switches_on(PenPieces& out, const TerminalCapabilities& caps, const Pen& from,
                     const Pen& to) {
  for (const auto& [attribute, sequence] : kSwitches)
    if (to.*attribute && !(from.*attribute)) out.add(caps.*sequence);
  if (to.fg != from.fg && to.fg >= 0) out.add(caps.setaf[static_cast<std::size_t>(to.fg)]);
  if (to.bg != from.bg && to.bg >= 0) out.add(caps.setab[static_cast<std::size_t>(to.bg)]);
}

void append_joined_sgr(std::string& out, std::span<const std::string_view> pieces) {
  std::string others;
  std::string params;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    auto sgr = split_sgr(pieces[i]);
    if (!sgr) {
      for (std::string_view p : pieces) out += p;
      return;
    }
    others.append(sgr->before).append(sgr->after);
    // An empty parameter stays empty: it is the reset (0) by default, as
    // in the "ESC [ m" most descriptions give for sgr0, a byte shorter.
    if (i > 0) params += ';';
    params += sgr->params;
  }
  out += others;
  if (pieces.empty()) return;
  out.append("\033[").append(params).append(1, 'm');
}

}  // namespace vorna::platform
