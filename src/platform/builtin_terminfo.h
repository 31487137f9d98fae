// The built-in description of the terminal: the ECMA-48 control set with
// xterm's private modes, 16 colours, line drawing and the keys xterm sends
// in keypad mode. What xterm, the VTE terminals, kitty, foot, alacritty, st,
// urxvt, tmux and screen all understand alike; used where the terminfo
// database has no entry for the terminal.
#pragma once

namespace vorna::platform {

// The built-in value of a capability, by its terminfo name: nullptr, -1 and
// false where the description has none.
const char* builtin_text(const char* name);
int builtin_number(const char* name);
bool builtin_flag(const char* name);

}  // namespace vorna::platform
