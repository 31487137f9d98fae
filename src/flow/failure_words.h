// An error as a line on stderr gives it: the program's own message, and
// where that message would mislead a Linux user, what it stands for there.
#pragma once

#include <string>

namespace vorna::flow {

// "Disk full"; "Permission denied (another program holds the file's lock, or
// the file system is read-only)". `why`, when given, is what the error
// stood for this time and takes the place of the general meaning.
std::string failure_words(int error_number, const std::string& why = {});

}  // namespace vorna::flow
