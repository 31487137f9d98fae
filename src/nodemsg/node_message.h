// The node message writer: appends the framed message to the chosen node's
// message file and ends the program.
#pragma once

#include <string>

#include "nodemsg/message_records.h"

namespace vorna::console {
struct Console;
}

namespace vorna::nodemsg {

// node_dir, a backslash and NODE<n>.RA, unchanged.
std::string node_file_name(const Settings& settings, int node);

// Appends the node message for node 1, 2 or 3 on channel 2 and closes the
// node file. A failure leaves the node file as it was and goes to the
// fatal-error report.
void write_node_message(console::Console& console, const Settings& settings,
                        const MessageLines& lines, int node);

}  // namespace vorna::nodemsg
