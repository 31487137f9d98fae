// The terminal's answers to what the display asks (its cursor style, its
// device attributes), recognised at the start of the input. A link may cut
// an answer anywhere and hold its pieces apart, and keys typed ahead may
// follow it at once; the scan says how far the bytes are the answer, so
// what follows it is typed as keys. Pure: no time, no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorna::platform {

enum class ReplyScan {
  not_a_reply,  // the bytes begin no answer: they are keys
  partial,      // an answer so far; the rest may still come
  complete,     // an answer, bytes [0, length)
  broken,       // an answer that went wrong: bytes [0, length) are dropped, the rest are keys
};

struct ScannedReply {
  ReplyScan status = ReplyScan::not_a_reply;
  std::size_t length = 0;
  // complete: the answer without stray control bytes the link put into it.
  std::string reply;
  // partial: the bytes so far (ESC, ESC [, ESC P) also begin a key.
  bool could_be_key = false;
};

// Scans `bytes`, which start with ESC. `settled`: no more bytes will join
// these, so a partial answer is broken where it stands.
ScannedReply scan_reply(std::string_view bytes, bool settled);

}  // namespace vorna::platform
