// The drive table as df -h writes it, in df's other units and layouts, and its sorting. The
// figures are the catalog's, the use % as df works it out; builds text, the caller writes it.
#include "driver/df_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include "platform/cp437.h"
#include "platform/space_shares.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "platform/wide.h"

namespace spt {
namespace {

using State = CatalogFigures::State;

// Columns on the screen of a UTF-8 text, counting code points.
size_t width(const std::string& text) {
  return utf8::length(text);
}

std::string orDash(const std::string& text) {
  return text.empty() ? "-" : escapeControls(text);
}

std::string usePercent(const CatalogFigures& f) {
  const std::optional<uint64_t> percent = dfUsePercent(f);
  return percent ? std::to_string(*percent) + "%" : "-";
}

}  // namespace

namespace {

// The amount in powers of base, as df -h (1024) and df -H (1000) write it: one decimal below
// 10, rounded up; a whole number below one base.
std::string scaled(uint64_t amount, unsigned base) {
  const std::string_view units = base == 1000 ? "kMGTPE" : "KMGTPE";
  if (amount < base) return std::to_string(amount);
  Wide unit = base;
  size_t index = 0;
  while (index + 1 < units.size() && amount >= unit * base) {
    unit *= base;
    ++index;
  }
  if (amount < unit * 10) {
    const auto tenths = uint64_t((Wide(amount) * 10 + unit - 1) / unit);
    if (tenths < 100)
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + units[index];
    return "10" + std::string(1, units[index]);
  }
  const auto whole = uint64_t((amount + unit - 1) / unit);
  if (whole >= base && index + 1 < units.size()) return "1.0" + std::string(1, units[index + 1]);
  return std::to_string(whole) + units[index];
}

// One of -B's units: its letter's power of 1024 or 1000.
struct BlockUnit {
  char letter;
  int power;
};
constexpr BlockUnit kBlockUnits[] = {{'K', 1}, {'M', 2}, {'G', 3}, {'T', 4}, {'P', 5}, {'E', 6}};

std::string badBlockSize(std::string_view text) {
  return "bad block size: " + escapeControls(text) +
         " (whole bytes, or with K, M, G, T, P, E, KiB...: powers of 1024, or KB, MB...: powers "
         "of 1000)";
}

}  // namespace

std::string humanSize(uint64_t bytes) {
  return scaled(bytes, 1024);
}

ParsedBlockSize parseBlockSize(std::string_view text) {
  if (text.empty()) return {std::nullopt, badBlockSize(text)};
  if (text == "human-readable") return {SizeUnit{}, ""};
  if (text == "si") return {SizeUnit{SizeUnit::Kind::kHumanSi}, ""};
  const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  uint64_t count = 1;
  if (digits > 0 && std::from_chars(text.data(), text.data() + digits, count).ec != std::errc())
    return {std::nullopt, badBlockSize(text)};
  std::string_view unit = text.substr(digits);
  SizeUnit out{SizeUnit::Kind::kBlocks, count, ""};
  if (!unit.empty()) {
    // k, m, g, t and p as their capitals; no e, which would read as a number's exponent.
    const char letter = unit[0] == 'e' ? 'e' : cp437::asciiUpper(unit[0]);
    const auto* found = std::find_if(std::begin(kBlockUnits), std::end(kBlockUnits),
                                     [&](const BlockUnit& u) { return u.letter == letter; });
    const std::string_view rest = unit.substr(1);
    if (found == std::end(kBlockUnits) || (rest != "" && rest != "B" && rest != "iB"))
      return {std::nullopt, badBlockSize(text)};
    const unsigned base = rest == "B" ? 1000 : 1024;
    Wide bytes = count;
    for (int i = 0; i < found->power; ++i)
      bytes *= base;
    if (bytes > UINT64_MAX) return {std::nullopt, badBlockSize(text)};
    out.blockBytes = uint64_t(bytes);
    if (digits == 0)
      out.suffix = base == 1000 ? (letter == 'K' ? "kB" : std::string(1, letter) + "B")
                                : std::string(1, letter) + (rest == "iB" ? "iB" : "");
  }
  if (out.blockBytes == 0) return {std::nullopt, badBlockSize(text)};
  return {out, ""};
}

std::string sizeIn(uint64_t bytes, const SizeUnit& unit) {
  switch (unit.kind) {
    case SizeUnit::Kind::kHuman:
      return scaled(bytes, 1024);
    case SizeUnit::Kind::kHumanSi:
      return scaled(bytes, 1000);
    case SizeUnit::Kind::kBlocks:
      break;
  }
  const auto blocks = uint64_t((Wide(bytes) + unit.blockBytes - 1) / unit.blockBytes);
  return std::to_string(blocks) + unit.suffix;
}

std::string blocksHeading(const SizeUnit& unit, bool portable) {
  if (portable) return std::to_string(unit.blockBytes) + "-blocks";
  if (!unit.suffix.empty()) return "1" + unit.suffix + "-blocks";
  // In the base that writes the block more exactly: 1024 as 1K, 1000 as 1kB, 1500 as 1.5kB.
  uint64_t by1000 = unit.blockBytes, by1024 = unit.blockBytes;
  bool even1000 = false, even1024 = false;
  do {
    even1000 = by1000 % 1000 == 0;
    even1024 = by1024 % 1024 == 0;
    by1000 /= 1000;
    by1024 /= 1024;
  } while (even1000 && even1024);
  std::string text =
      even1024 && !even1000 ? scaled(unit.blockBytes, 1024) : scaled(unit.blockBytes, 1000) + "B";
  if (const size_t point = text.find(".0"); point != std::string::npos) text.erase(point, 2);
  return text + "-blocks";
}

namespace {

// Figures a drive that did not answer has none of.
std::string ifReady(const ListedDrive& d, const SizeUnit& unit,
                    std::string (*figure)(const CatalogFigures&, const SizeUnit&)) {
  return d.figures.state == State::kReady ? figure(d.figures, unit) : "-";
}

// df's inode figures: the counts as they are (in powers with -h or -H), IUse% = used / (used +
// free) rounded up; "-" where the file system counts no inodes (df writes 0 there).
std::string countOrDash(std::optional<uint64_t> count, const SizeUnit& unit) {
  if (!count) return "-";
  return unit.human() ? sizeIn(*count, unit) : std::to_string(*count);
}
std::string inodeUseText(const CatalogFigures& f, const SizeUnit&) {
  const std::optional<uint64_t> percent = inodeUsePercent(f);
  return percent ? std::to_string(*percent) + "%" : "-";
}

// The sets of columns a column is in: the usual table, that of --inodes, or only by name.
enum ColumnSet : uint8_t { kByName = 0, kUsual = 1, kInodes = 2, kBoth = kUsual | kInodes };

// The table's columns. A new column is one entry here: its name (and df's, where df has it and
// calls it otherwise; no name: the reasons' column of --all, which no --output names), its
// heading, whether it is a figure (aligned right, summed by --total, never shortened) or a text
// that may be shortened for a terminal, its sets, and its cell in the unit of the sizes.
struct Column {
  std::string_view name;
  std::string_view dfName;
  std::string_view heading;
  bool figure;
  bool shortens;
  uint8_t sets;
  std::string (*cell)(const ListedDrive&, const SizeUnit&);
};
constexpr std::array<Column, 14> kColumns = {{
    {"letter", "", "Drive", false, false, kBoth,
     [](const ListedDrive& d, const SizeUnit&) {
       return d.drive.letter != 0 ? std::string(1, d.drive.letter) + ":" : std::string("-");
     }},
    {"directory", "target", "Directory", false, true, kBoth,
     [](const ListedDrive& d, const SizeUnit&) { return orDash(d.drive.directory); }},
    {"type", "fstype", "Type", false, false, kBoth,
     [](const ListedDrive& d, const SizeUnit&) { return orDash(d.drive.type); }},
    {"label", "", "Label", false, true, kBoth,
     [](const ListedDrive& d, const SizeUnit&) { return orDash(d.figures.label.value_or("")); }},
    // df's Filesystem. In the usual tables it comes last (see usualColumns).
    {"source", "", "Source", false, true, kBoth,
     [](const ListedDrive& d, const SizeUnit&) { return orDash(d.drive.source); }},
    {"size", "", "Size", true, false, kUsual,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return sizeIn(f.totalBytes, unit);
       });
     }},
    {"used", "", "Used", true, false, kUsual,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return sizeIn(usedBytes(f), unit);
       });
     }},
    {"avail", "", "Avail", true, false, kUsual,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return sizeIn(f.freeBytes, unit);
       });
     }},
    {"use%", "pcent", "Use%", true, false, kUsual,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit&) { return usePercent(f); });
     }},
    {"inodes", "itotal", "Inodes", true, false, kInodes,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return countOrDash(f.files, unit);
       });
     }},
    {"iused", "", "IUsed", true, false, kInodes,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return countOrDash(usedInodes(f), unit);
       });
     }},
    {"ifree", "iavail", "IFree", true, false, kInodes,
     [](const ListedDrive& d, const SizeUnit& u) {
       return ifReady(d, u, [](const CatalogFigures& f, const SizeUnit& unit) {
         return countOrDash(f.freeFiles, unit);
       });
     }},
    {"iuse%", "ipcent", "IUse%", true, false, kInodes,
     [](const ListedDrive& d, const SizeUnit& u) { return ifReady(d, u, inodeUseText); }},
    {"", "", "Left out", false, false, kByName,
     [](const ListedDrive& d, const SizeUnit&) { return escapeControls(d.drive.leftOut); }},
}};
constexpr size_t kReasonColumn = kColumns.size() - 1;
static_assert(kColumns[kReasonColumn].name.empty() && kColumns[kReasonColumn - 1].name == "iuse%");

