// Fuzzes the control file reader over any bytes: a RunTimeError is a fair answer, a crash, a
// hang or undefined behaviour is not. The streamed reader must agree with a plain reading of the
// whole text, and read nothing after an EN item or a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/control_file.h"
#include "console/number_format.h"
#include "fuzz_support.h"
#include "platform/run_time_error.h"
#include "support/doubles/test_doubles.h"

namespace spt {
namespace {

constexpr std::string_view kPath = "SPACETAB.CTL";

// Counts the bytes the reader takes from the file it opens.
class CountingSource : public ByteSource {
 public:
  CountingSource(std::unique_ptr<ByteSource> inner, size_t& read)
      : inner_(std::move(inner)), read_(read) {}
  int next() override {
    const int c = inner_->next();
    if (c >= 0) ++read_;
    return c;
  }

 private:
  std::unique_ptr<ByteSource> inner_;
  size_t& read_;
};

class CountingFiles : public FileSystem {
 public:
  explicit CountingFiles(sim::MemoryFiles& inner) : inner_(inner) {}
  bool canOpenForReading(std::string_view name) override { return inner_.canOpenForReading(name); }
  std::unique_ptr<ByteSource> openForReading(std::string_view name) override {
    std::unique_ptr<ByteSource> file = inner_.openForReading(name);
    if (!file) return nullptr;
    return std::make_unique<CountingSource>(std::move(file), read);
  }
  size_t read = 0;

 private:
  sim::MemoryFiles& inner_;
};

// One item of the plain reading: its whole text, the bytes taken up to its end, and whether it
// ran out of text (so the reader had to look past the last byte to see it end).
struct PlainItem {
  std::string text;
  size_t end;
  bool ranOut;
};

// The items of the text, read all at once by the rules the streamed reader keeps: a Ctrl-Z
// ends the text; blanks, tabs and NULs before an item are skipped; a quoted item runs to the
// next quote, after which blanks and one comma or line end go with it; any other item ends at a
// comma, a line feed or a carriage return (with a line feed after it), without trailing blanks;
// NULs inside an item are dropped.
std::vector<PlainItem> plainItems(std::string_view text) {
  std::vector<PlainItem> items;
  const size_t n = std::min(text.find('\x1a'), text.size());
  size_t pos = 0;
  enum { kNone, kAfterQuote, kAfterCr } pending = kNone;
  for (;;) {
    if (pending == kAfterQuote) {
      while (pos < n && text[pos] == ' ')
        ++pos;
      if (pos < n && (text[pos] == ',' || text[pos] == '\n')) {
        ++pos;
      } else if (pos < n && text[pos] == '\r') {
        ++pos;
        if (pos < n && text[pos] == '\n') ++pos;
      }
    } else if (pending == kAfterCr && pos < n && text[pos] == '\n') {
      ++pos;
    }
    pending = kNone;
    if (pos >= n) break;
    while (pos < n && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\0'))
      ++pos;
    std::string item;
    bool ranOut = true;
    if (pos < n && text[pos] == '"') {
      ++pos;
      while (pos < n) {
        const char c = text[pos++];
        if (c == '"') {
          ranOut = false;
          break;
        }
        if (c != '\0') item += c;
      }
      pending = kAfterQuote;
    } else {
      while (pos < n) {
        const char c = text[pos++];
        if (c == ',' || c == '\n' || c == '\r') {
          ranOut = false;
          if (c == '\r') pending = kAfterCr;
          break;
        }
        if (c != '\0') item += c;
      }
      while (!item.empty() && item.back() == ' ')
        item.pop_back();
    }
    items.push_back({std::move(item), pos, ranOut});
  }
  return items;
}

std::string lastOf(const std::string& item, int n) {
  const size_t count = std::min(item.size(), size_t(n));
  return fuzz::upperCased(std::string_view(item).substr(item.size() - count));
}

}  // namespace
}  // namespace spt

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace spt;
  const std::string text(reinterpret_cast<const char*>(data), size);

  sim::MemoryFiles memory;
  memory.add(std::string(kPath), text);
  CountingFiles files(memory);
  fuzz::Console screen;
  std::unique_ptr<ByteSource> file;
  Settings settings;
  ProgramState state;
  std::optional<int16_t> error;
  try {
    readControlFile(kPath, files, file, settings, state, screen.console);
  } catch (const RunTimeError& e) {
    error = e.errorCode;
  }
  fuzz::require(file != nullptr, "the opened file is not handed back");

  // What the whole text says when read plainly.
  const std::vector<PlainItem> items = plainItems(text);
  Settings expected;
  std::optional<size_t> endItem;
  for (size_t i = 0; i < items.size() && !endItem; ++i) {
    const std::string& item = items[i].text;
    const std::string key = fuzz::upperCased(std::string_view(item).substr(0, 2));
    if (key.starts_with(';')) continue;
    if (key == "EN") {
      endItem = i;
    } else if (const SettingKeyword* keyword = findSettingKeyword(key)) {
      if (keyword->number != nullptr) {
        expected.*(keyword->number) = ROUNDINT(PARSENUMBER(lastOf(item, keyword->digits)));
      } else {
        expected.*(keyword->text) = lastOf(item, 1);
      }
    }
  }

  // Bytes read: up to the end of the EN item, or all of them and the Ctrl-Z that ends them.
  const size_t ctrlZ = text.find('\x1a');
  const size_t dataEnd = std::min(ctrlZ, text.size());
  const size_t allRead = dataEnd + (ctrlZ != std::string::npos ? 1 : 0);
  const size_t expectedRead = endItem && !items[*endItem].ranOut ? items[*endItem].end : allRead;
  fuzz::require(files.read == expectedRead, "bytes read",
                std::to_string(files.read) + " != " + std::to_string(expectedRead));

  const bool rangeMissing =
      expected.firstDrive.empty() || expected.lastDrive.empty() || expected.excludedDrive.empty();
  if (rangeMissing) {
    fuzz::require(error == errc::kInvalidArgument, "a file without FI, LA or EX must raise 5");
    fuzz::require(state.driveCount == 0 && !state.multiDrive, "state changed after an error");
    return 0;
  }
  fuzz::require(!error, "unexpected RunTimeError", error ? std::to_string(*error) : "");

  // The six-drive limit moves LA only.
  const int first = uint8_t(expected.firstDrive[0]);
  int last = uint8_t(expected.lastDrive[0]);
  if (first + 5 < last) {
    last = first + 5;
    expected.lastDrive.assign(1, char(last));
  }
  for (const SettingKeyword& keyword : kSettingKeywords) {
    if (keyword.number != nullptr) {
      fuzz::require(settings.*(keyword.number) == expected.*(keyword.number), "number setting",
                    keyword.key);
    } else {
      fuzz::require(settings.*(keyword.text) == expected.*(keyword.text), "text setting",
                    keyword.key);
    }
  }
  const int excluded = uint8_t(expected.excludedDrive[0]);
  const int range = last - first + 1;
  const int count = excluded > 64 && excluded >= first && excluded <= last ? range - 1 : range;
  fuzz::require(state.driveCount == count, "driveCount");
  fuzz::require(state.multiDrive == (count > 1), "multiDrive");
  return 0;
}
