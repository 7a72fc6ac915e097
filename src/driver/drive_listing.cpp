// The drive table and the JSON document. The figures are the catalog's; the percentage free is
// worked out as the report's bar chart works it out, the use % as df does.
#include "driver/drive_listing.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "config/settings.h"
#include "console/text_console.h"
#include "driver/command_line.h"
#include "driver/texts.h"
#include "platform/bios_probes.h"
#include "platform/dos_services.h"
#include "platform/text.h"
#include "platform/video_memory.h"

namespace spt {
namespace {

using State = CatalogFigures::State;
__extension__ typedef unsigned __int128 Wide;  // byte counts times 100 or 10

// Columns on the screen of a UTF-8 text, counting code points.
size_t width(const std::string& text) {
  return size_t(
      std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string orDash(const std::string& text) {
  return text.empty() ? "-" : escapeControls(text);
}

// As df counts it: everything but what is free for root.
uint64_t usedBytes(const CatalogFigures& f) {
  return f.totalBytes > f.rootFreeBytes ? f.totalBytes - f.rootFreeBytes : 0;
}

// df's use %: used / (used + available), rounded up; used counts the blocks kept for root.
std::string usePercent(const CatalogFigures& f) {
  const uint64_t used = usedBytes(f);
  const Wide whole = Wide(used) + f.freeBytes;
  if (whole == 0) return "-";
  const auto percent = uint64_t((Wide(used) * 100 + whole - 1) / whole);
  return std::to_string(percent) + "%";
}

std::string shortestNumber(double value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), ec == std::errc() ? end : buffer.data());
  // Always a number JSON reads as one with a fraction, like the screen's 65.0.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A JSON string: UTF-8 kept; C0, DEL and C1 code points escaped, so that nothing in it acts on
// a terminal; bytes that are no UTF-8 made U+FFFD.
std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escaped = [](std::string& out, char32_t cp) {
    out += "\\u00";
    out += kHex[cp >> 4];
    out += kHex[cp & 15];
  };
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      escaped(out, b);
      ++i;
    } else if (b < 0x80) {
      out += char(b);
      ++i;
    } else {
      char32_t cp = 0;
      if (const size_t length = validUtf8Length(text.substr(i), cp); length == 0) {
        out += "\\ufffd";
        ++i;
      } else {
        if (cp <= 0x9F) {
          escaped(out, cp);
        } else {
          out.append(text.substr(i, length));
        }
        i += length;
      }
    }
  }
  return out + "\"";
}

std::string jsonStringOrNull(const std::string& text) {
  return text.empty() ? "null" : jsonString(text);
}

std::string stateName(State state) {
  switch (state) {
    case State::kReady:
      return "ready";
    case State::kNotReady:
      return "not-ready";
    case State::kInvalid:
      return "invalid";
  }
  return "invalid";
}

}  // namespace

std::vector<ListedDrive> listDrives(DriveCatalog& catalog, char onlyLetter) {
  std::vector<ListedDrive> out;
  for (const CatalogDrive& drive : catalog.drives()) {
    if (onlyLetter != 0 && drive.letter != onlyLetter) continue;
    out.push_back({drive, catalog.figures(drive)});
  }
  return out;
}

std::string humanSize(uint64_t bytes) {
  constexpr std::string_view kUnits = "KMGTPE";
  if (bytes < 1024) return std::to_string(bytes);
  Wide unit = 1024;
  size_t index = 0;
  while (index + 1 < kUnits.size() && bytes >= unit * 1024) {
    unit *= 1024;
    ++index;
  }
  if (bytes < unit * 10) {
    const auto tenths = uint64_t((Wide(bytes) * 10 + unit - 1) / unit);
    if (tenths < 100)
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + kUnits[index];
    return "10" + std::string(1, kUnits[index]);
  }
  uint64_t whole = uint64_t((bytes + unit - 1) / unit);
  if (whole >= 1024 && index + 1 < kUnits.size()) return "1.0" + std::string(1, kUnits[index + 1]);
  return std::to_string(whole) + kUnits[index];
}

