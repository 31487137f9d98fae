// The number of the program error a piece of code raises.
#pragma once

#include <functional>

#include "console/errors.h"

namespace vorna::testing {

// The number of the error `body` raises; 0 when it raises none.
inline int error_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const console::ProgramError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace vorna::testing
