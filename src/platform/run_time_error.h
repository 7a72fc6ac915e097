// Run-time errors: the program's one error kind, carrying a DOS-style error number.
// Raised by console, text, arithmetic and disk operations; caught only by the driver.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace spt {

/// Error numbers the program raises and reports: every code it raises stands here.
namespace errc {
inline constexpr int16_t kInvalidArgument =
    5;  ///< a position, colour, cell or text operation out of range
inline constexpr int16_t kOverflow = 6;  ///< a number that does not fit the integer it is kept in
inline constexpr int16_t kDivisionByZero = 11;  ///< arithmetic on a drive of zero size
inline constexpr int16_t kWriteFault = 25;
inline constexpr int16_t kBadFileMode = 54;  ///< a control file that can no longer be read
inline constexpr int16_t kReadError = 57;    ///< a disk that cannot be read (EIO and the like)
inline constexpr int16_t kUnknownUnit = 68;
inline constexpr int16_t kWriteProtected = 70;  ///< also sharing and lock violations
inline constexpr int16_t kNotReady = 71;        ///< no answer from the drive (or no medium)
inline constexpr int16_t kUnknownMedia = 72;
}  // namespace errc

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(int16_t code);
  int16_t errorCode;
};

}  // namespace spt
