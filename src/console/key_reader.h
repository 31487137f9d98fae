// The key reader: PC (byte, scan code) pairs from the host keyboard.
#pragma once

#include <optional>

#include "platform/key_source.h"

namespace vorna::console {

struct KeyReader {
  // A key that a check for a waiting key already took from the keyboard.
  std::optional<platform::PcKey> held;
};

}  // namespace vorna::console
