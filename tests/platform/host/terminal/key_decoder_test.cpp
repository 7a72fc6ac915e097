// The key decoder: every sequence of the key table, the same keys split at every byte, UTF-8,
// and junk that must come out as nothing worse than '?' or no key.
#include "platform/host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace spt::host {
namespace {

using Keys = std::vector<std::string>;

std::string scan(int code) {
  return std::string{'\0', char(code)};
}

Keys drain(KeyDecoder& decoder) {
  Keys keys;
  while (decoder.hasKey())
    keys.push_back(decoder.takeKey());
  return keys;
}

Keys decode(std::string_view bytes, KeyDecoder::Source source = KeyDecoder::Source::kTerminal) {
  KeyDecoder decoder(source);
  decoder.feed(bytes);
  decoder.flush();
  return drain(decoder);
}

struct Sequence {
  const char* bytes;
  int scanCode;
};

// What common terminals send (xterm, VTE, tmux and screen, rxvt, the Linux console).
// clang-format off
const Sequence kSequences[] = {
    // arrows, plain and in cursor-key mode
    {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B},
    {"\x1bOA", 0x48}, {"\x1bOB", 0x50}, {"\x1bOC", 0x4D}, {"\x1bOD", 0x4B},
    // Home, End, Insert, Delete, PgUp, PgDn
    {"\x1b[H", 0x47}, {"\x1bOH", 0x47}, {"\x1b[1~", 0x47}, {"\x1b[7~", 0x47},
    {"\x1b[F", 0x4F}, {"\x1bOF", 0x4F}, {"\x1b[4~", 0x4F}, {"\x1b[8~", 0x4F},
    {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53}, {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51},
    // F1-F4 (xterm, vt220), F1-F5 (the Linux console), F5-F12
    {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C}, {"\x1bOR", 0x3D}, {"\x1bOS", 0x3E},
    {"\x1b[11~", 0x3B}, {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E},
    {"\x1b[[A", 0x3B}, {"\x1b[[B", 0x3C}, {"\x1b[[C", 0x3D}, {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
    {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44}, {"\x1b[23~", 0x85}, {"\x1b[24~", 0x86},
    // with modifiers: xterm's ";m" parameter, and rxvt's own finals
    {"\x1b[1;5D", 0x73}, {"\x1b[1;5C", 0x74}, {"\x1b[1;3A", 0x98}, {"\x1b[1;2B", 0x50},
    {"\x1b[1;5H", 0x77}, {"\x1b[5;5~", 0x84}, {"\x1b[3;3~", 0xA3}, {"\x1b[1;2P", 0x54},
    {"\x1b[15;5~", 0x62}, {"\x1b[24;2~", 0x88}, {"\x1b[1;7D", 0x73}, {"\x1bO5P", 0x5E},
    {"\x1b[2^", 0x92}, {"\x1b[11$", 0x54}, {"\x1bOd", 0x73}, {"\x1b[a", 0x48},
    // Shift-Tab
    {"\x1b[Z", 0x0F},
};
// clang-format on

TEST(KeyDecoder, EverySequenceOfTheTable) {
  for (const Sequence& s : kSequences) {
    EXPECT_EQ(decode(s.bytes), Keys{scan(s.scanCode)}) << "sequence ESC" << (s.bytes + 1);
  }
}

TEST(KeyDecoder, SequencesSplitAtAnyByteDecodeTheSame) {
  std::string all;
  Keys expected;
  for (const Sequence& s : kSequences) {
    all += s.bytes;
    expected.push_back(scan(s.scanCode));
  }
  for (size_t chunk = 1; chunk <= 5; ++chunk) {
    KeyDecoder decoder(KeyDecoder::Source::kTerminal);
    Keys keys;
    for (size_t at = 0; at < all.size(); at += chunk) {
      decoder.feed(std::string_view(all).substr(at, chunk));
      for (auto& k : drain(decoder))
        keys.push_back(k);
    }
    EXPECT_FALSE(decoder.holding());
    EXPECT_EQ(keys, expected) << "chunks of " << chunk;
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeoutThenIsCode27) {
  KeyDecoder decoder(KeyDecoder::Source::kTerminal);
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_TRUE(decoder.holding());
  decoder.flush();
  EXPECT_EQ(drain(decoder), Keys{"\x1b"});
  // Two escapes, and an escape before an ordinary key, need no timeout for the first one.
  EXPECT_EQ(decode("\x1b\x1b[A"), (Keys{"\x1b", scan(0x48)}));
  EXPECT_EQ(decode("\x1bx"), (Keys{"\x1b", "x"}));
  // A sequence that never finished: what was typed, as it was typed.
  EXPECT_EQ(decode("\x1b[1"), (Keys{"\x1b", "[", "1"}));
  EXPECT_EQ(decode("\x1bO"), (Keys{"\x1b", "O"}));
}

TEST(KeyDecoder, OrdinaryKeysAndControls) {
  EXPECT_EQ(decode("aZ9 "), (Keys{"a", "Z", "9", " "}));
  EXPECT_EQ(decode("\r"), Keys{"\r"});  // Enter
  EXPECT_EQ(decode("\x7f"), Keys{"\x08"}) << "Backspace is the PC's 8";
  EXPECT_EQ(decode("\x01\x03\x09"), (Keys{"\x01", "\x03", "\x09"}));
  EXPECT_EQ(decode(std::string_view("\0", 1)), Keys{scan(0x03)}) << "Ctrl-@, as the PC has it";
}

TEST(KeyDecoder, Utf8BecomesCodePage437) {
  EXPECT_EQ(decode("\xC3\xA9"), Keys{"\x82"});       // é
  EXPECT_EQ(decode("\xE2\x95\x94"), Keys{"\xC9"});   // ╔
  EXPECT_EQ(decode("\xC2\xA0"), Keys{"\xFF"});       // no-break space
  EXPECT_EQ(decode("\xE2\x82\xAC"), Keys{"?"});      // € is not in the page
  EXPECT_EQ(decode("\xF0\x9F\x98\x80"), Keys{"?"});  // an emoji
  EXPECT_EQ(decode("\xC3\xA9", KeyDecoder::Source::kStream), Keys{"\x82"});
  // Split between reads.
  KeyDecoder decoder(KeyDecoder::Source::kTerminal);
  decoder.feed("\xE2\x95");
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed("\x94");
  EXPECT_EQ(drain(decoder), Keys{"\xC9"});
}

TEST(KeyDecoder, MalformedUtf8IsAQuestionMark) {
  EXPECT_EQ(decode("\x80"), Keys{"?"});              // stray continuation
  EXPECT_EQ(decode("\xC0\xAF"), (Keys{"?", "?"}));   // overlong '/', byte by byte
  EXPECT_EQ(decode("\xE0\x80\xAF"), Keys{"?"});      // overlong in three bytes
  EXPECT_EQ(decode("\xED\xA0\x80"), Keys{"?"});      // a surrogate
  EXPECT_EQ(decode("\xF4\x90\x80\x80"), Keys{"?"});  // above U+10FFFF
  EXPECT_EQ(decode("\xFF"), Keys{"?"});
  EXPECT_EQ(decode("\xC3"
                   "a"),
            (Keys{"?", "a"}));               // broken off by an ordinary key
  EXPECT_EQ(decode("\xE2\x95"), Keys{"?"});  // cut off by the end of input
  EXPECT_EQ(decode("\xC3\x1b[A"), (Keys{"?", scan(0x48)}));
}

TEST(KeyDecoder, EachFaultIsOneQuestionMarkWholeOrByteByByte) {
  struct Case {
    std::string_view bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"\xC0\xAE", {"?", "?"}},         // an overlong dot is no dot
      {"\xE0\x80\xAE", {"?"}},          // nor in three bytes
      {"\xF0\x80\x80\xAE", {"?"}},      // nor in four
      {"\xE2\x82Z", {"?", "Z"}},        // cut: the cutting key stays
      {"\xF5\x80", {"?", "?"}},         // no lead above F4
      {"\xC3\xC3\xA9", {"?", "\x82"}},  // cut by a lead that starts an é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));
    KeyDecoder decoder(KeyDecoder::Source::kStream);
    for (const char b : c.bytes)
      decoder.feed(std::string_view(&b, 1));
    decoder.flush();
    EXPECT_EQ(drain(decoder), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(KeyDecoder, SequencesThatAreNoKeysAreDropped) {
  EXPECT_EQ(decode("\x1b[I\x1b[O"), Keys{});    // focus reports
  EXPECT_EQ(decode("\x1b[?1;2c"), Keys{});      // a device attributes reply
  EXPECT_EQ(decode("\x1b[12;40R"), Keys{});     // a cursor position report
  EXPECT_EQ(decode("\x1b[99~\x1b[E"), Keys{});  // no such key; keypad 5
  EXPECT_EQ(decode("\x1b[200~x"), Keys{"x"});   // paste bracket (never asked for)
  EXPECT_EQ(decode("\x1b[1;2;3A"), Keys{});     // too many parameters
  EXPECT_EQ(decode("\x1b[" + std::string(40, '1') + "~a"), Keys{"a"});  // absurdly long
  // A control byte inside a sequence abandons it and counts as itself.
  EXPECT_EQ(decode("\x1b[1\r"), Keys{"\r"});
  EXPECT_EQ(decode("\x1b[1\x1b[B"), Keys{scan(0x50)});
}

TEST(KeyDecoder, AStreamsBytesAreTheKeys) {
  using S = KeyDecoder::Source;
  EXPECT_EQ(decode("ab\n", S::kStream), (Keys{"a", "b", "\r"})) << "a line end is Enter";
  EXPECT_EQ(decode("a\r\nb\n\n", S::kStream), (Keys{"a", "\r", "b", "\r", "\r"}));
  EXPECT_EQ(decode("\x1b[A\x7f", S::kStream), (Keys{"\x1b", "[", "A", "\x7f"}));
  KeyDecoder decoder(S::kStream);
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.holding()) << "no escape sequences in a stream, so nothing to wait for";
}

TEST(KeyDecoder, AnyBytesGiveWellFormedKeysHoweverTheyAreSplit) {
  // The fuzzer's properties, on a fixed seed: never a crash; every key is one character other
  // than 0, or code 0 and one more; a flush leaves nothing held; and the keys do not depend on
  // how the bytes were split between reads.
  std::mt19937 random(11);
  for (int round = 0; round < 2000; ++round) {
    const auto source = round % 2 ? KeyDecoder::Source::kTerminal : KeyDecoder::Source::kStream;
    std::string bytes;
    const int length = int(random() % 24);
    for (int i = 0; i < length; ++i) {
      // Mostly the bytes that matter to the parser.
      const char interesting[] = "\x1b[O;0123456789~ABCDHFPQRSZ^$@ab\x7f\xc3\xe2\x95\xf0\x80\r\n";
      bytes += random() % 3 ? interesting[random() % (sizeof interesting - 1)] : char(random());
    }
    KeyDecoder split(source);
    for (size_t at = 0; at < bytes.size();) {
      const size_t n = 1 + random() % 4;
      split.feed(std::string_view(bytes).substr(at, n));
      at += n;
    }
    split.flush();
    EXPECT_FALSE(split.holding());
    const Keys keys = drain(split);
    for (const std::string& key : keys) {
      ASSERT_TRUE((key.size() == 1 && key[0] != '\0') || (key.size() == 2 && key[0] == '\0'));
    }
    ASSERT_EQ(keys, decode(bytes, source)) << "round " << round;
  }
}

}  // namespace
}  // namespace spt::host
