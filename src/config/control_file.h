// The control file reader: SPACETAB.CTL's keyword items into Settings, the drive range into
// multiDrive and driveCount, with the progress count and the warnings on the start-up screen.
// Streams the file with a fixed, small window; never holds the file's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/program_state.h"
#include "config/settings.h"
#include "console/text_console.h"
#include "platform/files.h"

namespace spt {

/// The control file's name, as it is looked for and as the messages name it.
inline constexpr std::string_view kControlFileName = "SPACETAB.CTL";

/// One control-file item as far as it ever matters: its first two characters (the key) and its
/// last three, after trailing blanks are gone. Everything between is dropped as it streams by.
class ControlItem {
 public:
  /// Appends one character; blanks are held back until a later character shows they are not
  /// trailing (kept, for a quoted item, where blanks are part of the text).
  void add(uint8_t c, bool keepBlanks);
  /// Up to two characters, upper-cased (a to z only).
  std::string key() const;
  /// The last min(n, 3) characters, upper-cased; the whole item when it is shorter.
  std::string last(int n) const;

 private:
  void push(uint8_t c);
  char head_[2] = {};
  char tail_[3] = {};  // tail_[2] is the last character
  int length_ = 0;     // characters pushed, counted up to 3 only
  uint64_t heldBlanks_ = 0;
};

/// Splits a byte stream into control items. A comma, a carriage return (with a line feed right
/// after it) or a line feed alone ends an item; Ctrl-Z (26) ends the file. Reads nothing beyond
/// the end of the item it returns: what follows an item is looked at only when asked for more.
class ControlItemReader {
 public:
  explicit ControlItemReader(ByteSource& source) : source_(source) {}
  /// True when no character is left (the end of the source or a Ctrl-Z).
  bool atEnd();
  /// The next item. Raises the source's RunTimeError on a read error.
  ControlItem next();

 private:
  int peek();
  void consume() { peeked_ = kNothing; }
  void settleAfterItem();

  static constexpr int kNothing = -2;
  enum class After { kNothing, kCarriageReturn, kQuote };
  ByteSource& source_;
  int peeked_ = kNothing;
  bool ended_ = false;
  After after_ = After::kNothing;
};

/// Opens path on files and reads it: "Loading SPACETAB.CTL File" at (10, 25), the round count at
/// (10, 52), the items into settings, then multiDrive and driveCount into state, the six-drive
/// limit and the too-few-items warning with their prompts. The opened file is put into `file`
/// before anything is read and stays there, open, for the caller to keep until the program ends.
/// Raises RunTimeError: 54 when the file cannot be opened, the source's error on a read error,
/// 5 when no FI, LA or EX item was read (state is then left as it was).
void readControlFile(std::string_view path, FileSystem& files, std::unique_ptr<ByteSource>& file,
                     Settings& settings, ProgramState& state, TextConsole& console);

}  // namespace spt
