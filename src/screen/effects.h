// Screen transitions: the exit effects (SPLIT, WIPE, DISSOLVE), the rectangle scrolls and row
// count they stand on, and the banner's ROTATELEFT. They work on the video memory alone and pace
// themselves through the tick source, so a simulated clock runs them instantly.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/devices.h"
#include "platform/video_memory.h"

namespace spt {

/// The exitEffect setting: which effect ends the run.
enum class ExitEffect : int16_t { kNone = 0, kSplit = 1, kWipe = 2, kDissolve = 3 };

/// Pacing: our display is far faster than the PC's, so each effect pauses between its steps.
inline constexpr std::chrono::microseconds kSplitStepPause{36'000};  ///< 25 steps, about 0.9 s
inline constexpr std::chrono::microseconds kWipePassPause{62'500};   ///< 8 passes, 0.5 s
inline constexpr std::chrono::microseconds kDissolveFrame{20'000};   ///< one display frame
inline constexpr int kDissolveFrames = 50;  ///< at most this many pauses, about a second in all

/// Number of text rows of the screen (25).
void SCREENROWS(int& rows);

/// Scrolls the rectangle (rows top..bottom, columns left..right) up by lines; the rows that come
/// in are blanks in the attribute of its top-left cell, read afresh. Lines of 0, or at least the
/// height, blank the whole rectangle. The hardware cursor is left at (top, left). Only the low byte
/// of each argument counts; parts off the screen are left out.
void SCROLLUP(VideoMemory& video, int top, int left, int bottom, int right, int lines);
/// The mirror of SCROLLUP: the rectangle moves down, the new blank rows come in at its top.
void SCROLLDOWN(VideoMemory& video, int top, int left, int bottom, int right, int lines);

/// Four curtains of 20 columns scrolling alternately down and up, one line a step, until the
/// screen is blank; the cursor ends at (1, 61).
void SPLIT(VideoMemory& video, TickSource& ticks);
/// Blanks every cell into blanks of attribute, columns 1, 8, 2, 7, 3, 6, 4, 5 of each group of
/// eight in turn, one pass for each, about half a second in all.
void WIPE(VideoMemory& video, TickSource& ticks, int attribute);
/// Moves every character one code a pass toward the blank until all are blanks, then leaves every
/// cell a blank of attribute. Returns the number of passes made.
int DISSOLVE(VideoMemory& video, TickSource& ticks, int attribute);

/// The first character moves to the end; a text shorter than two characters stays as it is.
void ROTATELEFT(std::string& text);

/// Runs the effect that exitEffect names (1 SPLIT, 2 WIPE, 3 DISSOLVE, WIPE and DISSOLVE in
/// textAttribute); any other value runs none.
void runExitEffect(int exitEffect, VideoMemory& video, TickSource& ticks, int textAttribute);

}  // namespace spt
