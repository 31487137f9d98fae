// The settings loader over arbitrary vorna.cfg bytes: it succeeds exactly
// when the file has no data or at least two lines, and then holds the cut
// and trimmed values of those lines.
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/text_channel.h"
#include "flow/settings.h"
#include "memory_file_host.h"
#include "nodemsg/message_records.h"
#include "reference_lines.h"
#include "support/test_console.h"

using namespace vorna;

namespace {

struct Expected {
  bool loads = true;
  std::string node_dir;
  std::string pause_flag;
};

Expected expected_settings(const std::string& file) {
  auto lines = fuzzing::reference_lines(file);
  if (lines.empty()) return {};
  if (lines.size() < 2) return {false, {}, {}};
  Expected e;
  e.node_dir = lines[0].substr(0, 70);
  while (!e.node_dir.empty() && e.node_dir.back() == ' ') e.node_dir.pop_back();
  if (!lines[1].empty() && lines[1][0] != ' ') e.pause_flag = lines[1].substr(0, 1);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Past the bound on a line's length the reader refuses what the plain
  // rules would read; the unit tests hold that edge.
  if (size > console::kLongestLine) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Expected expected = expected_settings(bytes);

  fuzzing::MemoryFileHost files;
  files.files["/vorna.cfg"] = bytes;
  testing::TestConsole test(files);
  nodemsg::Settings settings;
  bool loaded = flow::load_settings(*test, settings);

  if (loaded != expected.loads) std::abort();
  if (!loaded) return 0;
  if (settings.node_dir != expected.node_dir) std::abort();
  if (settings.pause_flag != expected.pause_flag) std::abort();
  return 0;
}
