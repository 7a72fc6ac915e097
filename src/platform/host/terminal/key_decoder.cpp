// The key decoder: a small state machine over single bytes, so a key split across reads decodes
// the same as one read whole. Unknown or malformed sequences are dropped, never half-delivered.
#include "platform/host/terminal/key_decoder.h"

#include <array>
#include <optional>

#include "platform/cp437.h"

namespace spt::host {
namespace {

// clang-format off
enum Key : uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kUp, kPageUp, kLeft, kRight, kEnd, kDown, kPageDown, kInsert, kDelete,
};
// clang-format on

struct ScanCodes {
  uint8_t plain, shift, ctrl, alt;
};
// Each key's PC scan code (the second character of POLLKEY's two-character form), alone and
// with Shift, Ctrl or Alt, as the BIOS keyboard service reports them. Indexed by Key.
constexpr std::array<ScanCodes, 22> kScanCodes = {{
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
    {0x47, 0x47, 0x77, 0x97},  // Home
    {0x48, 0x48, 0x8D, 0x98},  // Up
    {0x49, 0x49, 0x84, 0x99},  // PgUp
    {0x4B, 0x4B, 0x73, 0x9B},  // Left
    {0x4D, 0x4D, 0x74, 0x9D},  // Right
    {0x4F, 0x4F, 0x75, 0x9F},  // End
    {0x50, 0x50, 0x91, 0xA0},  // Down
    {0x51, 0x51, 0x76, 0xA1},  // PgDn
    {0x52, 0x52, 0x92, 0xA2},  // Insert
    {0x53, 0x53, 0x93, 0xA3},  // Delete
}};
static_assert(kScanCodes[kUp].plain == 0x48 && kScanCodes[kDelete].plain == 0x53);
static_assert(kScanCodes[kF12].plain == 0x86);

constexpr uint8_t kShiftTab = 0x0F;
constexpr uint8_t kCtrlAt = 0x03;  // Ctrl-@ (Ctrl-Space), the key that types code 0

// The number of "ESC [ n ~" (vt220, xterm, rxvt, the Linux console) to its key.
std::optional<Key> tildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;  // 7 and 8: rxvt
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
      return kF1;
    case 12:
      return kF2;
    case 13:
      return kF3;
    case 14:
      return kF4;
    case 15:
      return kF5;
    case 17:
      return kF6;
    case 18:
      return kF7;
    case 19:
      return kF8;
    case 20:
      return kF9;
    case 21:
      return kF10;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return std::nullopt;
  }
}

// The final letter of "ESC [ A" and "ESC O A" style keys.
std::optional<Key> letterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
      return kF1;
    case 'Q':
      return kF2;
    case 'R':
      return kF3;
    case 'S':
      return kF4;
    default:
      return std::nullopt;
  }
}

enum class Modifier { kPlain, kShift, kCtrl, kAlt };

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). The PC has one code per key
// and modifier, so Ctrl wins over Alt, and Alt over Shift.
Modifier modifierOf(int parameter) {
  if (parameter < 2) return Modifier::kPlain;
  const int bits = parameter - 1;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & (2 | 8)) return Modifier::kAlt;
  if (bits & 1) return Modifier::kShift;
  return Modifier::kPlain;
}

uint8_t scanCodeOf(Key key, Modifier modifier) {
  const ScanCodes& codes = kScanCodes[key];
  switch (modifier) {
    case Modifier::kShift:
      return codes.shift;
    case Modifier::kCtrl:
      return codes.ctrl;
    case Modifier::kAlt:
      return codes.alt;
    case Modifier::kPlain:
      break;
  }
  return codes.plain;
}

// Up to two numeric parameters "n;m" (either may be empty); nullopt for anything else, such as
// the private markers of replies and reports that are no keys.
struct Parameters {
  int first = 1;
  int second = 1;
};
std::optional<Parameters> parseParameters(std::string_view text) {
  Parameters p;
  int index = 0;
  int value = -1;  // -1: no digit yet
  auto store = [&] {
    if (value >= 0) (index == 0 ? p.first : p.second) = value;
  };
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value);
      if (value < 10000) value = value * 10 + (c - '0');
    } else if (c == ';') {
      store();
      if (++index > 1) return std::nullopt;
      value = -1;
    } else {
      return std::nullopt;
    }
  }
  store();
  return p;
}

// Keypad keys in application mode ("ESC O p" is 0), in case a terminal was left in it.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyXM";
constexpr std::string_view kKeypadKeys = "*+,-./0123456789=\r";
static_assert(kKeypadFinals.size() == kKeypadKeys.size());

constexpr size_t kMaxParameterBytes = 16;

}  // namespace

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes)
    byte(uint8_t(c));
}