size_t columnNamed(std::string_view name) {
  for (size_t i = 0; i < kColumns.size(); ++i)
    if (kColumns[i].name == name) return i;
  return kColumns.size();
}

// A column's heading: its own, or df's where the sizes are in blocks (1K-blocks, and Available
// in the usual columns) or the layout is df -P's (Filesystem, Capacity, Mounted on).
std::string headingOf(size_t column, const TableOptions& options) {
  const std::string_view name = kColumns[column].name;
  const bool blocks = !options.unit.human();
  if (options.portable) {
    if (name == "source") return "Filesystem";
    if (name == "directory") return "Mounted on";
    if (name == "use%" && blocks) return "Capacity";
  }
  if (name == "size" && blocks) return blocksHeading(options.unit, options.portable);
  // df writes Avail in --output's headings whatever the unit.
  if (name == "avail" && blocks && options.columns.empty()) return "Available";
  return std::string(kColumns[column].heading);
}

std::string remarkOf(const CatalogFigures& f) {
  switch (f.state) {
    case State::kReady:
    case State::kNotAsked:
      return "";
    case State::kNotReady:
      return "not ready (DOS error " + std::to_string(f.dosError) + ")";
    case State::kInvalid:
      break;
  }
  return "no such directory";
}

// The sums of the drives that answered, each file system once: by its device, which tells two
// mounts or two directories of one file system; where none is known by its directory, and a
// simulated drive, which has neither, by its letter.
ListedDrive totalOf(const std::vector<ListedDrive>& drives) {
  ListedDrive total;
  total.figures.state = State::kReady;
  std::set<uint64_t> devices;
  std::set<std::string> others;
  for (const ListedDrive& d : drives) {
    if (d.figures.state != State::kReady) continue;
    const std::string& dir = d.drive.directory;
    const bool fresh =
        d.drive.device != 0
            ? devices.insert(d.drive.device).second
            : others.insert(dir.empty() ? std::string(1, d.drive.letter) : dir).second;
    if (!fresh) continue;
    CatalogFigures& t = total.figures;
    const CatalogFigures& f = d.figures;
    t.totalBytes += f.totalBytes;
    t.freeBytes += f.freeBytes;
    t.rootFreeBytes += f.rootFreeBytes;
    if (f.files && f.freeFiles) {
      t.files = t.files.value_or(0) + *f.files;
      t.freeFiles = t.freeFiles.value_or(0) + *f.freeFiles;
    }
  }
  return total;
}

