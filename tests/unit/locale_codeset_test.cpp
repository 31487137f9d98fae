/*
 * Checks how the codeset name is derived from LC_ALL, LC_CTYPE and LANG, the first one that is set
 * and not empty deciding. The fixture saves the variables once, each case overwrites them through
 * use(), and TearDown puts them back even when an expectation failed. Environment and C locale
 * belong to the whole process, so these cases cannot share it with threads that read either.
 */
#include "platform/locale_codeset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <clocale>
#include <optional>
#include <string>

namespace vorna::platform {
namespace {

// Sets the locale variables for one case and puts everything back after.
class LocaleVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const char* value = getenv(kNames[i]);
      // The text is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv; nullopt keeps "unset" apart from "set but empty".
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < kNames.size(); ++i) set(kNames[i], saved_[i]);
    std::setlocale(LC_CTYPE, "C");
  }

  // LC_ALL, LC_CTYPE, LANG; nothing unsets one.
  void use(const std::optional<std::string>& all, const std::optional<std::string>& ctype,
           const std::optional<std::string>& lang) {
    set("LC_ALL", all);
    set("LC_CTYPE", ctype);
    set("LANG", lang);
    // Every case starts from the C locale, so finding "C" afterwards shows that the lookup itself
    // loaded nothing.
    std::setlocale(LC_CTYPE, "C");
  }

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  static constexpr std::array<const char*, 3> kNames{"LC_ALL", "LC_CTYPE", "LANG"};
  std::array<std::optional<std::string>, 3> saved_;
};

// A name that says UTF-8 or code page 437 is believed without loading the
// locale, which need not even be installed.
TEST_F(LocaleVariables, UnicodeAndCodePage437NamesNeedNoLocaleLoaded) {
  struct Case {
    std::optional<std::string> all, ctype, lang;
    const char* codeset;
  };
  for (const auto& c : {
           // The name is what stands between the dot and any @ modifier, in its own spelling:
           // xx_XX.IBM437@euro gives IBM437 and C.utf8 gives utf8.
           Case{std::nullopt, std::nullopt, "xx_XX.UTF-8", "UTF-8"},
           Case{std::nullopt, std::nullopt, "C.utf8", "utf8"},
           Case{std::nullopt, "xx_XX.IBM437@euro", "en_US.UTF-8", "IBM437"},
           Case{"C.CP437", "en_US.UTF-8", "en_US.UTF-8", "CP437"},
           Case{"", "", "xx_XX.UTF-8", "UTF-8"},  // empty counts as unset
       }) {
    SCOPED_TRACE(c.codeset);
    use(c.all, c.ctype, c.lang);
    EXPECT_EQ(locale_codeset(), c.codeset);
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the locale was loaded";
  }
}

TEST_F(LocaleVariables, TheCLocaleAndLocalesNotInstalledAreAscii) {
  for (const char* lang : {"C", "POSIX", "xx_XX", "xx_XX.ISO-8859-1", ""}) {
    SCOPED_TRACE(lang);
    use(std::nullopt, std::nullopt, lang);
    // This is the name glibc gives the ASCII codeset of the C locale.
    EXPECT_EQ(locale_codeset(), "ANSI_X3.4-1968");
  }
  use(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(locale_codeset(), "ANSI_X3.4-1968");
}

}  // namespace
}  // namespace vorna::platform
