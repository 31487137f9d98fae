// A display with nothing behind it: keeps the last presented frame, for runs
// without any terminal and for tests.
#pragma once

#include "platform/display.h"

namespace vorna::platform {

class MemoryDisplay final : public Display {
 public:
  explicit MemoryDisplay(DisplayStart start_state = {}) : start_state_(start_state) {}

  DisplayStart start() override { return start_state_; }
  void present(const CellGrid& cells, const CursorView& cursor) override {
    cells_ = cells;
    cursor_ = cursor;
    ++presents_;
  }
  void bell() override { ++bells_; }

  const CellGrid& cells() const { return cells_; }
  const CursorView& cursor() const { return cursor_; }
  int bells() const { return bells_; }
  int presents() const { return presents_; }

 private:
  DisplayStart start_state_;
  CellGrid cells_{};
  CursorView cursor_{};
  int bells_ = 0;
  int presents_ = 0;
};

}  // namespace vorna::platform