// The text in at most room columns: its start and its end around "…" ("..." in ASCII) when it
// is longer.
std::string shortenedInTheMiddle(const std::string& text, size_t room) {
  const std::string mark(ellipsis());
  if (width(text) <= room || room < width(mark)) return text;
  std::vector<size_t> starts;  // where each code point begins
  for (size_t i = 0; i < text.size(); i += utf8::decode(text.substr(i)).length)
    starts.push_back(i);
  const size_t head = (room - width(mark)) / 2;
  const size_t tail = room - width(mark) - head;
  return text.substr(0, starts[head]) + mark +
         (tail == 0 ? std::string() : text.substr(starts[starts.size() - tail]));
}

// The columns a table shows: those named, or the usual ones (the texts, the sizes or the inode
// counts, then the source), or df -P's; and the reasons of --all last.
std::vector<size_t> shownColumns(const TableOptions& options) {
  std::vector<size_t> shown = options.columns;
  const uint8_t set = options.inodes ? kInodes : kUsual;
  if (options.portable) {
    shown = {columnNamed("source")};
    if (options.typeColumn) shown.push_back(columnNamed("type"));
    for (size_t i = 0; i < kColumns.size(); ++i)
      if (kColumns[i].figure && (kColumns[i].sets & set)) shown.push_back(i);
    shown.push_back(columnNamed("directory"));
    return shown;
  }
  if (shown.empty()) {
    for (size_t i = 0; i < kColumns.size(); ++i)
      if ((kColumns[i].sets & set) && kColumns[i].name != "source") shown.push_back(i);
    shown.push_back(columnNamed("source"));
  }
  if (options.reasons) shown.push_back(kReasonColumn);
  return shown;
}

}  // namespace

