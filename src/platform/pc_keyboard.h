// The PC keyboard as the program's keys know it: the (byte, scan code) pair
// each key gives, plain or held with Shift, Ctrl or Alt, on the US layout.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/key_source.h"

namespace vorna::platform {

// The named keys a terminal sends as sequences.
enum class KeyName : std::uint8_t {
  up,
  down,
  right,
  left,
  home,
  end,
  page_up,
  page_down,
  insert,
  del,
  begin,
  back_tab,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
};

// Modifier bits as the xterm modifier parameter carries them (parameter - 1).
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kAlt = 2;
inline constexpr unsigned kCtrl = 4;
inline constexpr unsigned kMeta = 8;

// The PC pair of a named key held with the modifiers (Alt before Ctrl before
// Shift, as the PC BIOS ranks them).
PcKey pc_key_for(KeyName name, unsigned modifiers);

// The PC pair of a byte typed as itself: the byte with the scan code of the
// US-layout key that types it (0 when no single key does).
PcKey ordinary_pc_key(std::uint8_t byte);

// The PC pair of Alt held with a plain key (a letter, a digit, "-", "=",
// Backspace, Enter); nothing for a key that has no Alt scan code.
std::optional<PcKey> alt_pc_key(std::uint8_t byte);

}  // namespace vorna::platform
