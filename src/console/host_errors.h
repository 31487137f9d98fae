// What the host's refusals mean as the program's error numbers, one table
// per kind of call: the channels' reads and the node file's append share
// them.
#pragma once

#include "platform/file_host.h"

namespace vorna::console {

int input_open_error(platform::HostStatus status);
int append_open_error(platform::HostStatus status);
int read_error(platform::HostStatus status);
int write_error(platform::HostStatus status);

}  // namespace vorna::console
