// The node message writer: appends the framed message to the chosen node's
// message file and ends the program.
#pragma once

#include <string>
#include <string_view>

#include "nodemsg/message_records.h"

namespace vorna::console {
struct Console;
}

namespace vorna::nodemsg {

// node_dir, a backslash and NODE<n>.RA, unchanged.
std::string node_file_name(const Settings& settings, int node);

// The file the pause code is read from.
inline constexpr std::string_view kPauseFileName = "VORNA.DAT";

// Appends the node message for node 1, 2 or 3 on channel 2 and closes the
// node file. A failure leaves the node file as it was and goes on as a
// ProgramError; `failed_file`, when given, then holds the DOS name of the
// file it concerns (VORNA.DAT or the node file).
void write_node_message(console::Console& console, const Settings& settings,
                        const MessageLines& lines, int node, std::string* failed_file = nullptr);

}  // namespace vorna::nodemsg
