// The character set the host's locale names for LC_CTYPE.
#pragma once

#include <string>

namespace vorna::platform {

// The codeset of LC_CTYPE as the environment sets it (LC_ALL, LC_CTYPE,
// LANG): "UTF-8", "ISO-8859-1", "IBM437" ...; "ANSI_X3.4-1968" for the C
// locale. A locale name that says UTF-8 or code page 437 is taken at its
// word without loading the locale: loading costs a fifth of a millisecond
// at every start, and no code page 437 locale need be installed for a
// sysop to say the terminal shows that code page. Any other name is loaded
// (setlocale), since "de_DE" or "de_DE@euro" name their codeset only there.
std::string locale_codeset();

}  // namespace vorna::platform
