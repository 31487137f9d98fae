// An error as a line on stderr gives it: the program's own message, and
// where that message would mislead a Linux user, what it stands for there.
#pragma once

#include <string>

#include "console/errors.h"

namespace vorna::flow {

// "Disk full"; "Permission denied (another program holds the file's lock)".
// `why`, when given, is what the error stood for this time and takes the
// place of the meaning of its cause or number.
std::string failure_words(const console::ProgramError& error, const std::string& why = {});

}  // namespace vorna::flow
