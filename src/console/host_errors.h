// What the host's refusals mean as the program's error numbers, one table
// per kind of call: the channels' reads and the node file's append share
// them.
#pragma once

#include <source_location>

#include "console/errors.h"
#include "platform/file_host.h"

namespace vorna::console {

// The cause a Linux user is told, and that a script's status follows.
HostCause cause_of(platform::HostStatus status);

// Raises `number` with the host's cause beside it.
[[noreturn]] void raise_host_error(int number, platform::HostStatus status,
                                   std::source_location where);

int input_open_error(platform::HostStatus status);
int append_open_error(platform::HostStatus status);
int read_error(platform::HostStatus status);
int write_error(platform::HostStatus status);

}  // namespace vorna::console
