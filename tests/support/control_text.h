// The text of a control file for tests: the range from C: with none left out, then the items a
// test needs, one a line. Writes no file: the caller puts the text where its run reads it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace spt::test {

/// "FI=C", "LA=" last, "EX=" excluded ('@': none), then each item ("BO=2", "DE=01"), every line
/// ended by a line feed.
inline std::string controlText(char last, std::initializer_list<std::string_view> items = {},
                               char excluded = '@') {
  std::string text = std::string("FI=C\nLA=") + last + "\nEX=" + excluded + "\n";
  for (const std::string_view item : items)
    text.append(item).append("\n");
  return text;
}

}  // namespace spt::test
