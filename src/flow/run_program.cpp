#include "flow/run_program.h"

#include "flow/message_entry.h"
#include "flow/preview.h"
#include "flow/settings.h"
#include "flow/start_screen.h"
#include "menu/light_bar.h"
#include "nodemsg/message_records.h"
#include "nodemsg/node_message.h"

namespace vorna::flow {

void run_program(console::Console& console) {
  nodemsg::Settings settings;
  nodemsg::MessageLines lines;
  show_start_screen(console);
  if (!load_settings(console, settings)) show_settings_error(console);
  enter_message(console, lines);
  int line_count = show_preview(console, lines);
  menu::run_destination_menu(console, layout_below_preview(line_count), [&](int node) {
    nodemsg::write_node_message(console, settings, lines, node);
  });
}

}  // namespace vorna::flow
