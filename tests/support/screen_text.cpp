// Whole-screen text rendering and golden files for tests. The golden attributes are one letter a
// cell under a legend, so that a reviewer reads a change of colour in the diff.
#include "support/screen_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/cp437.h"

namespace spt::test {
namespace {

constexpr int kRows = VideoMemory::kRows;
constexpr int kColumns = VideoMemory::kColumns;

std::string hexByte(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// Splits a UTF-8 line into one string per glyph, padded with blanks to 80.
std::array<std::string, kColumns> glyphs(const std::string& line) {
  std::array<std::string, kColumns> out;
  size_t i = 0;
  for (int column = 0; column < kColumns; ++column) {
    if (i >= line.size()) {
      out[column] = " ";
      continue;
    }
    size_t len = 1;
    const auto b = uint8_t(line[i]);
    if (b >= 0xF0) {
      len = 4;
    } else if (b >= 0xE0) {
      len = 3;
    } else if (b >= 0xC0) {
      len = 2;
    }
    out[column] = line.substr(i, len);
    i += len;
  }
  return out;
}

std::filesystem::path goldenDir(std::string_view name) {
  return std::filesystem::path(SPT_TEST_DIR) / "golden" / std::string(name);
}

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The byte of two hex digits, or none ("??" where a golden's letter could not be read).
std::optional<uint8_t> byteOf(std::string_view hex) {
  if (hex.size() != 2 || !isHex(hex[0]) || !isHex(hex[1])) return std::nullopt;
  return uint8_t(std::stoul(std::string(hex), nullptr, 16));
}

// The attribute's colour pair in words, as docs/control-file.md names the colours.
std::string colourPair(uint8_t attribute) {
  static constexpr std::array<const char*, 16> kColours = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  std::string words =
      std::string(kColours[attribute & 0x0F]) + " on " + kColours[(attribute >> 4) & 0x07];
  if ((attribute & 0x80) != 0) words += ", blinking";
  return words;
}

// The characters that stand for attributes in attrs.txt, in the order they are handed out: '#'
// starts a legend line, so it is none of them.
constexpr std::string_view kLetters =
    ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-*/=<>!?$%&@^~:;,|_()[]{}";

// Which character stands for which attribute. Letters given at the start are kept, so that
// rewriting a golden changes only the cells whose attribute changed.
class Legend {
 public:
  Legend() = default;
  explicit Legend(std::map<uint8_t, char> letters) : letters_(std::move(letters)) {}

  /// The legend of these attribute rows (hex): the kept letters of the attributes still used,
  /// then new ones, the most frequent attribute first.
  static Legend of(const std::vector<const std::string*>& hexRows, const Legend& kept = {}) {
    std::map<uint8_t, int> count;
    for (const std::string* row : hexRows) {
      for (size_t i = 0; i + 1 < row->size(); i += 2) {
        if (const auto attribute = byteOf(row->substr(i, 2))) ++count[*attribute];
      }
    }
    Legend legend;
    for (const auto& [attribute, letter] : kept.letters_)
      if (count.contains(attribute)) legend.letters_[attribute] = letter;
    std::vector<std::pair<int, uint8_t>> fresh;
    for (const auto& [attribute, n] : count)
      if (!legend.letters_.contains(attribute)) fresh.emplace_back(-n, attribute);
    std::sort(fresh.begin(), fresh.end());
    for (const auto& [n, attribute] : fresh)
      legend.letters_[attribute] = legend.unusedLetter();
    return legend;
  }

  char letterOf(std::optional<uint8_t> attribute) const {
    const auto found = attribute ? letters_.find(*attribute) : letters_.end();
    return found == letters_.end() ? '?' : found->second;
  }

  /// The row of 80 hex attributes as 80 letters.
  std::string spell(const std::string& hexRow) const {
    std::string out;
    for (size_t i = 0; i + 1 < hexRow.size(); i += 2)
      out += letterOf(byteOf(hexRow.substr(i, 2)));
    return out;
  }

  /// One "# L = HH  colours" line a letter, in the order of kLetters.
  std::string lines() const {
    std::vector<std::pair<size_t, uint8_t>> order;
    for (const auto& [attribute, letter] : letters_)
      order.emplace_back(kLetters.find(letter), attribute);
    std::sort(order.begin(), order.end());
    std::string out;
    for (const auto& [index, attribute] : order)
      out += std::string("# ") + letterOf(attribute) + " = " + hexByte(attribute) + "  " +
             colourPair(attribute) + "\n";
    return out;
  }

 private:
  char unusedLetter() const {
    for (const char letter : kLetters) {
      if (std::none_of(letters_.begin(), letters_.end(),
                       [letter](const auto& entry) { return entry.second == letter; }))
        return letter;
    }
    throw std::runtime_error("more attributes on one screen than attrs.txt has letters for");
  }

  std::map<uint8_t, char> letters_;
};

// attrs.txt: a legend, each line "# L = HH  colours", then 25 rows of 80 letters, one a cell.
constexpr std::string_view kAttrsHeader =
    "# Each cell's attribute as one letter, in 25 rows of 80; the letters stand for these\n"
    "# attributes (hex: blink, background, foreground):\n";

// A golden attrs.txt read back: the rows as hex (a cell that cannot be read is "??") and the
// legend, or what is wrong with the file.
struct GoldenAttrs {
  std::array<std::string, kRows> hex;
  Legend legend;
  std::string problem;
};

GoldenAttrs readAttrs(const std::filesystem::path& path) {
  GoldenAttrs golden;
  std::ifstream in(path);
  if (!in) {
    golden.problem = "cannot read " + path.string();
    return golden;
  }
  std::map<uint8_t, char> letters;
  std::map<char, uint8_t> attributes;
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) {
      // "# L = HH  colours"
      if (line.size() >= 8 && line[1] == ' ' && line[3] == ' ' && line[4] == '=' &&
          line[5] == ' ' && isHex(line[6]) && isHex(line[7])) {
        const uint8_t attribute = *byteOf(line.substr(6, 2));
        if (attributes.contains(line[2]) && golden.problem.empty())
          golden.problem = path.string() + ": the letter " + line[2] + " stands for two attributes";
        letters[attribute] = line[2];
        attributes[line[2]] = attribute;
      }
      continue;
    }
    rows.push_back(line);
  }
  golden.legend = Legend(letters);
  if (letters.empty()) {
    golden.problem = path.string() + " has no legend (the older form of 160 hex digits a row?)";
  } else if (rows.size() != size_t(kRows) && golden.problem.empty()) {
    golden.problem = path.string() + " has " + std::to_string(rows.size()) + " rows, not 25";
  }
  for (int row = 0; row < kRows; ++row) {
    const std::string spelled = row < int(rows.size()) ? rows[row] : "";
    if (spelled.size() != size_t(kColumns) && golden.problem.empty()) {
      golden.problem = path.string() + " row " + std::to_string(row + 1) + " has " +
                       std::to_string(spelled.size()) + " cells, not 80";
    }
    for (int column = 0; column < kColumns; ++column) {
      const auto found =
          column < int(spelled.size()) ? attributes.find(spelled[column]) : attributes.end();
      if (found == attributes.end()) {
        golden.hex[row] += "??";
        if (golden.problem.empty()) {
          golden.problem = path.string() + " row " + std::to_string(row + 1) + " column " +
                           std::to_string(column + 1) + ": no letter of the legend";
        }
      } else {
        golden.hex[row] += hexByte(found->second);
      }
    }
  }
  return golden;
}

// " (yellow on blue)" for "1E", nothing for a cell that could not be read.
std::string describeAttribute(std::string_view hex) {
  const auto attribute = byteOf(hex);
  return attribute ? " (" + colourPair(*attribute) + ")" : "";
}

std::string describeRow(const char* which, const std::string& line, const std::string& attrs,
                        const Legend& legend) {
  return std::string("  ") + which + " text : |" + line + "|\n  " + which + " attrs: |" +
         legend.spell(attrs) + "|\n";
}

// Compares two rendered screens; the rows of the first difference are shown with their
// attributes as letters, those of the legend given where it has one.
::testing::AssertionResult compareScreens(const ScreenText& expected, const ScreenText& actual,
                                          const Legend& letters) {
  for (int row = 0; row < kRows; ++row) {
    const auto want = glyphs(expected.lines[row]);
    const auto got = glyphs(actual.lines[row]);
    for (int column = 0; column < kColumns; ++column) {
      const std::string wantAttribute = expected.attrs[row].substr(column * 2, 2);
      const std::string gotAttribute = actual.attrs[row].substr(column * 2, 2);
      const bool glyphDiffers = want[column] != got[column];
      const bool attrDiffers = wantAttribute != gotAttribute;
      if (!glyphDiffers && !attrDiffers) continue;
      std::ostringstream msg;
      msg << "screens differ first at row " << row + 1 << ", column " << column + 1 << ": ";
      if (glyphDiffers) msg << "expected '" << want[column] << "', got '" << got[column] << "'";
      if (glyphDiffers && attrDiffers) msg << "; ";
      if (attrDiffers) {
        msg << "expected attribute " << wantAttribute << describeAttribute(wantAttribute)
            << ", got " << gotAttribute << describeAttribute(gotAttribute);
      }
      const Legend legend = Legend::of({&expected.attrs[row], &actual.attrs[row]}, letters);
      msg << "\n"
          << describeRow("expected", expected.lines[row], expected.attrs[row], legend)
          << describeRow("actual  ", actual.lines[row], actual.attrs[row], legend)
          << legend.lines();
      return ::testing::AssertionFailure() << msg.str();
    }
  }
  return ::testing::AssertionSuccess();
}

// A golden case read back: the screen (its attributes as hex) and the legend of attrs.txt, or
// what is wrong with the files.
struct Golden {
  ScreenText text;
  Legend legend;
  std::string problem;
};

Golden readGoldenIn(const std::filesystem::path& dir) {
  Golden golden;
  std::ifstream screen(dir / "screen.txt");
  for (int row = 0; row < kRows; ++row)
    std::getline(screen, golden.text.lines[row]);
  GoldenAttrs attrs = readAttrs(dir / "attrs.txt");
  golden.text.attrs = std::move(attrs.hex);
  golden.legend = std::move(attrs.legend);
  golden.problem = std::move(attrs.problem);
  return golden;
}

// Writes the screen as the golden case in dir; the letters of the attrs.txt it replaces are kept
// where their attributes still stand, so that the diff shows only the cells that changed.
void writeGolden(const std::filesystem::path& dir, const ScreenText& actual) {
  std::filesystem::create_directories(dir);
  const Legend kept =
      std::filesystem::exists(dir / "attrs.txt") ? readAttrs(dir / "attrs.txt").legend : Legend();
  std::vector<const std::string*> rows;
  for (const std::string& row : actual.attrs)
    rows.push_back(&row);
  const Legend legend = Legend::of(rows, kept);
  std::ofstream screen(dir / "screen.txt");
  std::ofstream attrs(dir / "attrs.txt");
  attrs << kAttrsHeader << legend.lines();
  for (int row = 0; row < kRows; ++row) {
    screen << actual.lines[row] << "\n";
    attrs << legend.spell(actual.attrs[row]) << "\n";
  }
}

}  // namespace

ScreenText render(const VideoMemory::Screen& screen) {
  ScreenText text;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    std::string attrs;
    for (int column = 0; column < kColumns; ++column) {
      const auto& cell = screen[row * kColumns + column];
      cp437::appendUtf8(line, cell.character);
      attrs += hexByte(cell.attribute);
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    text.lines[row] = line;
    text.attrs[row] = attrs;
  }
  return text;
}

std::string textAt(const VideoMemory& video, int row, int column, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    cp437::appendUtf8(out, video.load(VideoMemory::indexOf(row, column) + i).character);
  }
  return out;
}

