// The key reader's records: a key as the program sees it, and the key the
// reader holds for the next read. The console context holds the reader
// (console/console.h); the operations are in console/key_reader.h.
#pragma once

#include <cstdint>
#include <optional>

namespace vorna::console {

enum class KeyKind : std::uint8_t { ordinary, extended, break_key };

struct Key {
  KeyKind kind = KeyKind::ordinary;
  std::uint8_t code = 0;  // the byte of an ordinary key, the scan code of an extended one
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyReader {
  // A key that a check for a waiting key already took from the keyboard.
  std::optional<Key> held;
};

}  // namespace vorna::console
