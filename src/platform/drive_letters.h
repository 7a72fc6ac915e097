// Drive numbers against drive letters, as DOS numbers them: 1 is A:, 26 is Z:.
#pragma once

namespace spt {

/// The letter of a drive number from 1 to 26.
constexpr char driveLetter(int drive) noexcept {
  return char('A' + drive - 1);
}

/// The drive number of a letter in either case; 0 for any other character.
constexpr int driveOfLetter(char letter) noexcept {
  if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
  if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  return 0;
}

static_assert(driveLetter(3) == 'C' && driveOfLetter('c') == 3 && driveOfLetter('Z') == 26);
static_assert(driveOfLetter('@') == 0 && driveOfLetter('[') == 0 && driveOfLetter(0) == 0);

}  // namespace spt
