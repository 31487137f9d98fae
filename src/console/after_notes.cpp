/*
 * Queues notes in order of arrival; callers need only declare Console.
 */
#include "console/after_notes.h"

#include <utility>

#include "console/console.h"

namespace vorna::console {

void add_after_note(Console& console, std::string line) {
  console.after_notes.push_back(std::move(line));
}

}  // namespace vorna::console
