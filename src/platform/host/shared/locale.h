// The user's locale, as far as the program's output cares: whether its character set is UTF-8.
// Read once; the rest of the program keeps the C locale's behaviour.
#pragma once

namespace spt::host {

/// Whether the character set of the locale the environment names (LC_ALL, LC_CTYPE, LANG) is
/// UTF-8. Asked once, on the first call; later calls give the same answer.
bool localeIsUtf8() noexcept;

/// Reads the locale and makes text leaving the program ASCII where it is not UTF-8
/// (setAsciiText). To be called at start, before any other thread.
void applyLocale() noexcept;

}  // namespace spt::host
