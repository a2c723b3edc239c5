// The real screen, keyboard and clock through SDL2, and the only room where SDL appears. Does:
// the hidden main window of the host's title and size, with the icon the program gives; full
// screen on the desktop's own mode of the chosen monitor with the page placed by PlacePage
// (black around it; sharp between whole multiples made by the core's screen room where the
// renderer draws on the processor anyway) and no pointer over it, or else an ordinary window of a
// whole multiple of the page; presentation synchronised to the display, an Escape latch that
// keeps a tap between two polls, close requests ignored full screen and taken as Escape in a
// window, Alt+Enter switching between full screen and a window while the show has the screen,
// signals left to end the process. Does not: switch the monitor's mode.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/backend.h"
#include "platform/presentation.h"
#include "platform/resting_clock.h"
#include "platform/safe_file.h"
#include "platform/screen_frame.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;
struct wl_display;

// The program's icon for its window: `size` x `size` pixels of red, green, blue and alpha, rows
// packed, kept by the program for as long as the backend; none when `pixels` is null.
struct WindowIcon {
  const uint8_t* pixels = nullptr;
  int32_t size = 0;
};

class SdlBackend : public Backend {
 public:
  // `appDirectory`: where the program's files are read from; empty, the executable's own.
  explicit SdlBackend(Presentation presentation = {}, std::string appDirectory = {},
                      WindowIcon icon = {})
      : presentation_(presentation), appDirectory_(std::move(appDirectory)), icon_(icon) {}
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  bool Start(const WindowSpec& window, std::string& error) override;
  void ShowWindow() override;
  bool EnterFullScreen(std::string& error) override;
  void LeaveFullScreen() override;
  bool Present(PageView page, std::string& error) override;
  void PumpMessages() override;
  uint32_t Ticks() override;
  bool EscapePressed() override;
  std::string AppDirectory() override;

  // Whether this system has what `presentation` asks for (the monitor, room for the window),
  // to be asked before the show starts; false saying why, with the largest window that fits or
  // the number of monitors. Asks the system nothing when only the defaults are asked for, and
  // leaves it to Start to report a missing display.
  static bool Check(const Presentation& presentation, std::string& error);
  // Whether Start failed for want of a display, rather than for another reason (the present
  // log, the window, the renderer).
  bool NoDisplay() const { return noDisplay_; }

 private:
  static int WatchEvent(void* self, SDL_Event* event);
  // Draws the page into the renderer's output as the presentation places it.
  bool DrawPage(PageView page, std::string& error);
  // Whether sharp pictures are made on the processor: when the renderer draws there itself.
  // Asked of the renderer once.
  bool SharpOnProcessor();
  bool DrawSharpPicture(PageView page, int32_t width, int32_t height, std::string& error);
  bool OpenPresentLog(const char* driver, std::string& error);
  void LogPresent();
  [[gnu::format(printf, 2, 3)]] bool LogLine(const char* format, ...);
  Presentation presentation_;
  std::string appDirectory_;
  WindowIcon icon_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // The page enlarged by a whole multiple, on its way down to a picture of another size.
  SDL_Texture* enlarged_ = nullptr;
  int enlargedMultiple_ = 0;
  // On a renderer that draws on the processor, the sharp picture made there instead: the
  // screen's room, which keeps the page it was last made of, and its texture of the picture's
  // size.
  int sharpOnProcessor_ = -1;  // not yet asked
  std::string glRenderer_;     // the OpenGL renderer's name, when it is one
  std::unique_ptr<ScreenFrame> sharp_;
  SDL_Texture* picture_ = nullptr;
  bool noDisplay_ = false;
  bool started_ = false;
  bool pointerHidden_ = false;
  int windowWidth_ = 0, windowHeight_ = 0;
  volatile bool escapeLatched_ = false;
  volatile bool closeRequested_ = false;
  // Alt+Enter's switch: asked for by the event watch, made by the next poll.
  void SwitchScreen();
  volatile bool switchAsked_ = false;
  bool screenTaken_ = false;  // between EnterFullScreen and LeaveFullScreen
  bool windowed_ = false;     // in a window now, whichever way it started
  std::unique_ptr<SafeFile> presentLog_;
  std::string logError_;  // why the log could not be written, once it could not
  RestingClock clock_;
  wl_display* wayland_ = nullptr;  // the connection to a Wayland compositor, when SDL uses one
  std::string displayLost_;        // why, once the display is known lost
};
