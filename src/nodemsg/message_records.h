// The program's two records: what the settings file says and what the sysop
// typed. The program flow owns and fills them; the node message writer
// reads them.
#pragma once

#include <array>
#include <string>

namespace vorna::nodemsg {

struct Settings {
  std::string node_dir;    // 0 to 70 bytes, never ending in a space
  std::string pause_flag;  // 0 or 1 byte, never a space
};

inline constexpr int kMessageSlots = 10;

// Slots 1 to 10 (index 0 to 9), each a line exactly as typed.
struct MessageLines {
  std::array<std::string, kMessageSlots> slots;
};

}  // namespace vorna::nodemsg