std::optional<size_t> listColumnNamed(std::string_view name) {
  for (size_t i = 0; i < listColumnCount(); ++i)
    if (name == kColumns[i].name || (!kColumns[i].dfName.empty() && name == kColumns[i].dfName))
      return i;
  return std::nullopt;
}

size_t listColumnCount() {
  return kReasonColumn;
}

std::string listColumnNames() {
  std::string out;
  for (const Column& column : kColumns) {
    if (column.name.empty()) continue;
    if (!out.empty()) out += ", ";
    out += column.name;
    if (!column.dfName.empty()) out += " (" + std::string(column.dfName) + ")";
  }
  return out;
}

std::string listTable(const std::vector<ListedDrive>& drives, const TableOptions& options) {
  const std::vector<size_t> shown = shownColumns(options);
  // df -P's sizes are 1024-blocks unless a unit was given.
  SizeUnit unit = options.unit;
  if (options.portable && !options.unitGiven) unit = SizeUnit{SizeUnit::Kind::kBlocks};
  TableOptions headed = options;
  headed.unit = unit;
  using Row = std::vector<std::string>;
  // Every list sized once: over many mounts, lists grown by doubling leave their old copies
  // among the rows and raise the peak.
  std::vector<Row> rows(1);
  std::vector<std::string> remarks{""};
  rows.reserve(drives.size() + 2);
  remarks.reserve(drives.size() + 2);
  rows[0].reserve(shown.size());
  for (const size_t c : shown)
    rows[0].push_back(headingOf(c, headed));
  // Inode counts are exact unless -h or -H was given.
  const SizeUnit counts =
      options.unitGiven && unit.human() ? unit : SizeUnit{SizeUnit::Kind::kBlocks, 1};
  const auto addRow = [&](const ListedDrive& d) {
    Row row;
    row.reserve(shown.size());
    for (const size_t c : shown)
      row.push_back(kColumns[c].cell(d, kColumns[c].sets == kInodes ? counts : unit));
    rows.push_back(std::move(row));
    remarks.push_back(options.portable ? "" : remarkOf(d.figures));
  };
  for (const ListedDrive& d : drives)
    addRow(d);
  if (options.total) {
    addRow(totalOf(drives));
    // "total" in the first text column, as df writes it.
    for (size_t i = 0; i < shown.size(); ++i) {
      if (kColumns[shown[i]].figure) continue;
      rows.back()[i] = "total";
      break;
    }
  }

  std::vector<size_t> widths(shown.size(), 0);
  for (const Row& row : rows)
    for (size_t i = 0; i < shown.size(); ++i)
      widths[i] = std::max(widths[i], width(row[i]));
  if (options.width > 0 && !options.portable) {
    size_t longest = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t line = 0;
      for (size_t i = 0; i < shown.size(); ++i)
        line += widths[i] + (i > 0 ? 2 : 0);
      if (!remarks[r].empty()) line += 2 + width(remarks[r]);
      longest = std::max(longest, line);
    }
    // The widest text column that may shrink gives a column at a time, down to its heading;
    // on a terminal narrower still, its heading too, down to a character and "…".
    size_t excess = longest > options.width ? longest - options.width : 0;
    for (const bool belowHeadings : {false, true}) {
      for (; excess > 0; --excess) {
        size_t widest = shown.size();
        for (size_t i = 0; i < shown.size(); ++i) {
          const size_t floor = belowHeadings ? 2 : width(rows[0][i]);
          if (!kColumns[shown[i]].shortens || widths[i] <= floor) continue;
          if (widest == shown.size() || widths[i] > widths[widest]) widest = i;
        }
        if (widest == shown.size()) break;
        --widths[widest];
      }
    }
    for (Row& row : rows)
      for (size_t i = 0; i < shown.size(); ++i)
        row[i] = shortenedInTheMiddle(row[i], widths[i]);
  }

  size_t lineBytes = 2 * shown.size() + 16;  // the gaps, a remark's and the cells' own bytes
  for (const size_t w : widths)
    lineBytes += w;
  std::string out;
  out.reserve(rows.size() * lineBytes);
  // Each line written straight into the text, its padding as runs of blanks.
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t start = out.size();
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string& cell = rows[r][i];
      const size_t pad = widths[i] - width(cell);
      if (i > 0) out += "  ";
      if (kColumns[shown[i]].figure) {
        out.append(pad, ' ');
        out += cell;
      } else {
        out += cell;
        if (i + 1 < shown.size() || !remarks[r].empty()) out.append(pad, ' ');
      }
    }
    if (!remarks[r].empty()) {
      out += "  ";
      out += remarks[r];
    }
    // An empty last text cell.
    const size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos || end < start ? start : end + 1);
    out += '\n';
  }
  return out;
}

