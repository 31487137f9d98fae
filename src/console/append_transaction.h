// The append of a node message as one transaction: the file is a plain
// file with one name that its own name leads to, locked from the open to
// the close; the append position is found under the lock; the message goes
// to the file in one write and is committed; and when anything fails the
// file is put back, in an order that leaves a reader the old file at every
// moment.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "platform/file_host.h"

namespace vorna::console {

struct Console;
struct TextChannel;

// How an append channel found its file, so that a failed message can be
// taken back out again.
struct AppendOrigin {
  std::string host_path;
  platform::FileIdentity identity;
  bool created = false;              // the open made the file, and nobody wrote it before us
  std::int64_t size = 0;             // its length when the append position was worked out
  std::int64_t tail_offset = 0;      // where the bytes read for the append position start
  std::string tail;                  // those bytes
  std::int64_t length_at_write = 0;  // its length just before our write
  std::string refusal;               // why the file the name leads to was refused
  std::vector<std::string> parts;    // the name, to find the file again when it is replaced
};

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
