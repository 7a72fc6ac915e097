// The check's limits, verdicts and line. Sizes are said as --list says them (df -h's units), the
// share as space_shares.h makes it (freePercent: 100 minus the Use% of df and --list).
#include "driver/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <limits>
#include <set>
#include <tuple>

#include "driver/df_table.h"
#include "platform/cp437.h"
#include "platform/extended_pattern.h"
#include "platform/remote_file_system.h"
#include "platform/space_shares.h"
#include "platform/text.h"
#include "platform/wide.h"

namespace spt::check {
namespace {

using State = CatalogFigures::State;

constexpr uint64_t kMostDecimals = 1'000'000;  // a share has at most six decimals

std::optional<uint64_t> digits(std::string_view text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ParsedLimit bad(std::string_view text, std::string_view why) {
  return {std::nullopt, "bad limit: " + escapeControls(text) + " (" + std::string(why) + ")"};
}

constexpr std::string_view kForms = "a share such as 10% or an amount free such as 500M or 5G";

// The unit letters in their order of power; K may be written k, as GNU coreutils read it.
constexpr std::string_view kUnitLetters = "KMGTPE";

ParsedLimit parseShare(std::string_view text) {
  const std::string_view number = text.substr(0, text.size() - 1);
  const size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  const std::optional<uint64_t> w = digits(whole);
  const std::optional<uint64_t> f =
      fraction.empty() ? std::optional<uint64_t>(0) : digits(fraction);
  if (!w || !f || (point != std::string_view::npos && fraction.empty())) return bad(text, kForms);
  uint64_t denominator = 1;
  for (size_t i = 0; i < fraction.size(); ++i) {
    if (denominator == kMostDecimals) return bad(text, "at most six decimals");
    denominator *= 10;
  }
  if (*w > 100 || (*w == 100 && *f != 0)) return bad(text, "a share is 0% to 100%");
  return {Limit{Limit::Kind::kShare, *w * denominator + *f, denominator, std::string(text)}, ""};
}

ParsedLimit parseAmount(std::string_view text, const Unit& bare) {
  size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9')
    ++end;
  const std::optional<uint64_t> count = digits(text.substr(0, end));
  if (!count) return bad(text, kForms);
  std::string_view unit = text.substr(end);
  uint64_t scale = bare.bytes;
  std::string said(text);
  if (unit.starts_with('.')) {
    // A bare number may have decimals, as check_disk reads one (-u GB -w 1.5): the bytes it
    // stands for rounded up, so that free below them is free below the number.
    const std::optional<uint64_t> fraction = digits(unit.substr(1));
    if (!fraction) return bad(text, kForms);
    uint64_t denominator = 1;
    for (size_t i = 1; i < unit.size(); ++i) {
      if (denominator == kMostDecimals) return bad(text, "at most six decimals");
      denominator *= 10;
    }
    const Wide bytes =
        ((Wide(*count) * denominator + *fraction) * scale + denominator - 1) / denominator;
    if (bytes > std::numeric_limits<uint64_t>::max())
      return bad(text, "more than a drive can hold");
    if (!bare.name.empty()) said += bare.name == "B" ? " bytes" : bare.name;
    return {Limit{Limit::Kind::kBytes, uint64_t(bytes), 1, said}, ""};
  }
  if (unit.empty() && !bare.name.empty()) said += bare.name == "B" ? " bytes" : bare.name;
  if (!unit.empty()) {
    scale = 1;
    const char letter = unit[0] == 'k' ? 'K' : unit[0];
    const size_t power = kUnitLetters.find(letter);
    unit.remove_prefix(1);
    uint64_t base = 0;
    if (unit.empty() || unit == "iB") {
      base = 1024;
    } else if (unit == "B") {
      base = 1000;
    }
    if (power == std::string_view::npos || base == 0)
      return bad(text, "units are K, M, G, T, P, E, or KiB... for 1024, KB... for 1000");
    for (size_t i = 0; i <= power; ++i)
      scale *= base;
  }
  if (*count > std::numeric_limits<uint64_t>::max() / scale)
    return bad(text, "more than a drive can hold");
  return {Limit{Limit::Kind::kBytes, *count * scale, 1, said}, ""};
}

const char* statusWord(Status status) {
  static constexpr std::array<const char*, 4> kWords = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return kWords[size_t(status)];
}

uint64_t wholeOf(const CatalogFigures& f) {
  return usedBytes(f) + f.freeBytes;
}

// "C: /srv", "C:" for a drive of a simulated PC, "/mnt/x" for a file system without a letter.
std::string nameOf(const CatalogDrive& d) {
  std::string name = d.letter != 0 ? std::string(1, d.letter) + ":" : "";
  if (!d.directory.empty()) name += (name.empty() ? "" : " ") + lineName(d.directory);
  return name;
}

std::string freeText(const CatalogFigures& f) {
  std::string text = humanSize(f.freeBytes) + " free";
  if (const std::optional<uint64_t> share = freePercent(f))
    text += " (" + std::to_string(*share) + "%)";
  return text;
}

struct Verdict {
  Status status = kOk;
  std::string said;  // what the line says of a drive that crossed a limit
};

Verdict verdictOf(const Item& item) {
  const ListedDrive& d = *item.drive;
  const Limits& limits = *item.limits;
  const CatalogFigures& f = d.figures;
  if (item.notFound) return {kCritical, nameOf(d.drive) + " not found (no mount point)"};
  if (f.state == State::kNotReady) return {kCritical, nameOf(d.drive) + " not ready"};
  if (f.state == State::kInvalid) return {kCritical, nameOf(d.drive) + " no such directory"};
  const uint64_t whole = wholeOf(f);
  Verdict space;
  if (f.freeBytes < limits.critical.threshold(whole)) {
    space = {kCritical, lineName(limits.critical.text)};
  } else if (f.freeBytes < limits.warning.threshold(whole)) {
    space = {kWarning, lineName(limits.warning.text)};
  }
  Verdict inodes;
  if (inodeFreePercent(f)) {
    const uint64_t files = *f.files, free = *f.freeFiles;
    if (limits.inodeCritical && free < limits.inodeCritical->threshold(files)) {
      inodes = {kCritical, lineName(limits.inodeCritical->text)};
    } else if (limits.inodeWarning && free < limits.inodeWarning->threshold(files)) {
      inodes = {kWarning, lineName(limits.inodeWarning->text)};
    }
  }
  if (space.status == kOk && inodes.status == kOk) return {};
  std::string said = nameOf(d.drive);
  if (space.status != kOk) said += " " + freeText(f) + " below " + space.said;
  if (inodes.status != kOk)
    said += std::string(space.status != kOk ? "," : "") + " inodes " +
            std::to_string(*f.freeFiles) + " free (" + std::to_string(*inodeFreePercent(f)) +
            "%) below " + inodes.said;
  return {std::max(space.status, inodes.status), said};
}

void appendNumber(std::string& out, uint64_t value) {
  char digits[20];
  const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
  out.append(digits, end);
}

// A threshold as a range of the guidelines, "N:": alert below it.
void appendBelow(std::string& out, uint64_t threshold) {
  appendNumber(out, threshold);
  out += ':';
}

// A space limit's range for this file system; nothing for none.
void appendBelow(std::string& out, const Limit& limit, uint64_t whole) {
  if (limit.kind != Limit::Kind::kNone) appendBelow(out, limit.threshold(whole));
}

// Whether a name goes into the line as it is: printable ASCII with nothing to escape or quote.
bool plainName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '|' && c != '\'';
  });
}

