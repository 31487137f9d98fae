// Numbered text file channels.
#pragma once

namespace vorna::console {

struct Console;

struct ChannelTable {};

// Closes every open channel as close_channel does; may raise its errors.
void close_all_channels(Console& console);

}  // namespace vorna::console
