// DOS names against host names. sameDosName runs inside helper processes after fork: it must not
// allocate, lock or call anything that might.
#include "platform/host/drives/dos_names.h"

#include <array>
#include <cstdint>
#include <utility>

#include "platform/cp437.h"
#include "platform/drive_letters.h"
#include "platform/machine.h"
#include "platform/utf8.h"

namespace spt::host {
namespace {

// Lower-case letters of code page 437 whose upper-case forms are also there, with those forms.
// ü é ä å ç æ ö ñ -> Ü É Ä Å Ç Æ Ö Ñ.
constexpr std::array<std::pair<uint8_t, uint8_t>, 8> kAccentedUpper = {{
    {0x81, 0x9A},
    {0x82, 0x90},
    {0x84, 0x8E},
    {0x86, 0x8F},
    {0x87, 0x80},
    {0x91, 0x92},
    {0x94, 0x99},
    {0xA4, 0xA5},
}};

constexpr uint8_t upperOf(uint8_t code) {
  if (code < 0x80) return uint8_t(cp437::asciiUpper(char(code)));
  for (const auto& [lower, upper] : kAccentedUpper) {
    if (code == lower) return upper;
  }
  return code;
}

static_assert(upperOf('q') == 'Q');
static_assert(upperOf(0x94) == 0x99);  // ö -> Ö
static_assert(upperOf(0x99) == 0x99);

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

NameComponent hostComponent(std::string_view hostName) {
  return {std::string(hostName), cp437::fromUtf8(hostName)};
}

std::vector<NameComponent> componentsOf(std::string_view absolutePath) {
  std::vector<NameComponent> out;
  size_t pos = 0;
  while (pos < absolutePath.size()) {
    size_t slash = absolutePath.find('/', pos);
    if (slash == std::string_view::npos) slash = absolutePath.size();
    if (slash > pos) out.push_back(hostComponent(absolutePath.substr(pos, slash - pos)));
    pos = slash + 1;
  }
  return out;
}

}  // namespace

bool sameDosName(std::string_view dos, const char* hostName) noexcept {
  const std::string_view host(hostName);
  size_t i = 0, at = 0;
  while (at < host.size()) {
    if (i == dos.size()) return false;
    const utf8::Character c = utf8::decode(host.substr(at));
    at += c.length;
    const uint8_t code = cp437::fromUnicode(c.codePoint, '?');
    if (upperOf(code) != upperOf(uint8_t(dos[i]))) return false;
    ++i;
  }
  return i == dos.size();
}

std::optional<LookupPlan> planLookup(std::string_view name, const NameContext& context) {
  LookupPlan plan;
  bool explicitDrive = false;
  int drive = context.currentDrive;
  if (name.size() >= 2 && name[1] == ':') {
    drive = driveOfLetter(name[0]);
    if (drive == 0) return std::nullopt;
    explicitDrive = true;
    name.remove_prefix(2);
  }
  if (name.empty() || isSeparator(name.back())) return std::nullopt;
  const bool absolute = isSeparator(name.front());

  const bool fromCwd = !absolute && (!explicitDrive || drive == context.place.drive);
  if (!explicitDrive && name.front() == '/') {
    // A host path ("/home/me" in SPACETAB): from the host's root, whatever the drives are.
    plan.drive = locateWorkingDirectory(context.map, cp437::toUtf8(name)).drive;
    plan.root.assign(1, '/');
  } else if (fromCwd && context.place.drive != 0) {
    plan.drive = context.place.drive;
    plan.root = *context.map.directory(plan.drive);
    for (const std::string& part : context.place.below)
      plan.components.push_back(hostComponent(part));
  } else if (fromCwd && !explicitDrive) {
    // The cwd lies under no drive: relative names still start there.
    plan.drive = 0;
    if (context.cwd.empty() || context.cwd.front() != '/') {
      plan.root = ".";
    } else {
      plan.root = "/";
      plan.components = componentsOf(context.cwd);
    }
  } else {
    if (!context.map.has(drive)) return std::nullopt;
    plan.drive = drive;
    plan.root = *context.map.directory(drive);
  }

  size_t pos = 0;
  while (pos < name.size()) {
    size_t end = pos;
    while (end < name.size() && !isSeparator(name[end]))
      ++end;
    const std::string_view part = name.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!plan.components.empty()) plan.components.pop_back();
      continue;
    }
    plan.components.push_back({cp437::toUtf8(part), std::string(part)});
  }
  if (plan.components.empty()) return std::nullopt;
  return plan;
}

std::string labelInFindFirstForm(std::string_view hostLabel) {
  std::string label = cp437::fromUtf8(hostLabel);
  while (!label.empty() && label.back() == ' ')
    label.pop_back();
  if (label.size() > 11) label.resize(11);
  return findFirstName(std::move(label));
}

std::string decodeUdevName(std::string_view name) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
        hex(name[i + 3]) >= 0) {
      out += char(hex(name[i + 2]) * 16 + hex(name[i + 3]));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

}  // namespace spt::host