std::string rowText(const VideoMemory& video, int row) {
  return textAt(video, row, 1, kColumns);
}

::testing::AssertionResult sameScreen(const ScreenText& expected, const ScreenText& actual) {
  return compareScreens(expected, actual, Legend());
}

ScreenText readGolden(std::string_view name) {
  return readGoldenIn(goldenDir(name)).text;
}

::testing::AssertionResult matchesGolden(const VideoMemory& video, std::string_view name) {
  const ScreenText actual = render(video);
  const auto dir = goldenDir(name);
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    writeGolden(dir, actual);
    return ::testing::AssertionSuccess();
  }
  if (!std::filesystem::exists(dir / "screen.txt") || !std::filesystem::exists(dir / "attrs.txt")) {
    return ::testing::AssertionFailure()
           << "no golden screen " << dir << " (run with UPDATE_GOLDEN=1 to write it)";
  }
  const Golden golden = readGoldenIn(dir);
  if (!golden.problem.empty()) {
    return ::testing::AssertionFailure()
           << "golden case " << name << ": " << golden.problem << " (UPDATE_GOLDEN=1 rewrites it)";
  }
  auto result = compareScreens(golden.text, actual, golden.legend);
  if (!result) result << "golden case: " << name;
  return result;
}

std::array<ExpectedCell, 12> windowCorners(int tableBottom, int barBottom) {
  return {{
      {4, 1, "\u250C"},
      {4, 52, "\u2510"},
      {tableBottom, 1, "\u2514"},
      {tableBottom, 52, "\u2518"},
      {6, 53, "\u250C"},
      {6, 80, "\u2510"},
      {13, 53, "\u2514"},
      {13, 80, "\u2518"},
      {14, 1, "\u250C"},
      {14, 80, "\u2510"},
      {barBottom, 1, "\u2514"},
      {barBottom, 80, "\u2518"},
  }};
}

::testing::AssertionResult screenIsWhole(const VideoMemory& video, int tableBottom, int barBottom) {
  if (textAt(video, 1, 62, 14) != "-= SPACETAB =-")
    return ::testing::AssertionFailure() << "no title on row 1:\n" << rowText(video, 1);
  for (const ExpectedCell& c : windowCorners(tableBottom, barBottom)) {
    const std::string shown = textAt(video, c.row, c.column, 1);
    if (shown != c.glyph)
      return ::testing::AssertionFailure()
             << "(" << c.row << ", " << c.column << ") shows \"" << shown << "\", not a corner:\n"
             << rowText(video, c.row);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace spt::test
