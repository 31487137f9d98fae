#include "console/text_channel.h"

namespace vorna::console {

void close_all_channels(Console&) {}

}  // namespace vorna::console
