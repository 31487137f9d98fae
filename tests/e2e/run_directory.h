// The directory a run of the program starts in: a fresh one per test, set
// up as a sysop would set it up.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace vorna::e2e {

using testing::TempDir;

// A ready setup: vorna.cfg naming the node directory NODES, no pause code
// unless asked.
inline void configure(const TempDir& dir, std::string_view pause_flag = "N") {
  std::filesystem::create_directory(dir.path() / "NODES");
  dir.write("vorna.cfg", "NODES\r\n" + std::string(pause_flag) + "\r\n");
}

}  // namespace vorna::e2e
