// The hand-driven devices of the simulated PC.
#include "support/doubles/test_doubles.h"

#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace spt::sim {
namespace {

class StringSource : public ByteSource {
 public:
  explicit StringSource(const std::string& text) : text_(text) {}
  int next() override { return pos_ < text_.size() ? uint8_t(text_[pos_++]) : -1; }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

void ManualTicks::advance(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (handler_) handler_(1);
    now_ = (now_ + 1) % kTicksPerDay;
    ++elapsed_;
  }
}

void ScriptedKeyboard::addKey(std::string key, int afterPolls) {
  keys_.push_back({std::move(key), afterPolls});
}

void ScriptedKeyboard::typeLine(std::string_view text) {
  for (char c : text)
    addKey(std::string(1, c));
  addKey("\r");
}

std::string ScriptedKeyboard::pollKey() {
  const int poll = polls_++;
  if (keys_.empty() || keys_.front().afterPolls > poll) return "";
  std::string key = std::move(keys_.front().key);
  keys_.pop_front();
  return key;
}

bool ScriptedKeyboard::waitForKey() {
  if (keys_.empty()) return false;
  // A held-back key becomes due: the wait stands for the polls the user took to press it.
  if (keys_.front().afterPolls > polls_) polls_ = keys_.front().afterPolls;
  return true;
}

void MemoryFiles::add(std::string dosName, std::string contents) {
  files_[cp437::asciiUpper(dosName)] = std::move(contents);
}

void MemoryFiles::fail(std::string dosName, int16_t code) {
  failures_[cp437::asciiUpper(dosName)] = code;
}

const std::string* MemoryFiles::find(std::string_view dosName) {
  asked_.emplace_back(dosName);
  const std::string key = cp437::asciiUpper(dosName);
  if (auto f = failures_.find(key); f != failures_.end()) throw RunTimeError(f->second);
  auto it = files_.find(key);
  return it == files_.end() ? nullptr : &it->second;
}

bool MemoryFiles::canOpenForReading(std::string_view dosName) {
  return find(dosName) != nullptr;
}

std::unique_ptr<ByteSource> MemoryFiles::openForReading(std::string_view dosName) {
  const std::string* contents = find(dosName);
  if (contents == nullptr) return nullptr;
  return std::make_unique<StringSource>(*contents);
}

std::optional<std::string> MapEnvironment::get(std::string_view name) {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace spt::sim
