// The host's stand-in for the PC keyboard: keys arrive as the PC's
// (byte, scan code) pairs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vorna::platform {

struct PcKey {
  std::uint8_t byte = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// Byte 0 with scan code 0: the break key (Ctrl-Break, or SIGINT on the host).
inline constexpr PcKey kBreakKey{0, 0};

// A wait for a key with no timer: it ends with a key, or without one when a
// resize or a signal comes, so an idle program makes no wake-ups at all.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key, waiting at most `wait` for one (kWaitForever: until a key,
  // a resize or a signal); a zero wait only looks. Gives the processor back
  // while it waits.
  virtual std::optional<PcKey> take_key(std::chrono::milliseconds wait) = 0;
  // No key will ever come again (redirected input used up).
  virtual bool ended() const = 0;
  // An ending signal (SIGTERM, SIGHUP, ...) arrived: the program ends at this wait.
  virtual bool stop_requested() const = 0;
  // Drops every key already typed.
  virtual void discard_waiting() = 0;
};

}  // namespace vorna::platform
