// The append of a node message as one transaction: the file is a plain
// file with one name that its own name leads to, locked from the open to
// the close; the append position is found under the lock; the message goes
// to the file in one write and is committed; and when anything fails the
// file is put back, in an order that leaves a reader the old file at every
// moment.
#pragma once

#include <source_location>
#include <string>
#include <vector>

namespace vorna::console {

struct Console;
struct TextChannel;

// Opens (or creates) the file of `parts` for `channel` and locks it, then
// finds where the message goes. Raises the error when it cannot, with the
// file as it was; an ending signal during the wait for the lock ends the
// program.
void begin_append(Console& console, const std::vector<std::string>& parts, TextChannel& channel,
                  std::source_location where);

// Hands the channel's waiting lines to the file in one write, commits it
// and closes the file. On a failure the file is put back first and the
// error raised. When the name no longer leads to the file written (another
// program removed it, or renamed another file over it), the lines are sent
// again to what the name leads to now, a bounded number of times. A close
// that fails once the message is committed is no failure of the send: the
// notes say the message is there.
void commit_append(Console& console, TextChannel& channel, std::source_location where);

// Puts the file back as it was found (gone again when the open made it)
// and closes it. Never raises; what could not be put back goes to the notes.
void abandon_append(Console& console, TextChannel& channel);

}  // namespace vorna::console
