// Keys for tests: a fixed script of PC key pairs. When the script is used up
// the source reports its end, as redirected input does, unless it is kept
// open like a keyboard nobody types on.
#pragma once

#include <deque>
#include <string_view>

#include "platform/key_source.h"

namespace vorna::testing {

class ScriptedKeys final : public platform::KeySource {
 public:
  ScriptedKeys() = default;
  // Every byte as the ordinary key of that byte.
  explicit ScriptedKeys(std::string_view bytes) { type(bytes); }

  void type(std::string_view bytes) {
    for (char ch : bytes) keys_.push_back({static_cast<std::uint8_t>(ch), 0});
  }
  void press(platform::PcKey key) { keys_.push_back(key); }
  void extended(std::uint8_t scan) { keys_.push_back({0, scan}); }
  // The user stops typing here: a look without waiting finds no key, so the
  // program catches up (and presents the screen) before the next key.
  void pause() { keys_.push_back(kPause); }

  std::optional<platform::PcKey> take_key(std::chrono::milliseconds wait) override {
    if (!keys_.empty() && keys_.front() == kPause) {
      if (wait.count() == 0) return std::nullopt;
      keys_.pop_front();
    }
    if (keys_.empty()) return std::nullopt;
    auto key = keys_.front();
    keys_.pop_front();
    ++taken_;
    return key;
  }
  bool ended() const override { return !open_ && keys_.empty(); }
  bool stop_requested() const override { return stop_; }
  void discard_waiting() override {
    discarded_ += static_cast<int>(keys_.size());
    keys_.clear();
    keys_.swap(later_);
  }
  // Keys typed only after the program dropped the waiting ones.
  void type_after_discard(std::string_view bytes) {
    for (char ch : bytes) later_.push_back({static_cast<std::uint8_t>(ch), 0});
  }

  void request_stop() { stop_ = true; }
  void keep_open() { open_ = true; }
  std::size_t remaining() const { return keys_.size(); }
  int discarded() const { return discarded_; }
  int taken() const { return taken_; }

 private:
  // No keyboard delivers this pair; it marks a pause in the script.
  static constexpr platform::PcKey kPause{0xFF, 0xFF};

  std::deque<platform::PcKey> keys_;
  std::deque<platform::PcKey> later_;
  bool stop_ = false;
  bool open_ = false;
  int discarded_ = 0;
  int taken_ = 0;
};

}  // namespace vorna::testing
