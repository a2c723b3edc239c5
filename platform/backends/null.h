// A backend that shows nothing: for running the show with no device at all, and the template a
// new backend starts from. Does: a window and full screen in name only, the pages dropped, the
// host's monotonic clock (the standard library's) resting its caller. Does not: show anything,
// read a keyboard.
#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/resting_clock.h"

class NullBackend : public Backend {
 public:
  bool Start(const WindowSpec& window, std::string& error) override;
  void ShowWindow() override { shown = true; }
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override { fullScreen = false; }
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override {}
  uint32_t Ticks() override;
  bool EscapePressed() override { return false; }
  std::string AppDirectory() override { return ExecutableDirectory(); }

  // The window as this backend keeps it, there being no system to ask.
  std::string title;
  int32_t width = 0, height = 0;
  bool shown = false, fullScreen = false;

 private:
  RestingClock clock_;
};