// perfLabel without its closing quote, appended.
void appendOpenLabel(std::string& out, const CatalogDrive& d) {
  if (!d.directory.empty() && plainName(d.directory)) {
    out += '\'';
    out += d.directory;
    return;
  }
  const std::string label = perfLabel(d);
  out.append(label, 0, label.size() - 1);
}

void appendPerformanceData(std::string& out, const Item& item, bool inodeData) {
  const CatalogFigures& f = item.drive->figures;
  const Limits& limits = *item.limits;
  const size_t labelStart = out.size();
  appendOpenLabel(out, item.drive->drive);
  const size_t labelEnd = out.size();
  // "U": the value could not be had.
  if (f.state != State::kReady) {
    out += "'=U";
    return;
  }
  const uint64_t whole = wholeOf(f);
  out += "'=";
  appendNumber(out, f.freeBytes);
  out += "B;";
  appendBelow(out, limits.warning, whole);
  out += ';';
  appendBelow(out, limits.critical, whole);
  out += ";0;";
  appendNumber(out, f.totalBytes);
  if (inodeData && inodeFreePercent(f)) {
    // The label "MOUNT (inodes)", as check_disk names the figure, within the same quotes.
    out += ' ';
    out.append(out, labelStart, labelEnd - labelStart);
    out += " (inodes)'=";
    appendNumber(out, *f.freeFiles);
    out += ';';
    if (limits.inodeWarning) appendBelow(out, limits.inodeWarning->threshold(*f.files));
    out += ';';
    if (limits.inodeCritical) appendBelow(out, limits.inodeCritical->threshold(*f.files));
    out += ";0;";
    appendNumber(out, *f.files);
  }
}