std::string listTable(const std::vector<ListedDrive>& drives) {
  constexpr size_t kColumns = 8;
  using Row = std::array<std::string, kColumns>;
  // Text columns are aligned left, figures right.
  constexpr std::array<bool, kColumns> kRight = {false, false, false, false,
                                                 true,  true,  true,  true};
  std::vector<Row> rows{{"Drive", "Directory", "Type", "Label", "Size", "Used", "Avail", "Use%"}};
  std::vector<std::string> remarks{""};
  for (const ListedDrive& d : drives) {
    const CatalogFigures& f = d.figures;
    Row row{d.drive.letter != 0 ? std::string(1, d.drive.letter) + ":" : "-",
            orDash(d.drive.directory),
            orDash(d.drive.type),
            orDash(f.label.value_or("")),
            "-",
            "-",
            "-",
            "-"};
    std::string remark;
    if (f.state == State::kReady) {
      row[4] = humanSize(f.totalBytes);
      row[5] = humanSize(usedBytes(f));
      row[6] = humanSize(f.freeBytes);
      row[7] = usePercent(f);
    } else if (f.state == State::kNotReady) {
      remark = "not ready (DOS error " + std::to_string(f.dosError) + ")";
    } else {
      remark = "no such directory";
    }
    rows.push_back(row);
    remarks.push_back(remark);
  }
  std::array<size_t, kColumns> widths{};
  for (const Row& row : rows)
    for (size_t c = 0; c < kColumns; ++c)
      widths[c] = std::max(widths[c], width(row[c]));
  std::string out;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string line;
    for (size_t c = 0; c < kColumns; ++c) {
      const std::string pad(widths[c] - width(rows[r][c]), ' ');
      if (c > 0) line += "  ";
      line += kRight[c] ? pad + rows[r][c] : rows[r][c] + (c + 1 < kColumns ? pad : "");
    }
    if (!remarks[r].empty()) line += "  " + remarks[r];
    out += line + "\n";
  }
  return out;
}

SystemFacts panelFacts(Machine& machine, TickSource& ticks, FileSystem& files) {
  VideoMemory unseen;
  NoKeyboard keyboard;
  NoBell bell;
  TextConsole console(unseen, keyboard, bell, machine.videoMode() == 7);
  DosServices dos(machine, ticks, files);
  BiosProbes bios(machine);
  Settings settings;
  // Moved in rather than assigned from the literal: GCC 12 at -O3 warns falsely (-Wrestrict) on
  // that.
  settings.speedProbe = std::string("Y");
  settings.mouseProbe = std::string("Y");
  applyDefaults(settings);
  console.SETCOLORS(settings.textColor, settings.backgroundColor);
  return drawSystemPanel(console, unseen, dos, bios, settings);
}

std::string jsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                         const std::string& currentDirectory, const SystemFacts& facts) {
  std::string out = "{\n  \"version\": " + jsonString(texts::kVersionLine.substr(10)) + ",\n";
  out += "  \"current_drive\": " + jsonString(std::string(1, currentDrive)) + ",\n";
  out += "  \"current_directory\": " + jsonString(currentDirectory) + ",\n";
  out += "  \"drives\": [";
  for (size_t i = 0; i < drives.size(); ++i) {
    const CatalogDrive& d = drives[i].drive;
    const CatalogFigures& f = drives[i].figures;
    const bool ready = f.state == State::kReady;
    const auto number = [&](uint64_t value) { return ready ? std::to_string(value) : "null"; };
    out += i == 0 ? "\n" : ",\n";
    out += "    {\"letter\": " + (d.letter != 0 ? jsonString(std::string(1, d.letter)) : "null");
    out += ", \"directory\": " + jsonStringOrNull(d.directory);
    out += ", \"type\": " + jsonStringOrNull(d.type);
    out += ", \"label\": " + (f.label ? jsonString(*f.label) : "null");
    out += ", \"state\": " + jsonString(stateName(f.state));
    out += ", \"dos_error\": " +
           (f.state == State::kNotReady ? std::to_string(f.dosError) : std::string("null"));
    out += ", \"total_bytes\": " + number(f.totalBytes);
    out += ", \"free_bytes\": " + number(f.freeBytes);
    out += ", \"root_free_bytes\": " + number(f.rootFreeBytes);
    out += ", \"cluster_bytes\": " + number(f.clusterBytes);
    // As the bar chart: free / total, then times 100.
    const double fraction =
        ready && f.totalBytes > 0 ? double(f.freeBytes) / double(f.totalBytes) : 0.0;
    out += ", \"percent_free\": " +
           (ready && f.totalBytes > 0 ? shortestNumber(fraction * 100.0) : std::string("null"));
    out += "}";
  }
  out += drives.empty() ? "],\n" : "\n  ],\n";
  out += "  \"machine\": {";
  const std::vector<PanelText> texts = panelTexts(facts);
  for (size_t i = 0; i < texts.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += "    " + jsonString(texts[i].name) + ": " + jsonString(texts[i].text);
  }
  out += "\n  }\n}\n";
  return out;
}

}  // namespace spt
