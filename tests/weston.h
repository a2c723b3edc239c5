// A Wayland compositor for tests of the screen: Debian's weston, as a window on a test's own X
// display through its x11 backend (its headless backend offers no input seat, and SDL 2.26's
// Wayland driver crashes on a compositor without one), with a runtime directory of its own;
// programs run on it with SDL's Wayland driver forced and no X display to fall back on, and
// screenshots by weston's own screenshooter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/process.h"
#include "tests/xdisplay.h"

class Weston {
 public:
  // An output of `width` x `height` points at `scale` pixels to a point; `x` must be large
  // enough for the window of its pixels with the window manager's frame around it.
  Weston(const XDisplay& x, int width, int height, int scale);
  ~Weston();
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Runs `program` on this compositor, its output in `outputFile`.
  Child Start(const std::string& program, const std::string& outputFile,
              const std::vector<std::string>& extraEnvironment = {}) const;
  // The output, in its pixels, as packed red, green, blue bytes; empty on failure.
  std::vector<uint8_t> Screenshot() const;
  // Kills the compositor, as a display that goes away.
  void Kill() { compositor_ = Child(); }

  const int pixelWidth, pixelHeight;

 private:
  std::string dir_;  // the runtime directory, with the log and the screenshots
  std::string error_;
  Child compositor_;
};

// Missing tools among those the compositor's tests need, by name; empty when all are there.
std::string MissingWestonTools();
