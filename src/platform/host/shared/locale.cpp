// The locale's character set: setlocale(LC_CTYPE, "") and nl_langinfo(CODESET), then the C
// locale back, so that nothing else the C library does changes with the user's locale.
#include "platform/host/shared/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/text.h"

namespace spt::host {
namespace {

// "UTF-8" as nl_langinfo names it, or as a locale's name may spell it ("utf8", "UTF8").
bool namesUtf8(std::string_view codeset) {
  std::string letters;
  for (const char c : codeset)
    if (c != '-' && c != '_') letters += cp437::asciiUpper(c);
  return letters == "UTF8";
}

// The locale's name as the environment gives it for LC_CTYPE: LC_ALL, LC_CTYPE, then LANG.
std::string_view localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != 0) return value;
  return "";
}

bool readLocale() {
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = before != nullptr ? before : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // A locale that is not installed (en_US.UTF-8 never generated): taken at its name's word,
    // since the terminal is set up by that name too. A name may be the character set alone:
    // macOS's terminals send LC_CTYPE=UTF-8 over ssh.
    const std::string_view name = localeName();
    const size_t dot = name.find('.');
    const std::string_view codeset = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return namesUtf8(codeset.substr(0, codeset.find('@')));
  }
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && namesUtf8(codeset);
  std::setlocale(LC_CTYPE, kept.c_str());
  return utf8;
}

}  // namespace

bool localeIsUtf8() noexcept {
  static const bool utf8 = readLocale();
  return utf8;
}

void applyLocale() noexcept {
  setAsciiText(!localeIsUtf8());
}

}  // namespace spt::host
