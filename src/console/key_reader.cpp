#include "console/key_reader.h"

#include <array>
#include <chrono>
#include <utility>

#include "console/console.h"
#include "console/program_end.h"
#include "console/text_screen.h"
#include "platform/key_source.h"

namespace vorna::console {
namespace {

using std::chrono::milliseconds;
using Effect = std::optional<KeyEffect>;

constexpr KeyEffect act(KeyAction action) { return {action, false}; }
constexpr KeyEffect act_insert_off(KeyAction action) { return {action, true}; }

// The control bytes 0x00 to 0x1F; every other byte is typed.
constexpr std::array<KeyEffect, 32> make_control_effects() {
  std::array<KeyEffect, 32> t{};
  for (auto& effect : t) effect = act(KeyAction::type);
  t[0x02] = act_insert_off(KeyAction::word_left);
  t[0x03] = act(KeyAction::break_line);
  t[0x05] = act_insert_off(KeyAction::erase_to_end);
  t[0x06] = act_insert_off(KeyAction::word_right);
  t[0x07] = act(KeyAction::bell);
  t[0x08] = act(KeyAction::delete_left);
  t[0x09] = act(KeyAction::tab);
  t[0x0A] = act_insert_off(KeyAction::nothing);
  t[0x0B] = act_insert_off(KeyAction::start_of_line);
  t[0x0C] = act(KeyAction::bell);
  t[0x0D] = act_insert_off(KeyAction::end_line);
  t[0x0E] = act_insert_off(KeyAction::end_of_line);
  t[0x12] = act(KeyAction::insert_toggle);
  t[0x14] = act(KeyAction::label_line_toggle);
  t[0x15] = act_insert_off(KeyAction::erase_line);
  t[0x1B] = act_insert_off(KeyAction::erase_line);
  t[0x1C] = act_insert_off(KeyAction::cursor_right);
  t[0x1D] = act_insert_off(KeyAction::cursor_left);
  t[0x1E] = act(KeyAction::bell);
  t[0x1F] = act(KeyAction::bell);
  return t;
}
constexpr auto kControlEffects = make_control_effects();

// The extended keys of the key table by scan code; the others are discarded.
constexpr std::array<Effect, 256> make_extended_effects() {
  std::array<Effect, 256> t{};
  auto bell = [&t](int first, int last) {
    for (int scan = first; scan <= last; ++scan)
      t[static_cast<std::size_t>(scan)] = act(KeyAction::bell);
  };
  bell(0x10, 0x19);  // Alt-Q to Alt-P
  bell(0x1E, 0x26);  // Alt-A to Alt-L
  bell(0x2C, 0x32);  // Alt-Z to Alt-M
  bell(0x54, 0x71);  // Shift-, Ctrl- and Alt-F1 to F10
  bell(0x78, 0x84);  // Alt-1 to Alt-=, Ctrl-PgUp
  bell(0x87, 0x8C);  // Shift-, Ctrl- and Alt-F11 and F12
  for (int scan : {0x48, 0x50, 0x77, 0x76, 0x49, 0x51, 0x0F, 0x03, 0x72}) bell(scan, scan);
  for (int scan = 0x3B; scan <= 0x44; ++scan)
    t[static_cast<std::size_t>(scan)] = act(KeyAction::nothing);
  t[0x85] = t[0x86] = act(KeyAction::nothing);  // F11, F12
  t[0x47] = act_insert_off(KeyAction::start_of_line);
  t[0x4F] = act_insert_off(KeyAction::end_of_line);
  t[0x4B] = act_insert_off(KeyAction::cursor_left);
  t[0x4D] = act_insert_off(KeyAction::cursor_right);
  t[0x73] = act_insert_off(KeyAction::word_left);
  t[0x74] = act_insert_off(KeyAction::word_right);
  t[0x75] = act_insert_off(KeyAction::erase_to_end);
  t[0x52] = act(KeyAction::insert_toggle);
  t[0x53] = act(KeyAction::delete_here);
  return t;
}
constexpr auto kExtendedEffects = make_extended_effects();

bool in_key_table(std::uint8_t scan) { return kExtendedEffects[scan].has_value(); }

// Keys typed at the console, or the bytes of redirected standard input: the
// kind of keyboard is fixed at start, and the host's streams are its record.
bool keyboard_is_console(const Console& console) { return console.host.streams.stdin_is_console(); }

// Takes keys from the keyboard until one is not discarded; the first look
// may wait `wait`, the following ones only look.
std::optional<Key> take_waiting(Console& console, milliseconds wait) {
  if (auto held = std::exchange(console.keys.held, std::nullopt)) return held;
  bool enhanced = keyboard_is_console(console);
  while (auto pair = console.host.keyboard.take_key(wait)) {
    if (auto key = classify_key(*pair, enhanced)) return key;
    wait = milliseconds(0);
  }
  return std::nullopt;
}

// What the end of redirected input is to the caller: no key (the line
// editor reports it) or the end of the program.
enum class AtInputEnd : std::uint8_t { no_key, end_program };

// No key can come any more: an ending signal arrived, the console's
// keyboard is gone, or redirected input has run out where that ends the program.
bool over_for_good(const Console& console, AtInputEnd at_input_end) {
  const auto& keyboard = console.host.keyboard;
  if (keyboard.stop_requested()) return true;
  return keyboard.ended() &&
         (keyboard_is_console(console) || at_input_end == AtInputEnd::end_program);
}

// One wait for a key with no timer, and the one place a wait ends the
// program. An ending signal that came before the wait wins over a waiting
// key. Nothing when woken by a resize or a continue, or when redirected
// input has run out and the caller reports it.
std::optional<Key> wait_or_end_program(Console& console, AtInputEnd at_input_end) {
  std::optional<Key> key;
  if (!console.host.keyboard.stop_requested()) key = take_waiting(console, platform::kWaitForever);
  if (!key && over_for_good(console, at_input_end)) end_program(console);
  return key;
}

std::string key_string(const Key& key) {
  if (key.kind == KeyKind::ordinary) return std::string(1, static_cast<char>(key.code));
  return std::string{'\0', static_cast<char>(key.code)};
}

}  // namespace

std::optional<Key> classify_key(platform::PcKey pair, bool enhanced_keyboard) {
  if (pair == platform::kBreakKey) return Key{KeyKind::break_key, 0};
  bool extended = pair.byte == 0 || (enhanced_keyboard && (pair.byte == 0xE0 || pair.byte == 0xF0));
  if (!extended) return Key{KeyKind::ordinary, pair.byte};  // 0xFD included: it is typed
  if (pair.scan != 0 && in_key_table(pair.scan)) return Key{KeyKind::extended, pair.scan};
  return std::nullopt;
}

KeyEffect key_effect(const Key& key) {
  switch (key.kind) {
    case KeyKind::break_key:
      return act(KeyAction::break_line);
    case KeyKind::extended:
      return kExtendedEffects[key.code].value_or(act(KeyAction::nothing));
    case KeyKind::ordinary:
      return key.code < kControlEffects.size() ? kControlEffects[key.code] : act(KeyAction::type);
  }
  return act(KeyAction::nothing);
}

bool key_waiting(Console& console) {
  if (!console.keys.held) console.keys.held = take_waiting(console, milliseconds(0));
  return console.keys.held.has_value();
}

bool key_ahead(Console& console) {
  if (key_waiting(console)) return true;
  auto busy = console.host.display.busy_for();
  if (busy <= milliseconds(0)) return false;
  console.keys.held = take_waiting(console, busy);
  return console.keys.held.has_value();
}

std::optional<Key> wait_for_key(Console& console) {
  for (;;) {
    if (auto key = wait_or_end_program(console, AtInputEnd::no_key)) return key;
    if (console.host.keyboard.ended()) return std::nullopt;  // redirected input has run out
    // Woken without a key: a resize or a continue after a stop, whose
    // redraw this is; an unchanged model sends nothing.
    present_screen(console);
  }
}

void discard_waiting_keys(Console& console) {
  console.keys.held.reset();
  console.host.keyboard.discard_waiting();
}

// The light bar calls this in a busy loop; the look blocks until a key, a
// resize or a signal comes, so an idle menu sleeps. Woken without a key, it
// returns no key, and the caller's next call presents what changed. While
// keys are already waiting nothing is presented: a burst of them draws only
// the screen they leave, which a slow line would otherwise send frame by frame.
std::string poll_key(Console& console) {
  // Once the program is to end no key is taken, not even to look.
  bool ending = console.host.keyboard.stop_requested();
  if (ending || !key_ahead(console)) present_screen(console);
  for (;;) {
    auto key = wait_or_end_program(console, AtInputEnd::end_program);
    if (!key) return {};
    if (key->kind != KeyKind::break_key) return key_string(*key);
    // The break key counts as no key: look again.
  }
}

}  // namespace vorna::console
