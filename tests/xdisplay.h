// A real X display for tests of the screen: its own Xvfb (or Xorg, for several monitors) with a
// window manager, programs run on it with their output kept, screenshots and key presses.
// Everything started is stopped by the destructors, and a missing tool fails the test by name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/process.h"

class XDisplay {
 public:
  // One screen of this size on Xvfb.
  XDisplay(int width, int height);
  // Monitors of these sizes side by side from left to right, tops aligned, as the system
  // reports them (RandR outputs of one X screen): Xorg with its dummy driver, since Xvfb has
  // one output only and SDL counts monitors through RandR.
  explicit XDisplay(const std::vector<std::pair<int, int>>& monitors);
  ~XDisplay();
  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }  // ":N"

  // Runs `command` (a program and its arguments) on this display, its output in `outputFile`.
  Child Start(const std::vector<std::string>& command, const std::string& outputFile,
              const std::vector<std::string>& extraEnvironment = {}) const;
  // The whole screen as packed red, green, blue bytes; empty on failure.
  std::vector<uint8_t> Screenshot() const;
  // Runs xdotool with these arguments on this display; true when it succeeded.
  bool XDoTool(const std::vector<std::string>& arguments) const;
  bool WindowExists(const std::string& title) const;
  // The client size of the window of that title; -1, -1 when there is none.
  std::pair<int, int> WindowSize(const std::string& title) const;
  // Its client area's place on the screen and size; all -1 when there is none.
  struct Area {
    int x, y, width, height;
    friend bool operator==(const Area&, const Area&) = default;
  };
  Area WindowArea(const std::string& title) const;
  // Kills the X server and its window manager, as a display that goes away.
  void Kill();

  int width, height;  // of the whole X screen

 private:
  // Starts the X server of `argv`, which writes its display number to the descriptor given
  // as "{fd}", then the window manager.
  void StartServer(std::vector<std::string> argv, const std::string& log);
  bool Arrange(const std::vector<std::pair<int, int>>& monitors);
  std::string name_;
  std::string error_;
  std::string dir_;
  Child server_;
  Child manager_;
};

// Missing tools among those the screen tests need, by name; empty when all are there.
std::string MissingScreenTools();
// The same for a display of several monitors, with Xorg's dummy driver among them.
std::string MissingMonitorTools();