// At least the bytes an item's performance data takes, to reserve the line once (a reservation
// larger than the line costs no memory that is not written).
size_t performanceSize(const Item& item, bool inodeData) {
  constexpr size_t kFigures = 4 * 20 + 12;  // four numbers and their separators
  const size_t label = 4 * item.drive->drive.directory.size() + 8;  // each byte escaped at most
  return (label + kFigures) * (inodeData ? 2 : 1) + 16;
}

// Which file system a drive is, to count each once: by its device, which tells two mounts or two
// directories of one file system; where none is known by its directory, and a drive of a
// simulated PC, which has neither, by its letter. A path named under -E that is no mount point
// is one of its own, by the path. The directory is the drive's, which outlives the key.
using Identity = std::tuple<bool, uint64_t, char, std::string_view>;

Identity identityOf(const CatalogDrive& d, bool notFound = false) {
  if (notFound) return {true, 0, 0, d.directory};
  if (d.device != 0) return {false, d.device, 0, {}};
  return d.directory.empty() ? Identity{false, 0, d.letter, {}}
                             : Identity{false, 0, 0, d.directory};
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/'))
    path.pop_back();
  return path;
}

}  // namespace

uint64_t Limit::threshold(uint64_t whole) const {
  if (kind == Kind::kNone) return 0;
  if (kind == Kind::kBytes) return numerator;
  // free < share x whole exactly when free < the share's bytes rounded up.
  const Wide over = Wide(denominator) * 100;
  return uint64_t((Wide(numerator) * whole + over - 1) / over);
}

ParsedLimit parseLimit(std::string_view text, const Unit& unit) {
  if (text.empty()) return bad(text, kForms);
  if (text.ends_with('%')) return parseShare(text);
  return parseAmount(text, unit);
}

ParsedLimit parseInodeLimit(std::string_view text) {
  if (text.empty() || text.ends_with('%')) {
    ParsedLimit parsed = parseShare(text.empty() ? std::string_view("%") : text);
    if (!parsed.limit) parsed.error = bad(text, "a share of the inodes such as 10%").error;
    return parsed;
  }
  // check_disk takes a bare number for the per cent.
  ParsedLimit parsed = parseShare(std::string(text) + "%");
  if (!parsed.limit) return bad(text, "a share of the inodes such as 10%");
  return parsed;
}

std::optional<Unit> unitNamed(std::string_view name) {
  // check_disk's names, every one a power of 1024, and how a limit in each is said back.
  struct Named {
    std::string_view name;
    int power;
    std::string_view said;
  };
  static constexpr Named kUnits[] = {
      {"bytes", 0, "B"}, {"kB", 1, "KiB"}, {"KiB", 1, "KiB"}, {"MB", 2, "MiB"},
      {"MiB", 2, "MiB"}, {"GB", 3, "GiB"}, {"GiB", 3, "GiB"}, {"TB", 4, "TiB"},
      {"TiB", 4, "TiB"}, {"PB", 5, "PiB"}, {"PiB", 5, "PiB"},
  };
  for (const Named& u : kUnits) {
    // check_disk takes "bytes" in any case (Bytes, BYTES), the other names as written.
    const bool anyCase = u.power == 0 && name.size() == u.name.size() &&
                         std::equal(name.begin(), name.end(), u.name.begin(),
                                    [](char a, char b) { return cp437::asciiLower(a) == b; });
    if (u.name != name && !anyCase) continue;
    uint64_t bytes = 1;
    for (int i = 0; i < u.power; ++i)
      bytes *= 1024;
    return Unit{bytes, std::string(u.said)};
  }
  return std::nullopt;
}

