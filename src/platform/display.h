// The host's stand-in for the PC colour text display. The console keeps its
// own model of the 80 x 25 cells; a Display only mirrors that model.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vorna::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// One text cell as the PC colour text buffer holds it.
struct Cell {
  std::uint8_t glyph = 0x20;
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

inline constexpr std::size_t kScreenCells = std::size_t{kScreenColumns} * kScreenRows;

// Row-major cells, row 1 first.
using CellGrid = std::array<Cell, kScreenCells>;

// Where a cell (row and column from 1) lies in a row-major grid of the screen.
inline std::size_t cell_index(int row, int column) {
  return static_cast<std::size_t>(row - 1) * kScreenColumns + static_cast<std::size_t>(column - 1);
}

inline Cell& cell_at(CellGrid& cells, int row, int column) {
  return cells[cell_index(row, column)];
}
inline const Cell& cell_at(const CellGrid& cells, int row, int column) {
  return cells[cell_index(row, column)];
}

// `usual` is the look the host's cursor had before the program started.
enum class CursorLook : std::uint8_t { hidden, underline, half_block, usual };

// The cells of one row where the next key acts (the light bar's entry).
struct KeyCells {
  int row = 1;
  int first_column = 1;
  int last_column = 1;
  friend bool operator==(const KeyCells&, const KeyCells&) = default;
};

// The cursor: a cell (1-based) and its look. While the program waits for a
// key the host's cursor stands where that key acts, hidden or not, since
// screen readers and braille displays follow it: on `key_cells` where the
// program names them and the cursor is hidden, else on the cursor's cell.
// The cursor's cell is where the host's cursor is given back at the end.
struct CursorView {
  CursorView() = default;
  CursorView(int at_row, int at_column, CursorLook shown_as,
             std::optional<KeyCells> keys = std::nullopt)
      : row(at_row), column(at_column), look(shown_as), key_cells(keys) {}

  int row = 1;
  int column = 1;
  CursorLook look = CursorLook::hidden;
  std::optional<KeyCells> key_cells;
  friend bool operator==(const CursorView&, const CursorView&) = default;
};

// What the display reports when the program takes stock at start.
struct DisplayStart {
  int cursor_row = 1;
  int cursor_column = 1;
  bool in_text_mode = false;  // already showing the 80 x 25 colour text mode
};

class Display {
 public:
  virtual ~Display() = default;
  virtual DisplayStart start() = 0;
  // Brings the host in line with the model, sending only what differs.
  virtual void present(const CellGrid& cells, const CursorView& cursor) = 0;
  // Sounds the bell at once.
  virtual void bell() = 0;
  // How long the host's line still carries what was sent: a frame presented
  // sooner would only queue up behind it.
  virtual std::chrono::milliseconds busy_for() const { return std::chrono::milliseconds(0); }
};

}  // namespace vorna::platform
