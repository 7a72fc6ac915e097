// What the display costs the terminal: the bytes of a full first frame of a typical screen, of
// one clock redraw and of one banner step, printed first; then the time the frame diff takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/host/ansi_writer.h"
#include "platform/video_memory.h"

namespace {

using spt::VideoMemory;
using spt::host::AnsiWriter;
using spt::host::ColourMode;
using Screen = VideoMemory::Screen;
using Cursor = VideoMemory::Cursor;

void put(Screen& screen, int row, int column, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    if (column > VideoMemory::kColumns) break;
    screen[VideoMemory::indexOf(row, column++)] = {uint8_t(c), attribute};
  }
}

void window(Screen& screen, int top, int left, int bottom, int right, uint8_t frame,
            uint8_t inside) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const bool edgeRow = row == top || row == bottom;
      const bool edgeColumn = column == left || column == right;
      uint8_t c = ' ';
      if (edgeRow && edgeColumn) {
        c = row == top ? (column == left ? 0xC9 : 0xBB) : (column == left ? 0xC8 : 0xBC);
      } else if (edgeRow) {
        c = 0xCD;
      } else if (edgeColumn) {
        c = 0xBA;
      }
      screen[VideoMemory::indexOf(row, column)] = {c, edgeRow || edgeColumn ? frame : inside};
    }
  }
}

// A screen like the program's: notice, date and title strip, the drive table, the
// "Miscellaneous" window, the bar chart with its bars and scale, the legend and the banner.
Screen typicalScreen() {
  Screen screen;
  screen.fill({' ', 0x17});
  put(screen, 2, 1, "Distributed as shareware - see the documentation", 0x17);
  put(screen, 3, 1, "Today is Tuesday, March 12, 1991", 0x17);
  put(screen, 3, 42, " 2:15:07pm", 0x17);
  put(screen, 1, 56, "SPACETAB Disk Space Report", 0x1F);
  put(screen, 2, 56, "Version 2.01", 0x1E);
  put(screen, 3, 56, "by the SPACETAB authors", 0x1B);
  put(screen, 4, 56, "thanks to all testers", 0x1B);
  window(screen, 6, 1, 12, 52, 0x1B, 0x1F);
  put(screen, 7, 3, "Drive   Total K     Free bytes   Free K  Cluster", 0x1E);
  const char* drives[] = {"  A:      1,440        362,496      354      512",
                          "  C:    104,376     21,563,392   21,058    2,048",
                          "  D:    209,096    118,095,872  115,328    4,096",
                          "  E:  Invalid Drive"};
  for (int i = 0; i < 4; ++i)
    put(screen, 8 + i, 3, drives[i], i == 3 ? 0x1C : 0x1F);
  window(screen, 6, 54, 21, 80, 0x3F, 0x30);
  const char* misc[] = {
      "Machine:  PC/AT",    "CPU:  80386  33 MHz", "BIOS date: 01/15/91",    "Mouse: 2 buttons",
      "Memory: 640K",       "Joystick: none",      "Parallel: 1  Serial: 2", "DOS version: 5.00",
      "Display: VGA color", "Verify: off",         "Diskette drives: 1"};
  for (int i = 0; i < 11; ++i)
    put(screen, 7 + i, 56, misc[i], 0x30);
  window(screen, 13, 1, 21, 52, 0x1B, 0x1F);
  put(screen, 14, 3, "C:\\DOS", 0x1E);
  for (int i = 0; i < 3; ++i) {
    const int free = 10 + 17 * i;
    put(screen, 15 + 2 * i, 3, "VOLUME" + std::to_string(i + 1), 0x1F);
    for (int cell = 0; cell < 50; ++cell)
      put(screen, 16 + 2 * i, 2 + cell, cell < free ? "\xDB" : "\xB2", cell < free ? 0x1A : 0x1C);
  }
  put(screen, 20, 2, "0%       25%        50%        75%       100%", 0x1E);
  put(screen, 23, 1, "\xDB Free space   \xB2 Used space", 0x17);
  put(screen, 25, 10, "*** Press any key to end -- SPACETAB keeps an eye on your disks ***", 0x4E);
  return screen;
}

constexpr Cursor kHidden{24, 1, false};
constexpr Cursor kVisible{24, 1, true};

size_t bytesOf(AnsiWriter& writer, const Screen& screen, Cursor cursor) {
  std::string out;
  writer.frame(screen, cursor, out);
  return out.size();
}

void rotateBanner(Screen& screen) {
  const int first = VideoMemory::indexOf(25, 10);
  const VideoMemory::Cell wrap = screen[first];
  for (int i = first; i < first + 61; ++i)
    screen[i] = screen[i + 1];
  screen[first + 61] = wrap;
}

struct Figures {
  size_t firstFrame, clockRedraw, clockSecond, clockVisibleCursor, bannerStep;
};

Figures measure(ColourMode mode) {
  Figures f{};
  AnsiWriter writer(mode);
  Screen screen = typicalScreen();
  f.firstFrame = bytesOf(writer, screen, kHidden);
  put(screen, 3, 42, "          ", 0x17);
  bytesOf(writer, screen, kHidden);
  put(screen, 3, 42, "12:59:58pm", 0x17);  // all ten cells differ
  f.clockRedraw = bytesOf(writer, screen, kHidden);
  put(screen, 3, 42, "12:59:59pm", 0x17);  // the usual redraw: one second on
  f.clockSecond = bytesOf(writer, screen, kHidden);
  bytesOf(writer, screen, kVisible);
  put(screen, 3, 42, "1:00:00pm ", 0x17);
  f.clockVisibleCursor = bytesOf(writer, screen, kVisible);
  rotateBanner(screen);
  f.bannerStep = bytesOf(writer, screen, kHidden);
  return f;
}

void printFigures() {
  std::printf("Bytes the display sends (80 x 25 terminal, typical screen):\n");
  std::printf("%-14s %12s %14s %14s %16s %12s\n", "colours", "first frame", "clock (10)",
              "clock (1 s)", "clock + cursor", "banner step");
  const std::pair<const char*, ColourMode> modes[] = {{"16 colours", ColourMode::kSixteen},
                                                      {"24-bit", ColourMode::kTrueColour},
                                                      {"none", ColourMode::kNone}};
  for (const auto& [name, mode] : modes) {
    const Figures f = measure(mode);
    std::printf("%-14s %12zu %14zu %14zu %16zu %12zu\n", name, f.firstFrame, f.clockRedraw,
                f.clockSecond, f.clockVisibleCursor, f.bannerStep);
  }
  std::printf(
      "(clock (10): ten cells changed; clock (1 s): the seconds digit; clock + cursor: "
      "with the cursor\n visible elsewhere, so it is moved back)\n\n");
  std::fflush(stdout);
}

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
    put(screen, 3, 42, (odd = !odd) ? "12:59:58pm" : " 1:00:00am", 0x17);
    writer.frame(screen, kHidden, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(clockRedraw);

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

}  // namespace

int main(int argc, char** argv) {
  printFigures();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