std::chrono::milliseconds questionTime(std::chrono::seconds timeout) {
  const std::chrono::milliseconds whole = timeout;
  return whole - std::min(whole / 10, std::chrono::milliseconds(250));
}

bool checkedByDefault(const ListedDrive& d) {
  if (d.figures.state != State::kReady) return true;
  return !d.drive.readOnly && d.figures.totalBytes != 0;
}

std::string lineName(std::string_view name) {
  std::string out;
  for (const char c : escapeControls(name)) {
    if (c == '|') {
      out += "\\x7C";
    } else {
      out += c;
    }
  }
  return out;
}

std::string unknownLine(std::string_view why) {
  std::string out = "SPT DISK UNKNOWN - ";
  for (const char c : escapeControls(why, Backslash::kKept))
    out += c == '|' ? std::string("\\x7C") : std::string(1, c);
  return out;
}

std::string perfLabel(const CatalogDrive& d) {
  const std::string name =
      d.directory.empty() ? std::string(1, d.letter) + ":" : lineName(d.directory);
  std::string out = "'";
  for (const char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

bool countsNoSpace(const ListedDrive& d) {
  return d.figures.state == State::kReady && d.figures.totalBytes == 0 &&
         !d.drive.directory.empty();
}

bool Request::selects() const {
  return std::any_of(steps.begin(), steps.end(),
                     [](const Step& s) { return s.kind != Step::Kind::kIgnore; });
}

Plan planCheck(const Request& request, const std::vector<ListedDrive>& named,
               std::vector<ListedDrive> defaultSet) {
  Plan plan;
  // The default set stays where it is: the items point into it.
  plan.defaults = std::move(defaultSet);
  const auto admitted = [&](const CatalogDrive& d) {
    if (request.localOnly && isRemoteFileSystem(d.type, d.source)) return false;
    return true;
  };
  // The default set: each file system once, by the mount point the catalog keeps for it.
  // -x leaves out the file system, by whichever of its directories or its device it is named.
  const auto excluded = [&](const CatalogDrive& d) {
    return std::any_of(request.excluded.begin(), request.excluded.end(), [&](const std::string& x) {
      return x == d.directory || (!d.source.empty() && x == d.source);
    });
  };
  std::set<Identity> pooled;
  if (!request.excluded.empty())
    for (const ListedDrive& d : plan.defaults)
      if (excluded(d.drive)) pooled.insert(identityOf(d.drive));
  std::vector<const ListedDrive*> pool;
  pool.reserve(plan.defaults.size());
  for (const ListedDrive& d : plan.defaults) {
    if (!checkedByDefault(d) || !admitted(d.drive)) continue;
    if (pooled.insert(identityOf(d.drive)).second) pool.push_back(&d);
  }
  pooled.clear();
  // One place for each path that may be no mount point, so that none moves once pointed to.
  plan.missing.reserve(size_t(std::count_if(request.steps.begin(), request.steps.end(),
                                            [](const Step& s) { return s.exact; })));
  std::set<Identity> chosen;
  plan.items.reserve(named.size() + pool.size());
  const auto add = [&](const ListedDrive& d, const Limits& limits, bool notFound) {
    if (!chosen.insert(identityOf(d.drive, notFound)).second) return;
    plan.items.push_back({&d, &limits, notFound});
  };
  size_t path = 0;
  bool selectedBefore = false;
  for (const Step& step : request.steps) {
    if (step.kind != Step::Kind::kIgnore) selectedBefore = true;
    if (step.kind == Step::Kind::kPath) {
      if (path >= named.size()) break;
      const ListedDrive& d = named[path++];
      // -x holds for a named path too, as in check_disk: by its file system's mount point or
      // device.
      if (!admitted(d.drive) || excluded(d.drive)) continue;
      // Exactly a mount point, or the device a file system is mounted from.
      const bool notFound = step.exact && d.figures.state == State::kReady &&
                            withoutTrailingSlashes(step.text) != d.drive.directory &&
                            (d.drive.source.empty() || step.text != d.drive.source);
      if (notFound) {
        ListedDrive& missing = plan.missing.emplace_back();
        missing.drive.directory = step.text;
        add(missing, step.limits, true);
      } else {
        add(d, step.limits, false);
      }
      continue;
    }
    ExtendedPattern::Compiled compiled = ExtendedPattern::compile(step.text, step.ignoreCase);
    if (!compiled.pattern) {
      plan.error =
          "bad regular expression: " + escapeControls(step.text) + " (" + compiled.error + ")";
      return plan;
    }
    const auto matches = [&](const CatalogDrive& d) {
      return compiled.pattern->matches(d.directory) ||
             (!d.source.empty() && compiled.pattern->matches(d.source));
    };
    if (step.kind == Step::Kind::kIgnore) {
      if (!selectedBefore) {
        plan.error = "-i and -I need a selection before them (-p, -r, -R or -A)";
        return plan;
      }
      std::erase_if(plan.items, [&](const Item& item) {
        if (!matches(item.drive->drive)) return false;
        chosen.erase(identityOf(item.drive->drive, item.notFound));
        return true;
      });
      continue;
    }
    bool any = false;
    for (const ListedDrive* d : pool) {
      if (!matches(d->drive)) continue;
      any = true;
      add(*d, step.limits, false);
    }
    if (!any) {
      plan.error = "the regular expression matches no file system: " + escapeControls(step.text);
      return plan;
    }
  }
  if (request.remaining)
    for (const ListedDrive* d : pool)
      add(*d, *request.remaining, false);
  return plan;
}

Result checkDrives(const std::vector<ListedDrive>& drives, const Limits& limits) {
  if (drives.empty()) return {kUnknown, unknownLine("no drive to check")};
  std::vector<Item> items;
  items.reserve(drives.size());
  for (const ListedDrive& d : drives)
    items.push_back({&d, &limits, false});
  return checkItems(items, Request{});
}

Result checkItems(const std::vector<Item>& items, const Request& request) {
  if (items.empty()) return {kUnknown, unknownLine("no drive to check")};
  // Only the drives that crossed a limit are said: the others' verdicts are not kept.
  std::vector<Verdict> verdicts;
  Status worst = kOk;
  for (const Item& item : items) {
    Verdict verdict = verdictOf(item);
    worst = std::max(worst, verdict.status);
    if (verdict.status != kOk) verdicts.push_back(std::move(verdict));
  }
  std::string summary;
  const std::string count = std::to_string(items.size()) + " drives";
  if (worst == kOk && request.errorsOnly) {
    summary = items.size() > 1 ? count + " checked" : "1 drive checked";
  } else if (worst == kOk) {
    // The drive with the least share free stands for the rest.
    const ListedDrive* least = nullptr;
    for (const Item& item : items) {
      const ListedDrive& d = *item.drive;
      const std::optional<uint64_t> share = freePercent(d.figures);
      if (share && (least == nullptr || Wide(d.figures.freeBytes) * wholeOf(least->figures) <
                                            Wide(least->figures.freeBytes) * wholeOf(d.figures)))
        least = &d;
    }
    if (items.size() > 1) summary = count + (least ? ", the least free " : "");
    if (least != nullptr) summary += nameOf(least->drive) + " " + freeText(least->figures);
  } else {
    for (const Status level : {kCritical, kWarning}) {
      for (const Verdict& v : verdicts) {
        if (v.status != level) continue;
        if (!summary.empty()) summary += ", ";
        summary += v.said;
      }
    }
    // How many were checked, so that a problem of one is not read as the only drive there.
    if (items.size() > 1) summary += "; " + count + " checked";
  }
  // One reservation for the whole line, and its line end, which the caller adds.
  size_t size = summary.size() + 32;
  for (const Item& item : items)
    size += performanceSize(item, request.inodeData);
  std::string line;
  line.reserve(size);
  line += "SPT DISK ";
  line += statusWord(worst);
  line += " - ";
  line += summary;
  line += " |";
  for (const Item& item : items) {
    // -e: the performance data stays whole, as a grapher wants every series. A path that is no
    // mount point has no series.
    if (item.notFound) continue;
    line += ' ';
    appendPerformanceData(line, item, request.inodeData);
  }
  return {worst, std::move(line)};
}

}  // namespace spt::check
