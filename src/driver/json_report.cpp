// The JSON document of --json: the drives with their figures and the machine facts of the
// "Miscellaneous" panel. The percentage free is worked out as the report's bar chart works it
// out, the use % as df does; builds text a piece at a time, the caller writes it.
#include "driver/json_report.h"

#include <array>
#include <charconv>

#include "driver/texts.h"
#include "platform/cp437.h"
#include "platform/space_shares.h"
#include "platform/text.h"
#include "platform/utf8.h"

namespace spt {
namespace {

using State = CatalogFigures::State;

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
void appendJsonString(std::string& out, std::string_view text) {
  const auto escaped = [&](char32_t cp) {
    out += "\\u00";
    appendHex(out, uint8_t(cp), HexCase::kLower);
  };
  const auto plain = [](uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; };
  out += '"';
  for (size_t i = 0; i < text.size();) {
    // Printable ASCII, as nearly every name is, in one piece.
    size_t run = i;
    while (run < text.size() && plain(uint8_t(text[run])))
      ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i == text.size()) break;
    const auto b = uint8_t(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
      ++i;
    } else if (b < 0x80) {
      escaped(b);
      ++i;
    } else {
      const utf8::Character c = utf8::decode(text.substr(i));
      if (!c.valid) {
        for (size_t k = 0; k < c.length; ++k)
          out += "\\ufffd";  // one for each byte, as --json documents it
      } else if (c.codePoint <= 0x9F) {
        escaped(c.codePoint);
      } else {
        out.append(text.substr(i, c.length));
      }
      i += c.length;
    }
  }
  out += '"';
}

std::string jsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  appendJsonString(out, text);
  return out;
}

std::string stateName(State state) {
  switch (state) {
    case State::kReady:
      return "ready";
    case State::kNotReady:
      return "not-ready";
    case State::kInvalid:
      return "invalid";
    case State::kNotAsked:
      return "not-asked";
  }
  return "invalid";
}

// The bytes as lower-case hexadecimal, two digits a byte.
std::string hexBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const char c : text)
    appendHex(out, uint8_t(c), HexCase::kLower);
  return out;
}

// ", "key": the name, or null for none; a name that is no valid UTF-8 also gets "key_bytes",
// its exact bytes, since the string has U+FFFD where they were. Appended to out.
void appendJsonName(std::string& out, std::string_view key, const std::string* name) {
  out += "\"";
  out += key;
  out += "\": ";
  if (name == nullptr) {
    out += "null";
    return;
  }
  appendJsonString(out, *name);
  if (!utf8::valid(*name)) {
    out += ", \"";
    out += key;
    out += "_bytes\": \"";
    out += hexBytes(*name);
    out += '"';
  }
}

std::string jsonName(std::string_view key, const std::optional<std::string>& name) {
  std::string out;
  appendJsonName(out, key, name ? &*name : nullptr);
  return out;
}

std::string displayName(SystemFacts::Display display) {
  using Display = SystemFacts::Display;
  switch (display) {
    case Display::kVga:
      return "vga";
    case Display::kEgaColour:
      return "ega-color";
    case Display::kEgaMono:
      return "ega-mono";
    case Display::kColour:
      return "color";
    case Display::kMono:
      break;
  }
  return "mono";
}

std::optional<std::string> named(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  return std::string(*name);
}

// The panel's facts as data, one "key": value a line.
std::string jsonFacts(const SystemFacts& f) {
  const auto number = [](std::optional<int> value) {
    return value ? std::to_string(*value) : std::string("null");
  };
  const auto string = [](const std::optional<std::string>& text) {
    return text ? jsonString(*text) : std::string("null");
  };
  const bool ega =
      f.display == SystemFacts::Display::kEgaColour || f.display == SystemFacts::Display::kEgaMono;
  const std::pair<std::string_view, std::string> items[] = {
      {"model_byte", number(f.modelByte)},
      {"model", string(named(modelNameOf(f.modelByte)))},
      {"processor_class", number(f.cpuClass)},
      {"processor", string(named(processorNameOf(f.cpuClass)))},
      {"processor_mhz", number(f.processorMHz)},
      {"bios_date", string(f.biosDate ? std::optional(cp437::toUtf8(*f.biosDate)) : std::nullopt)},
      {"mouse_buttons", number(f.mouseButtons)},
      {"memory_kib", number(f.memoryK)},
      {"game_ports", number(f.gamePort)},
      {"parallel_ports", number(f.parallelPorts)},
      {"serial_ports", number(f.serialPorts)},
      {"dos_major", number(f.dosMajor)},
      {"dos_minor", number(f.dosMinor)},
      {"display", jsonString(displayName(f.display))},
      {"ega_memory_kib", ega ? number(f.egaMemoryK) : "null"},
      {"verify", f.verify ? "true" : "false"},
      {"floppies", number(f.diskettes)},
  };
  std::string out;
  for (const auto& [key, value] : items)
    out += std::string(out.empty() ? "\n" : ",\n") + "    \"" + std::string(key) + "\": " + value;
  return out;
}

