#include "flow/run_program.h"

#include "console/console.h"
#include "console/program_end.h"
#include "flow/settings.h"
#include "flow/start_screen.h"
#include "nodemsg/message_records.h"

namespace vorna::flow {

void run_program(console::Console& console) {
  nodemsg::Settings settings;
  show_start_screen(console);
  if (!load_settings(console, settings)) show_settings_error(console);
  console::end_program(console);
}

}  // namespace vorna::flow
