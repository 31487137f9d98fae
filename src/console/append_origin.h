// The record of how an append channel found its file, kept with the
// channel (console/text_channel_state.h) so that the transaction
// (console/append_transaction.h) can put the file back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_host.h"

namespace vorna::console {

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

}  // namespace vorna::console
