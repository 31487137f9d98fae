#include "flow/run_program.h"

#include "console/console.h"
#include "console/program_end.h"
#include "flow/start_screen.h"

namespace vorna::flow {

void run_program(console::Console& console) {
  show_start_screen(console);
  console::end_program(console);
}

}  // namespace vorna::flow