namespace {

// What a drive sorts by in a figure column; nullopt where it has none (not ready, no inodes).
std::optional<uint64_t> figureFor(std::string_view name, const ListedDrive& d) {
  const CatalogFigures& f = d.figures;
  if (f.state != State::kReady) return std::nullopt;
  if (name == "size") return f.totalBytes;
  if (name == "used") return usedBytes(f);
  if (name == "avail") return f.freeBytes;
  if (name == "use%") return dfUsePercent(f);
  if (name == "inodes") return f.files;
  if (name == "iused") return usedInodes(f);
  if (name == "ifree") return f.freeFiles;
  return inodeUsePercent(f);
}

// The same for a text column; nullopt where it has none.
std::optional<std::string> textFor(std::string_view name, const ListedDrive& d) {
  const std::string& text = name == "directory" ? d.drive.directory
                            : name == "type"    ? d.drive.type
                            : name == "source"  ? d.drive.source
                                                : d.figures.label.value_or("");
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

void sortDrives(std::vector<ListedDrive>& drives, size_t column) {
  const Column& key = kColumns[column];
  if (key.name == "letter" || key.name.empty()) return;
  // Missing values compare greater than every value: last.
  const auto before = [](const auto& a, const auto& b) { return a && (!b || *a < *b); };
  if (key.figure) {
    std::stable_sort(drives.begin(), drives.end(), [&](const ListedDrive& a, const ListedDrive& b) {
      return before(figureFor(key.name, a), figureFor(key.name, b));
    });
  } else {
    std::stable_sort(drives.begin(), drives.end(), [&](const ListedDrive& a, const ListedDrive& b) {
      return before(textFor(key.name, a), textFor(key.name, b));
    });
  }
}
}  // namespace spt
