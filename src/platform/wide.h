// Unsigned 128-bit arithmetic, for products that 64 bits cannot hold: byte counts times 100,
// a day in nanoseconds times the timer's rate.
#pragma once

namespace spt {

__extension__ typedef unsigned __int128 Wide;

}  // namespace spt
