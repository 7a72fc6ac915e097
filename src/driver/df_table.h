// --list: the drives as a table like df -h (df's units, columns, -P layout and sorting).
// Builds text; the caller writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/listing_selection.h"

namespace spt {

/// A size the way df -h writes it: powers of 1024, one decimal below 10, rounded up.
std::string humanSize(uint64_t bytes);

/// How --list writes sizes, as df's -h, -H (--si), -k and -B SIZE do.
struct SizeUnit {
  enum class Kind : uint8_t {
    kHuman,    ///< -h: powers of 1024 (4.0K, 252G), the default
    kHumanSi,  ///< -H, --si: powers of 1000 (4.1k, 271G)
    kBlocks,   ///< -k, -B SIZE: whole blocks, rounded up
  };
  Kind kind = Kind::kHuman;
  uint64_t blockBytes = 1024;  ///< kBlocks: the bytes of a block
  /// kBlocks: written after every figure, when SIZE was a unit alone (-B M: "5M", -B MB: "6MB").
  std::string suffix{};
  bool human() const { return kind != Kind::kBlocks; }
};

/// df's -B SIZE: a whole number of bytes with an optional unit, K, M, G, T, P, E (also k, m, g,
/// t, p; powers of 1024, or with iB: KiB...), or KB, MB... (powers of 1000); a unit alone is one
/// of it, written after every figure; "human-readable" and "si" are -h and -H. The error names
/// what is wrong.
struct ParsedBlockSize {
  std::optional<SizeUnit> unit;
  std::string error;
};
ParsedBlockSize parseBlockSize(std::string_view text);

/// A size in that unit: df -h's or df -H's form, or the blocks rounded up, with the suffix.
std::string sizeIn(uint64_t bytes, const SizeUnit& unit);

/// The heading of the size column in blocks, as df writes it: "1K-blocks", "1M-blocks",
/// "1kB-blocks", "1.5kB-blocks"; with df -P's layout the bytes of a block ("1024-blocks").
std::string blocksHeading(const SizeUnit& unit, bool portable);

/// The table's columns that --output names, in their order: each has a name, and df's name
/// where it differs. The index of the column of that name (ours or df's), nullopt for none.
std::optional<size_t> listColumnNamed(std::string_view name);
/// How many columns --output may name: their indexes run from 0.
size_t listColumnCount();
/// Every column's names, for --help and messages ("letter, directory (target), ...").
std::string listColumnNames();

struct TableOptions {
  /// The columns by index, in this order; empty: the usual ones (letter, directory, type,
  /// label, then the sizes, or with inodes the inode counts, as df -i).
  std::vector<size_t> columns;
  /// A last row of sums, each file system counted once (by its device).
  bool total = false;
  bool inodes = false;
  /// A last column of why a file system has no letter (--all).
  bool reasons = false;
  /// Not 0: the table is for a terminal of this many columns, and its text columns are
  /// shortened in the middle (with "…") so that no line runs past it; figures never are.
  size_t width = 0;
  /// How sizes are written (-h, -H, -k, -B); inode counts are exact unless -h or -H.
  SizeUnit unit{};
  /// -h, -H, -k or -B was given: with portable, sizes are 1024-blocks otherwise.
  bool unitGiven = false;
  /// df -P's layout: Filesystem, (Type with typeColumn), the figures, Mounted on; headings as
  /// df -P has them, one line per file system, never shortened, no remarks or reasons.
  bool portable = false;
  bool typeColumn = false;
};

/// The table: a header, then one line per drive, then the sums if asked.
std::string listTable(const std::vector<ListedDrive>& drives, const TableOptions& options = {});

/// The drives in the order of that column (listColumnNamed) and stably so, ascending: figures
/// by their values, texts by their bytes; drives without the figure or the name last. The
/// letter column keeps the catalog's order.
void sortDrives(std::vector<ListedDrive>& drives, size_t column);

}  // namespace spt
