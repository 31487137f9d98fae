/*
 * Turns a key read from the terminal into the byte and scan code a PC keyboard would give. A table
 * built at compile time and indexed by ASCII byte serves both typed bytes and letters held with
 * Alt; two more hold the cursor and function keys, whose codes depend on the modifier held. Named
 * keys go through pc_key_for, bytes typed as themselves through ordinary_pc_key, and bytes held
 * with Alt through alt_pc_key. The tables are constant, so the calls may come in any order.
 */
#include "platform/pc_keyboard.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vorna::platform {
namespace {

constexpr std::uint8_t kGrey = 0xE0;  // the enhanced keyboard's grey cursor block

// Scan codes of the US layout, indexed by the ASCII byte each key types.
constexpr std::array<std::uint8_t, 128> make_ascii_scans() {
  std::array<std::uint8_t, 128> scans{};
  // Keys side by side get rising codes from `first`: in the top row '1' gets 0x02 and '=', eleven
  // places on, 0x0D. Both strings must be equally long, as positions in `plain` also index
  // `shifted`.
  auto row = [&scans](std::string_view plain, std::string_view shifted, std::uint8_t first) {
    for (std::size_t i = 0; i < plain.size(); ++i) {
      auto scan = static_cast<std::uint8_t>(first + i);
      scans[static_cast<std::uint8_t>(plain[i])] = scan;
      scans[static_cast<std::uint8_t>(shifted[i])] = scan;
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  scans[' '] = 0x39;
  // Needs the letter rows filled above, and must run before the single keys below: Backspace is
  // also Ctrl-H, so 0x08 first gets 0x23 from 'h' and then its own 0x0E.
  for (int ctrl = 0x01; ctrl <= 0x1A; ++ctrl) scans[ctrl] = scans['a' + ctrl - 1];
  scans[0x1C] = 0x2B;  // Ctrl-backslash
  scans[0x1D] = 0x1B;  // Ctrl-]
  scans[0x1E] = 0x07;  // Ctrl-^ (Ctrl-6)
  scans[0x1F] = 0x0C;  // Ctrl-_ (Ctrl-minus)
  scans[0x08] = 0x0E;  // Backspace
  scans[0x09] = 0x0F;  // Tab
  scans[0x0D] = 0x1C;  // Enter
  scans[0x1B] = 0x01;  // Esc
  scans[0x7F] = 0x0E;  // Ctrl-Backspace
  return scans;
}
constexpr auto kAsciiScans = make_ascii_scans();

// The grey cursor keys: plain (Shift changes nothing), Ctrl, Alt.
struct CursorScans {
  KeyName name;
  std::uint8_t plain, ctrl, alt;
};
constexpr std::array<CursorScans, 11> kCursorScans{{
    {KeyName::up, 0x48, 0x8D, 0x98},
    {KeyName::down, 0x50, 0x91, 0xA0},
    {KeyName::right, 0x4D, 0x74, 0x9D},
    {KeyName::left, 0x4B, 0x73, 0x9B},
    {KeyName::home, 0x47, 0x77, 0x97},
    {KeyName::end, 0x4F, 0x75, 0x9F},
    {KeyName::page_up, 0x49, 0x84, 0x99},
    {KeyName::page_down, 0x51, 0x76, 0xA1},
    {KeyName::insert, 0x52, 0x92, 0xA2},
    {KeyName::del, 0x53, 0x93, 0xA3},
    {KeyName::begin, 0x4C, 0x8F, 0x4C},  // keypad 5; no PC program looks at it
}};

// F1 to F12: plain, Shift, Ctrl, Alt.
struct FunctionScans {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<FunctionScans, 12> kFunctionScans{{
    {0x3B, 0x54, 0x5E, 0x68},
    {0x3C, 0x55, 0x5F, 0x69},
    {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B},
    {0x3F, 0x58, 0x62, 0x6C},
    {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E},
    {0x42, 0x5B, 0x65, 0x6F},
    {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71},
    {0x85, 0x87, 0x89, 0x8B},
    {0x86, 0x88, 0x8A, 0x8C},
}};

}  // namespace

PcKey pc_key_for(KeyName name, unsigned modifiers) {
  bool alt = (modifiers & (kAlt | kMeta)) != 0;
  bool ctrl = (modifiers & kCtrl) != 0;
  bool shift = (modifiers & kShift) != 0;
  if (name == KeyName::back_tab) return {0, 0x0F};
  // The function keys stand last and in order in KeyName, so the distance from f1 is the table
  // row: f11 gives row 10, plain 0x85.
  if (name >= KeyName::f1) {
    const auto& scans = kFunctionScans[static_cast<std::size_t>(int(name) - int(KeyName::f1))];
    std::uint8_t scan = alt ? scans.alt : ctrl ? scans.ctrl : shift ? scans.shift : scans.plain;
    return {0, scan};
  }
  for (const auto& entry : kCursorScans) {
    if (entry.name != name) continue;
    if (name == KeyName::begin) return {0, entry.plain};
    if (alt) return {0, entry.alt};
    return {kGrey, ctrl ? entry.ctrl : entry.plain};
  }
  return {};
}

PcKey ordinary_pc_key(std::uint8_t byte) {
  // Bytes from 0x80 up lie past the table and get scan code 0.
  return {byte, byte < kAsciiScans.size() ? kAsciiScans[byte] : std::uint8_t{0}};
}

std::optional<PcKey> alt_pc_key(std::uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') byte = static_cast<std::uint8_t>(byte - 'A' + 'a');
  if (byte >= 'a' && byte <= 'z') return PcKey{0, kAsciiScans[byte]};
  // '1' to '9' give 0x78 to 0x80; '0' carries the next code but sorts before '1' in ASCII, so it
  // is handled apart.
  if (byte >= '1' && byte <= '9') return PcKey{0, static_cast<std::uint8_t>(0x78 + byte - '1')};
  if (byte == '0') return PcKey{0, 0x81};
  if (byte == '-') return PcKey{0, 0x82};
  if (byte == '=') return PcKey{0, 0x83};
  if (byte == 0x7F || byte == 0x08) return PcKey{0, 0x0E};  // Alt-Backspace
  if (byte == 0x0D) return PcKey{0, 0x1C};                  // Alt-Enter
  return std::nullopt;
}

}  // namespace vorna::platform
