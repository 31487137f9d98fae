// The key reader: PC (byte, scan code) pairs from the host keyboard, sorted
// into the break key, extended keys of the key table and ordinary keys, and
// the key table that says what each key does in the line editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/key_reader_state.h"

namespace vorna::platform {
struct PcKey;
}

namespace vorna::console {

struct Console;

// The codes of the keys the program names: the byte of an ordinary key, or
// the scan code of an extended one.
inline constexpr std::uint8_t kEnterByte = 0x0D;
inline constexpr std::uint8_t kEscByte = 0x1B;
inline constexpr std::uint8_t kHomeScan = 0x47;
inline constexpr std::uint8_t kUpScan = 0x48;
inline constexpr std::uint8_t kEndScan = 0x4F;
inline constexpr std::uint8_t kDownScan = 0x50;

// Sorts one pair; nothing for a key that is discarded. `enhanced_keyboard`:
// the keys come from the keyboard, where 0xE0 and 0xF0 lead extended keys;
// redirected input is bytes, and every byte is typed.
std::optional<Key> classify_key(platform::PcKey pair, bool enhanced_keyboard);

// What a key does in the line editor.
enum class KeyAction : std::uint8_t {
  type,
  end_line,
  delete_left,
  delete_here,
  tab,
  nothing,
  erase_line,
  erase_to_end,
  word_left,
  word_right,
  start_of_line,
  end_of_line,
  cursor_left,
  cursor_right,
  insert_toggle,
  label_line_toggle,
  bell,
  break_line,
};

struct KeyEffect {
  KeyAction action = KeyAction::nothing;
  bool insert_off = false;  // insert mode goes off before the action
};

KeyEffect key_effect(const Key& key);

// True when a key waits; it is held for the next read. Never waits.
bool key_waiting(Console& console);

// True when a key waits, or comes while the display's line still carries
// the last frame; it is held for the next read. Before a present: keys that
// are there apply to the model first, so the present draws what they leave.
bool key_ahead(Console& console);

// Waits for the next key. Ends the program (end_program) when asked to stop
// or when the console's keyboard is gone; nothing when redirected input has
// run out.
std::optional<Key> wait_for_key(Console& console);

// Drops the held key and every key still in the keyboard buffer.
void discard_waiting_keys(Console& console);

// The waiting key as a key string: empty, one byte, or 0x00 and the scan
// code. Presents the screen first unless a key is already waiting; writes
// nothing. It blocks until a key, a
// resize or a signal comes (empty without a key), so the caller's busy loop
// costs no wake-ups. Ends the program when asked to stop, when the console's
// keyboard is gone, or when redirected input has run out.
std::string poll_key(Console& console);

}  // namespace vorna::console
