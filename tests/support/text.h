// Small text helpers for expected screens and files.
#pragma once

#include <string>
#include <string_view>

namespace vorna::testing {

// `piece` `times` times over: rules of box-drawing glyphs, say.
inline std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace vorna::testing
