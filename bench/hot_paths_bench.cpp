// Google Benchmark figures for the program's hot paths: console writes through PRINTITEMS, number
// formats (formatNumbers and PRINTFORMAT), and the display's frame diff on a screen like the
// report's. Times only; the bytes a frame costs are measured on the real program elsewhere.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/number_format.h"
#include "console/text_console.h"
#include "platform/host/terminal/ansi_writer.h"
#include "platform/video_memory.h"

namespace {

using spt::FormatNumber;
using spt::PrintItem;
using spt::Separator;
using spt::TextConsole;
using spt::VideoMemory;
using spt::host::AnsiWriter;
using spt::host::ColourMode;
using Screen = VideoMemory::Screen;
using Cursor = VideoMemory::Cursor;

struct NoKeys : spt::Keyboard {
  std::string pollKey() override { return ""; }
  bool waitForKey() override { return false; }
};
struct Silent : spt::Bell {
  void beep() override {}
};

// A console on its own video memory, as the program has one.
struct Console {
  VideoMemory video;
  NoKeys keys;
  Silent bell;
  TextConsole console{video, keys, bell, false};
};

// --- Console writes

void printItemsTableRow(benchmark::State& state) {
  Console c;
  c.console.SETCOLORS(15, 1);
  for (auto _ : state) {
    c.console.MOVECURSOR(8, 3);
    c.console.PRINTITEMS({{"\xBA  C: \xBA", Separator::kSemicolon},
                          {"No Volume   ", Separator::kSemicolon},
                          {int32_t(258020), Separator::kComma},
                          {"Free", Separator::kSemicolon}});
  }
  benchmark::DoNotOptimize(c.video.generation());
}
BENCHMARK(printItemsTableRow);

void printItemsScrolling(benchmark::State& state) {
  // Line ends on row 25 scroll rows 1..24: the slow path of a console write.
  Console c;
  c.console.MOVECURSOR(24, 1);
  for (auto _ : state)
    c.console.PRINTITEMS({"A line that ends and scrolls the screen"});
  benchmark::DoNotOptimize(c.video.generation());
}
BENCHMARK(printItemsScrolling);

void clearScreen(benchmark::State& state) {
  Console c;
  for (auto _ : state)
    c.console.CLEARSCREEN();
  benchmark::DoNotOptimize(c.video.generation());
}
BENCHMARK(clearScreen);

// --- Number formats, with the report's own fields

void formatNumbersField(benchmark::State& state, std::string_view format, double value) {
  for (auto _ : state) {
    std::string text = spt::formatNumbers(format, {FormatNumber(value)});
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK_CAPTURE(formatNumbersField, bytesFree, "#########,,", 80699384.0 * 1024);
BENCHMARK_CAPTURE(formatNumbersField, diskSize, "######, K\xBA", 258020.0);
BENCHMARK_CAPTURE(formatNumbersField, percentFree, "###.#", 30.5);
BENCHMARK_CAPTURE(formatNumbersField, overflow, "###.#", 1.234e15);  // "%" and the exponent form

void printFormatTableRow(benchmark::State& state) {
  Console c;
  for (auto _ : state) {
    c.console.MOVECURSOR(8, 8);
    spt::PRINTFORMAT(c.console, "######, K\xBA", {FormatNumber(258020.0)}, true);
    spt::PRINTFORMAT(c.console, "#########,,", {FormatNumber(82636169216.0)}, true);
    spt::PRINTFORMAT(c.console, "######,", {FormatNumber(78808.0)}, true);
  }
  benchmark::DoNotOptimize(c.video.generation());
}
BENCHMARK(printFormatTableRow);

// --- The frame diff

void put(Screen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (char ch : text) {
    if (column > VideoMemory::kColumns) break;
    screen[VideoMemory::indexOf(row, column++)] = {uint8_t(ch), attribute};
  }
}

// A screen like the program's: the blue background, a framed drive table, the cyan
// "Miscellaneous" window, bars, the legend and the banner.
Screen typicalScreen() {
  Screen screen;
  screen.fill({' ', 0x17});
  put(screen, 1, 62, "-= SPACETAB =-", 0x1F);
  put(screen, 3, 2, "Today is Tuesday, December 22, 2026", 0x17);
  put(screen, 3, 42, " 2:15:07pm", 0x17);
  for (int row = 4; row <= 9; ++row) {
    put(screen, row, 1, "\xBA", 0x1B);
    put(screen, row, 52, "\xBA", 0x1B);
  }
  put(screen, 5, 2,
      " Disk\xBA"
      "Disk Size\xBA Bytes Free\xBA K Free\xBA Cluster Size ",
      0x1E);
  put(screen, 7, 2,
      "  C: \xBA"
      "258,020 M\xBA"
      "80,699,384K\xBA"
      "78,808M\xBA 4096b =(4.0K)",
      0x1F);
  for (int row = 6; row <= 13; ++row)
    put(screen, row, 53, " PC/AT 80386  BIOS No Date  ", 0x30);
  for (int bar = 0; bar < 3; ++bar) {
    put(screen, 16 + bar, 2, "No Volume   C: ", 0x1F);
    for (int cell = 0; cell < 50; ++cell)
      put(screen, 16 + bar, 17 + cell, cell < 15 + 10 * bar ? "\xDB" : "\xB2",
          cell < 15 + 10 * bar ? 0x1A : 0x1C);
  }
  put(screen, 23, 18, "\xDB Free Space                          \xB2 Used Space", 0x17);
  put(screen, 25, 10, "SPACETAB: how much room is left on each drive. Any key ends.", 0x4E);
  return screen;
}

constexpr Cursor kHidden{24, 1, false};

void firstFrame(benchmark::State& state) {
  const Screen screen = typicalScreen();
  AnsiWriter writer(ColourMode(state.range(0)));
  std::string out;
  for (auto _ : state) {
    writer.invalidate();
    writer.frame(screen, kHidden, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(firstFrame)->Arg(int(ColourMode::kSixteen))->Arg(int(ColourMode::kTrueColour));

void clockRedraw(benchmark::State& state) {
  Screen screen = typicalScreen();
  AnsiWriter writer(ColourMode::kSixteen);
  std::string out;
  writer.frame(screen, kHidden, out);
  bool odd = false;
  for (auto _ : state) {
    put(screen, 3, 42, (odd = !odd) ? "12:59:58pm" : "12:59:59pm", 0x17);
    writer.frame(screen, kHidden, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(clockRedraw);

void bannerStep(benchmark::State& state) {
  Screen screen = typicalScreen();
  AnsiWriter writer(ColourMode::kSixteen);
  std::string out;
  writer.frame(screen, kHidden, out);
  const int first = VideoMemory::indexOf(25, 10);
  for (auto _ : state) {
    const VideoMemory::Cell wrap = screen[first];
    for (int i = first; i < first + 61; ++i)
      screen[i] = screen[i + 1];
    screen[first + 61] = wrap;
    writer.frame(screen, kHidden, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(bannerStep);

void unchangedScreen(benchmark::State& state) {
  const Screen screen = typicalScreen();
  AnsiWriter writer(ColourMode::kSixteen);
  std::string out;
  writer.frame(screen, kHidden, out);
  for (auto _ : state) {
    writer.frame(screen, kHidden, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(unchangedScreen);

void snapshot(benchmark::State& state) {
  // What the display thread copies before each frame.
  VideoMemory video;
  for (auto _ : state) {
    Screen screen = video.snapshot();
    benchmark::DoNotOptimize(screen.data());
  }
}
BENCHMARK(snapshot);

}  // namespace

BENCHMARK_MAIN();
