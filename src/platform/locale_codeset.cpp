#include "platform/locale_codeset.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string_view>

#include "platform/charset.h"

namespace vorna::platform {
namespace {

// The locale name setlocale(LC_CTYPE, "") would use: the first of these
// variables that is set and not empty.
std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "en_US.ISO-8859-1@euro" -> "ISO-8859-1"; empty when the name has none.
std::string_view codeset_in_name(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  auto codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

}  // namespace

std::string locale_codeset() {
  std::string_view name = ctype_locale_name();
  if (name.empty() || name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
  std::string_view named = codeset_in_name(name);
  if (is_utf8_codeset(named) || is_cp437_codeset(named)) return std::string(named);
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr ? codeset : "ANSI_X3.4-1968";
}

}  // namespace vorna::platform
