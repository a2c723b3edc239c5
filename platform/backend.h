// The device and nothing else: the short list of things a backend does for the platform, which
// alone calls it. The backends (SDL2, memory, browser) live in platform/backends/, a file pair
// each; nothing about surfaces, blits, tracing or failures asked for by tests belongs here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The one display mode the platform offers, and so the size of every page it presents.
constexpr int32_t kDisplayWidth = 640;
constexpr int32_t kDisplayHeight = 480;
constexpr int32_t kDisplayBits = 32;
inline std::string DisplayModeText() {  // 640x480x32
  return std::to_string(kDisplayWidth) + "x" + std::to_string(kDisplayHeight) + "x" +
         std::to_string(kDisplayBits);
}

// One presented page: kDisplayWidth x kDisplayHeight pixels of 4 bytes, rows `stride` apart.
// The pixels are the platform's: valid only during the Present call that receives them, so a
// backend that keeps a page copies it.
struct PageView {
  const uint8_t* pixels;
  int32_t stride;
};

// The program's main window as its host describes it.
struct WindowSpec {
  std::string_view title;
  int32_t width;  // client area, in pixels
  int32_t height;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Creates the main window, hidden; false with a reason when there is no display to use.
  // Called once, by the host run time as it opens the platform, before any other call.
  virtual bool Start(const WindowSpec& window, std::string& error) = 0;
  virtual void ShowWindow() = 0;
  virtual bool EnterFullScreen(std::string& error) = 0;
  // Back to the desktop; the window returns to its own size.
  virtual void LeaveFullScreen() = 0;
  // Shows a page; false with a reason when the display has gone away.
  virtual bool Present(PageView page, std::string& error) = 0;
  // Handles the window messages waiting, then returns.
  virtual void PumpMessages() = 0;
  // Milliseconds, wrapping at 32 bits. A caller that reads it again within the same
  // millisecond is waiting, so the backend may rest the processor or yield to its host there.
  virtual uint32_t Ticks() = 0;
  // True when Escape is down now or was pressed since the last call.
  virtual bool EscapePressed() = 0;
  // The directory the program's files are read from, without a trailing separator.
  virtual std::string AppDirectory() = 0;
};

// The directory of the running executable, without a trailing separator.
std::string ExecutableDirectory();

// For a backend that finds the display gone inside the system's own library, in a call that
// must not be returned into and can return no failure (Xlib, when the X server's connection
// breaks): reports the loss as a failure of the platform operation in progress, in the host's
// one line, and ends the process with status 1 at once. Defined by the platform.
[[noreturn]] void EndWithLostDisplay(const std::string& reason);