std::string KeyDecoder::takeKey() {
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::scan(uint8_t code) {
  keys_.emplace_back(std::string{'\0', char(code)});
}

void KeyDecoder::flush() {
  const State state = state_;
  state_ = State::kGround;
  switch (state) {
    case State::kGround:
      break;
    case State::kUtf8:
      utf8_.clear();
      key('?');
      break;
    case State::kEscape:
      key(0x1B);
      break;
    case State::kCsi:
    case State::kSs3:
    case State::kConsoleF: {
      // Not a sequence after all: ESC and what followed it, as typed.
      key(0x1B);
      key(state == State::kSs3 ? 'O' : '[');
      if (state == State::kConsoleF) key('[');
      const std::string held = std::move(params_);
      params_.clear();
      for (char c : held)
        ground(uint8_t(c));
      break;
    }
  }
}

void KeyDecoder::abandonSequence() {
  params_.clear();
  state_ = State::kGround;
}

void KeyDecoder::byte(uint8_t b) {
  switch (state_) {
    case State::kGround:
      ground(b);
      return;

    case State::kUtf8:
      switch (utf8_.take(b)) {
        case utf8::Reader::Step::kHeld:
          return;
        case utf8::Reader::Step::kCharacter:
          state_ = State::kGround;
          key(cp437::fromUnicode(utf8_.codePoint(), '?'));
          return;
        case utf8::Reader::Step::kFault:
          state_ = State::kGround;
          key('?');  // overlong, surrogate or out of range
          return;
        case utf8::Reader::Step::kCut:
          state_ = State::kGround;
          key('?');  // the character broke off
          ground(b);
          return;
      }
      return;

    case State::kEscape:
      if (b == '[') {
        state_ = State::kCsi;
      } else if (b == 'O') {
        state_ = State::kSs3;
      } else if (b == 0x1B) {
        key(0x1B);  // a lone ESC, and perhaps the start of the next sequence
      } else {
        key(0x1B);
        state_ = State::kGround;
        ground(b);
      }
      return;

    case State::kCsi:
      if (params_.empty() && b == '[') {
        state_ = State::kConsoleF;
      } else if (b >= 0x20 && b <= 0x3F && !(b == '$' && !params_.empty())) {
        if (params_.size() < kMaxParameterBytes) {
          params_ += char(b);
        } else {
          params_ = "\x7F";  // too long to be a key: dropped at its final byte
        }
      } else if ((b >= 0x40 && b <= 0x7E) || b == '$') {
        finishCsi(b);
      } else {
        abandonSequence();
        ground(b);
      }
      return;

    case State::kSs3:
      if ((b >= '0' && b <= '9') || b == ';') {
        if (params_.size() < kMaxParameterBytes) params_ += char(b);
      } else if (b >= 0x40 && b <= 0x7E) {
        finishSs3(b);
      } else {
        abandonSequence();
        ground(b);
      }
      return;

    case State::kConsoleF:
      state_ = State::kGround;
      if (b >= 'A' && b <= 'E') {
        scan(kScanCodes[kF1 + (b - 'A')].plain);  // the Linux console's F1-F5
      } else if (b < 0x40 || b > 0x7E) {
        ground(b);
      }
      return;
  }
}

void KeyDecoder::ground(uint8_t b) {
  const bool afterReturn = afterReturn_;
  afterReturn_ = false;
  if (b >= 0x80) {
    if (utf8_.take(b) == utf8::Reader::Step::kHeld) {
      state_ = State::kUtf8;
    } else {
      key('?');  // a stray continuation byte or a byte UTF-8 never uses
    }
    return;
  }
  if (b == 0) {
    scan(kCtrlAt);  // a one-character "\0" would read as the start of the two-character form
    return;
  }
  if (source_ == Source::kStream) {
    if (b == '\n') {
      if (!afterReturn) key('\r');  // a text line's end is the Enter key
      return;
    }
    if (b == '\r') afterReturn_ = true;
    key(b);
    return;
  }
  if (b == 0x1B) {
    state_ = State::kEscape;
    params_.clear();
    return;
  }
  key(b == 0x7F ? 0x08 : b);  // the terminal's Backspace is the PC's
}

void KeyDecoder::finishCsi(uint8_t final) {
  const std::string params = std::move(params_);
  params_.clear();
  state_ = State::kGround;
  const auto p = parseParameters(params);
  if (!p) return;
  switch (final) {
    case '~':
    case '^':  // rxvt: with Ctrl
    case '@':  // rxvt: with Ctrl and Shift
    case '$':  // rxvt: with Shift
      if (const auto k = tildeKey(p->first)) {
        const Modifier m = final == '~'   ? modifierOf(p->second)
                           : final == '$' ? Modifier::kShift
                                          : Modifier::kCtrl;
        scan(scanCodeOf(*k, m));
      }
      return;
    case 'Z':
      scan(kShiftTab);
      return;
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt: arrows with Shift
      scan(scanCodeOf(*letterKey(uint8_t(cp437::asciiUpper(char(final)))), Modifier::kShift));
      return;
    default:
      // "ESC [ 1 ; m A" carries a modifier; any other first number (a cursor position report
      // ends in R too) is no key, and neither are focus reports, keypad 5 and the like.
      if (const auto k = letterKey(final); k && p->first == 1)
        scan(scanCodeOf(*k, modifierOf(p->second)));
      return;
  }
}

void KeyDecoder::finishSs3(uint8_t final) {
  const std::string params = std::move(params_);
  params_.clear();
  state_ = State::kGround;
  const auto p = parseParameters(params);
  if (!p) return;
  // "ESC O 5 P" (one parameter) and "ESC O 1 ; 5 P" both carry a modifier.
  const int modifier = params.find(';') == std::string::npos ? p->first : p->second;
  if (final >= 'a' && final <= 'd') {  // rxvt: arrows with Ctrl
    scan(scanCodeOf(*letterKey(uint8_t(cp437::asciiUpper(char(final)))), Modifier::kCtrl));
  } else if (const auto k = letterKey(final)) {
    scan(scanCodeOf(*k, params.empty() ? Modifier::kPlain : modifierOf(modifier)));
  } else if (const size_t at = kKeypadFinals.find(char(final)); at != std::string_view::npos) {
    key(uint8_t(kKeypadKeys[at]));
  }
}

}  // namespace spt::host
