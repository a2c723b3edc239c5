// The millisecond clock of a real backend, which rests its caller instead of letting it spin.
// Only the backends use it; the show sees GetTickCount alone.
#pragma once

#include <cstdint>

// A third reading in a row within one millisecond is a caller waiting for the clock to move: it
// rests until the next millisecond begins. The second is let through, because a frame's first
// reading comes straight after the last reading of the wait before it, in the same millisecond;
// resting there would make every frame a millisecond longer.
class RestingClock {
 public:
  // `read()` gives the device's milliseconds; `rest(ms)` sleeps (or yields to the host) until
  // the millisecond after `ms` has begun.
  template <class Read, class Rest>
  uint64_t Reading(Read read, Rest rest) {
    uint64_t ms = read();
    if (ms == last_ && readingsOfLast_ >= 2) {
      rest(ms);
      ms = read();
    }
    if (ms == last_) {
      ++readingsOfLast_;
    } else {
      last_ = ms;
      readingsOfLast_ = 1;
    }
    return ms;
  }

 private:
  uint64_t last_ = 0;
  int readingsOfLast_ = 0;
};
