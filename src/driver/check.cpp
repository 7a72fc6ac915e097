// The check's limits, verdicts and line. Sizes are said as --list says them (df -h's units), the
// share in whole per cent rounded down, so that it is 100 minus the Use% of df and --list, and a
// drive shown at 4% is below a limit of 5%.
#include "driver/check.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "platform/text.h"

namespace spt::check {
namespace {

using State = CatalogFigures::State;
__extension__ typedef unsigned __int128 Wide;  // bytes times a per cent's numerator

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

ParsedLimit parseAmount(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9')
    ++end;
  const std::optional<uint64_t> count = digits(text.substr(0, end));
  if (!count) return bad(text, kForms);
  std::string_view unit = text.substr(end);
  uint64_t scale = 1;
  if (!unit.empty()) {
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
  return {Limit{Limit::Kind::kBytes, *count * scale, 1, std::string(text)}, ""};
}

const char* statusWord(Status status) {
  static constexpr std::array<const char*, 4> kWords = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  return kWords[size_t(status)];
}

uint64_t wholeOf(const CatalogFigures& f) {
  return usedBytes(f) + f.freeBytes;
}

// The free share in whole per cent, rounded down; nullopt for a drive of no size.
std::optional<uint64_t> shareOf(const CatalogFigures& f) {
  const uint64_t whole = wholeOf(f);
  if (whole == 0) return std::nullopt;
  return uint64_t(Wide(f.freeBytes) * 100 / whole);
}

// "C: /srv", "C:" for a drive of a simulated PC, "/mnt/x" for a file system without a letter.
std::string nameOf(const CatalogDrive& d) {
  std::string name = d.letter != 0 ? std::string(1, d.letter) + ":" : "";
  if (!d.directory.empty()) name += (name.empty() ? "" : " ") + lineName(d.directory);
  return name;
}

std::string freeText(const CatalogFigures& f) {
  std::string text = humanSize(f.freeBytes) + " free";
  if (const std::optional<uint64_t> share = shareOf(f))
    text += " (" + std::to_string(*share) + "%)";
  return text;
}

// A performance data label: always quoted, a quote doubled, so that blanks and "=" may stand in.
std::string perfLabel(const CatalogDrive& d) {
  const std::string name = d.letter != 0 ? std::string(1, d.letter) + ":" : lineName(d.directory);
  std::string out = "'";
  for (const char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

struct Verdict {
  Status status = kOk;
  std::string said;  // what the line says of a drive that crossed a limit
};

Verdict verdictOf(const ListedDrive& d, const Limits& limits) {
  const CatalogFigures& f = d.figures;
  if (f.state == State::kNotReady) return {kCritical, nameOf(d.drive) + " not ready"};
  if (f.state == State::kInvalid) return {kCritical, nameOf(d.drive) + " no such directory"};
  const uint64_t whole = wholeOf(f);
  const Limit* crossed = nullptr;
  Status status = kOk;
  if (f.freeBytes < limits.critical.threshold(whole)) {
    crossed = &limits.critical;
    status = kCritical;
  } else if (f.freeBytes < limits.warning.threshold(whole)) {
    crossed = &limits.warning;
    status = kWarning;
  }
  if (crossed == nullptr) return {};
  return {status, nameOf(d.drive) + " " + freeText(f) + " below " + lineName(crossed->text)};
}

std::string performanceData(const ListedDrive& d, const Limits& limits) {
  const CatalogFigures& f = d.figures;
  // "U": the value could not be had.
  if (f.state != State::kReady) return perfLabel(d.drive) + "=U";
  const uint64_t whole = wholeOf(f);
  return perfLabel(d.drive) + "=" + std::to_string(f.freeBytes) + "B;" +
         std::to_string(limits.warning.threshold(whole)) + ":;" +
         std::to_string(limits.critical.threshold(whole)) + ":;0;" + std::to_string(f.totalBytes);
}

}  // namespace

uint64_t Limit::threshold(uint64_t whole) const {
  if (kind == Kind::kBytes) return numerator;
  // free < share x whole exactly when free < the share's bytes rounded up.
  const Wide over = Wide(denominator) * 100;
  return uint64_t((Wide(numerator) * whole + over - 1) / over);
}

ParsedLimit parseLimit(std::string_view text) {
  if (text.empty()) return bad(text, kForms);
  if (text.ends_with('%')) return parseShare(text);
  return parseAmount(text);
}

std::chrono::milliseconds questionTime(std::chrono::seconds timeout) {
  const std::chrono::milliseconds whole = timeout;
  return whole - std::min(whole / 10, std::chrono::milliseconds(250));
}

bool checkedByDefault(const ListedDrive& d) {
  if (d.drive.letter == 0) return false;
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

Result checkDrives(const std::vector<ListedDrive>& drives, const Limits& limits) {
  if (drives.empty()) return {kUnknown, unknownLine("no drive to check")};
  std::vector<Verdict> verdicts;
  Status worst = kOk;
  for (const ListedDrive& d : drives) {
    verdicts.push_back(verdictOf(d, limits));
    worst = std::max(worst, verdicts.back().status);
  }
  std::string summary;
  if (worst == kOk) {
    // The drive with the least share free stands for the rest.
    const ListedDrive* least = nullptr;
    for (const ListedDrive& d : drives) {
      const std::optional<uint64_t> share = shareOf(d.figures);
      if (share && (least == nullptr || Wide(d.figures.freeBytes) * wholeOf(least->figures) <
                                            Wide(least->figures.freeBytes) * wholeOf(d.figures)))
        least = &d;
    }
    if (drives.size() > 1)
      summary = std::to_string(drives.size()) + " drives" + (least ? ", the least free " : "");
    if (least != nullptr) summary += nameOf(least->drive) + " " + freeText(least->figures);
  } else {
    for (const Status level : {kCritical, kWarning}) {
      for (const Verdict& v : verdicts) {
        if (v.status != level) continue;
        if (!summary.empty()) summary += ", ";
        summary += v.said;
      }
    }
  }
  std::string line = std::string("SPT DISK ") + statusWord(worst) + " - " + summary + " |";
  for (const ListedDrive& d : drives)
    line += " " + performanceData(d, limits);
  return {worst, line};
}

}  // namespace spt::check
