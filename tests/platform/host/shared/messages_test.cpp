// The escaping of the lines on standard error: nothing that could act on a terminal passes,
// valid UTF-8 text does.
#include "platform/host/shared/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace spt::host {
namespace {

struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
  std::string_view kept = {};  ///< with the backslashes kept: "" when the same as out
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class EscapeControls : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeControls, ShowsEachUnsafeByteAsHex) {
  const Case& c = GetParam();
  EXPECT_EQ(escapeControls(c.in), c.out);
  const std::string_view kept = c.kept.empty() ? c.out : c.kept;
  EXPECT_EQ(escapeControls(c.in, Backslash::kKept), kept);
  // The net before standard error changes nothing in what was escaped before.
  EXPECT_EQ(escapeControls(escapeControls(c.in), Backslash::kKept), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControls,
    ::testing::Values(Case{"Printable", "spt: C: 100% ~", "spt: C: 100% ~"},
                      Case{"Backslash", "C:\\UTIL", "C:\\\\UTIL", "C:\\UTIL"},
                      // A name spelling an escape and the name holding that byte read apart.
                      Case{"SpeltEscape", "a\\x0Ab", "a\\\\x0Ab", "a\\x0Ab"},
                      Case{"ByteItSpells", "a\nb", "a\\x0Ab"},
                      Case{"C0AndDel", std::string_view("\x1b]0;T\x07\n\r\t\x7f\0", 11),
                           "\\x1B]0;T\\x07\\x0A\\x0D\\x09\\x7F\\x00"},
                      Case{"C1CodePoints", "\xc2\x80\xc2\x9b\xc2\x9f",
                           "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F"},
                      Case{"RawC1Byte",
                           "a\x9b"
                           "b",
                           "a\\x9Bb"},
                      // RLO and PDI turn what follows around; LRM (U+200E) and others stay.
                      Case{"BidiControls",
                           "\xe2\x80\xae"
                           "evil\xe2\x81\xa9\xe2\x80\x8e",
                           "\\xE2\\x80\\xAEevil\\xE2\\x81\\xA9"
                           "\xe2\x80\x8e"},
                      Case{"BidiEdges", "\xe2\x80\xa9\xe2\x80\xaa\xe2\x81\xa5\xe2\x81\xaa",
                           "\xe2\x80\xa9\\xE2\\x80\\xAA\xe2\x81\xa5\xe2\x81\xaa"},
                      Case{"ValidUtf8", "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                           "\xc2\xa0\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
                      Case{"Overlong", "\xc0\xaf\xe0\x80\xaf", "\\xC0\\xAF\\xE0\\x80\\xAF"},
                      Case{"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
                      Case{"BeyondUnicode", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                      Case{"CutShort", "\xe2\x82", "\\xE2\\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the locale has no UTF-8 every byte above 0x7F is \xNN, valid UTF-8 too, and a
// shortened name ends in three dots.
TEST(EscapeControls, WithoutUtf8EveryByteAbove127IsHex) {
  setAsciiText(true);
  EXPECT_EQ(escapeControls("/srv/caf\xc3\xa9 \xe2\x82\xac\x9b\\"),
            "/srv/caf\\xC3\\xA9 \\xE2\\x82\\xAC\\x9B\\\\");
  EXPECT_EQ(escapeControls(escapeControls("caf\xc3\xa9"), Backslash::kKept), "caf\\xC3\\xA9");
  EXPECT_EQ(ellipsis(), "...");
  setAsciiText(false);
  EXPECT_EQ(escapeControls("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(ellipsis(), "\xe2\x80\xa6");
}

TEST(FailureMessage, SaysWhatFailedAndWhy) {
  EXPECT_EQ(failureMessage("write error", ENOSPC), "spt: write error: No space left on device");
}

TEST(DeferredMessages, AreTakenOnceInTheirOrder) {
  deferMessage("one");
  deferMessage("two");
  EXPECT_EQ(takeDeferredMessages(), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(takeDeferredMessages().empty());
}

}  // namespace
}  // namespace spt::host
