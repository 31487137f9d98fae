// The console context: all of the console layer's state in one record,
// passed by reference. A test builds one on a memory display and scripted
// keys and runs the whole program in-process. It holds the host devices, so
// only the console layer and main see it; the layers above pass it on by
// name and reach it through the console's operations.
#pragma once

#include <string>
#include <vector>

#include "console/key_reader_state.h"
#include "console/standard_output_state.h"
#include "console/text_channel_state.h"
#include "console/text_screen_state.h"
#include "platform/display.h"
#include "platform/file_host.h"
#include "platform/key_source.h"
#include "platform/std_streams.h"

namespace vorna::console {

// The host devices; main chooses the concrete ones.
struct Devices {
  platform::Display& display;
  platform::KeySource& keyboard;
  platform::FileHost& files;
  platform::StandardStreams& streams;
};

struct Console {
  explicit Console(Devices devices) : host(devices), output(devices.streams) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Devices host;
  TextScreen screen;
  KeyReader keys;
  ChannelTable channels;
  StandardOutput output;  // its route decided here, once
  // Lines for a Linux user that the PC screen has no place for
  // (add_after_note); main writes them to stderr once the terminal is given
  // back.
  std::vector<std::string> after_notes;
};

}  // namespace vorna::console
