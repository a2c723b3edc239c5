// A real X display for tests of the screen: its own Xvfb with a window manager, programs run on
// it with their output kept, screenshots and key presses. Everything started is stopped by the
// destructors, and a missing tool fails the test by name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/process.h"

class XDisplay {
 public:
  XDisplay(int width, int height);
  ~XDisplay();
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }  // ":N"

  // Runs `program` on this display, its output in `outputFile`.
  Child Start(const std::string& program, const std::string& outputFile,
              const std::vector<std::string>& extraEnvironment = {}) const;
  // The whole screen as packed red, green, blue bytes; empty on failure.
  std::vector<uint8_t> Screenshot() const;
  // Runs xdotool with these arguments on this display; true when it succeeded.
  bool XDoTool(const std::vector<std::string>& arguments) const;
  bool WindowExists(const std::string& title) const;
  // The client size of the window of that title; -1, -1 when there is none.
  std::pair<int, int> WindowSize(const std::string& title) const;
  // Kills the X server and its window manager, as a display that goes away.
  void Kill();

  int width, height;

 private:
  std::string name_;
  std::string error_;
  std::string dir_;
  Child server_;
  Child manager_;
};

// Missing tools among those the screen tests need, by name; empty when all are there.
std::string MissingScreenTools();
