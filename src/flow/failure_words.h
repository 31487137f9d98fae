// An error as a line on stderr gives it: the program's own message, and
// where that message would mislead a Linux user, what it stands for there.
#pragma once

#include <string>

namespace vorna::flow {

// "Disk full"; "Permission denied (another program holds the file's lock, or
// the file system is read-only)".
std::string failure_words(int error_number);

}  // namespace vorna::flow
