/*
 * Keeps the console's notes in order of arrival, so a count taken earlier marks where later ones
 * begin.
 */
#include "console/after_notes.h"

#include <utility>

#include "console/console.h"

namespace vorna::console {

void add_after_note(Console& console, std::string line) {
  console.after_notes.push_back(std::move(line));
}

std::size_t after_note_count(const Console& console) { return console.after_notes.size(); }

void drop_after_notes_from(Console& console, std::size_t count) {
  // A larger count would put the iterator past the end; of 3 notes, count 1 keeps the first.
  if (count < console.after_notes.size())
    console.after_notes.erase(console.after_notes.begin() + static_cast<std::ptrdiff_t>(count),
                              console.after_notes.end());
}

}  // namespace vorna::console
