// The records behind the text file channels: each open channel, its buffer
// and how an append channel found its file. Only the console layer sees
// them; the layers above use the operations of console/text_channel.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "console/append_origin.h"
#include "console/input_look.h"
#include "platform/file_host.h"

namespace vorna::console {

enum class ChannelMode : std::uint8_t { input, append };

inline constexpr std::size_t kChannelBufferSize = 512;
// Finding the append position reads no more than this much of the file.
inline constexpr std::size_t kAppendScanSize = 128;

struct TextChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::input;
  platform::HostHandle handle = -1;
  std::string name;  // the resolved full name
  std::array<char, kChannelBufferSize> buffer{};
  std::size_t count = 0;         // input: bytes the last read put into buffer
  std::size_t position = 0;      // input: next byte to hand out
  bool has_data = true;          // input: false for good once the data has ended
  std::int64_t file_offset = 0;  // input: next byte to read; append: where the lines go
  std::string waiting;           // append: the lines written so far, for the close
  AppendOrigin origin;           // append only
};

struct ChannelTable {
  std::map<int, TextChannel> open;  // by channel number
  InputLook last_input;
  // Why the last open_append refused the file its name leads to; empty
  // when it refused none.
  std::string append_refusal;
};

}  // namespace vorna::console
