// PC cell grids for the display tests, and the check that the emulator
// shows one exactly: shared by the frame writer's unit tests and the
// display's tests on a pty.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "e2e/terminal_emulator.h"
#include "platform/display.h"

namespace vorna::e2e {

platform::CellGrid blank_grid(std::uint8_t attribute = 0x07);

// `text` from (row, first) on, in one attribute.
void fill(platform::CellGrid& cells, int row, int first, std::string_view text,
          std::uint8_t attribute);

// The glyph a cell's byte shows (NUL shows as a blank).
char32_t shown_glyph(std::uint8_t byte);

// The emulator shows `cells` in its first 25 rows and 80 columns (a blank
// shows only its background) and its own blank default outside them.
// `sixteen`: bright colours as colours, else as bold.
testing::AssertionResult shows_exactly(const TerminalEmulator& screen,
                                       const platform::CellGrid& cells, bool sixteen = true);

// Two emulators show the same: each cell's glyph, background and reverse
// video, and a glyph's colour, bold and blink.
testing::AssertionResult shows_alike(const TerminalEmulator& screen, const TerminalEmulator& other);

}  // namespace vorna::e2e
