// The real screen, keyboard and clock on Windows' own user32, GDI and multimedia timer, and the
// only room of the backends that sees them. Does: the hidden main window of the host's title
// and size; full screen as a borderless window over the chosen monitor at its own mode, the
// page placed by PlacePage (black around it) and made on the processor by the core's screen
// room (ScreenFrame), the pointer hidden over it; or an ordinary window of a whole multiple of
// the page; per-monitor DPI awareness, so that a pixel is a pixel;
// an Escape latch that keeps a tap between two polls; a close request ignored full screen and
// taken as Escape in a window; Alt+Enter between full screen and a window; a window destroyed
// under the show taken as the display lost. Does not: switch the monitor's mode, wait for the
// display's refresh.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/resting_clock.h"
#include "platform/screen_frame.h"

class WindowsBackend : public Backend {
 public:
  // `appDirectory`: where the program's files are read from; empty, the executable's own.
  explicit WindowsBackend(Presentation presentation = {}, std::string appDirectory = {});
  ~WindowsBackend() override;
  WindowsBackend(const WindowsBackend&) = delete;
  WindowsBackend& operator=(const WindowsBackend&) = delete;

  bool Start(const WindowSpec& window, std::string& error) override;
  void ShowWindow() override;
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override;
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override;
  uint32_t Ticks() override;
  bool EscapePressed() override;
  std::string AppDirectory() override;

  // Whether this system has the monitor and the room for the window that `presentation` asks
  // for; false saying why. Asked before the show starts.
  static bool Check(const Presentation& presentation, std::string& error);

  // The window, for the tests' harness (an HWND).
  void* Window() const { return window_; }
  bool FullScreen() const { return screenTaken_ && !windowed_; }

 private:
  friend struct WindowsBackendEvents;
  void Place();         // the window as full screen or a window, as it should be now
  void SwitchScreen();  // Alt+Enter's switch
  void TakeKeys();      // the keyboard's messages waiting, read without the rest
  bool Draw(PageView page, std::string& error);
  Presentation presentation_;
  std::string appDirectory_;
  void* window_ = nullptr;  // HWND
  int32_t clientWidth_ = 0, clientHeight_ = 0;
  bool started_ = false;
  bool screenTaken_ = false;  // between EnterFullScreen and LeaveFullScreen
  bool windowed_ = false;     // in a window now, whichever way it started
  bool pointerHidden_ = false;
  bool escapeLatched_ = false;
  bool switchAsked_ = false;
  bool destroyed_ = false;
  std::string displayLost_;
  std::unique_ptr<ScreenFrame> screen_;  // the client area's size and scale; null: not yet
  std::vector<uint8_t> frame_;           // the client area's pixels, made on the processor
  RestingClock clock_;
};