// A piece is handed on once it is this long: the whole document over many mounts would be
// a large block held to the end, a piece is reused for the next.
constexpr size_t kPieceBytes = 4096;

}  // namespace

std::string jsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                         const std::string& currentDirectory, const SystemFacts& facts) {
  std::string whole;
  writeJsonDocument(drives, currentDrive, currentDirectory, facts,
                    [&](std::string_view piece) { whole.append(piece); });
  return whole;
}

void writeJsonDocument(const std::vector<ListedDrive>& drives, char currentDrive,
                       const std::string& currentDirectory, const SystemFacts& facts,
                       const std::function<void(std::string_view)>& write) {
  // A piece and one drive's entry (about 500 bytes; a long name's grows it once).
  std::string out;
  out.reserve(kPieceBytes + 768);
  const auto handOn = [&] {
    write(out);
    out.clear();
  };
  out += "{\n  \"version\": " + jsonString(texts::kVersionNumber) + ",\n";
  out += "  \"current_drive\": " +
         (currentDrive != 0 ? jsonString(std::string(1, currentDrive)) : "null") + ",\n";
  out += "  " + jsonName("current_directory", currentDirectory) + ",\n";
  out += "  \"drives\": [";
  for (size_t i = 0; i < drives.size(); ++i) {
    const CatalogDrive& d = drives[i].drive;
    const CatalogFigures& f = drives[i].figures;
    const bool ready = f.state == State::kReady;
    out += i == 0 ? "\n" : ",\n";
    const auto field = [&](std::string_view key) {
      out += ", \"";
      out += key;
      out += "\": ";
    };
    const auto figure = [&](std::string_view key, std::optional<uint64_t> value) {
      field(key);
      out += value ? std::to_string(*value) : "null";
    };
    const auto name = [&](std::string_view key, const std::string* text) {
      out += ", ";
      appendJsonName(out, key, text);
    };
    const auto unlessEmpty = [](const std::string& text) { return text.empty() ? nullptr : &text; };
    out += "    {\"letter\": ";
    if (d.letter != 0)
      appendJsonString(out, std::string_view(&d.letter, 1));
    else
      out += "null";
    name("directory", unlessEmpty(d.directory));
    name("type", unlessEmpty(d.type));
    name("label", f.label ? &*f.label : nullptr);
    field("state");
    appendJsonString(out, stateName(f.state));
    field("dos_error");
    out += f.state == State::kNotReady ? std::to_string(f.dosError) : std::string("null");
    const auto readyFigure = [&](uint64_t value) {
      return ready ? std::optional<uint64_t>(value) : std::nullopt;
    };
    figure("total_bytes", readyFigure(f.totalBytes));
    figure("free_bytes", readyFigure(f.freeBytes));
    figure("root_free_bytes", readyFigure(f.rootFreeBytes));
    figure("cluster_bytes", readyFigure(f.clusterBytes));
    // The bar chart's %Free.
    field("percent_free");
    out += ready && f.totalBytes > 0
               ? shortestNumber(freeShare(double(f.freeBytes), double(f.totalBytes)).percent)
               : std::string("null");
    figure("use_percent", ready ? dfUsePercent(f) : std::nullopt);
    figure("used_bytes", readyFigure(usedBytes(f)));
    figure("inodes_total", ready ? f.files : std::nullopt);
    figure("inodes_free", ready ? f.freeFiles : std::nullopt);
    field("read_only");
    out += d.readOnly ? "true" : "false";
    name("source", unlessEmpty(d.source));
    field("options");
    if (!d.options) {
      out += "null";
    } else {
      out += '[';
      for (size_t k = 0; k < d.options->size(); ++k) {
        if (k > 0) out += ", ";
        appendJsonString(out, (*d.options)[k]);
      }
      out += ']';
    }
    field("left_out");
    if (d.leftOut.empty())
      out += "null";
    else
      appendJsonString(out, d.leftOut);
    out += "}";
    if (out.size() >= kPieceBytes) handOn();
  }
  out += drives.empty() ? "],\n" : "\n  ],\n";
  out += "  \"machine\": {";
  const std::vector<PanelText> texts = panelTexts(facts);
  for (size_t i = 0; i < texts.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += "    " + jsonString(texts[i].name) + ": " + jsonString(texts[i].text);
  }
  out += "\n  },\n  \"facts\": {" + jsonFacts(facts) + "\n  }\n}\n";
  handOn();
}

}  // namespace spt
