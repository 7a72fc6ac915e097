// The configuration's location and the text helpers. Until the control-file reader exists the
// file is never found: border style 1 and the defaults.
#include "config/environment.h"

namespace spt {

void FINDFIELD(std::string_view text, std::string_view delimiter, int16_t n, int16_t& start,
               int16_t& length) {
  if (delimiter.empty()) {
    length = -1;
    return;
  }
  if (text.empty()) {
    start = 1;
    length = 0;
    return;
  }
  const char separator = delimiter.front();
  const int wanted = n & 0xFF;
  int field = 1;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size() && wanted != 0; ++i) {
    if (i == text.size() || text[i] == separator) {
      if (field == wanted) {
        start = int16_t(begin + 1);
        length = int16_t(i - begin);
        return;
      }
      ++field;
      begin = i + 1;
    }
  }
  start = int16_t(text.size() + 1);
  length = 0;
}

int16_t STRIPCHARS(std::string_view text, std::string_view set) {
  int16_t remaining = 0;
  for (char c : text) {
    if (set.find(c) == std::string_view::npos) ++remaining;
  }
  return remaining;
}

void locateControlFile(ConfigurationContext& context) {
  context.settings.borderStyle = 1;
  applyDefaults(context.settings);
}

}  // namespace spt
